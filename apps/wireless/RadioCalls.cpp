// The real calls: DevCtl and the terminal's clock.
#include "RadioCalls.h"

#include "core/Clock.h"

// Each method forwards its arguments to one DevCtl function and returns that function's result
// unchanged.
int CDevCtlCalls::OpenWirelessPower(int nModuleId, int bOn) { return PW_OpenWirelessPower(nModuleId, bOn); }
int CDevCtlCalls::GetWirelessPowerState(int nModuleId) { return PW_GetWirelessPowerState(nModuleId); }
int CDevCtlCalls::CanOpenModulePower(int nModuleId) { return PW_CanOpenModulePower(nModuleId); }
int CDevCtlCalls::GetModel() { return DEV_GetModel(); }

// The dialog reads a null handle as no live link on the entry.
HRASCONN CDevCtlCalls::GetEntryConnection(const WCHAR* pszEntry) { return GPRS_GetEntryConnection(pszEntry); }
int CDevCtlCalls::HangupConnection(HRASCONN hConnection) { return GPRS_HangupConnection(hConnection); }
int CDevCtlCalls::HangupEntryConnection(const WCHAR* pszEntry) { return GPRS_HangupEntryConnection(pszEntry); }

int CDevCtlCalls::Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword)
{
    // No window to notify and no callback: the program ends before the dial does.
    return GPRS_Dial(nullptr, phConnection, pszEntry, nullptr, nullptr, pszUser, pszPassword, nullptr);
}

// The dialog passes 0 for both flags, so only link keeping stops, while hang-up and power stay
// with the dialog.
int CDevCtlCalls::StopConnMgtSvc(int bHangUp, int bPowerOff) { return GPRS_StopConnMgtSvc(bHangUp, bPowerOff); }

// The dialog starts the service when it opens, again before the Wi-Fi information dialog, and ends
// it when destroyed.
int CDevCtlCalls::WifiInitService() { return WIFI_InitService(); }
int CDevCtlCalls::WifiExitService() { return WIFI_ExitService(); }
int CDevCtlCalls::WifiGetWirelessCardName(WCHAR* pszCard, int nIndex) { return WIFI_GetWirelessCardName(pszCard, nIndex); }

void CDevCtlCalls::ShowGpsInfo() { GPS_ShowInfoDlg(); }
void CDevCtlCalls::ShowBluetoothInfo() { BT_ShowInfoDlg(); }
void CDevCtlCalls::ShowGprsInfo() { GPRS_ShowDetailInfoDlg(); }
void CDevCtlCalls::ShowWifiInfo() { WIFI_ShowDetailInfoDlg(); }

// Blocks only the calling thread; the GPRS hang-up worker waits here, off the dialog's thread.
void CDevCtlCalls::Wait(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }
