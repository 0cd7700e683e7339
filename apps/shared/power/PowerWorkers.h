// The slow module switches, run on worker threads while a progress window
// covers a power dialog. Each takes the program's calls (a CPowerSwitchCalls)
// as its argument and returns 0; its end is not signalled: the dialog's
// timer ends the wait.
#pragma once

#include "PowerSwitchCalls.h"

DWORD PowerOnBluetoothProc(LPVOID pCalls);
DWORD PowerOffWifiProc(LPVOID pCalls);
DWORD PowerOnWifiProc(LPVOID pCalls);
DWORD PowerOffGprsProc(LPVOID pCalls);
// Hangs up the program's GPRS entry, gives the link half a second to go
// down and powers the modem off.
DWORD HangupGprsProc(LPVOID pCalls);
