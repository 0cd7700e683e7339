// Idle timer reset for the program.
#include "IdleTimer.h"

#include "UtilBase.h"

void SystemIdleTimerReset() { RetailMsg(L"SystemIdleTimerReset\n"); }
