// GPRS_ and MTC_ link keeping: the client of the device management service.
// Starting keeping first makes sure the services manager has the service's
// entry; every request then opens "DMS1:" for itself, so callers on any
// thread or process share nothing here.
#include <cwchar>

#include "DevCtl.h"
#include "UtilBase.h"
#include "core/Files.h"

namespace {
constexpr DWORD DMS_START_KEEPING = 1;
constexpr DWORD DMS_STOP_KEEPING = 2;
constexpr DWORD DMS_IS_KEEPING = 3;
constexpr DWORD DMS_KEEP_STATE = 4;
constexpr DWORD DMS_PAUSE_NETWORK_TIME = 5;
constexpr int KEEP_STATE_UNREACHABLE = 255;

const WCHAR SERVICE_KEY[] = L"\\Services\\DevWatch";

void SetNumber(const WCHAR* pszName, DWORD dwValue)
{
    REG_SetValue(HKEY_LOCAL_MACHINE, SERVICE_KEY, pszName, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                 sizeof dwValue);
}

void SetText(const WCHAR* pszName, const WCHAR* pszText)
{
    REG_SetValue(HKEY_LOCAL_MACHINE, SERVICE_KEY, pszName, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                 DWORD((std::wcslen(pszText) + 1) * sizeof(WCHAR)));
}

// Writes the service's entry unless it has its "Dll" value: an existing
// entry is never rewritten. "Dll" goes last, so an entry cut short is
// written again at the next start.
void RegisterService()
{
    WCHAR szDll[32] = {};  // the 64 bytes the terminal reads
    if (REG_GetValue(HKEY_LOCAL_MACHINE, SERVICE_KEY, L"Dll", reinterpret_cast<BYTE*>(szDll), sizeof szDll)) return;
    SetNumber(L"Order", 8);
    SetNumber(L"Keep", 1);
    SetText(L"Prefix", L"DMS");
    SetNumber(L"Index", 1);
    SetNumber(L"IsEnabled", 1);
    SetNumber(L"UserProcGroup", 2);
    SetNumber(L"Flags", 16);
    SetText(L"FriendlyName", L"DeviceManagementService");
    SetText(L"Dll", L"DevWatch.Dll");
}

// One control request on a handle opened for it alone; false when the
// service cannot be reached or refused the request.
bool SendToService(DWORD dwCode, const BYTE* pIn, DWORD cbIn, BYTE* pOut, DWORD cbOut)
{
    HANDLE hService = CreateFile(L"DMS1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hService == INVALID_HANDLE_VALUE) return false;
    const BOOL bOk = DeviceIoControl(hService, dwCode, const_cast<BYTE*>(pIn), cbIn, pOut, cbOut, nullptr, nullptr);
    CloseHandle(hService);
    return bOk != FALSE;
}
}

extern "C" int GPRS_StartConnMgtSvc(void) noexcept
{
    RegisterService();
    return SendToService(DMS_START_KEEPING, nullptr, 0, nullptr, 0) ? 1 : 0;
}

extern "C" int GPRS_StopConnMgtSvc(int bHangUp, int bPowerOff) noexcept
{
    const BYTE flags[2] = {BYTE(bHangUp ? 1 : 0), BYTE(bPowerOff ? 1 : 0)};
    return SendToService(DMS_STOP_KEEPING, flags, sizeof flags, nullptr, 0) ? 1 : 0;
}

extern "C" GPRS_KEEP_STATE GPRS_GetConnMgtState(void) noexcept
{
    BYTE state = KEEP_STATE_UNREACHABLE;
    SendToService(DMS_KEEP_STATE, nullptr, 0, &state, 1);
    return state;
}

extern "C" int GPRS_IsConnMgtSvcStarted(void) noexcept
{
    BYTE keeping = 0;
    return SendToService(DMS_IS_KEEPING, nullptr, 0, &keeping, 1) ? keeping : 0;
}

// The service's switch for setting the clock from the phone network takes a
// byte that pauses it when non-zero, so enabling sends 0.
extern "C" int GPRS_EnableAdjustTime(int bEnable) noexcept
{
    const BYTE pause = bEnable ? 0 : 1;
    return SendToService(DMS_PAUSE_NETWORK_TIME, &pause, 1, nullptr, 0) ? 1 : 0;
}

extern "C" int MTC_StartConnMgtSvc(void) noexcept { return GPRS_StartConnMgtSvc(); }
extern "C" int MTC_StopConnMgtSvc(int bHangUp, int bPowerOff) noexcept { return GPRS_StopConnMgtSvc(bHangUp, bPowerOff); }
extern "C" GPRS_KEEP_STATE MTC_GetConnMgtState(void) noexcept { return GPRS_GetConnMgtState(); }
extern "C" int MTC_IsConnMgtSvcStarted(void) noexcept { return GPRS_IsConnMgtSvcStarted(); }
