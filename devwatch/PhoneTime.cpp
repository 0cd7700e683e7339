// One turn of the phone-network time monitor.
#include "PhoneTime.h"

#include "UtilBase.h"
#include "core/Clock.h"

namespace {
constexpr int MODULE_GPRS = 2;
constexpr DWORD SYNCHRONISED_PERIOD_MS = 60000;
constexpr DWORD RESET_INTERVAL_MS = 7200000;

bool SetClockFromPhone(const PhoneTimeCalls& calls)
{
    SYSTEMTIME time = {};
    int bUtc = 0;
    // Any answer other than 1 leaves the clock untouched and returns false.
    if (calls.pfnGetPhoneTime(&time, &bUtc) != 1) return false;
    RetailMsg(L"TimeMgt......PHONE_GetPhoneTimeOK:UTC%d %d-%d-%d %d:%d:%d", bUtc, time.wYear, time.wMonth, time.wDay,
              time.wHour, time.wMinute, time.wSecond);
    // The modem's flag picks the call: a UTC time goes to SetSystemTime, a local one to
    // SetLocalTime.
    if (bUtc) SetSystemTime(&time);
    else SetLocalTime(&time);
    return true;
}
}

std::atomic<int>& PhoneTimePaused()
{
    static std::atomic<int> s_bPaused{0};
    return s_bPaused;
}

void timeEnable(int bPaused) { PhoneTimePaused() = bPaused != 0 ? 1 : 0; }

void PhoneTimeStep(PhoneTimeState& state, const PhoneTimeCalls& calls, bool bPaused, DWORD dwNow)
{
    if (bPaused) return;
    if (calls.pfnGetWirelessPowerState(MODULE_GPRS) == 0) return;
    if (!state.bSynchronised) {
        RetailMsg(L"TimeMgt......PHONE_GetPhoneTime");
        if (!SetClockFromPhone(calls)) return;
        // After the first success, turns come every 60 s instead of 10 s; a later reset needs
        // 7,200,000 ms since the last one, e.g. set at 1,000, next at 7,201,000 or later.
        state.dwPeriodMs = SYNCHRONISED_PERIOD_MS;
        state.bSynchronised = true;
        state.dwLastSetting = dwNow;
        return;
    }
    // Unsigned subtraction stays right across tick wrap: last 0xFFFFF000 and now 0x1000 give
    // 0x2000.
    if (dwNow - state.dwLastSetting < RESET_INTERVAL_MS) return;
    if (!SetClockFromPhone(calls)) return;
    // A failed reset keeps the old time, so it is tried again each turn until one succeeds.
    state.dwLastSetting = dwNow;
    RetailMsg(L"TimeMgt......PHONE_GetPhoneTimeOK");
}
