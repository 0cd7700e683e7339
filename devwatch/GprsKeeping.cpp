// The link-keeping state machine. A connection is tried three times, a
// minute each, before the modem is power-cycled; two minutes without signal
// switch the modem off for five; a connection that loses its signal for two
// minutes is hung up and the modem tested again.
#include "GprsKeeping.h"

#include "UtilBase.h"

namespace {
constexpr int MODULE_GPRS = 2;
constexpr int PIN_SIM_FAILURE = 3;
constexpr int PIN_NOT_ACTIVE = 4;
constexpr BYTE MAX_DIAL_ATTEMPTS = 3;
// One wait shared by power-on, modem settling, low-power retries and the pause before dialling.
constexpr DWORD SETTLE_MS = 15000;
constexpr DWORD DIAL_TIMEOUT_MS = 60000;
constexpr DWORD NO_SIGNAL_MS = 120000;
constexpr DWORD NO_SIGNAL_OFF_MS = 300000;
const WCHAR ENTRY[] = L"GPRS";

// Names are looked up by the state's numeric value, so their order must follow the state
// numbering; larger values give GPRS_S_UNKNOWN.
const WCHAR* StateName(BYTE state)
{
    static const WCHAR* const NAMES[] = {
        L"GPRS_S_DISCARD",      L"GPRS_S_NOSIM",         L"GPRS_S_NOTACTIVE",   L"GPRS_S_NOSIGNALOFF",
        L"GPRS_S_LOWPOWEROFF",  L"GPRS_S_POWEROFF",      L"GPRS_S_POWEROPENING", L"GPRS_S_POWEROPENED",
        L"GPRS_S_NOSIGNAL",     L"GPRS_S_VALIDSIGNAL",   L"GPRS_S_DIALING",     L"GPRS_S_CONNECTED",
    };
    return state < sizeof NAMES / sizeof NAMES[0] ? NAMES[state] : L"GPRS_S_UNKNOWN";
}

// The signal class, or -1 when the module did not answer.
int ReadSignalClass(const GprsCalls& calls)
{
    int nSignal = 0;
    if (calls.pfnGetPhoneSignals(&nSignal) != 1) return -1;
    return calls.pfnGetSignaleClass(nSignal);
}

void PowerOff(const GprsCalls& calls) { calls.pfnOpenWirelessPower(MODULE_GPRS, 0); }
}

// The one switch shared by the enable and disable calls and the turn, created on first use.
GprsKeepSwitch& KeepSwitch()
{
    static GprsKeepSwitch s_switch;
    return s_switch;
}

void gprsEnableMgt() { KeepSwitch().bEnabled = 1; }

// The hang-up and power-off choices are stored before bEnabled is cleared, so the turn that sees
// management disabled acts on them.
void gprsDisableMgt(BYTE bHangUp, BYTE bPowerOff)
{
    GprsKeepSwitch& keep = KeepSwitch();
    keep.bHangUp = bHangUp;
    keep.bPowerOff = bPowerOff;
    keep.bEnabled = 0;
}

bool gprsIsMgtEnable() { return KeepSwitch().bEnabled != 0; }

void GprsStopKeeping(GprsKeepSwitch& keep, const GprsCalls& calls)
{
    // Only states above GPRS_S_POWEROFF have the modem on. Power-off wins over hang-up and hangs
    // up first. The state then returns to idle so that the next enable classifies it again.
    if (keep.state > GPRS_S_POWEROFF) {
        if (keep.bPowerOff) {
            calls.pfnHangupEntryConnection(ENTRY);
            PowerOff(calls);
        } else if (keep.bHangUp) {
            calls.pfnHangupEntryConnection(ENTRY);
        }
    }
    keep.state = GPRS_S_IDLE;
}

