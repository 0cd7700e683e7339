// The battery monitor's step: voltage to level, the wireless cut-off after a
// minute at low voltage, and which alarm each level asks for. The DevCtl
// calls and the two alarm dialogs come in from outside, so the step runs on
// its own with a chosen tick count.
#pragma once

#include <string>

#include "DevCtl.h"
#include "core/WinTypes.h"

enum BATTERY_LEVEL : BYTE {
    BATT_S_NOMAL = 1,
    BATT_S_WIRELESSALARM = 2,
    BATT_S_LOWPOWERALARM = 3,
    BATT_S_DISABLEALARM = 4,
    BATT_S_SHUT_DOWN = 5,
    BATT_S_NO_BATTERY = 6,
};

BATTERY_LEVEL BatteryLevelFromVoltage(int nMillivolts);

struct BatteryCalls {
    int (*pfnGetPowerVoltage)();
    int (*pfnIsBatteryCharging)();
    int (*pfnGetModulePowerState)(MODULE_POWER_STATE* pState);
    int (*pfnNeedCloseModulePower)(int nModuleId);
    int (*pfnOpenWirelessPower)(int nModuleId, int bOn);
    int (*pfnHangupEntryConnection)(const WCHAR* pszEntry);
};

// The two alarm dialogs as the monitor drives them: the small warning with
// its OK button and the large picture that only the monitor closes.
class IAlarmDialogs
{
public:
    virtual ~IAlarmDialogs() = default;
    virtual bool HasWindow(bool bLarge) = 0;
    virtual void Close(bool bLarge) = 0;  // WM_CLOSE to an open dialog
    virtual void SetAlarmInfo(bool bLarge, int nLevel, const std::wstring& text) = 0;
    // Runs the dialog modally on a thread of its own.
    virtual void Show(bool bLarge) = 0;
};

struct BatteryMonitorState {
    BATTERY_LEVEL level = BATT_S_NOMAL;
    DWORD dwLevelChangeTime = 0;
    DWORD dwAlarmTime = 0;
    DWORD dwLowVoltageTime = 0;
};

// A fresh state whose three times are the tick count at load.
BatteryMonitorState MakeBatteryMonitorState(DWORD dwNow);

void BatteryCheck(BatteryMonitorState& state, const BatteryCalls& calls, IAlarmDialogs& dialogs, DWORD dwNow);

// Helpers of the step, reachable for the shutdown of radios elsewhere.
bool HasOpenedWireless(const BatteryCalls& calls);
void PowerOffWireless(const BatteryCalls& calls);
void ShowAlarm(const BatteryCalls& calls, IAlarmDialogs& dialogs, bool bLarge, int nDialogLevel, std::wstring text);
