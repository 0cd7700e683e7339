// DISP_, VIBRA_ and USB_: screen orientation, the vibrator (notification LED
// 1) and the USB link's mode.
#include "DevCtl.h"
#include "Power.h"
#include "core/IniFile.h"
#include "devices/Display.h"
#include "ui/WinUser.h"

extern "C" int DISP_GetCurrScreenAngle(void) noexcept
{
    DEVMODE mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr);
    return static_cast<int>(mode.dmDisplayOrientation);
}

extern "C" void DISP_RotateScreen(int nOrientation) noexcept
{
    DEVMODE mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = DWORD(nOrientation);
    // The windows of this process turn with the display, so open dialogs
    // lay themselves out for the new screen; a refused angle turns nothing.
    if (ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL)
        UiSetScreenOrientation(DWORD(nOrientation));
}

extern "C" int DISP_GetNarrowScreenAngle(void) noexcept
{
    CIniFile ini(L"/Windows/MainMenu.ini");
    if (!ini.IsLoaded()) return DMDO_270;
    switch (ini.GetLong(L"BASE", L"ScreenAngle", 270)) {
    case 0: return DMDO_0;
    case 90: return DMDO_90;
    case 180: return DMDO_180;
    default: return DMDO_270;
    }
}

extern "C" int DISP_GetWideScreenAngle(void) noexcept { return DISP_GetNarrowScreenAngle() == DMDO_270 ? DMDO_0 : DMDO_270; }

static int SetVibrator(int nOnOff)
{
    NLED_SETTINGS_INFO settings{};
    settings.LedNum = 1;
    settings.OffOnBlink = nOnOff;
    NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
    return 1;
}

extern "C" int VIBRA_Start(void) noexcept { return SetVibrator(1); }
extern "C" int VIBRA_Stop(void) noexcept { return SetVibrator(0); }

extern "C" int USB_IsInLANMode(void) noexcept
{
    if (DEV_GetModel() != 5) return 0;
    const auto flags = ReadPowerFlags();
    return flags && (*flags & PWI_FLAG_USB_LAN) ? 1 : 0;
}

// The desktop-sync link is the platform's dial-up entry "My Connection".
extern "C" int USB_IsInActiveSyncMode(void) noexcept { return GPRS_IsEntryConnected(L"My Connection"); }
