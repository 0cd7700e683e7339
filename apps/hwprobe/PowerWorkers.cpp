// Worker procedures of the slow module switches.
#include "PowerWorkers.h"

#include "ProbeCalls.h"

namespace {
constexpr DWORD HANGUP_SETTLE_MS = 500;

// Each worker returns 0, a value nothing reads, since the dialog closes the thread handle at once.
CProbeCalls& Calls(LPVOID pCalls) { return *static_cast<CProbeCalls*>(pCalls); }
}

// The module numbers match the power dialog's: 4 Bluetooth, 3 WIFI, 2 GPRS.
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

// Hangs up before powering off, with a half-second pause between the two.
DWORD HangupGprsProc(LPVOID pCalls)
{
    CProbeCalls& calls = Calls(pCalls);
    calls.HangupEntryConnection(L"My connection");
    calls.Wait(HANGUP_SETTLE_MS);
    calls.OpenWirelessPower(2, 0);
    return 0;
}
