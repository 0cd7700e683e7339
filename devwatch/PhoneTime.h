// Setting the clock from the phone network: once as soon as the modem gives
// a plausible time, then every two hours, unless a client paused it.
#pragma once

#include <atomic>

#include "core/WinTypes.h"

struct PhoneTimeCalls {
    int (*pfnGetWirelessPowerState)(int nModuleId);
    int (*pfnGetPhoneTime)(SYSTEMTIME* pTime, int* pbUtc);
};

struct PhoneTimeState {
    bool bSynchronised = false;
    DWORD dwPeriodMs = 10000;  // the wait of the next turn
    DWORD dwLastSetting = 0;
};

// The pause flag of control code 5.
std::atomic<int>& PhoneTimePaused();
// Stores it: non-zero pauses the setting of the clock, zero resumes it.
void timeEnable(int bPaused);

void PhoneTimeStep(PhoneTimeState& state, const PhoneTimeCalls& calls, bool bPaused, DWORD dwNow);
