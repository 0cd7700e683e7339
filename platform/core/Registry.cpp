// The store is small (a few hundred values), so every operation reads the
// whole file under a lock and every change writes it whole: simple, shared
// by all processes, and never torn.
#include "core/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

class CRegistryFile
{
public:
    CRegistryFile(bool bWrite) : m_bWrite(bWrite)
    {
        const fs::path folder = HostStateFolder();
        std::error_code ec;
        fs::create_directories(folder, ec);
        m_file = folder / "registry";
        m_fdLock = open((folder / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fdLock >= 0) flock(m_fdLock, bWrite ? LOCK_EX : LOCK_SH);
        Load();
    }
    ~CRegistryFile()
    {
        if (m_fdLock >= 0) {
            flock(m_fdLock, LOCK_UN);
            close(m_fdLock);
        }
    }
    RegStore& Store() { return m_store; }

    bool Save()
    {
        std::ostringstream out;
        out << "terminal-registry 1\n";
        for (const auto& [upper, key] : m_store) {
            const std::string path = Utf8FromWide(key.path);
            out << "key " << Hex(std::span(reinterpret_cast<const BYTE*>(path.data()), path.size())) << '\n';
            for (const auto& [valueUpper, value] : key.values) {
                const std::string name = Utf8FromWide(value.name);
                out << "value " << Hex(std::span(reinterpret_cast<const BYTE*>(name.data()), name.size())) << ' '
                    << value.dwType << ' ' << Hex(FileBytesOf(value)) << '\n';
            }
        }
        const std::string text = out.str();
        const fs::path temp = m_file.string() + ".new";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        bool bOk = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        bOk = fsync(fd) == 0 && bOk;
        close(fd);
        if (!bOk || rename(temp.c_str(), m_file.c_str()) != 0) {
            unlink(temp.c_str());
            return false;
        }
        return true;
    }

private:
    void Load()
    {
        std::ifstream in(m_file);
        std::string line;
        RegKey* pKey = nullptr;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            std::vector<BYTE> bytes;
            if (kind == "key") {
                std::string hex;
                words >> hex;
                if (!Unhex(hex, bytes)) { pKey = nullptr; continue; }
                const std::wstring path = WideFromUtf8(std::string(bytes.begin(), bytes.end()));
                pKey = &m_store[ToUpperWide(path)];
                pKey->path = path;
            } else if (kind == "value" && pKey) {
                std::string nameHex, dataHex;
                DWORD dwType = 0;
                words >> nameHex >> dwType >> dataHex;
                std::vector<BYTE> nameBytes;
                if (!Unhex(nameHex, nameBytes) || !Unhex(dataHex, bytes)) continue;
                RegValue value;
                value.name = WideFromUtf8(std::string(nameBytes.begin(), nameBytes.end()));
                value.dwType = dwType;
                value.data = MemoryBytesOf(dwType, bytes);
                pKey->values[ToUpperWide(value.name)] = std::move(value);
            }
        }
    }

    bool m_bWrite;
    fs::path m_file;
    int m_fdLock = -1;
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
    if (dwType == REG_DWORD && cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    if (cbData > 1024 * 1024) return ERROR_INVALID_PARAMETER;
    CRegistryFile file(true);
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