void GprsTurn(GprsKeepSwitch& keep, GprsMachine& machine, const GprsCalls& calls, DWORD dwNow)
{
    if (!keep.bEnabled) {
        GprsStopKeeping(keep, calls);
        return;
    }
    // From idle the turn only classifies. If the modem is off, the state becomes POWEROFF. If it
    // is connected, the state becomes CONNECTED. Otherwise any half-open connection is hung up and
    // the state becomes POWEROPENED, and stepping starts next turn.
    if (keep.state == GPRS_S_IDLE) {
        if (calls.pfnGetWirelessPowerState(MODULE_GPRS) < 1) {
            keep.state = GPRS_S_POWEROFF;
        } else if (calls.pfnIsEntryConnected(ENTRY)) {
            keep.state = GPRS_S_CONNECTED;
        } else {
            calls.pfnHangupEntryConnection(ENTRY);
            keep.state = GPRS_S_POWEROPENED;
        }
        return;
    }
    StateCheck(keep, machine, calls, dwNow);
}

void StateCheck(GprsKeepSwitch& keep, GprsMachine& machine, const GprsCalls& calls, DWORD dwNow)
{
    // If the stored time is ahead of now, the tick count has wrapped and the timer restarts.
    if (machine.dwStateTime > dwNow) machine.dwStateTime = dwNow;  // the tick count wrapped
    const BYTE state = keep.state;

    // Someone else may have switched the modem or the connection: follow
    // what the hardware says before stepping.
    const bool bPowered = calls.pfnGetWirelessPowerState(MODULE_GPRS) >= 1;
    const bool bConnected = calls.pfnIsEntryConnected(ENTRY) != 0;
    BYTE adjusted = state;
    // Power is checked before connection. For example, a state of GPRS_S_CONNECTED with the modem
    // found unpowered becomes GPRS_S_POWEROFF. An adjustment uses up the turn and restarts the
    // state timer.
    if (bPowered && state <= GPRS_S_POWEROFF) adjusted = GPRS_S_POWEROPENED;
    else if (!bPowered && state > GPRS_S_POWEROFF) adjusted = GPRS_S_POWEROFF;
    else if (bConnected && state != GPRS_S_CONNECTED) adjusted = GPRS_S_CONNECTED;
    else if (!bConnected && state == GPRS_S_CONNECTED) adjusted = GPRS_S_VALIDSIGNAL;
    if (adjusted != state) {
        RetailMsg(L"AdjuestState...TRUE");
        machine.dwStateTime = dwNow;
        keep.state = adjusted;
        return;
    }

    RetailMsg(L"StateCheck...%s", StateName(state));
    const DWORD dwElapsed = dwNow - machine.dwStateTime;
    switch (state) {
    case GPRS_S_NOSIM:
    // No SIM and an inactive SIM stay put; only an adjustment, such as the modem being switched on
    // elsewhere, or disabling leaves them.
    case GPRS_S_NOTACTIVE: return;
    case GPRS_S_NOSIGNALOFF:
        // After five minutes off for lack of signal, POWEROFF tries to power the modem again on
        // the next turn.
        if (dwElapsed >= NO_SIGNAL_OFF_MS) {
            machine.dwStateTime = dwNow;
            keep.state = GPRS_S_POWEROFF;
        }
        return;
    case GPRS_S_LOWPOWEROFF:
        // While pfnCanOpenModulePower answers 0, the timer keeps restarting. Fifteen seconds after
        // the first other answer, POWEROFF tries again.
        if (calls.pfnCanOpenModulePower(MODULE_GPRS) == 0) machine.dwStateTime = dwNow;
        else if (dwElapsed >= SETTLE_MS) keep.state = GPRS_S_POWEROFF;
        return;
    case GPRS_S_POWEROFF:
        // Only an answer of exactly 1 powers the modem on; any other answer waits in
        // GPRS_S_LOWPOWEROFF.
        if (calls.pfnCanOpenModulePower(MODULE_GPRS) == 1) {
            calls.pfnOpenWirelessPower(MODULE_GPRS, 1);
            keep.state = GPRS_S_POWEROPENING;
            machine.dwStateTime = dwNow;
        } else {
            keep.state = GPRS_S_LOWPOWEROFF;
        }
        return;
    case GPRS_S_POWEROPENING:
        // The modem gets 15 s to report power before the power-on is tried again.
        if (calls.pfnGetWirelessPowerState(MODULE_GPRS) != 0) keep.state = GPRS_S_POWEROPENED;
        else if (dwElapsed >= SETTLE_MS) keep.state = GPRS_S_POWEROFF;
        return;
    case GPRS_S_POWEROPENED: {
        // The modem settles 15 s before its PIN state and signal are read. A SIM failure or an
        // inactive SIM switches it off for good.
        if (dwElapsed < SETTLE_MS) return;
        const int nPin = calls.pfnGetPhonePinState();
        if (nPin == PIN_SIM_FAILURE || nPin == PIN_NOT_ACTIVE) {
            PowerOff(calls);
            keep.state = nPin == PIN_SIM_FAILURE ? GPRS_S_NOSIM : GPRS_S_NOTACTIVE;
            return;
        }
        const int nClass = ReadSignalClass(calls);
        if (nClass < 0) return;
        machine.dwStateTime = dwNow;
        // Class 2 or more goes on to dialling with a fresh attempt count, and class 0 goes to the
        // no-signal wait. Class 1 stays here with the timer restarted, so it is checked again
        // after another 15 s.
        if (nClass >= 2) {
            machine.nDialAttempts = 0;
            keep.state = GPRS_S_VALIDSIGNAL;
        } else if (nClass == 0) {
            keep.state = GPRS_S_NOSIGNAL;
        }
        return;
    }
    case GPRS_S_NOSIGNAL: {
        const int nClass = ReadSignalClass(calls);
        if (nClass < 0) return;
        // Any signal returns to the settle check. Two minutes at class 0 power the modem off, and
        // GPRS_S_NOSIGNALOFF keeps it off for five.
        if (nClass >= 1) {
            machine.dwStateTime = dwNow;
            keep.state = GPRS_S_POWEROPENED;
        } else if (dwElapsed >= NO_SIGNAL_MS) {
            machine.dwStateTime = dwNow;
            PowerOff(calls);
            keep.state = GPRS_S_NOSIGNALOFF;
        }
        return;
    }
    case GPRS_S_VALIDSIGNAL: {
        const int nClass = ReadSignalClass(calls);
        if (nClass < 0) return;
        // A signal that drops to class 1 or lower goes back to the settle check. Otherwise, after
        // 15 s, any old connection is hung up and a new dial starts and counts as one attempt.
        if (nClass <= 1) {
            machine.dwStateTime = dwNow;
            keep.state = GPRS_S_POWEROPENED;
        } else if (dwElapsed >= SETTLE_MS) {
            calls.pfnHangupEntryConnection(ENTRY);
            machine.dwStateTime = dwNow;
            machine.hConnection = nullptr;
            calls.pfnDial(nullptr, &machine.hConnection, ENTRY, L"*99#", nullptr, nullptr, nullptr, nullptr);
            keep.state = GPRS_S_DIALING;
            ++machine.nDialAttempts;
        }
        return;
    }
    case GPRS_S_DIALING:
        if (calls.pfnIsConnected(machine.hConnection)) {
            machine.nDialAttempts = 0;
            machine.dwStateTime = dwNow;
            keep.state = GPRS_S_CONNECTED;
        } else if (dwElapsed >= DIAL_TIMEOUT_MS) {
            // Example: dials at 0 s, 75 s and 150 s each time out after a minute, and the third
            // time-out at 210 s hangs up and powers off. The attempt count is kept until the
            // settle check finds class 2 again.
            if (machine.nDialAttempts >= MAX_DIAL_ATTEMPTS) {
                calls.pfnHangupEntryConnection(ENTRY);
                PowerOff(calls);
                keep.state = GPRS_S_POWEROFF;
            } else {
                machine.dwStateTime = dwNow;
                keep.state = GPRS_S_VALIDSIGNAL;
            }
        }
        return;
    case GPRS_S_CONNECTED: {
        const int nClass = ReadSignalClass(calls);
        if (nClass < 0) return;
        // Any signal restarts the timer. Two minutes at class 0 hang up the connection and send
        // the modem back through the settle check.
        if (nClass >= 1) {
            machine.dwStateTime = dwNow;
        } else if (dwElapsed >= NO_SIGNAL_MS) {
            machine.dwStateTime = dwNow;
            calls.pfnHangupEntryConnection(ENTRY);
            keep.state = GPRS_S_POWEROPENED;
        }
        return;
    }
    default: return;  // state 0 is classified by the turn, never stepped
    }
}
