// INI files of the terminal ("/Windows/MainMenu.ini", the language INI),
// read with SimpleIni. Each CIniFile loads the file afresh; Save writes only
// when a value changed, through a new file that replaces the old one, so a
// crash never leaves half a file. Save takes the root's INI lock only while
// it reads the file again, makes this object's changes to what it holds now
// and writes it, so two objects or processes changing one file do not lose
// each other's values, and no object holds up another while it is open (a
// dialog may keep one across a message box). A file that exists but cannot
// be read is never written from the defaults.
#pragma once

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Strings.h"
#include "core/WinTypes.h"

// SimpleIni's wide flavour with UTF-8 files, converted by the platform's own
// text conversions (the library's converters need ICU or sources Debian
// does not ship).
template <class SI_CHAR>
class CIniUtf8Converter
{
protected:
    CIniUtf8Converter() = default;

public:
    explicit CIniUtf8Converter(bool) {}
    size_t SizeFromStore(const char* pInput, size_t cbInput)
    {
        return WideFromUtf8(std::string_view(pInput, cbInput)).size();
    }
    bool ConvertFromStore(const char* pInput, size_t cbInput, SI_CHAR* pOutput, size_t nOutput)
    {
        const std::wstring text = WideFromUtf8(std::string_view(pInput, cbInput));
        if (text.size() > nOutput) return false;
        std::copy(text.begin(), text.end(), pOutput);
        return true;
    }
    size_t SizeToStore(const SI_CHAR* pInput) { return pInput ? Utf8FromWide(pInput).size() + 1 : 1; }
    bool ConvertToStore(const SI_CHAR* pInput, char* pOutput, size_t cbOutput)
    {
        const std::string text = Utf8FromWide(pInput ? pInput : L"");
        if (text.size() + 1 > cbOutput) return false;
        std::memcpy(pOutput, text.c_str(), text.size() + 1);
        return true;
    }
};
typedef CSimpleIniTempl<wchar_t, SI_NoCase<wchar_t>, CIniUtf8Converter<wchar_t>> CSimpleIniW;
// Instantiated once, in the platform core.
extern template class CSimpleIniTempl<wchar_t, SI_NoCase<wchar_t>, CIniUtf8Converter<wchar_t>>;

class CIniFile
{
public:
    enum class Mode { ReadOnly, ReadWrite };
    explicit CIniFile(std::wstring_view terminalPath, Mode mode = Mode::ReadOnly);
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // False when the file is missing or unreadable (the values then read as defaults).
    bool IsLoaded() const { return m_bLoaded; }
    // Why the file was not read: ERROR_FILE_NOT_FOUND when it does not
    // exist (Save may create it), another code when it exists but could not
    // be read (no descriptor left, no permission: Save then fails with it).
    DWORD LoadError() const { return m_dwLoadError; }

    std::wstring GetString(const WCHAR* pszSection, const WCHAR* pszKey, const WCHAR* pszDefault = L"") const;
    long GetLong(const WCHAR* pszSection, const WCHAR* pszKey, long nDefault = 0) const;
    bool GetBool(const WCHAR* pszSection, const WCHAR* pszKey, bool bDefault = false) const;
    std::vector<std::wstring> GetKeys(const WCHAR* pszSection) const;

    void SetString(const WCHAR* pszSection, const WCHAR* pszKey, std::wstring_view value);
    void SetLong(const WCHAR* pszSection, const WCHAR* pszKey, long nValue);
    void SetBool(const WCHAR* pszSection, const WCHAR* pszKey, bool bValue);
    bool DeleteKey(const WCHAR* pszSection, const WCHAR* pszKey);

    bool IsChanged() const { return m_bChanged; }
    // Writes the file when something changed: this object's changes, in
    // the order made, to the file as it is now (values other objects saved
    // meanwhile stay); afterwards the object reads as the file saved. True
    // when nothing needed writing or the write succeeded. False with the
    // last error set, the file as it was: ERROR_DISK_FULL when it would grow
    // past the storage card's free room, or why the file could not be read.
    bool Save();

    CSimpleIniW& Ini() { return m_ini; }

private:
    // A value set, or a key (or with no key, a section) deleted.
    struct Change {
        std::wstring section;
        std::optional<std::wstring> key;
        std::optional<std::wstring> value;
    };

    std::wstring m_path;
    Mode m_mode;
    CSimpleIniW m_ini{true, false, false};
    bool m_bLoaded = false;
    DWORD m_dwLoadError = ERROR_SUCCESS;
    bool m_bChanged = false;
    std::vector<Change> m_changes;
};
