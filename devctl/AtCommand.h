// The replies of the phone module to AT commands: tokens, numbers, the SIM
// state and the module's clock. No port here, so they are tested alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/WinTypes.h"

// Whether the reply holds the text anywhere.
bool AtReplyHas(std::string_view reply, std::string_view text);

// The maximal runs of characters that are none of the delimiters, in order;
// empty pieces are skipped (a line feed is no delimiter unless named).
std::vector<std::string_view> AtTokens(std::string_view reply, std::string_view delimiters);

// A token as a decimal integer, as the C library reads one: leading white
// space, a sign, then digits (0 when there are none).
int AtInteger(std::string_view token);

// The signal value of an AT+CSQ reply: -1 without "OK", 99 without a value.
int AtSignalOf(std::string_view reply);

// The SIM state of an AT+CPIN? reply: 2 ready, 1 a code required, 3 SIM
// failure, 0 no usable answer.
int AtPinStateOf(std::string_view reply);

struct AtClock {
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
    bool IsPlausible() const;
};
// The module's clock from an AT!TIME? reply; nullopt without "OK" or with
// too few values.
std::optional<AtClock> AtClockOf(std::string_view reply);
