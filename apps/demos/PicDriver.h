// Requests to the USB / network mode driver "PIC1:": each opens the driver
// anew and closes it afterwards.
#pragma once

#include "core/WinTypes.h"

constexpr DWORD PIC_QUERY_MODE = 14;   // one output byte: 0x10 set = network mode
constexpr DWORD PIC_POWER = 1;         // off (no input) / on (one input byte)
constexpr DWORD PIC_CHOOSE_MODE = 18;  // USB (no input) / network (one input byte)

// "PIC1:" with up to nAttempts tries 300 ms apart; INVALID_HANDLE_VALUE when
// it never opens.
HANDLE PicOpen(int nAttempts);
// 1 when the driver reports network mode; 0 for USB or no driver.
int PicQueryNet(int nAttempts);
// The flag is carried by the input length: one byte when set, none when
// clear. 1 once the request was issued (its own result is not examined),
// 0 when the driver does not open.
int PicSetFlag(DWORD dwCode, BOOL bFlag, int nAttempts);
