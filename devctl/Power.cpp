// PW_: module power, backlight, battery selection and the battery through the
// platform's power status.
#include "Power.h"

#include <mutex>
#include <span>

#include "DevCtl.h"
#include "devices/Power.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Sync.h"

namespace {
constexpr DWORD IOCTL_SERVICE_START = 0x1040004;
constexpr DWORD IOCTL_SERVICE_STOP = 0x1040008;
constexpr DWORD IOCTL_POWER_SET = 0x321008;
constexpr DWORD POWER_STATE_D0 = 0;
constexpr DWORD POWER_STATE_D4 = 4;

struct Thresholds {
    int nOnAboveMv;
    int nOffAtOrBelowMv;
};
// By module id 1..10.
constexpr Thresholds THRESHOLDS[] = {{3650, 3620}, {3750, 3650}, {3680, 3650}, {3650, 3620}, {3670, 3620},
                                     {3670, 3620}, {3670, 3620}, {3750, 3650}, {3700, 3620}, {3850, 3700}};

std::mutex s_mutexLock;
HANDLE s_hPowerMutex = nullptr;

HANDLE PowerMutex()
{
    std::lock_guard lock(s_mutexLock);
    if (s_hPowerMutex == nullptr) s_hPowerMutex = CreateMutex(nullptr, FALSE, L"POWER_COM_MUTEX");
    return s_hPowerMutex;
}

// One exchange with "PWI1:" under "POWER_COM_MUTEX". The body gets the open
// driver and returns whether its requests were accepted.
template <typename F>
bool LockedExchange(F&& body)
{
    HANDLE hMutex = PowerMutex();
    if (hMutex == nullptr) return false;
    // An abandoned wait means the previous holder died mid-request: the lock
    // is ours all the same and must be released, or it stays held for ever.
    const DWORD dwWait = WaitForSingleObject(hMutex, POWER_LOCK_TIMEOUT_MS);
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) return false;
    bool bOk = false;
    HANDLE hDriver = CreateFile(L"PWI1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hDriver != INVALID_HANDLE_VALUE) {
        bOk = body(hDriver);
        CloseHandle(hDriver);
    }
    ReleaseMutex(hMutex);
    return bOk;
}

// The on/off value travels in the input length: 1 on, 0 off. A request the
// driver refuses is reported as a switch that did not happen, as a refused
// flag query is, rather than as one that did.
bool SendSwitch(HANDLE hDriver, DWORD dwCode, bool bOn)
{
    BYTE unused = 0;
    DWORD cbReturned = 0;
    return DeviceIoControl(hDriver, dwCode, bOn ? &unused : nullptr, bOn ? 1 : 0, nullptr, 0, &cbReturned, nullptr) != FALSE;
}

// A request to a helper driver that may be absent: missing, the step is skipped.
void SendToSharedDriver(const WCHAR* pszName, DWORD dwCode, const void* pIn, DWORD cbIn, void* pOut, DWORD cbOut)
{
    HANDLE h = CreateFile(pszName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD cbReturned = 0;
    DeviceIoControl(h, dwCode, const_cast<void*>(pIn), cbIn, pOut, cbOut, &cbReturned, nullptr);
    CloseHandle(h);
}

void SetSdHostPower(DWORD dwState)
{
    DWORD dwPowerState = dwState;
    SendToSharedDriver(L"SDH2:", IOCTL_POWER_SET, nullptr, 0, &dwPowerState, sizeof dwPowerState);
}

void SendStackRequest(DWORD dwCode)
{
    // The stack takes its instance name "card" as UTF-16 text with its terminator.
    const BYTE name[10] = {'c', 0, 'a', 0, 'r', 0, 'd', 0, 0, 0};
    SendToSharedDriver(L"BTD0:", dwCode, name, sizeof name, nullptr, 0);
}

bool SwitchBluetooth(bool bOn)
{
    return LockedExchange([&](HANDLE hDriver) {
        if (bOn) {
            if (!SendSwitch(hDriver, PWI_BT_POWER, true)) return false;
            Sleep(500);
            SendStackRequest(IOCTL_SERVICE_START);
            Sleep(2500);
            return true;
        }
        SendStackRequest(IOCTL_SERVICE_STOP);
        Sleep(1500);
        return SendSwitch(hDriver, PWI_BT_POWER, false);
    });
}

bool SwitchWifi(bool bOn)
{
    const bool bSdHost = DEV_GetModel() != 5;
    return LockedExchange([&](HANDLE hDriver) {
        if (bOn) {
            if (!SendSwitch(hDriver, PWI_WIFI_POWER, true)) return false;
            Sleep(6000);
            if (bSdHost) SetSdHostPower(POWER_STATE_D0);
            return true;
        }
        if (bSdHost) {
            SetSdHostPower(POWER_STATE_D4);
            Sleep(1000);
        }
        if (!SendSwitch(hDriver, PWI_WIFI_POWER, false)) return false;
        Sleep(3000);
        return true;
    });
}

bool ReadPowerStatus(SYSTEM_POWER_STATUS_EX2& status, bool bRefresh)
{
    status = SYSTEM_POWER_STATUS_EX2{};
    return GetSystemPowerStatusEx2(&status, sizeof status, bRefresh ? TRUE : FALSE) != 0;
}

bool IsOnBackupBattery()
{
    SYSTEM_POWER_STATUS_EX2 status;
    if (!ReadPowerStatus(status, true)) return false;
    return status.BatteryVoltage > 2000 && status.BackupBatteryFullLifeTime == 100;
}

int BatteryVoltage(bool bRefresh)
{
    SYSTEM_POWER_STATUS_EX2 status;
    ReadPowerStatus(status, bRefresh);
    return static_cast<int>(status.BatteryVoltage);
}
}

