// The GPRS monitor's worker: a link-keeping turn every five seconds, and the
// hang-up and power-off by the stored bytes when the service stops.
#include "GprsKeeping.h"
#include "Monitor.h"
#include "Monitors.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
constexpr DWORD GPRS_PERIOD_MS = 5000;

const GprsCalls s_calls = {PW_GetWirelessPowerState, PW_CanOpenModulePower, PW_OpenWirelessPower,
                           PHONE_GetPhonePinState,   PHONE_GetPhoneSignals, PHONE_GetSignaleClass,
                           GPRS_IsEntryConnected,    GPRS_HangupEntryConnection, GPRS_Dial,
                           GPRS_IsConnected};

CMonitor s_monitor;
GprsMachine s_machine{GetTickCount(), 0, nullptr};

DWORD GPRSMgt_Thread(void*)
{
    for (;;) {
        WaitForSingleObject(s_monitor.ThreadEvent(), GPRS_PERIOD_MS);
        if (IsServiceQuitting()) break;
        GprsTurn(KeepSwitch(), s_machine, s_calls, GetTickCount());
    }
    GprsStopKeeping(KeepSwitch(), s_calls);
    s_monitor.SignalQuit();
    return 0;
}
}

void gprsInit()
{
    if (!s_monitor.CreateEvents(L"GprsConnMgtThreadEvent", L"GprsConnMgtThreadQuitEvent")) return;
    s_monitor.StartThread(GPRSMgt_Thread, nullptr);
}

void gprsStop() { s_monitor.Stop(); }
void gprsWaitExit() { s_monitor.WaitExit(); }
