// The real calls: DevCtl and the terminal's clock.
#include "RadioCalls.h"

#include "core/Clock.h"

int CDevCtlCalls::OpenWirelessPower(int nModuleId, int bOn) { return PW_OpenWirelessPower(nModuleId, bOn); }

int CDevCtlCalls::GetWirelessPowerState(int nModuleId) { return PW_GetWirelessPowerState(nModuleId); }

HRASCONN CDevCtlCalls::GetEntryConnection(const WCHAR* pszEntry) { return GPRS_GetEntryConnection(pszEntry); }

int CDevCtlCalls::HangupConnection(HRASCONN hConnection) { return GPRS_HangupConnection(hConnection); }

int CDevCtlCalls::Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword)
{
    // No window to notify and no callback: the program ends before the dial does.
    return GPRS_Dial(nullptr, phConnection, pszEntry, nullptr, nullptr, pszUser, pszPassword, nullptr);
}

void CDevCtlCalls::Wait(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }
