// Exports whose work needs a part of the platform the library cannot reach
// yet: the dialog framework, the remote access service, the wireless
// configuration service and the Bluetooth stack. Each answers as it does on
// a terminal where that part is missing, so callers take their failure path.
#include "DevCtl.h"
#include "UtilBase.h"

namespace {
// The platform's remote access numbers for a bad argument and for a phone
// book that cannot be opened.
constexpr int RAS_ERROR_BUFFER_INVALID = 610;
constexpr int RAS_ERROR_CANNOT_OPEN_PHONEBOOK = 621;

bool IsEmpty(const WCHAR* psz) { return psz == nullptr || psz[0] == L'\0'; }
}

// FIXME: the battery, GPS, GPRS, Wi-Fi and Bluetooth dialogs come with the
// dialog framework; until then they show nothing.
extern "C" void PW_ShowBatteryInfoDlg(int) noexcept {}
extern "C" void PW_ShowBatteryMsg(const WCHAR*, int, int, int) noexcept {}
extern "C" void GPS_ShowInfoDlg(void) noexcept {}
extern "C" void GPRS_ShowDetailInfoDlg(void) noexcept {}
extern "C" void WIFI_ShowDetailInfoDlg(void) noexcept {}
extern "C" void BT_ShowInfoDlg(void) noexcept {}

