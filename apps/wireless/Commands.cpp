// The command line's actions on the radio modules.
#include "Commands.h"

#include <cwchar>

namespace {
// These module numbers are handed to OpenWirelessPower and GetWirelessPowerState.
constexpr int MODULE_GPS = 1;
constexpr int MODULE_GPRS = 2;
constexpr int MODULE_WIFI = 3;
constexpr int MODULE_BLUETOOTH = 4;

constexpr DWORD SWITCH_SETTLE_MS = 200;
constexpr DWORD GPRS_POWER_ON_MS = 3000;
constexpr DWORD GPRS_HANGUP_SETTLE_MS = 1000;
constexpr DWORD GPRS_MODEM_START_MS = 5000;
constexpr DWORD GPRS_DIAL_MS = 2000;
constexpr DWORD GPRS_HANGUP_MS = 2000;

// This is the RAS entry that is looked up for an existing connection and that is dialled.
const WCHAR GPRS_ENTRY[] = L"GPRS";

// WirelessCommandLine lowers the fields, so the words here are lower-case and must match exactly.
bool Is(const WCHAR* pszField, const WCHAR* pszWord) { return std::wcscmp(pszField, pszWord) == 0; }

// Wi-Fi and Bluetooth: an unknown action returns without waiting.
void SwitchRadio(int nModuleId, const WCHAR* pszAction, CRadioCalls& calls)
{
    if (Is(pszAction, L"on")) {
        calls.OpenWirelessPower(nModuleId, 1);
        // Each switch is followed by a settle pause before the program goes on.
        calls.Wait(SWITCH_SETTLE_MS);
    } else if (Is(pszAction, L"off")) {
        calls.OpenWirelessPower(nModuleId, 0);
        calls.Wait(SWITCH_SETTLE_MS);
    }
}

void RunGpsCommand(const WCHAR* pszAction, CRadioCalls& calls)
{
    if (Is(pszAction, L"on"))
        calls.OpenWirelessPower(MODULE_GPS, 1);
    else if (Is(pszAction, L"off"))
        calls.OpenWirelessPower(MODULE_GPS, 0);
    calls.Wait(SWITCH_SETTLE_MS);   // after any action word, known or not
}

void RunGprsCommand(const CommandFields fields, CRadioCalls& calls)
{
    const WCHAR* pszAction = fields[1];
    // The connection is looked up for every action, so off, dial and hangup all see one made
    // before this run.
    HRASCONN hConnection = calls.GetEntryConnection(GPRS_ENTRY);
    if (Is(pszAction, L"on")) {
        calls.OpenWirelessPower(MODULE_GPRS, 1);
        calls.Wait(GPRS_POWER_ON_MS);
    } else if (Is(pszAction, L"off")) {
        // A live connection is hung up and given a second to settle before the modem loses power.
        if (hConnection != nullptr) {
            calls.HangupConnection(hConnection);
            calls.Wait(GPRS_HANGUP_SETTLE_MS);
        }
        calls.OpenWirelessPower(MODULE_GPRS, 0);
        calls.Wait(SWITCH_SETTLE_MS);
    } else if (Is(pszAction, L"dial")) {
        // A modem just powered needs time to register before it can dial.
        if (calls.GetWirelessPowerState(MODULE_GPRS) == 0) {
            calls.OpenWirelessPower(MODULE_GPRS, 1);
            calls.Wait(GPRS_MODEM_START_MS);
        }
        // When already connected, the modem is powered if needed but no second dial is made.
        if (hConnection != nullptr) return;
        // The dial runs on; the wait lets it get going before the program ends.
        calls.Dial(&hConnection, GPRS_ENTRY, fields[2], fields[3]);
        calls.Wait(GPRS_DIAL_MS);
    } else if (Is(pszAction, L"hangup")) {
        calls.HangupConnection(hConnection);
        calls.Wait(GPRS_HANGUP_MS);
    }
}
}

void RunWirelessCommand(const CommandFields fields, CRadioCalls& calls)
{
    const WCHAR* pszModule = fields[0];
    // An unknown module, or an unknown action for Wi-Fi or Bluetooth, does nothing and waits for
    // nothing.
    if (Is(pszModule, L"gps"))
        RunGpsCommand(fields[1], calls);
    else if (Is(pszModule, L"wifi"))
        SwitchRadio(MODULE_WIFI, fields[1], calls);
    else if (Is(pszModule, L"bluetooth"))
        SwitchRadio(MODULE_BLUETOOTH, fields[1], calls);
    else if (Is(pszModule, L"gprs"))
        RunGprsCommand(fields, calls);
}
