#define SI_IMPLEMENTATION
#include "core/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/SaveFile.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

template class CSimpleIniTempl<wchar_t, SI_NoCase<wchar_t>, CIniUtf8Converter<wchar_t>>;

CIniFile::CIniFile(std::wstring_view terminalPath, Mode mode) : m_path(terminalPath), m_mode(mode)
{
    if (mode == Mode::ReadWrite) {
        const fs::path folder = HostStateFolder();
        std::error_code ec;
        fs::create_directories(folder, ec);
        m_fdLock = open((folder / "ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fdLock >= 0) flock(m_fdLock, LOCK_EX);
    }
    auto host = ResolveTerminalPath(m_path);
    if (!host) return;
    // Saves are made under the lock this object holds: a temporary there
    // now is one a killed save left.
    if (m_fdLock >= 0) RemoveSaveTemporaryOf(*host);
    std::ifstream in(*host, std::ios::binary);
    if (!in) return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_bLoaded = m_ini.LoadData(bytes.data(), bytes.size()) >= 0;
}

CIniFile::~CIniFile()
{
    if (m_fdLock >= 0) {
        flock(m_fdLock, LOCK_UN);
        close(m_fdLock);
    }
}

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
    const WCHAR* pszOld = m_ini.GetValue(pszSection, pszKey, nullptr);
    if (pszOld && value == pszOld) return;
    const std::wstring text(value);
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
    if (!m_ini.Delete(pszSection, pszKey)) return false;
    m_bChanged = true;
    return true;
}

bool CIniFile::Save()
{
    if (!m_bChanged) return true;
    if (m_mode != Mode::ReadWrite) return false;
    auto host = ResolveTerminalPath(m_path);
    if (!host) return false;
    std::string text;
    if (m_ini.Save(text) < 0) return false;
    // On the storage card the file grows only into free room
    // (ERROR_DISK_FULL), and the old file stays whole either way.
    if (!SaveFileWhole(*host, text, 0644)) return false;
    m_bChanged = false;
    return true;
}
