// Power status and display settings answered from the simulated terminal's state.
#include "Display.h"
#include "Power.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "Terminal.h"
#include "core/LastError.h"

namespace {
// Turns the terminal's `show` output into pairs: each line with an '=' gives the text before it as
// key and the rest parsed by strtol in base 0, so a non-numeric value becomes 0 and a repeated key
// keeps its last value; lines without '=' are skipped.
std::map<std::string, long> ReadState()
{
    std::map<std::string, long> values;
    std::istringstream text(TerminalCommand("show"));
    for (std::string line; std::getline(text, line);) {
        const size_t nEquals = line.find('=');
        if (nEquals != std::string::npos)
            values[line.substr(0, nEquals)] = std::strtol(line.c_str() + nEquals + 1, nullptr, 0);
    }
    return values;
}
}

// bUpdate is not used; the terminal's state is read anew on every call.
DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* pStatus, DWORD dwLength, BOOL)
{
    if (pStatus == nullptr || dwLength == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto state = ReadState();
    // The battery voltage's presence is taken as the sign the terminal answered; any other missing
    // key reads as 0 below, since operator[] inserts it.
    if (!state.contains("battery.voltage")) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return 0;
    }
    SYSTEM_POWER_STATUS_EX2 status{};
    const bool bBackupInUse = state["battery.backup-in-use"] != 0;
    // ac must be exactly 1 for online; otherwise the backup flag picks backup power or offline, so
    // AC_LINE_UNKNOWN is never reported.
    status.ACLineStatus = BYTE(state["ac"] == 1 ? AC_LINE_ONLINE : bBackupInUse ? AC_LINE_BACKUP_POWER : AC_LINE_OFFLINE);
    const long nPercent = state["battery.percent"];
    status.BatteryLifePercent = BYTE(nPercent < 0 || nPercent > 100 ? BATTERY_PERCENTAGE_UNKNOWN : nPercent);
    // Bands: 66 and up high, 33 to 65 no flag, 10 to 32 low, below 10 critical; an out-of-range
    // percent still picks a band, so -1 reads as critical.
    status.BatteryFlag = BYTE((nPercent >= 66 ? BATTERY_FLAG_HIGH : nPercent >= 33 ? 0 : nPercent >= 10 ? BATTERY_FLAG_LOW
                                                                                                      : BATTERY_FLAG_CRITICAL) |
                              (state["battery.charging"] ? BATTERY_FLAG_CHARGING : 0));
    status.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    const long nBackupVoltage = state["battery.backup-voltage"];
    // A backup voltage above 2000 reads as a high backup battery, anything else as none.
    status.BackupBatteryFlag = BYTE(nBackupVoltage > 2000 ? BATTERY_FLAG_HIGH : BATTERY_FLAG_NO_BATTERY);
    status.BackupBatteryLifePercent = BYTE(std::clamp<long>(state["battery.backup-percent"], 0, 100));
    status.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    // The terminal reports a full life time of 100 while it runs on the backup battery.
    status.BackupBatteryFullLifeTime = bBackupInUse ? 100 : 0;
    status.BatteryVoltage = DWORD(state["battery.voltage"]);
    status.BackupBatteryVoltage = DWORD(nBackupVoltage);
    status.BatteryTemperature = 250;
    status.BatteryChemistry = 4;  // lithium ion
    // Copies only the first dwLength bytes, so a shorter record gets its prefix: 12 bytes reach
    // through BatteryFullLifeTime.
    const DWORD cbCopy = std::min<DWORD>(dwLength, sizeof status);
    std::memcpy(pStatus, &status, cbCopy);
    return cbCopy;
}

LONG ChangeDisplaySettingsEx(const WCHAR*, DEVMODE* pMode, HWND, DWORD dwFlags, void*)
{
    // The orientation bit in dmFields is required for a test as well as for a change.
    if (pMode == nullptr || (pMode->dmFields & DM_DISPLAYORIENTATION) == 0) return DISP_CHANGE_BADMODE;
    // A test writes the terminal's current orientation into the record instead of checking the
    // requested one; the value is taken as given, without matching it to the DMDO constants.
    if (dwFlags & CDS_TEST) {
        const std::string answer = TerminalCommand("get display.orientation");
        if (answer.rfind("error:", 0) == 0) return DISP_CHANGE_FAILED;
        pMode->dmDisplayOrientation = DWORD(std::strtoul(answer.c_str(), nullptr, 0));
        return DISP_CHANGE_SUCCESSFUL;
    }
    const DWORD dwOrientation = pMode->dmDisplayOrientation;
    // DMDO_270 is 4, not 3, so a value of 3 is refused like any other outside the four.
    if (dwOrientation != DMDO_0 && dwOrientation != DMDO_90 && dwOrientation != DMDO_180 && dwOrientation != DMDO_270)
        return DISP_CHANGE_BADMODE;
    return TerminalSet("display.orientation", long(dwOrientation)) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

BOOL NLedSetDevice(UINT nInfoId, void* pInput)
{
    if (nInfoId != NLED_SETTINGS_INFO_ID || pInput == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* pSettings = static_cast<const NLED_SETTINGS_INFO*>(pInput);
    if (pSettings->LedNum != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);  // the terminal has one LED: the vibrator
        return FALSE;
    }
    // Only OffOnBlink reaches the terminal, unchecked; the timing fields are not used.
    return TerminalSet("led.1", long(pSettings->OffOnBlink)) ? TRUE : FALSE;
}
