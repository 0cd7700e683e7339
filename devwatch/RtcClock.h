// The real-time clock chip behind "RTC1:": its 8-byte BCD time record, the
// read and write requests, and the checks that keep chip and clock together.
#pragma once

#include <array>
#include <optional>

#include "core/WinTypes.h"

using RtcRecord = std::array<BYTE, 8>;

// The chip's record as a local time (milliseconds 0); both hour forms.
SYSTEMTIME DecodeRtcRecord(const RtcRecord& record);
// Whether a decoded time may be used: year 2001 to 2099, month 1 to 12,
// day at most 31 (a day 0 passes, as the chip's own readers let it), hour,
// minute and second in range.
bool IsRtcTimeValid(const SYSTEMTIME& time);
// The record the chip takes: BCD fields, 24-hour form, byte 7 0xB3. Nullopt
// for a year outside 2000 to 2099.
std::optional<RtcRecord> EncodeRtcRecord(const SYSTEMTIME& time);

// Requests on an open "RTC1:" handle.
BOOL GetRtcTime(HANDLE hRtc, SYSTEMTIME* pTime);
BOOL WriteRtcTime(HANDLE hRtc);

// The real-time-clock monitor's state: the local time it last saw.
struct RtcMonitorState {
    SYSTEMTIME remembered = {};
};
// At start: the local time from the chip when the chip has a valid one.
void GetTimeFromRtc(RtcMonitorState& state);
// Every five seconds: a jump of 7 s or more since the last check means the
// clock was set, so the chip is written with the new time.
void RtcCheck(RtcMonitorState& state);
