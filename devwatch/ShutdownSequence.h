// What the shutdown dialog does after OK: stop link keeping (or hang up and
// power off the modem itself), power off the other radios one by one with
// the progress going from 50 down to 0, and switch the terminal off through
// "SNX1:". The calls, the waits and the dialog's text and progress bar come
// in from outside, so the sequence runs on its own.
#pragma once

#include "core/WinTypes.h"

struct ShutdownCalls {
    int (*pfnGetConnMgtState)();
    int (*pfnStopConnMgtSvc)(int bHangUp, int bPowerOff);
    int (*pfnGetWirelessPowerState)(int nModuleId);
    int (*pfnIsEntryConnected)(const WCHAR* pszEntry);
    int (*pfnHangupEntryConnection)(const WCHAR* pszEntry);
    int (*pfnOpenWirelessPower)(int nModuleId, int bOn);
    void (*pfnSleep)(DWORD dwMilliseconds);
    bool (*pfnSwitchOff)();
};

class IShutdownView
{
public:
    virtual ~IShutdownView() = default;
    virtual void SetText(const WCHAR* pszText) = 0;
    virtual void SetProgress(int nPosition) = 0;
};

// Sends control code 2 to "SNX1:"; false when the driver cannot be opened
// or refused.
bool SwitchTerminalOff();

// True when the switch-off request was accepted; false leaves the dialog
// open with its buttons disabled.
bool RunCloseSequence(const ShutdownCalls& calls, IShutdownView& view);

// Whether a power-key press at dwNow is a new press: presses less than
// 1.5 s after the last accepted one are bounces of the key.
bool IsNewKeyPress(DWORD dwLastAccepted, DWORD dwNow);
