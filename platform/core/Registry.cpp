// The store is small (a few hundred values), so every operation reads the
// whole file under a lock and every change writes it whole: simple, shared
// by all processes, and never torn.
#include "core/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/LastError.h"
#include "core/SaveFile.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
struct RegValue {
    std::wstring name;
    DWORD dwType = REG_NONE;
    std::vector<BYTE> data;  // as the caller gave it (wide text is wchar_t)
};
struct RegKey {
    std::wstring path;                      // as first created, e.g. "HKLM\Software\Tavrin"
    std::map<std::wstring, RegValue> values;  // by upper-case name
};
using RegStore = std::map<std::wstring, RegKey>;  // by upper-case path

struct RegHandle {
    std::wstring path;
};
std::mutex s_handleLock;
std::set<const RegHandle*> s_handles;

constexpr DWORD MAX_KEY_DEPTH_CHARS = 255;

std::string Hex(std::span<const BYTE> bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (BYTE b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

bool Unhex(std::string_view text, std::vector<BYTE>& out)
{
    if (text.size() % 2 != 0) return false;
    out.clear();
    out.reserve(text.size() / 2);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(BYTE(hi << 4 | lo));
    }
    return true;
}

// Wide text is stored as UTF-8 so the file reads the same on any host.
std::vector<BYTE> FileBytesOf(const RegValue& value)
{
    if (value.dwType == REG_SZ || value.dwType == REG_EXPAND_SZ || value.dwType == REG_MULTI_SZ) {
        const size_t nChars = value.data.size() / sizeof(WCHAR);
        std::wstring text(nChars, L'\0');
        if (nChars > 0) std::memcpy(text.data(), value.data.data(), nChars * sizeof(WCHAR));
        const std::string utf8 = Utf8FromWide(text);
        return std::vector<BYTE>(utf8.begin(), utf8.end());
    }
    return value.data;
}

std::vector<BYTE> MemoryBytesOf(DWORD dwType, const std::vector<BYTE>& fileBytes)
{
    if (dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ) {
        const std::wstring text = WideFromUtf8(std::string_view(reinterpret_cast<const char*>(fileBytes.data()), fileBytes.size()));
        // An empty string has no bytes, and an empty vector no buffer to copy into.
        std::vector<BYTE> out(text.size() * sizeof(WCHAR));
        if (!out.empty()) std::memcpy(out.data(), text.data(), out.size());
        return out;
    }
    return fileBytes;
}

constexpr const char* STORE_HEADER = "terminal-registry 1";

// The types a value may have, and the size the fixed-size ones must have.
bool IsValidValue(DWORD dwType, size_t cbData)
{
    switch (dwType) {
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: return cbData == 4;
    case REG_QWORD: return cbData == 8;
    default: return dwType <= REG_QWORD;
    }
}

std::vector<std::string_view> SplitOnSpaces(std::string_view line)
{
    std::vector<std::string_view> words;
    for (size_t nStart = 0;;) {
        const size_t nSpace = line.find(' ', nStart);
        words.push_back(line.substr(nStart, nSpace == std::string_view::npos ? std::string_view::npos : nSpace - nStart));
        if (nSpace == std::string_view::npos) return words;
        nStart = nSpace + 1;
    }
}

std::optional<DWORD> ParseType(std::string_view text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    uint64_t n = 0;
    for (char c : text) n = n * 10 + uint64_t(c - '0');
    if (n > 0xFFFFFFFFu) return std::nullopt;
    return DWORD(n);
}

class CRegistryFile
{
public:
    // Reads the store under the lock. A store that does not exist is an
    // empty one; any other failure to read it (no descriptor left, no
    // permission) leaves Error() set, and the call fails with it instead of
    // taking the store for empty and writing a new one over it.
    CRegistryFile(bool bWrite)
    {
        auto folder = CheckedHostStateFolder();
        if (!folder) {
            m_dwError = DWORD(folder.Error());
            return;
        }
        m_file = *folder / "registry";
        m_fdLock = open((*folder / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fdLock < 0 || !Lock(bWrite ? LOCK_EX : LOCK_SH)) {
            Fail("lock", errno);
            return;
        }
        // Writers hold the lock exclusively: a temporary there now is what a
        // killed save left ("registry.new" was the name of older builds').
        unlink(SaveTemporaryOf(m_file).c_str());
        unlink((*folder / "registry.new").c_str());
        if (Load() != Loaded::PART) return;
        // A store that does not read whole: under the exclusive lock, and
        // only if it is still so, it is kept aside as it is and what could
        // be read becomes the store, so nothing is lost and no later write
        // drops the lines that could not be read.
        if (!bWrite && !Lock(LOCK_EX)) {
            Fail("lock", errno);
            return;
        }
        if (Load() == Loaded::PART) KeepAside();
        if (!bWrite && !Lock(LOCK_SH)) Fail("lock", errno);
    }
    ~CRegistryFile()
    {
        if (m_fdLock >= 0) {
            flock(m_fdLock, LOCK_UN);
            close(m_fdLock);
        }
    }
    CRegistryFile(const CRegistryFile&) = delete;
    CRegistryFile& operator=(const CRegistryFile&) = delete;

    // ERROR_SUCCESS, or why the store could not be read; the store is then
    // empty and must be neither trusted nor saved.
    LONG Error() const { return LONG(m_dwError); }
    RegStore& Store() { return m_store; }

    bool Save()
    {
        if (m_dwError != ERROR_SUCCESS) return false;
        std::ostringstream out;
        out << STORE_HEADER << '\n';
        for (const auto& [upper, key] : m_store) {
            const std::string path = Utf8FromWide(key.path);
            out << "key " << Hex(std::span(reinterpret_cast<const BYTE*>(path.data()), path.size())) << '\n';
            for (const auto& [valueUpper, value] : key.values) {
                const std::string name = Utf8FromWide(value.name);
                out << "value " << Hex(std::span(reinterpret_cast<const BYTE*>(name.data()), name.size())) << ' '
                    << value.dwType << ' ' << Hex(FileBytesOf(value)) << '\n';
            }
        }
        if (!SaveFileWhole(m_file, out.str(), 0600)) return false;
        // A replaced store keeps its mode: one an older build or a umask
        // left open to others is made the owner's alone again.
        struct stat st {};
        if (stat(m_file.c_str(), &st) == 0 && (st.st_mode & 07777) != 0600) chmod(m_file.c_str(), 0600);
        return true;
    }

private:
    enum class Loaded { WHOLE, PART, FAILED };

    bool Lock(int nOperation)
    {
        while (flock(m_fdLock, nOperation) != 0)
            if (errno != EINTR) return false;
        return true;
    }

    void Fail(const char* pszStep, int nErrno)
    {
        m_dwError = Win32ErrorFromErrno(nErrno);
        if (m_dwError == ERROR_SUCCESS || m_dwError == ERROR_FILE_NOT_FOUND) m_dwError = ERROR_GEN_FAILURE;
        m_store.clear();
        std::fprintf(stderr, "terminal: cannot %s the registry store %s: %s; the call fails and the store is left "
                             "as it is\n",
                     pszStep, m_file.c_str(), std::strerror(nErrno));
    }

    // Reads the whole file; nullopt with errno set when it could not be
    // read, empty when it does not exist.
    std::optional<std::string> ReadWhole()
    {
        std::string text;
        const int nErrno = ReadFileWhole(m_file, text);
        if (nErrno == ENOENT) return std::string();
        if (nErrno != 0) {
            errno = nErrno;
            return std::nullopt;
        }
        return text;
    }

    // Reads the store: PART when some of it could not be read (what could
    // is in m_store then), FAILED with Error() set when the file could not
    // be read at all. An absent store is an empty one.
    Loaded Load()
    {
        m_store.clear();
        m_nUnread = 0;
        const std::optional<std::string> read = ReadWhole();
        if (!read) {
            Fail("read", errno);
            return Loaded::FAILED;
        }
        const std::string& text = *read;
        if (text.empty()) return Loaded::WHOLE;
        // Every line the store writes ends with a line end: a last line
        // without one was cut, and its value may read as a part.
        std::vector<std::string_view> lines;
        std::string_view rest(text);
        while (!rest.empty()) {
            const size_t nEnd = rest.find('\n');
            if (nEnd == std::string_view::npos) {
                ++m_nUnread;
                break;
            }
            lines.push_back(rest.substr(0, nEnd));
            rest.remove_prefix(nEnd + 1);
        }
        if (lines.empty() || lines.front() != STORE_HEADER) {
            // Not a store this code wrote: nothing of it is taken.
            m_nUnread += lines.size();
            return Loaded::PART;
        }
        RegKey* pKey = nullptr;
        for (size_t i = 1; i < lines.size(); ++i) {
            if (!ParseLine(lines[i], pKey)) ++m_nUnread;
        }
        return m_nUnread == 0 ? Loaded::WHOLE : Loaded::PART;
    }

    // One "key <hex path>" or "value <hex name> <type> <hex data>" line.
    bool ParseLine(std::string_view line, RegKey*& pKey)
    {
        const auto words = SplitOnSpaces(line);
        std::vector<BYTE> bytes;
        if (words.size() == 2 && words[0] == "key") {
            pKey = nullptr;  // the values after a bad key line are not put under the key before it
            if (words[1].empty() || !Unhex(words[1], bytes)) return false;
            const std::wstring path = WideFromUtf8(std::string(bytes.begin(), bytes.end()));
            pKey = &m_store[ToUpperWide(path)];
            pKey->path = path;
            return true;
        }
        if (words.size() != 4 || words[0] != "value" || pKey == nullptr) return false;
        std::vector<BYTE> nameBytes;
        const auto dwType = ParseType(words[2]);
        if (!dwType || !Unhex(words[1], nameBytes) || !Unhex(words[3], bytes)) return false;
        RegValue value;
        value.name = WideFromUtf8(std::string(nameBytes.begin(), nameBytes.end()));
        value.dwType = *dwType;
        value.data = MemoryBytesOf(*dwType, bytes);
        if (!IsValidValue(value.dwType, value.data.size())) return false;
        pKey->values[ToUpperWide(value.name)] = std::move(value);
        return true;
    }

    void KeepAside()
    {
        const std::string stamp = std::to_string(static_cast<long long>(time(nullptr)));
        fs::path aside;
        for (int n = 0; n < 1000; ++n) {
            aside = m_file.string() + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : "");
            if (link(m_file.c_str(), aside.c_str()) == 0) break;
            if (errno != EEXIST) {
                // Without a copy aside the store is left alone: read as far
                // as it goes, and written again only by a change.
                std::fprintf(stderr, "terminal: the registry store %s has %zu lines that cannot be read, and "
                                     "cannot be kept aside; it is left as it is\n",
                             m_file.c_str(), m_nUnread);
                return;
            }
        }
        std::fprintf(stderr, "terminal: the registry store %s had %zu lines that cannot be read; kept as %s, "
                             "the values that could be read stay\n",
                     m_file.c_str(), m_nUnread, aside.c_str());
        Save();
    }

    fs::path m_file;
    int m_fdLock = -1;
    DWORD m_dwError = ERROR_SUCCESS;
    size_t m_nUnread = 0;
    RegStore m_store;
};

std::wstring HiveName(HKEY hKey)
{
    if (hKey == HKEY_LOCAL_MACHINE) return L"HKLM";
    if (hKey == HKEY_CURRENT_USER) return L"HKCU";
    if (hKey == HKEY_CLASSES_ROOT) return L"HKCR";
    if (hKey == HKEY_USERS) return L"HKU";
    return {};
}

// The full path a key and sub-key name, or empty when the handle is not valid.
bool FullPath(HKEY hKey, const WCHAR* pszSubKey, std::wstring& path)
{
    std::wstring base = HiveName(hKey);
    if (base.empty()) {
        std::lock_guard lock(s_handleLock);
        auto* pHandle = reinterpret_cast<const RegHandle*>(hKey);
        if (!s_handles.contains(pHandle)) return false;
        base = pHandle->path;
    }
    path = base;
    if (pszSubKey) {
        std::wstring part;
        for (const WCHAR* p = pszSubKey;; ++p) {
            if (*p == L'\\' || *p == L'/' || *p == L'\0') {
                if (!part.empty()) path += L'\\' + part;
                part.clear();
                if (*p == L'\0') break;
            } else {
                part += *p;
            }
        }
    }
    return true;
}

HKEY NewHandle(const std::wstring& path)
{
    auto* pHandle = new RegHandle{path};
    std::lock_guard lock(s_handleLock);
    s_handles.insert(pHandle);
    return reinterpret_cast<HKEY>(pHandle);
}

bool IsUnder(const std::wstring& upperPath, const std::wstring& upperParent)
{
    return upperPath.size() > upperParent.size() + 1 && upperPath.compare(0, upperParent.size(), upperParent) == 0 &&
           upperPath[upperParent.size()] == L'\\';
}

bool KeyExists(RegStore& store, const std::wstring& upper)
{
    if (store.contains(upper)) return true;
    // A hive itself, or a key that exists because something exists under it.
    if (upper.find(L'\\') == std::wstring::npos) return true;
    for (const auto& [path, key] : store)
        if (IsUnder(path, upper)) return true;
    return false;
}
}

