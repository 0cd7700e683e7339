// The shared serial line's switch ("SSW1:") on the models that have one.
#pragma once

#include "core/WinTypes.h"

constexpr DWORD SSW_QUERY_OWNER = 0x801;
constexpr DWORD SSW_RELEASE = 0x701;

// Connects the line to channel 1, 2 or 3 (any other value releases it).
// Returns 0, or 15 when the switch cannot be opened, 12 when a request
// fails, 170 when another channel holds the line.
int SwitchSerialPort(int nChannel);
