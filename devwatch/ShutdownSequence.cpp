// The shutdown dialog's close sequence and the power key's debounce.
#include "ShutdownSequence.h"

#include "core/Files.h"
#include "core/Handles.h"

namespace {
constexpr int MODULE_GPS = 1;
constexpr int MODULE_GPRS = 2;
constexpr int MODULE_WIFI = 3;
constexpr int MODULE_BLUETOOTH = 4;
constexpr int KEEP_STATE_CONNECTED = 11;
constexpr DWORD SNX_SWITCH_OFF = 2;
constexpr DWORD KEY_DEBOUNCE_MS = 1500;

// A failed power-state read answers non-zero and counts as powered, so the
// module is switched off once more rather than left on.
bool IsPowered(const ShutdownCalls& calls, int nModule) { return calls.pfnGetWirelessPowerState(nModule) != 0; }
}

bool SwitchTerminalOff()
{
    HANDLE h = CreateFile(L"SNX1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool bOk = DeviceIoControl(h, SNX_SWITCH_OFF, nullptr, 0, nullptr, 0, nullptr, nullptr) != FALSE;
    CloseHandle(h);
    return bOk;
}

bool RunCloseSequence(const ShutdownCalls& calls, IShutdownView& view)
{
    view.SetProgress(46);
    calls.pfnSleep(500);
    // Link keeping on, or the service not answering (255): let the service's
    // own GPRS monitor hang up and power off, and give it time to.
    if (calls.pfnGetConnMgtState() != 0) {
        view.SetText(L"Closing GPRS....");
        calls.pfnStopConnMgtSvc(1, 1);
        calls.pfnSleep(calls.pfnGetConnMgtState() == KEEP_STATE_CONNECTED ? 8000 : 4000);
    } else if (IsPowered(calls, MODULE_GPRS)) {
        view.SetText(L"Closing GPRS...");
        if (calls.pfnIsEntryConnected(L"GPRS")) calls.pfnHangupEntryConnection(L"GPRS");
        calls.pfnOpenWirelessPower(MODULE_GPRS, 0);
    }
    view.SetProgress(37);
    if (IsPowered(calls, MODULE_BLUETOOTH)) {
        view.SetText(L"Closing bluetooth...");
        calls.pfnOpenWirelessPower(MODULE_BLUETOOTH, 0);
    }
    if (IsPowered(calls, MODULE_GPS)) {
        view.SetText(L"Closing GPS...");
        calls.pfnOpenWirelessPower(MODULE_GPS, 0);
    }
    view.SetProgress(25);
    if (IsPowered(calls, MODULE_WIFI)) {
        view.SetText(L"Closing WIFI...");
        calls.pfnOpenWirelessPower(MODULE_WIFI, 0);
    }
    view.SetProgress(12);
    view.SetText(L"Shutdown...");
    view.SetProgress(0);
    calls.pfnSleep(300);
    return calls.pfnSwitchOff();
}

bool IsNewKeyPress(DWORD dwLastAccepted, DWORD dwNow) { return dwNow - dwLastAccepted >= KEY_DEBOUNCE_MS; }
