// Keeping the clock chip and the terminal's clock together.
#include "RtcClock.h"

#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"

namespace {
constexpr DWORD RTC_READ = 1;
constexpr DWORD RTC_WRITE = 2;
constexpr BYTE RTC_CONTROL_BYTE = 0xB3;  // written unchanged, as the chip expects it
// Checks are five seconds apart, so a clock left alone moves about 5 s between them; a difference
// of 7 s or more either way means the clock was set.
constexpr int64_t JUMP_SECONDS = 7;
constexpr int64_t READ_BACK_TOLERANCE_S = 999;

// Units sit in the low nibble and tens in the bits tensMask keeps, so flag bits beside them drop
// out: 0x59 with mask 0x70 gives 9 + 10 * 5 = 59.
WORD FromBcd(BYTE value, BYTE tensMask) { return WORD((value & 0x0F) + 10 * ((value & tensMask) >> 4)); }
// Keeps only the last two decimal digits: 24 gives 0x24, and 123 gives 0x23.
BYTE ToBcd(unsigned nValue) { return BYTE(((nValue / 10) % 10) << 4 | (nValue % 10)); }

HANDLE OpenRtc() { return CreateFile(L"RTC1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr); }

// Seconds of a calendar time, for comparing two local times.
int64_t SecondsOf(const SYSTEMTIME& time)
{
    // Both times go through the same conversion, so their difference in seconds is the jump
    // between them; a result below zero becomes -1.
    const int64_t nMs = UtcMsFromSystemTime(time);
    return nMs < 0 ? -1 : nMs / 1000;
}

bool IsWritableYear(WORD wYear) { return wYear >= 2000 && wYear <= 2099; }
}

SYSTEMTIME DecodeRtcRecord(const RtcRecord& record)
{
    SYSTEMTIME time = {};
    time.wSecond = FromBcd(record[0], 0x70);
    time.wMinute = FromBcd(record[1], 0x70);
    const BYTE hours = record[2];
    // Bit 0x40 marks the 12-hour form and 0x20 the afternoon: 0x63 reads as 3, then 15 with the
    // afternoon bit.
    if (hours & 0x40) {
        // On a 12-hour clock 12 comes before 1: 12 AM is midnight and 12 PM
        // noon, so the 12 counts as 0 before the afternoon adds its 12.
        time.wHour = FromBcd(hours, 0x10);
        if (time.wHour == 12) time.wHour = 0;
        if (hours & 0x20) time.wHour = WORD(time.wHour + 12);
    } else {
        time.wHour = FromBcd(hours, 0x30);
    }
    time.wDayOfWeek = WORD(record[3] & 0x07);
    time.wDay = FromBcd(record[4], 0x30);
    time.wMonth = FromBcd(record[5], 0x10);
    // The chip holds only two year digits, counted from 2000: 0x24 reads as 2024.
    time.wYear = WORD(2000 + FromBcd(record[6], 0xF0));
    time.wMilliseconds = 0;
    return time;
}

bool IsRtcTimeValid(const SYSTEMTIME& time)
{
    // A year 2000 fails here even though EncodeRtcRecord writes it, so a chip set in 2000 is not
    // read back into the clock.
    return time.wYear >= 2001 && time.wYear <= 2099 && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay <= 31 &&
           time.wHour <= 23 && time.wMinute <= 59 && time.wSecond <= 59;
}

std::optional<RtcRecord> EncodeRtcRecord(const SYSTEMTIME& time)
{
    if (!IsWritableYear(time.wYear)) return std::nullopt;
    return RtcRecord{ToBcd(time.wSecond), ToBcd(time.wMinute), ToBcd(time.wHour), BYTE(time.wDayOfWeek % 7),
                     ToBcd(time.wDay),    ToBcd(time.wMonth),  ToBcd(time.wYear - 2000u), RTC_CONTROL_BYTE};
}

BOOL GetRtcTime(HANDLE hRtc, SYSTEMTIME* pTime)
{
    RtcRecord record = {};
    DWORD cbRead = 0;
    // A read that returns fewer than the record's 8 bytes counts as failed.
    if (!DeviceIoControl(hRtc, RTC_READ, nullptr, 0, record.data(), DWORD(record.size()), &cbRead, nullptr) ||
        cbRead < record.size()) {
        RetailMsg(L"GetRtcTime: DeviceIoControl failed...............");
        return FALSE;
    }
    *pTime = DecodeRtcRecord(record);
    RetailMsg(L"GetRtcTime: %d-%d-%d %d:%d:%d", pTime->wYear, pTime->wMonth, pTime->wDay, pTime->wHour,
              pTime->wMinute, pTime->wSecond);
    if (!IsRtcTimeValid(*pTime)) {
        RetailMsg(L"GetRtcTime: TRC time is invalid......");
        return FALSE;
    }
    return TRUE;
}

BOOL WriteRtcTime(HANDLE hRtc)
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    std::optional<RtcRecord> record = EncodeRtcRecord(now);
    if (!record) {
        RetailMsg(L"WriteRtcTime: Invalid year %d", now.wYear);
        return FALSE;
    }
    if (!DeviceIoControl(hRtc, RTC_WRITE, record->data(), DWORD(record->size()), nullptr, 0, nullptr, nullptr)) {
        RetailMsg(L"WriteRtcTime: DeviceIoControl failed...............");
        return FALSE;
    }
    RetailMsg(L"WriteRtcTime: %d-%d-%d %d:%d:%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    return TRUE;
}

void GetTimeFromRtc(RtcMonitorState& state)
{
    HANDLE hRtc = OpenRtc();
    if (hRtc == INVALID_HANDLE_VALUE) {
        RetailMsg(L"GetTimeFromRtc: Can not open RTC1 port...............");
        return;
    }
    // A failed or invalid chip read still leaves RtcCheck a starting point; on success the clock
    // and the remembered time both take the chip's time, so the next check sees no jump.
    GetLocalTime(&state.remembered);
    SYSTEMTIME chip = {};
    if (GetRtcTime(hRtc, &chip)) {
        state.remembered = chip;
        SetLocalTime(&chip);
    }
    CloseHandle(hRtc);
}

void RtcCheck(RtcMonitorState& state)
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // Returns before remembered is updated, so the old value stays for the next check.
    if (!IsWritableYear(now.wYear)) {
        RetailMsg(L"RtcCheck: Invalid year %d", now.wYear);
        return;
    }
    HANDLE hRtc = INVALID_HANDLE_VALUE;
    const int64_t nNow = SecondsOf(now);
    const int64_t nRemembered = SecondsOf(state.remembered);
    const int64_t nJump = nNow - nRemembered;
    // Remembered 10:00:00 and now 10:00:05 gives 5, and nothing is written; now 10:03:00 gives
    // 175, and a clock set back gives a negative jump that counts too.
    if (nJump >= JUMP_SECONDS || nJump <= -JUMP_SECONDS) {
        hRtc = OpenRtc();
        if (hRtc == INVALID_HANDLE_VALUE) {
            RetailMsg(L"RtcCheck: Can not open RTC1 port...............");
            return;
        }
        RetailMsg(L"Local time changed, refresh RTC Time...............");
        if (WriteRtcTime(hRtc)) {
            Sleep(200);
            SYSTEMTIME chip = {};
            // A chip that reads back far ahead of the clock did not take the write.
            if (GetRtcTime(hRtc, &chip) && SecondsOf(chip) - nNow > READ_BACK_TOLERANCE_S)
                RetailMsg(L"Refresh RTC time...ERROR");
            else
                RetailMsg(L"Refresh RTC time...OK");
        }
    }
    // Also reached when the write or the read-back failed, so that write is not retried; only a
    // failed open returns early and leaves the jump to be seen again.
    state.remembered = now;
    if (hRtc != INVALID_HANDLE_VALUE) CloseHandle(hRtc);
}
