// The two clock monitors' workers: the real-time clock chip (only on models
// that have one, "HasRTC") and the time from the phone network.
#include "DevCtl.h"
#include "Monitor.h"
#include "Monitors.h"
#include "PhoneTime.h"
#include "RtcClock.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/IniFile.h"

namespace {
// The clock chip is checked every five seconds, or sooner when the thread event is set.
constexpr DWORD RTC_PERIOD_MS = 5000;

CMonitor s_rtcMonitor;
RtcMonitorState s_rtcState;

CMonitor s_timeMonitor;
const PhoneTimeCalls s_phoneCalls = {PW_GetWirelessPowerState, PHONE_GetPhoneTime};
PhoneTimeState s_phoneState{false, 10000, GetTickCount()};

DWORD RTCMgt_Thread(void*)
{
    // The time is read from the chip once before the periodic checks start.
    GetTimeFromRtc(s_rtcState);
    for (;;) {
        WaitForSingleObject(s_rtcMonitor.ThreadEvent(), RTC_PERIOD_MS);
        if (IsServiceQuitting()) break;
        RtcCheck(s_rtcState);
    }
    s_rtcMonitor.SignalQuit();
    return 0;
}

DWORD TimeMgt_Thread(void*)
{
    for (;;) {
        // The period is read from the state on every pass, so a period that PhoneTimeStep changes
        // takes effect at the next wait.
        WaitForSingleObject(s_timeMonitor.ThreadEvent(), s_phoneState.dwPeriodMs);
        if (IsServiceQuitting()) break;
        PhoneTimeStep(s_phoneState, s_phoneCalls, PhoneTimePaused() != 0, GetTickCount());
    }
    s_timeMonitor.SignalQuit();
    return 0;
}
}

void rtcInit()
{
    CIniFile ini(L"/Windows/MainMenu.ini");
    // Without the ini file, or with HasRTC false, no events or thread are created, and the clock
    // chip is never read.
    if (!ini.IsLoaded() || !ini.GetBool(L"BASE", L"HasRTC", false)) return;
    if (!s_rtcMonitor.CreateEvents(L"RtcMgtThreadEvent", L"RtcThreadQuitEvent")) return;
    s_rtcMonitor.StartThread(RTCMgt_Thread, nullptr);
}

void rtcStop() { s_rtcMonitor.Stop(); }
void rtcWaitExit() { s_rtcMonitor.WaitExit(); }

void timeInit()
{
    if (!s_timeMonitor.CreateEvents(L"TimeMgtThreadEvent", L"TimeMgtThreadQuitEvent")) return;
    s_timeMonitor.StartThread(TimeMgt_Thread, nullptr);
}

void timeStop() { s_timeMonitor.Stop(); }
void timeWaitExit() { s_timeMonitor.WaitExit(); }
