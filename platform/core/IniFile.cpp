#define SI_IMPLEMENTATION
#include "core/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <string>

#include "core/LastError.h"
#include "core/Result.h"
#include "core/SaveFile.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

template class CSimpleIniTempl<wchar_t, SI_NoCase<wchar_t>, CIniUtf8Converter<wchar_t>>;

namespace {
// The file's bytes; empty when it does not exist, an error code when it
// exists but could not be read.
Result<std::string> ReadIniBytes(const fs::path& host)
{
    std::string bytes;
    if (const int nErrno = ReadFileWhole(host, bytes)) return ErrorCode{long(Win32ErrorFromErrno(nErrno))};
    return bytes;
}

// The root's INI lock, held while a save reads, changes and writes a file.
class CIniLock
{
public:
    CIniLock()
    {
        auto folder = CheckedHostStateFolder();
        if (!folder) {
            m_dwError = DWORD(folder.Error());
            return;
        }
        m_fd = open((*folder / "ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0) m_dwError = Win32ErrorFromErrno(errno);
    }
    ~CIniLock()
    {
        if (m_fd >= 0) close(m_fd);
    }
    CIniLock(const CIniLock&) = delete;
    CIniLock& operator=(const CIniLock&) = delete;
    DWORD Error() const { return m_dwError; }

private:
    int m_fd = -1;
    DWORD m_dwError = ERROR_SUCCESS;
};
}

CIniFile::CIniFile(std::wstring_view terminalPath, Mode mode) : m_path(terminalPath), m_mode(mode)
{
    auto host = ResolveTerminalPath(m_path);
    if (!host) {
        m_dwLoadError = DWORD(host.Error());
        return;
    }
    Result<std::string> bytes = ReadIniBytes(*host);
    if (!bytes) {
        m_dwLoadError = DWORD(bytes.Error());
        return;
    }
    m_bLoaded = m_ini.LoadData(bytes->data(), bytes->size()) >= 0;
    if (!m_bLoaded) m_dwLoadError = ERROR_NOT_ENOUGH_MEMORY;
}

CIniFile::~CIniFile() = default;

std::wstring CIniFile::GetString(const WCHAR* pszSection, const WCHAR* pszKey, const WCHAR* pszDefault) const
{
    const WCHAR* pszValue = m_ini.GetValue(pszSection, pszKey, pszDefault);
    return pszValue ? pszValue : L"";
}

long CIniFile::GetLong(const WCHAR* pszSection, const WCHAR* pszKey, long nDefault) const
{
    return m_ini.GetLongValue(pszSection, pszKey, nDefault);
}

bool CIniFile::GetBool(const WCHAR* pszSection, const WCHAR* pszKey, bool bDefault) const
{
    return m_ini.GetBoolValue(pszSection, pszKey, bDefault);
}

std::vector<std::wstring> CIniFile::GetKeys(const WCHAR* pszSection) const
{
    CSimpleIniW::TNamesDepend keys;
    m_ini.GetAllKeys(pszSection, keys);
    keys.sort(CSimpleIniW::Entry::LoadOrder());
    std::vector<std::wstring> names;
    for (const auto& key : keys) names.emplace_back(key.pItem);
    return names;
}

void CIniFile::SetString(const WCHAR* pszSection, const WCHAR* pszKey, std::wstring_view value)
{
    if (!pszSection || !pszKey) return;
    // Recorded even when it is the value this object read: another object
    // may have saved a different one since, and this later save wins. The
    // object counts as changed only when the value differs from what it read.
    const WCHAR* pszOld = m_ini.GetValue(pszSection, pszKey, nullptr);
    const std::wstring text(value);
    m_changes.push_back({pszSection, std::wstring(pszKey), text});
    if (pszOld && value == pszOld) return;
    m_ini.SetValue(pszSection, pszKey, text.c_str());
    m_bChanged = true;
}

void CIniFile::SetLong(const WCHAR* pszSection, const WCHAR* pszKey, long nValue)
{
    SetString(pszSection, pszKey, std::to_wstring(nValue));
}

void CIniFile::SetBool(const WCHAR* pszSection, const WCHAR* pszKey, bool bValue)
{
    SetString(pszSection, pszKey, bValue ? L"true" : L"false");
}

bool CIniFile::DeleteKey(const WCHAR* pszSection, const WCHAR* pszKey)
{
    if (!pszSection || !m_ini.Delete(pszSection, pszKey)) return false;
    m_changes.push_back({pszSection, pszKey ? std::optional<std::wstring>(pszKey) : std::nullopt, std::nullopt});
    m_bChanged = true;
    return true;
}

bool CIniFile::Save()
{
    if (m_changes.empty()) return true;
    if (m_mode != Mode::ReadWrite) return false;
    // A file that exists but was not read: the object holds defaults, not
    // its values, and nothing it decided from them is written.
    if (m_dwLoadError != ERROR_SUCCESS && m_dwLoadError != ERROR_FILE_NOT_FOUND) {
        SetLastError(m_dwLoadError);
        return false;
    }
    auto host = ResolveTerminalPath(m_path);
    if (!host) {
        SetLastError(DWORD(host.Error()));
        return false;
    }
    CIniLock lock;
    if (lock.Error() != ERROR_SUCCESS) {
        SetLastError(lock.Error());
        return false;
    }
    // The file as it is now, other objects' saves included, with this
    // object's changes made to it again.
    Result<std::string> bytes = ReadIniBytes(*host);
    if (!bytes && bytes.Error() != ERROR_FILE_NOT_FOUND) {
        SetLastError(DWORD(bytes.Error()));
        return false;
    }
    CSimpleIniW current(true, false, false);
    if (bytes && current.LoadData(bytes->data(), bytes->size()) < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    bool bDiffers = false;
    for (const Change& change : m_changes) {
        if (change.value) {
            const WCHAR* pszNow = current.GetValue(change.section.c_str(), change.key->c_str(), nullptr);
            bDiffers = bDiffers || !pszNow || *change.value != pszNow;
            current.SetValue(change.section.c_str(), change.key->c_str(), change.value->c_str());
        } else {
            bDiffers = current.Delete(change.section.c_str(), change.key ? change.key->c_str() : nullptr) || bDiffers;
        }
    }
    std::string text;
    if (current.Save(text) < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // A file that already holds every value is left as it is. On the
    // storage card the file grows only into free room (ERROR_DISK_FULL), and
    // the old file stays whole either way.
    if (bDiffers && !SaveFileWhole(*host, text, 0644)) return false;
    m_ini.Reset();
    m_ini.LoadData(text.data(), text.size());
    m_bLoaded = true;
    m_dwLoadError = ERROR_SUCCESS;
    m_changes.clear();
    m_bChanged = false;
    return true;
}
