// The radios' bits in the wireless program's switch masks.
#pragma once

inline constexpr long FLAG_BT = 0x01, FLAG_GPS = 0x02, FLAG_WIFI = 0x04, FLAG_GPRS = 0x08;
