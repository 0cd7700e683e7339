// The reader's name is a terminal setting: HKEY_LOCAL_MACHINE
// "\SOFTWARE\Tavrin\ChipRead" value "ReaderName" (text), defaulting to the
// reader the terminal was built with. The environment variable can override
// it for a single run (tests, a reader on a workstation).
#include "Settings.h"

#include <cstdlib>
#include <vector>

#include "core/Registry.h"
#include "core/Strings.h"

namespace {
constexpr const char* DEFAULT_READER_NAME = "SCR331DI [2]";
constexpr const char* READER_NAME_VARIABLE = "TVR_CHIPREAD_READER";

std::string ReaderNameFromRegistry()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Tavrin\\ChipRead", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return {};
    DWORD dwType = 0;
    DWORD cbData = 0;
    std::string name;
    if (RegQueryValueEx(hKey, L"ReaderName", nullptr, &dwType, nullptr, &cbData) == ERROR_SUCCESS && dwType == REG_SZ &&
        cbData > 0 && cbData <= 1024) {
        std::vector<WCHAR> text(cbData / sizeof(WCHAR) + 1, L'\0');
        if (RegQueryValueEx(hKey, L"ReaderName", nullptr, &dwType, reinterpret_cast<BYTE*>(text.data()), &cbData) ==
            ERROR_SUCCESS)
            name = Utf8FromWide(text.data());
    }
    RegCloseKey(hKey);
    return name;
}
}  // namespace

std::string ChipReaderNameSetting()
{
    const char* pszName = std::getenv(READER_NAME_VARIABLE);
    if (pszName != nullptr && *pszName != '\0') return pszName;
    std::string name = ReaderNameFromRegistry();
    return name.empty() ? std::string(DEFAULT_READER_NAME) : name;
}
