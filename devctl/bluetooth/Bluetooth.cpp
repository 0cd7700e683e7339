// Bluetooth through the stack's libraries.
#include "DevCtl.h"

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

// FIXME: the Bluetooth information dialog shows nothing yet.
extern "C" void BT_ShowInfoDlg(void) noexcept {}
