// Worker procedures of the slow module switches.
#include "PowerWorkers.h"

#include "RadioCalls.h"

namespace {
// Gap between hanging up the GPRS entry and cutting the modem's power.
constexpr DWORD HANGUP_SETTLE_MS = 500;

CRadioCalls& Calls(LPVOID pCalls) { return *static_cast<CRadioCalls*>(pCalls); }
}

// Each worker makes one blocking power call on its own thread (module 4 is Bluetooth, 3 Wi-Fi, 2
// the GPRS modem) and returns 0, which the dialog never reads.
DWORD PowerOnBluetoothProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(4, 1);
    return 0;
}

DWORD PowerOffWifiProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(3, 0);
    return 0;
}

DWORD PowerOnWifiProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(3, 1);
    return 0;
}

DWORD PowerOffGprsProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(2, 0);
    return 0;
}

// Started only when the entry has a live link: hang-up, wait, then power off, all on this thread.
DWORD HangupGprsProc(LPVOID pCalls)
{
    CRadioCalls& calls = Calls(pCalls);
    calls.HangupEntryConnection(L"GPRS");
    calls.Wait(HANGUP_SETTLE_MS);
    calls.OpenWirelessPower(2, 0);
    return 0;
}
