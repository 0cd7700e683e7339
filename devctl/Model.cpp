// DEV_: which terminal model this is, its module mask and its versions. The
// model comes from the identity driver "SNX1:", else from the key
// "CamerasVersion" of "/Windows/MainMenu.ini", and is cached once known.
#include <cstring>
#include <cwchar>

#include "DevCtl.h"
#include "DevCtlApp.h"
#include "UtilBase.h"
#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Strings.h"

namespace {
struct ModelName {
    const char* pszId;         // from "SNX1:", null when the model has none
    const WCHAR* pszCameras;   // the "CamerasVersion" value
    BYTE nCode;
};
// Id comparisons run in the order QK2D, QK2W, QK3C, RWVV, P52A, KT6K.
constexpr ModelName IDENTITY_ORDER[] = {{"QK2D", nullptr, 1}, {"QK2W", nullptr, 2}, {"QK3C", nullptr, 5},
                                        {"RWVV", nullptr, 20}, {"P52A", nullptr, 15}, {"KT6K", nullptr, 30}};
constexpr ModelName KEY_ORDER[] = {{nullptr, L"SENTRAVO2", 1},    {nullptr, L"SENTRAVO2WET", 2},
                                   {nullptr, L"SENTRAVO3", 5},    {nullptr, L"KESTRANE", 10},
                                   {nullptr, L"SENTRAVO221", 15}, {nullptr, L"GREYFINVV", 20},
                                   {nullptr, L"KT6000", 30}};

// Read by the GPS port opening only.
BYTE g_nModelFromKey = 0;

void ReadIdentity(BYTE* pnCode, WCHAR* pszHardwareVersion)
{
    HANDLE hDriver = CreateFile(L"SNX1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hDriver == INVALID_HANDLE_VALUE) return;
    BYTE reply[32] = {};
    DWORD cbReturned = 0;
    const BOOL bOk = DeviceIoControl(hDriver, 1, nullptr, 0, reply, sizeof reply, &cbReturned, nullptr);
    CloseHandle(hDriver);
    if (!bOk || cbReturned == 0) return;
    *pnCode = 0;
    for (const auto& model : IDENTITY_ORDER)
        if (std::memcmp(reply, model.pszId, 4) == 0) *pnCode = model.nCode;
    if (pszHardwareVersion) {
        for (int i = 0; i < 4; ++i) pszHardwareVersion[i] = WCHAR(reply[4 + i]);
        pszHardwareVersion[4] = L'\0';
    }
}

// The standard message box of the framework; until the dialog framework
// serves this library, the maker's box carries it.
void ShowUnknownModelBox() { AfxMessageBoxEx(L"unknown camera version", L"DevCtl", 0, 0); }

BOOL ReadRegistryText(const WCHAR* pszKey, const WCHAR* pszValue, WCHAR* pszSlot)
{
    BYTE buffer[64 + sizeof(WCHAR)] = {};  // one spare terminator past the 64 bytes read
    if (!REG_GetValue(HKEY_LOCAL_MACHINE, pszKey, pszValue, buffer, 64)) return FALSE;
    WCHAR szText[64 / sizeof(WCHAR) + 1] = {};
    std::memcpy(szText, buffer, 64);
    CopyTerminated(std::wstring_view(szText), pszSlot, 32);
    return TRUE;
}
}

BYTE ModelFromCamerasVersionKey() { return g_nModelFromKey; }

extern "C" int DEV_GetModel(void) noexcept
{
    CDevCtlApp& app = TheApp();
    if (app.m_nModelCode == 0) ReadIdentity(&app.m_nModelCode, app.m_szHardwareVersion);
    if (app.m_nModelCode != 0) return app.m_nModelCode;

    CIniFile ini(L"/Windows/MainMenu.ini");
    if (!ini.IsLoaded()) return 1;
    const std::wstring value = ini.GetString(L"BASE", L"CamerasVersion", L"");
    if (value.empty()) return 1;
    for (const auto& model : KEY_ORDER) {
        if (value == model.pszCameras) {
            app.m_nModelCode = model.nCode;
            g_nModelFromKey = model.nCode;
            return model.nCode;
        }
    }
    ShowUnknownModelBox();
    return 0;
}

extern "C" int DEV_GetModulesInfo(int* pnModuleMask) noexcept
{
    // A null pointer gets a failure result instead of a write through it.
    if (pnModuleMask == nullptr) return 0;
    int nMask = 0;
    switch (TheApp().m_nModelCode) {
    case 1:
    case 2: nMask = 0xF03; break;
    case 5: nMask = 0xF1B; break;
    case 10: nMask = 0xF07; break;
    case 15: nMask = 0xF27; break;
    case 20: nMask = 0xD0B; break;
    case 30: nMask = 0x501; break;
    default: nMask = 0; break;
    }
    *pnModuleMask = nMask;
    return 1;
}

extern "C" void DEV_GetSoftwareVersion(DEV_SOFTWARE_VERSION* pVersion) noexcept
{
    if (pVersion == nullptr) return;
    CDevCtlApp& app = TheApp();
    if (std::wcslen(app.m_szHardwareVersion) >= 2) {
        CopyTerminated(std::wstring_view(app.m_szHardwareVersion), pVersion->szHardware, 32);
    } else {
        BYTE nCode = app.m_nModelCode;
        ReadIdentity(&nCode, app.m_szHardwareVersion);
        if (app.m_nModelCode == 0) app.m_nModelCode = nCode;
        if (app.m_szHardwareVersion[0] != L'\0') {
            CopyTerminated(std::wstring_view(app.m_szHardwareVersion), pVersion->szHardware, 32);
        } else if (ReadRegistryText(L"\\System\\SystemVersion", L"BootBuilt", pVersion->szHardware)) {
            CopyTerminated(std::wstring_view(pVersion->szHardware), app.m_szHardwareVersion, 16);
        }
    }
    ReadRegistryText(L"\\System\\SystemVersion", L"SystemBuilt", pVersion->szSystem);
    ReadRegistryText(L"\\SOFTWARE\\Tavrin\\SystemApp", L"Version", pVersion->szApplication);
}
