// Module power through the power driver "PWI1:", one locked exchange per
// request under the named mutex that every process of the terminal shares.
#pragma once

#include <optional>

#include "core/WinTypes.h"

// Power-driver request codes.
constexpr DWORD PWI_BACKLIGHT = 6;
constexpr DWORD PWI_GPRS_POWER = 10;
constexpr DWORD PWI_WIFI_POWER = 11;
constexpr DWORD PWI_GPS_POWER = 12;
constexpr DWORD PWI_BT_POWER = 13;
constexpr DWORD PWI_READ_FLAGS = 14;
constexpr DWORD PWI_BATTERY_SELECT = 16;

constexpr BYTE PWI_FLAG_BT = 0x01;
constexpr BYTE PWI_FLAG_GPS = 0x02;
constexpr BYTE PWI_FLAG_WIFI = 0x04;
constexpr BYTE PWI_FLAG_GPRS = 0x08;
constexpr BYTE PWI_FLAG_USB_LAN = 0x10;

constexpr DWORD POWER_LOCK_TIMEOUT_MS = 5000;

// The module flag byte, or nullopt when the lock timed out, the driver could
// not be opened or the request failed.
std::optional<BYTE> ReadPowerFlags();

void ClosePowerMutex();