std::optional<BYTE> ReadPowerFlags()
{
    BYTE flags = 0;
    const bool bOk = LockedExchange([&](HANDLE hDriver) {
        DWORD cbReturned = 0;
        // The driver answers one byte; the output length says so.
        return DeviceIoControl(hDriver, PWI_READ_FLAGS, nullptr, 0, &flags, 1, &cbReturned, nullptr) && cbReturned == 1;
    });
    if (!bOk) return std::nullopt;
    return flags;
}

void ClosePowerMutex()
{
    std::lock_guard lock(s_mutexLock);
    if (s_hPowerMutex) CloseHandle(s_hPowerMutex);
    s_hPowerMutex = nullptr;
}

extern "C" int PW_OpenWirelessPower(int nModuleId, int bOn) noexcept
{
    const bool bSwitchOn = bOn != 0;
    switch (nModuleId) {
    case 1: {
        // GPS and Bluetooth share the radio path: Bluetooth goes off first.
        if (bSwitchOn && PW_GetWirelessPowerState(4) == 1 && !SwitchBluetooth(false)) return 0;
        return LockedExchange([&](HANDLE hDriver) { return SendSwitch(hDriver, PWI_GPS_POWER, bSwitchOn); }) ? 1 : 0;
    }
    case 2:
        return LockedExchange([&](HANDLE hDriver) { return SendSwitch(hDriver, PWI_GPRS_POWER, bSwitchOn); }) ? 1 : 0;
    case 3: return SwitchWifi(bSwitchOn) ? 1 : 0;
    case 4: return SwitchBluetooth(bSwitchOn) ? 1 : 0;
    default: return 0;
    }
}

extern "C" int PW_TurnOnWirelessModule(int nModuleId, int bOn) noexcept { return PW_OpenWirelessPower(nModuleId, bOn); }

extern "C" int PW_GetModulePowerState(MODULE_POWER_STATE* pState) noexcept
{
    if (pState == nullptr) return 0;
    // A failed query is a failure, not "every module off".
    const std::optional<BYTE> flags = ReadPowerFlags();
    if (!flags) return 0;
    pState->gps = (*flags & PWI_FLAG_GPS) ? 1 : 0;
    pState->bluetooth = (*flags & PWI_FLAG_BT) ? 1 : 0;
    pState->wifi = (*flags & PWI_FLAG_WIFI) ? 1 : 0;
    pState->gprs = (*flags & PWI_FLAG_GPRS) ? 1 : 0;
    return 1;
}

extern "C" int PW_GetWirelessPowerState(int nModuleId) noexcept
{
    if (nModuleId < 1 || nModuleId > 4) return -1;
    MODULE_POWER_STATE state{};
    if (!PW_GetModulePowerState(&state)) return -1;
    switch (nModuleId) {
    case 1: return state.gps;
    case 2: return state.gprs;
    case 3: return state.wifi;
    default: return state.bluetooth;
    }
}

extern "C" int PW_CanOpenModulePower(int nModuleId) noexcept
{
    if (IsOnBackupBattery()) return 0;
    if (nModuleId < 1 || nModuleId > 10) return 0;
    return BatteryVoltage(true) > THRESHOLDS[nModuleId - 1].nOnAboveMv ? 1 : 0;
}

extern "C" int PW_CanTurnModulePowerOn(int nModuleId) noexcept { return PW_CanOpenModulePower(nModuleId); }

extern "C" int PW_NeedCloseModulePower(int nModuleId) noexcept
{
    if (IsOnBackupBattery()) return 1;
    if (nModuleId < 1 || nModuleId > 10) return 0;
    return BatteryVoltage(true) <= THRESHOLDS[nModuleId - 1].nOffAtOrBelowMv ? 1 : 0;
}

extern "C" int PW_OpenBackLight(int bOn) noexcept
{
    return LockedExchange([&](HANDLE hDriver) { return SendSwitch(hDriver, PWI_BACKLIGHT, bOn != 0); }) ? 1 : 0;
}

extern "C" int PW_SwitchBattery(int bBackup) noexcept
{
    return LockedExchange([&](HANDLE hDriver) { return SendSwitch(hDriver, PWI_BATTERY_SELECT, bBackup != 0); }) ? 1 : 0;
}

extern "C" int PW_GetPowerPercent(void) noexcept
{
    SYSTEM_POWER_STATUS_EX2 status;
    if (!ReadPowerStatus(status, false)) return 255;
    return status.BatteryLifePercent;
}

extern "C" int PW_GetPowerVoltage(void) noexcept { return BatteryVoltage(false); }

extern "C" int PW_IsBatteryCharging(void) noexcept
{
    SYSTEM_POWER_STATUS_EX2 status;
    ReadPowerStatus(status, false);
    return (status.BatteryFlag & 8) ? 1 : 0;
}

extern "C" int PW_IsDoubleBattery(void) noexcept
{
    SYSTEM_POWER_STATUS_EX2 status;
    ReadPowerStatus(status, true);
    return status.BackupBatteryVoltage > 2000 ? 1 : 0;
}

extern "C" int PW_IsBackupBatteryOn(void) noexcept { return IsOnBackupBattery() ? 1 : 0; }

extern "C" int PW_OpenSymbolBarcode(void) noexcept { return 0; }
