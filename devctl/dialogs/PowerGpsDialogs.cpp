// The battery, low-battery and GPS dialogs: each export builds its dialog on
// its own stack, runs it modally and destroys it before returning.
#include "BatteryDlg.h"
#include "DevCtl.h"
#include "GpsDlg.h"
#include "UtilBase.h"

namespace {
constexpr int MODULE_GPS = 1;
}

extern "C" void PW_ShowBatteryInfoDlg(int bTopmost) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CBatteryDlg dialog(bTopmost);
    dialog.DoModal();
}

extern "C" void PW_ShowBatteryMsg(const WCHAR* pszMessage, int bTopmost, int bOkAtOnce, int nEnablePercent) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPowerMsgDlg dialog(pszMessage, bTopmost, bOkAtOnce, nEnablePercent);
    dialog.DoModal();
}

extern "C" void GPS_ShowInfoDlg(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CGpsDlg dialog;
    if (PW_GetWirelessPowerState(MODULE_GPS) <= 0) {
        AfxMessageBoxEx(dialog.TranslateText(L"Power is not open"), L"GPS", MB_OK, 0);
        return;
    }
    dialog.m_hPort = OpenGpsDialogPort();
    if (dialog.m_hPort == -1) {
        AfxMessageBoxEx(dialog.TranslateText(L"Port is not ready"), L"GPS", MB_OK, 0);
        return;
    }
    dialog.DoModal();
}
