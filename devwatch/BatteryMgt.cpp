// The battery monitor's worker: one BatteryCheck every three seconds with
// the DevCtl power calls.
#include <optional>

#include "BatteryCheck.h"
#include "Monitor.h"
#include "Monitors.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
constexpr DWORD BATTERY_PERIOD_MS = 3000;

const BatteryCalls s_calls = {PW_GetPowerVoltage,      PW_IsBatteryCharging, PW_GetModulePowerState,
                              PW_NeedCloseModulePower, PW_OpenWirelessPower, GPRS_HangupEntryConnection};

// FIXME: CPowerAlarmDlg and CDisableUseDlg wait for the skinned dialog base;
// until then an alarm is logged and no window opens.
class CLoggedAlarmDialogs final : public IAlarmDialogs
{
public:
    bool HasWindow(bool) override { return false; }
    void Close(bool) override {}
    void SetAlarmInfo(bool bLarge, int nLevel, const std::wstring& text) override
    {
        RetailMsg(L"BatteryMgt...SetAlarmInfo %s %d %s", bLarge ? L"large" : L"small", nLevel, text.c_str());
    }
    void Show(bool) override {}
};

CMonitor s_monitor;
CLoggedAlarmDialogs s_dialogs;
// The three times start at the tick count of the library's load.
BatteryMonitorState s_state = MakeBatteryMonitorState(GetTickCount());

DWORD BatteryMgt_Thread(void*)
{
    for (;;) {
        WaitForSingleObject(s_monitor.ThreadEvent(), BATTERY_PERIOD_MS);
        if (IsServiceQuitting()) break;
        BatteryCheck(s_state, s_calls, s_dialogs, GetTickCount());
    }
    s_monitor.SignalQuit();
    return 0;
}
}

void batteryInit()
{
    if (!s_monitor.CreateEvents(L"BatteryMgtThreadEvent", L"BatteryMgtThreadQuitEvent")) return;
    s_monitor.StartThread(BatteryMgt_Thread, nullptr);
}

void batteryStop()
{
    if (s_dialogs.HasWindow(false)) s_dialogs.Close(false);
    if (s_dialogs.HasWindow(true)) s_dialogs.Close(true);
    s_monitor.Stop();
}

void batteryWaitExit() { s_monitor.WaitExit(); }
