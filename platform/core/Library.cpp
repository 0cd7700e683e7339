/*
 * Maps Win32 run-time library loading onto dlopen, dlsym and dlclose. LoadLibrary turns a name
 * into "libNAME.so" through LibraryPathFor and looks for it first in the program's folder, then in
 * this library's folder. GetProcAddress and FreeLibrary work on the dlopen handle it returns, and
 * each failure sets the per-thread last error.
 */
#include "core/Library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "core/LastError.h"
#include "core/Module.h"
#include "core/Strings.h"

namespace fs = std::filesystem;

// Reads the /proc/self/exe link; when that fails the result is an empty path, which LoadLibrary
// skips.
fs::path ProgramFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// Drops any folder part and a ".dll" suffix in any case, so "C:\Windows\Foo.DLL" gives
// "libFoo.so"; a bare ".dll" is too short to strip and gives "lib.dll.so".
fs::path LibraryPathFor(const WCHAR* pszName)
{
    std::wstring name(pszName ? pszName : L"");
    const size_t nSlash = name.find_last_of(L"\\/");
    if (nSlash != std::wstring::npos) name = name.substr(nSlash + 1);
    if (name.size() > 4 && EqualsNoCase(std::wstring_view(name).substr(name.size() - 4), L".dll"))
        name.resize(name.size() - 4);
    return fs::path("lib" + Utf8FromWide(name) + ".so");
}

HMODULE LoadLibrary(const WCHAR* pszName)
{
    if (pszName == nullptr || *pszName == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const fs::path file = LibraryPathFor(pszName);
    // "lib.so" comes from a null or empty name, or one ending in a separator, and is refused
    // rather than searched for.
    if (file.filename().string().find_first_of("/\\") != std::string::npos || file == "lib.so") {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Only the deliverables' own folders are searched: a name never reaches
    // a library elsewhere on the host.
    const fs::path folders[] = {ProgramFolder(), ModuleFolderOf(reinterpret_cast<const void*>(&LoadLibrary))};
    std::error_code ec;
    for (const fs::path& folder : folders) {
        if (folder.empty()) continue;
        const fs::path candidate = folder / file;
        if (!fs::exists(candidate, ec)) continue;
        // The first folder holding the file decides: if dlopen fails there, the second folder is
        // not tried.
        if (void* pHandle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return pHandle;
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE hModule, const char* pszProcName)
{
    if (hModule == nullptr || pszProcName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Ordinals (small integers cast to a name) do not exist for ELF.
    if (reinterpret_cast<uintptr_t>(pszProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Clears any pending dlerror text so that it cannot be mistaken for a failure of this lookup.
    dlerror();
    void* pSymbol = dlsym(hModule, pszProcName);
    if (pSymbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return pSymbol;
}

BOOL FreeLibrary(HMODULE hModule)
{
    if (hModule == nullptr || dlclose(hModule) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
