// One step of the battery monitor every three seconds.
#include "BatteryCheck.h"

#include "UtilBase.h"

namespace {
// Voltage at or below this starts the one-minute wireless cut-off timer. It lies inside the
// wireless-alarm band: a reading of 3660 mV is BATT_S_WIRELESSALARM but still above the cut-off.
constexpr int WIRELESS_CUTOFF_MV = 3650;
// A new level must hold this long before it acts. Every settled action also restarts this wait, so
// with three-second steps a settled level acts about every six seconds.
constexpr DWORD SETTLE_MS = 5000;
constexpr DWORD LOW_VOLTAGE_CUTOFF_MS = 60000;
constexpr DWORD WIRELESS_ALARM_PERIOD_MS = 180000;
constexpr DWORD LOW_POWER_ALARM_PERIOD_MS = 10000;

constexpr int MODULE_GPS = 1;
constexpr int MODULE_GPRS = 2;
constexpr int MODULE_WIFI = 3;
constexpr int MODULE_BLUETOOTH = 4;

const WCHAR TEXT_CHARGE_NOW[] = L"Low battery. Charge or replace battery immediately!";

// Used only for the log line; an out-of-range value gives an empty string.
const WCHAR* LevelName(BATTERY_LEVEL level)
{
    switch (level) {
    case BATT_S_NOMAL: return L"BATT_S_NOMAL";
    case BATT_S_WIRELESSALARM: return L"BATT_S_WIRELESSALARM";
    case BATT_S_LOWPOWERALARM: return L"BATT_S_LOWPOWERALARM";
    case BATT_S_DISABLEALARM: return L"BATT_S_DISABLEALARM";
    case BATT_S_SHUT_DOWN: return L"BATT_S_SHUT_DOWN";
    case BATT_S_NO_BATTERY: return L"BATT_S_NO_BATTERY";
    }
    return L"";
}
}

// Thresholds are strict lower bounds checked from the top down. For example, 3600 mV fails > 3620
// but passes > 3560, giving BATT_S_LOWPOWERALARM. Readings of 1000 mV or less count as no battery.
BATTERY_LEVEL BatteryLevelFromVoltage(int nMillivolts)
{
    if (nMillivolts > 3680) return BATT_S_NOMAL;
    if (nMillivolts > 3620) return BATT_S_WIRELESSALARM;
    if (nMillivolts > 3560) return BATT_S_LOWPOWERALARM;
    if (nMillivolts > 3530) return BATT_S_DISABLEALARM;
    if (nMillivolts > 1000) return BATT_S_SHUT_DOWN;
    return BATT_S_NO_BATTERY;
}

// Starting every time at load makes the first cut-off and the first settle wait a full period from
// load, not from tick zero.
BatteryMonitorState MakeBatteryMonitorState(DWORD dwNow)
{
    BatteryMonitorState state;
    state.dwLevelChangeTime = dwNow;
    state.dwAlarmTime = dwNow;
    state.dwLowVoltageTime = dwNow;
    return state;
}

bool HasOpenedWireless(const BatteryCalls& calls)
{
    MODULE_POWER_STATE modules = {};
    // The radios are checked in the order GPRS, Wi-Fi, GPS, Bluetooth. Each one is switched off
    // only if it is powered and pfnNeedCloseModulePower returns nonzero for it.
    if (!calls.pfnGetModulePowerState(&modules)) return false;  // a failed read counts as nothing powered
    return modules.gps || modules.bluetooth || modules.wifi || modules.gprs;
}

void PowerOffWireless(const BatteryCalls& calls)
{
    MODULE_POWER_STATE modules = {};
    if (!calls.pfnGetModulePowerState(&modules)) return;
    if (!(modules.gps || modules.bluetooth || modules.wifi || modules.gprs)) return;
    if (modules.gprs && calls.pfnNeedCloseModulePower(MODULE_GPRS)) {
        RetailMsg(L"BatteryMgt..........Close GPRS");
        // The GPRS connection is hung up before the modem loses power.
        calls.pfnHangupEntryConnection(L"GPRS");
        calls.pfnOpenWirelessPower(MODULE_GPRS, 0);
    }
    if (modules.wifi && calls.pfnNeedCloseModulePower(MODULE_WIFI)) {
        RetailMsg(L"BatteryMgt..........Close WIFI");
        calls.pfnOpenWirelessPower(MODULE_WIFI, 0);
    }
    if (modules.gps && calls.pfnNeedCloseModulePower(MODULE_GPS)) {
        RetailMsg(L"BatteryMgt..........Close GPS");
        calls.pfnOpenWirelessPower(MODULE_GPS, 0);
    }
    if (modules.bluetooth && calls.pfnNeedCloseModulePower(MODULE_BLUETOOTH)) {
        RetailMsg(L"BatteryMgt..........Close Bluetooth");
        calls.pfnOpenWirelessPower(MODULE_BLUETOOTH, 0);
    }
}

