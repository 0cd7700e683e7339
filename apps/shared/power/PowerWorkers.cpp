// Worker procedures of the slow module switches.
#include "PowerWorkers.h"

namespace {
constexpr int MODULE_GPRS = 2;
constexpr int MODULE_WIFI = 3;
constexpr int MODULE_BLUETOOTH = 4;
constexpr DWORD HANGUP_SETTLE_MS = 500;

// Each worker's LPVOID must be a CPowerSwitchCalls pointer, not a derived-class pointer turned
// straight into void, since this cast goes back to the base type only; the test casts to the base
// first for this reason.
CPowerSwitchCalls& Calls(LPVOID pCalls) { return *static_cast<CPowerSwitchCalls*>(pCalls); }
}

DWORD PowerOnBluetoothProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(MODULE_BLUETOOTH, 1);
    return 0;
}

DWORD PowerOffWifiProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(MODULE_WIFI, 0);
    return 0;
}

DWORD PowerOnWifiProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(MODULE_WIFI, 1);
    return 0;
}

DWORD PowerOffGprsProc(LPVOID pCalls)
{
    Calls(pCalls).OpenWirelessPower(MODULE_GPRS, 0);
    return 0;
}

DWORD HangupGprsProc(LPVOID pCalls)
{
    CPowerSwitchCalls& calls = Calls(pCalls);
    calls.HangupEntryConnection(calls.GprsEntryName());
    // The pause goes through the program's own Wait, on the terminal's clock, and sits between
    // hang-up and power-off so the modem is never cut while the entry is still being hung up.
    calls.Wait(HANGUP_SETTLE_MS);
    calls.OpenWirelessPower(MODULE_GPRS, 0);
    return 0;
}