// FIXME: dial-up entries and connections come with the remote access
// service stand-in. Missing names are refused as they will be then; every
// other call finds no phone book and no connection.
extern "C" int GPRS_CreateDialEntry(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR*, const WCHAR*,
                                    const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*,
                                    const WCHAR*) noexcept
{
    if (IsEmpty(pszEntry) || IsEmpty(pszDevice)) return RAS_ERROR_BUFFER_INVALID;
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_SetEntryProperties(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR*,
                                       const WCHAR*) noexcept
{
    if (IsEmpty(pszEntry) || IsEmpty(pszDevice)) return RAS_ERROR_BUFFER_INVALID;
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_GetEntryProperties(const WCHAR*, RASENTRY*, BYTE*) noexcept
{
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_SetDialProperties(const WCHAR*, const WCHAR*, const WCHAR*) noexcept { return 0; }

extern "C" int GPRS_SetEntryDialParams(RASDIALPARAMS* pParams) noexcept
{
    return pParams == nullptr ? RAS_ERROR_BUFFER_INVALID : RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_GetEntryDialParams(RASDIALPARAMS* pParams) noexcept
{
    return pParams == nullptr ? RAS_ERROR_BUFFER_INVALID : RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_Dial(HWND, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR*, const WCHAR*,
                         const WCHAR*, const WCHAR*, const WCHAR*) noexcept
{
    if (IsEmpty(pszEntry)) return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
    if (phConnection) *phConnection = nullptr;
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_IsConnected(HRASCONN) noexcept { return 0; }
extern "C" int GPRS_IsEntryConnected(const WCHAR*) noexcept { return 0; }
extern "C" HRASCONN GPRS_GetEntryConnection(const WCHAR*) noexcept { return nullptr; }
// An entry without a connection answers as a successful hang-up.
extern "C" int GPRS_HangupEntryConnection(const WCHAR*) noexcept { return 0; }
extern "C" int GPRS_HangupConnection(HRASCONN) noexcept { return ERROR_INVALID_HANDLE; }
extern "C" void GPRS_HangupAllConnections(void) noexcept {}
extern "C" int GPRS_GetConnectionsNum(int*) noexcept { return 0; }
extern "C" int GPRS_GetConnectionIP(HRASCONN, WCHAR*) noexcept { return 0; }

extern "C" int MTC_IsConnected(void) noexcept { return GPRS_IsEntryConnected(L"GPRS"); }

// FIXME: Wi-Fi comes with the wireless configuration service stand-in;
// until then "wzcsapi.dll" is missing and nothing is bound.
extern "C" int WIFI_InitService(void) noexcept
{
    // The framework's standard box; the maker's box carries it here.
    AfxMessageBoxEx(L"Load wzcsapi.dll Failed.2", L"DevCtl", 0, 0);
    return 0;
}

extern "C" int WIFI_ExitService(void) noexcept { return 0; }
extern "C" int WIFI_GetWirelessCardName(WCHAR*, int) noexcept { return 0; }
extern "C" int WIFI_GetFirstCardMACAddr(WCHAR*) noexcept { return 0; }
extern "C" int WIFI_GetAllNetworkInfo(const WCHAR*, WIFI_NETWORK_INFO*, UINT, UINT*) noexcept { return 0; }
extern "C" int WIFI_GetCurrentActiveNetwork(const WCHAR*, WCHAR*) noexcept { return 0; }
extern "C" int WIFI_IsPreferredNetwork(const WCHAR*, const WCHAR*) noexcept { return 0; }
extern "C" int WIFI_AddToPreferredNetworkList(const WCHAR*, const WZC_WLAN_CONFIG*) noexcept { return 0; }
extern "C" int WIFI_SetNetworkToPreferred(const WCHAR*, const WCHAR*) noexcept { return 0; }
extern "C" int WIFI_SetNetworkPreferredOrder(const WCHAR*, const WCHAR*, UINT) noexcept { return 0; }
extern "C" int WIFI_RemovePreferredNetwork(const WCHAR*, const WCHAR*) noexcept { return 0; }
// Callers take a non-zero answer as "connected to this network"; nothing
// tells that yet, so the answer is the one the terminal always gave.
extern "C" int WIFI_IsNetworkConnected(const WCHAR*, const WCHAR*) noexcept { return 0; }
extern "C" int WIFI_IsFirstCardConnected(void) noexcept { return 0; }
// The Wi-Fi dialog shows the addresses only on 0; the buffers stay untouched.
extern "C" int WIFI_GetAdapterIPInfo(const WCHAR*, WCHAR*, WCHAR*, WCHAR*) noexcept { return ERROR_DEV_NOT_EXIST; }

// FIXME: Bluetooth comes with the stack stand-in; until then "btdrt.dll" is
// missing, nothing binds and no port or record can be made.
extern "C" int BT_InitService(void) noexcept { return 0; }
extern "C" int BT_ExitService(void) noexcept { return 1; }
extern "C" int BT_StartScanDevice(BT_SCAN_PARAM*) noexcept { return 0; }
extern "C" int BT_EnableScanVisible(int) noexcept { return 0; }
extern "C" HANDLE BT_CreateServerVirtualCOMPort(int, int) noexcept { return nullptr; }
extern "C" HANDLE BT_CreateServerVirtualCOMPortEx(int, int, const WCHAR*) noexcept { return nullptr; }
extern "C" HANDLE BT_CreateClientVirtualCOMPort(int, BT_ADDR, int) noexcept { return nullptr; }
extern "C" int BT_CloseVirtualComPort(HANDLE) noexcept { return 0; }

extern "C" int BT_RegisterComService(HANDLE, ULONG* pnRecordHandle) noexcept
{
    if (pnRecordHandle) *pnRecordHandle = 0;
    return 0;
}

extern "C" int BT_DeregisterComService(ULONG nRecordHandle) noexcept { return nRecordHandle == 0 ? 1 : 0; }

extern "C" HANDLE BT_CreateSerialPortServer(int, int, int* pnStatus) noexcept
{
    constexpr int STATUS_NO_SOCKET = 3;  // no RFCOMM socket without a stack
    if (pnStatus) *pnStatus = STATUS_NO_SOCKET;
    return nullptr;
}

// 0 would read as "revoked"; without a stack nothing was.
extern "C" int BT_RevokePIN(BT_ADDR*) noexcept { return ERROR_SERVICE_NOT_ACTIVE; }