void ShowAlarm(const BatteryCalls& calls, IAlarmDialogs& dialogs, bool bLarge, int nDialogLevel, std::wstring text)
{
    // While charging, the given text is replaced so that every alarm shows the charging state
    // instead.
    if (calls.pfnIsBatteryCharging() == 1) text = L"Charging...";
    if (bLarge) {
        // The large alarm replaces the small one. Its info is set before Show, so a dialog that is
        // not yet open picks up the values in OnInitDialog, while an open one is updated in place.
        if (dialogs.HasWindow(false)) dialogs.Close(false);
        dialogs.SetAlarmInfo(true, nDialogLevel, text);
        if (!dialogs.HasWindow(true)) dialogs.Show(true);
        return;
    }
    if (dialogs.HasWindow(true)) return;  // the large picture says more already
    dialogs.SetAlarmInfo(false, nDialogLevel, text);
    if (!dialogs.HasWindow(false)) dialogs.Show(false);
}

void BatteryCheck(BatteryMonitorState& state, const BatteryCalls& calls, IAlarmDialogs& dialogs, DWORD dwNow)
{
    if (state.dwLevelChangeTime > dwNow) state.dwLevelChangeTime = dwNow;  // the tick count wrapped

    const int nMillivolts = calls.pfnGetPowerVoltage();
    const BATTERY_LEVEL level = BatteryLevelFromVoltage(nMillivolts);
    // A new level clears dwAlarmTime, so its periodic alarm can fire as soon as the level settles,
    // provided the tick count itself is past the period.
    if (level != state.level) {
        state.level = level;
        state.dwAlarmTime = 0;
        state.dwLevelChangeTime = dwNow;
    }

    // Unsigned differences stay right across the 49.7-day wrap.
    if (nMillivolts > WIRELESS_CUTOFF_MV) {
        state.dwLowVoltageTime = dwNow;
    } else if (dwNow - state.dwLowVoltageTime >= LOW_VOLTAGE_CUTOFF_MS) {
        PowerOffWireless(calls);
        state.dwLowVoltageTime = dwNow;
    }

    RetailMsg(L"BatteryCheck...%s", LevelName(state.level));
    const bool bSettled = dwNow - state.dwLevelChangeTime >= SETTLE_MS;
    switch (state.level) {
    case BATT_S_NOMAL:
        if (!bSettled) return;
        if (dialogs.HasWindow(false)) dialogs.Close(false);
        if (dialogs.HasWindow(true)) dialogs.Close(true);
        state.dwLevelChangeTime = dwNow;
        return;
    case BATT_S_WIRELESSALARM:
        if (!bSettled) return;
        state.dwLevelChangeTime = dwNow;
        // The small wireless warning repeats at most every three minutes. dwAlarmTime is updated
        // even when no dialog is shown, so radios switched on later wait out the period.
        if (dwNow - state.dwAlarmTime < WIRELESS_ALARM_PERIOD_MS) return;
        // An open large picture is kept and updated with picture 4 instead of opening the small
        // warning.
        if (dialogs.HasWindow(true)) ShowAlarm(calls, dialogs, true, 4, TEXT_CHARGE_NOW);
        else if (HasOpenedWireless(calls))
            ShowAlarm(calls, dialogs, false, 2, L"Low battery. Please turn off all wireless modules!");
        state.dwAlarmTime = dwNow;
        return;
    case BATT_S_LOWPOWERALARM:
        if (!bSettled) return;
        // This level is at most 3620 mV, below the cut-off, so the zeroed timer makes the next
        // step pass the minute check as soon as the tick count exceeds a minute.
        state.dwLowVoltageTime = 0;  // the next step powers the radios off
        state.dwLevelChangeTime = dwNow;
        if (dwNow - state.dwAlarmTime < LOW_POWER_ALARM_PERIOD_MS) return;
        if (dialogs.HasWindow(true)) ShowAlarm(calls, dialogs, true, 3, TEXT_CHARGE_NOW);
        else ShowAlarm(calls, dialogs, false, 1, L"Low battery. Please charge or replace battery soon!");
        state.dwAlarmTime = dwNow;
        return;
    case BATT_S_DISABLEALARM:
    case BATT_S_SHUT_DOWN:
        if (!bSettled) return;
        state.dwLowVoltageTime = 0;
        // The large dialog is reshown or updated on every settled step: picture 2 for the disable
        // level and picture 1 for shutdown.
        ShowAlarm(calls, dialogs, true, state.level == BATT_S_DISABLEALARM ? 2 : 1,
                  L"Very low battery. Charge or replace battery immediately!");
        state.dwLevelChangeTime = dwNow;
        return;
    case BATT_S_NO_BATTERY:
        // No settle wait and no reset of dwLevelChangeTime here, so the alarm is refreshed on
        // every step while no battery is seen.
        state.dwLowVoltageTime = 0;
        ShowAlarm(calls, dialogs, true, 1, L"No main battery. Please replace it immediately!");
        return;
    }
}
