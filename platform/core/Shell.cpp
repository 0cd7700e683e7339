// ShellExecuteEx for programs: the name of a "NAME.exe" is looked up beside
// the running program and started as a process of the same terminal: the
// environment is passed on, with this process's terminal root in it.
#include "core/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Strings.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"

extern char** environ;

namespace {
// Signalled when the program has ended; a thread of ours reaps it, so no
// program is left a zombie whether or not a handle was asked for.
class CProcessObject final : public CWaitableObject
{
public:
    bool TryAcquireLocked() override { return m_bExited.load(); }

    std::atomic<bool> m_bExited{false};
    std::atomic<DWORD> m_dwExitCode{STILL_ACTIVE};
};

std::filesystem::path ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// "\Windows\Wireless.exe" -> "Wireless"; empty when it names no program.
std::wstring ProgramName(std::wstring_view file)
{
    const size_t nSlash = file.find_last_of(L"\\/");
    if (nSlash != std::wstring_view::npos) file.remove_prefix(nSlash + 1);
    constexpr std::wstring_view EXTENSION = L".exe";
    if (file.size() <= EXTENSION.size() || !EqualsNoCase(file.substr(file.size() - EXTENSION.size()), EXTENSION))
        return {};
    return std::wstring(file.substr(0, file.size() - EXTENSION.size()));
}

// Words of a command line: blanks separate them, double quotes group them.
std::vector<std::string> SplitParameters(LPCWSTR pszParameters)
{
    std::vector<std::string> words;
    if (pszParameters == nullptr) return words;
    std::wstring word;
    bool bInWord = false, bQuoted = false;
    for (const WCHAR* p = pszParameters; *p; ++p) {
        if (*p == L'"') {
            bQuoted = !bQuoted;
            bInWord = true;
        } else if (!bQuoted && (*p == L' ' || *p == L'\t')) {
            if (bInWord) words.push_back(Utf8FromWide(word));
            word.clear();
            bInWord = false;
        } else {
            word += *p;
            bInWord = true;
        }
    }
    if (bInWord) words.push_back(Utf8FromWide(word));
    return words;
}
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* pInfo)
{
    if (pInfo == nullptr || pInfo->cbSize != sizeof(SHELLEXECUTEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A caller that closes hProcess after a failure closes nothing.
    if (pInfo->fMask & SEE_MASK_NOCLOSEPROCESS) pInfo->hProcess = nullptr;
    if (pInfo->lpFile == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pInfo->lpVerb != nullptr && pInfo->lpVerb[0] != L'\0' && !EqualsNoCase(pInfo->lpVerb, L"open")) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    const std::wstring name = ProgramName(pInfo->lpFile);
    if (name.empty()) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    const std::string path = (ProgramFolder() / Utf8FromWide(name)).string();
    if (access(path.c_str(), X_OK) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    std::vector<std::string> args{path};
    for (std::string& word : SplitParameters(pInfo->lpParameters)) args.push_back(std::move(word));
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The program runs on this process's terminal, which a test may have
    // chosen without the environment knowing.
    const std::string rootEntry = "TERMINAL_ROOT=" + TerminalRoot().string();
    std::vector<char*> envp;
    for (char** p = environ; *p != nullptr; ++p)
        if (std::string_view(*p).rfind("TERMINAL_ROOT=", 0) != 0) envp.push_back(*p);
    envp.push_back(const_cast<char*>(rootEntry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    auto process = std::make_shared<CProcessObject>();
    std::thread([process, pid] {
        int nStatus = 0;
        pid_t nDone = 0;
        do nDone = waitpid(pid, &nStatus, 0);
        while (nDone < 0 && errno == EINTR);
        const DWORD dwCode = nDone == pid && WIFEXITED(nStatus) ? DWORD(WEXITSTATUS(nStatus)) : DWORD(1);
        process->m_dwExitCode = dwCode;
        process->m_bExited = true;
        NotifyWaiters();
    }).detach();

    pInfo->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(33));  // above 32: started
    if (pInfo->fMask & SEE_MASK_NOCLOSEPROCESS) pInfo->hProcess = AddHandle(process);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* pdwExitCode)
{
    auto process = LookupHandleAs<CProcessObject>(hProcess);
    if (!process || pdwExitCode == nullptr) {
        SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *pdwExitCode = process->m_dwExitCode.load();
    return TRUE;
}
