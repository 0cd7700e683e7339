// GPRS link keeping: the switch that clients set through "DMS1:" and the
// state machine the GPRS monitor steps every five seconds. The DevCtl calls
// come in from outside, so the machine runs on its own with chosen ticks.
#pragma once

#include <atomic>

#include "DevCtl.h"
#include "core/WinTypes.h"

enum GPRS_STATE : BYTE {
    GPRS_S_IDLE = 0,
    GPRS_S_NOSIM = 1,
    GPRS_S_NOTACTIVE = 2,
    GPRS_S_NOSIGNALOFF = 3,
    GPRS_S_LOWPOWEROFF = 4,
    GPRS_S_POWEROFF = 5,
    GPRS_S_POWEROPENING = 6,
    GPRS_S_POWEROPENED = 7,
    GPRS_S_NOSIGNAL = 8,
    GPRS_S_VALIDSIGNAL = 9,
    GPRS_S_DIALING = 10,
    GPRS_S_CONNECTED = 11,
};

// Written by the control caller's thread, read by the monitor at its next
// turn; no lock, a change takes effect within one period.
struct GprsKeepSwitch {
    std::atomic<int> bEnabled{0};
    std::atomic<BYTE> bHangUp{1};
    std::atomic<BYTE> bPowerOff{1};
    std::atomic<BYTE> state{GPRS_S_IDLE};  // what code 4 answers
};
GprsKeepSwitch& KeepSwitch();

// The switch as the control codes set and read it: on (the monitor takes
// over at its next turn), off with the hang-up and power-off bytes the
// monitor acts on at its next turn, and whether it is on.
void gprsEnableMgt();
void gprsDisableMgt(BYTE bHangUp, BYTE bPowerOff);
bool gprsIsMgtEnable();

struct GprsCalls {
    int (*pfnGetWirelessPowerState)(int nModuleId);
    int (*pfnCanOpenModulePower)(int nModuleId);
    int (*pfnOpenWirelessPower)(int nModuleId, int bOn);
    int (*pfnGetPhonePinState)();
    int (*pfnGetPhoneSignals)(int* pnSignal);
    int (*pfnGetSignaleClass)(int nValue);
    int (*pfnIsEntryConnected)(const WCHAR* pszEntry);
    int (*pfnHangupEntryConnection)(const WCHAR* pszEntry);
    int (*pfnDial)(HWND hNotify, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszPhone,
                   const WCHAR* pszCallback, const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain);
    int (*pfnIsConnected)(HRASCONN hConnection);
};

struct GprsMachine {
    DWORD dwStateTime = 0;
    BYTE nDialAttempts = 0;
    HRASCONN hConnection = nullptr;
};

// One turn of the monitor: the switch decides between stopping, classifying
// and a state-machine step.
void GprsTurn(GprsKeepSwitch& keep, GprsMachine& machine, const GprsCalls& calls, DWORD dwNow);
// Keeping off: hang up and/or power off by the stored bytes when the modem
// was in use, then state 0. Also the worker's clean-up when the service stops.
void GprsStopKeeping(GprsKeepSwitch& keep, const GprsCalls& calls);
void StateCheck(GprsKeepSwitch& keep, GprsMachine& machine, const GprsCalls& calls, DWORD dwNow);