LONG RegOpenKeyEx(HKEY hKey, const WCHAR* pszSubKey, DWORD, REGSAM, HKEY* phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    std::wstring path;
    if (!FullPath(hKey, pszSubKey, path)) return ERROR_INVALID_HANDLE;
    CRegistryFile file(false);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    if (!KeyExists(file.Store(), ToUpperWide(path))) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY hKey, const WCHAR* pszSubKey, DWORD, WCHAR*, DWORD, REGSAM, SECURITY_ATTRIBUTES*,
                    HKEY* phkResult, DWORD* pdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    std::wstring path;
    if (!FullPath(hKey, pszSubKey, path)) return ERROR_INVALID_HANDLE;
    for (size_t nStart = 0, nEnd; nStart < path.size(); nStart = nEnd + 1) {
        nEnd = path.find(L'\\', nStart);
        if (nEnd == std::wstring::npos) nEnd = path.size();
        if (nEnd - nStart > MAX_KEY_DEPTH_CHARS) return ERROR_INVALID_PARAMETER;
    }
    CRegistryFile file(true);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    const std::wstring upper = ToUpperWide(path);
    const bool bExisted = KeyExists(file.Store(), upper);
    if (!file.Store().contains(upper) && upper.find(L'\\') != std::wstring::npos) {
        file.Store()[upper].path = path;
        if (!file.Save()) return ERROR_WRITE_FAULT;
    }
    if (pdwDisposition) *pdwDisposition = bExisted ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *phkResult = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    if (!HiveName(hKey).empty()) return ERROR_SUCCESS;
    std::unique_ptr<RegHandle> handle;
    {
        std::lock_guard lock(s_handleLock);
        auto* pHandle = reinterpret_cast<const RegHandle*>(hKey);
        if (!s_handles.erase(pHandle)) return ERROR_INVALID_HANDLE;
        handle.reset(const_cast<RegHandle*>(pHandle));
    }
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey)
{
    std::wstring path;
    return FullPath(hKey, nullptr, path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY hKey, const WCHAR* pszValueName, DWORD*, DWORD* pdwType, BYTE* pData, DWORD* pcbData)
{
    std::wstring path;
    if (!FullPath(hKey, nullptr, path)) return ERROR_INVALID_HANDLE;
    if (pData && !pcbData) return ERROR_INVALID_PARAMETER;
    CRegistryFile file(false);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    auto key = file.Store().find(ToUpperWide(path));
    if (key == file.Store().end()) return ERROR_FILE_NOT_FOUND;
    auto value = key->second.values.find(ToUpperWide(pszValueName ? pszValueName : L""));
    if (value == key->second.values.end()) return ERROR_FILE_NOT_FOUND;
    const auto& data = value->second.data;
    if (pdwType) *pdwType = value->second.dwType;
    if (pcbData) {
        const DWORD cbBuffer = *pcbData;
        *pcbData = DWORD(data.size());
        if (pData) {
            if (cbBuffer < data.size()) return ERROR_MORE_DATA;
            if (!data.empty()) std::memcpy(pData, data.data(), data.size());
        }
    }
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY hKey, const WCHAR* pszValueName, DWORD, DWORD dwType, const BYTE* pData, DWORD cbData)
{
    std::wstring path;
    if (!FullPath(hKey, nullptr, path)) return ERROR_INVALID_HANDLE;
    if (!pData && cbData != 0) return ERROR_INVALID_PARAMETER;
    // A value the store could not read back is not written.
    const bool bText = dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ;
    if (!IsValidValue(dwType, bText ? cbData - cbData % sizeof(WCHAR) : cbData)) return ERROR_INVALID_PARAMETER;
    if (cbData > 1024 * 1024) return ERROR_INVALID_PARAMETER;
    CRegistryFile file(true);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    const std::wstring upper = ToUpperWide(path);
    if (upper.find(L'\\') == std::wstring::npos) return ERROR_ACCESS_DENIED;  // no values on a hive itself
    RegKey& key = file.Store()[upper];
    if (key.path.empty()) key.path = path;
    RegValue value;
    value.name = pszValueName ? pszValueName : L"";
    value.dwType = dwType;
    // Wide text is kept in whole characters; a trailing partial one is dropped.
    size_t cbKept = cbData;
    if (dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ) cbKept -= cbKept % sizeof(WCHAR);
    value.data.assign(pData, pData + cbKept);
    key.values[ToUpperWide(value.name)] = std::move(value);
    return file.Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValue(HKEY hKey, const WCHAR* pszValueName)
{
    std::wstring path;
    if (!FullPath(hKey, nullptr, path)) return ERROR_INVALID_HANDLE;
    CRegistryFile file(true);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    auto key = file.Store().find(ToUpperWide(path));
    if (key == file.Store().end() || !key->second.values.erase(ToUpperWide(pszValueName ? pszValueName : L"")))
        return ERROR_FILE_NOT_FOUND;
    return file.Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteKey(HKEY hKey, const WCHAR* pszSubKey)
{
    std::wstring path;
    if (!FullPath(hKey, pszSubKey, path)) return ERROR_INVALID_HANDLE;
    const std::wstring upper = ToUpperWide(path);
    if (upper.find(L'\\') == std::wstring::npos) return ERROR_ACCESS_DENIED;
    CRegistryFile file(true);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    if (!KeyExists(file.Store(), upper)) return ERROR_FILE_NOT_FOUND;
    std::erase_if(file.Store(), [&](const auto& entry) { return entry.first == upper || IsUnder(entry.first, upper); });
    return file.Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, WCHAR* pszName, DWORD* pcchName, DWORD*, WCHAR*, DWORD*, FILETIME*)
{
    std::wstring path;
    if (!FullPath(hKey, nullptr, path)) return ERROR_INVALID_HANDLE;
    if (!pszName || !pcchName) return ERROR_INVALID_PARAMETER;
    CRegistryFile file(false);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    const std::wstring upper = ToUpperWide(path);
    std::map<std::wstring, std::wstring> children;  // upper -> as written
    for (const auto& [keyUpper, key] : file.Store()) {
        if (!IsUnder(keyUpper, upper)) continue;
        const size_t nStart = upper.size() + 1;
        const size_t nEnd = keyUpper.find(L'\\', nStart);
        const size_t nLength = (nEnd == std::wstring::npos ? keyUpper.size() : nEnd) - nStart;
        children.emplace(keyUpper.substr(nStart, nLength), key.path.substr(nStart, nLength));
    }
    if (dwIndex >= children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = children.begin();
    std::advance(it, dwIndex);
    if (it->second.size() + 1 > *pcchName) return ERROR_MORE_DATA;
    *pcchName = DWORD(CopyTerminated(it->second, pszName, *pcchName));
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, WCHAR* pszValueName, DWORD* pcchValueName, DWORD*, DWORD* pdwType,
                  BYTE* pData, DWORD* pcbData)
{
    std::wstring path;
    if (!FullPath(hKey, nullptr, path)) return ERROR_INVALID_HANDLE;
    if (!pszValueName || !pcchValueName) return ERROR_INVALID_PARAMETER;
    CRegistryFile file(false);
    if (file.Error() != ERROR_SUCCESS) return file.Error();
    auto key = file.Store().find(ToUpperWide(path));
    if (key == file.Store().end() || dwIndex >= key->second.values.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->second.values.begin();
    std::advance(it, dwIndex);
    const RegValue& value = it->second;
    if (value.name.size() + 1 > *pcchValueName) return ERROR_MORE_DATA;
    *pcchValueName = DWORD(CopyTerminated(value.name, pszValueName, *pcchValueName));
    if (pdwType) *pdwType = value.dwType;
    if (pcbData) {
        const DWORD cbBuffer = *pcbData;
        *pcbData = DWORD(value.data.size());
        if (pData) {
            if (cbBuffer < value.data.size()) return ERROR_MORE_DATA;
            if (!value.data.empty()) std::memcpy(pData, value.data.data(), value.data.size());
        }
    }
    return ERROR_SUCCESS;
}
