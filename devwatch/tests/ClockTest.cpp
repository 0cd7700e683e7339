// The clock chip's record and the phone-network time steps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "PhoneTime.h"
#include "RtcClock.h"
#include "core/Clock.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

TEST(RtcRecord, DecodesBothHourForms)
{
    // The record's bytes run second, minute, hour, day of week, day, month, two-digit year and a
    // final byte, as the checks on cases[0] below show. In the hour byte, 0x40 marks the 12-hour
    // form and 0x20 the afternoon.
    const struct { RtcRecord record; WORD wHour; } cases[] = {
        {{0x59, 0x30, 0x23, 2, 0x31, 0x12, 0x26, 0}, 23},  // 24-hour form
        {{0x00, 0x00, 0x40 | 0x20 | 0x11, 0, 0x01, 0x01, 0x26, 0}, 23},  // 12-hour, afternoon, 11
        {{0x00, 0x00, 0x40 | 0x11, 0, 0x01, 0x01, 0x26, 0}, 11},  // 12-hour, morning
        {{0x00, 0x00, 0x40 | 0x09, 0, 0x01, 0x01, 0x26, 0}, 9},
        // 12 AM is midnight and 12 PM noon; taken at face value they read
        // 12 and 24, the one twelve hours off, the other refused as no hour.
        {{0x00, 0x00, 0x40 | 0x12, 0, 0x01, 0x01, 0x26, 0}, 0},
        {{0x00, 0x00, 0x40 | 0x20 | 0x12, 0, 0x01, 0x01, 0x26, 0}, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeRtcRecord(c.record).wHour, c.wHour) << int(c.record[2]);

    // The first case also checks every other field: the year byte 0x26 reads as 2026 and the
    // milliseconds are always 0.
    const SYSTEMTIME time = DecodeRtcRecord(cases[0].record);
    EXPECT_EQ(time.wYear, 2026);
    EXPECT_EQ(time.wMonth, 12);
    EXPECT_EQ(time.wDay, 31);
    EXPECT_EQ(time.wDayOfWeek, 2);
    EXPECT_EQ(time.wMinute, 30);
    EXPECT_EQ(time.wSecond, 59);
    EXPECT_EQ(time.wMilliseconds, 0);
}

TEST(RtcRecord, ValidationChecksTheUpperBoundsAndTheYear)
{
    // The helper leaves wDayOfWeek and wMilliseconds at zero, so validation is seen to ignore
    // them.
    auto timeOf = [](WORD wYear, WORD wMonth, WORD wDay, WORD wHour, WORD wMinute, WORD wSecond) {
        SYSTEMTIME t = {};
        t.wYear = wYear, t.wMonth = wMonth, t.wDay = wDay, t.wHour = wHour, t.wMinute = wMinute, t.wSecond = wSecond;
        return t;
    };
    // The year bounds are 2000, which is refused, and 2001 and 2099, which both pass.
    const struct { SYSTEMTIME time; bool bValid; } cases[] = {
        {timeOf(2026, 6, 15, 12, 0, 0), true},
        {timeOf(2026, 6, 0, 12, 0, 0), true},  // a day 0 passes
        {timeOf(2000, 6, 15, 12, 0, 0), false},
        {timeOf(2001, 1, 1, 0, 0, 0), true},
        {timeOf(2099, 12, 31, 23, 59, 59), true},
        {timeOf(2026, 0, 15, 12, 0, 0), false},
        {timeOf(2026, 13, 15, 12, 0, 0), false},
        {timeOf(2026, 6, 32, 12, 0, 0), false},
        {timeOf(2026, 6, 15, 24, 0, 0), false},
        {timeOf(2026, 6, 15, 12, 60, 0), false},
        {timeOf(2026, 6, 15, 12, 0, 60), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRtcTimeValid(c.time), c.bValid) << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay
                                                    << " " << c.time.wHour << ":" << c.time.wMinute;
}

TEST(RtcRecord, EncodesBcdWithTheControlByteAndRefusesOtherCenturies)
{
    SYSTEMTIME time = {};
    time.wYear = 2026, time.wMonth = 11, time.wDay = 7, time.wDayOfWeek = 6;
    time.wHour = 21, time.wMinute = 45, time.wSecond = 9;
    const std::optional<RtcRecord> record = EncodeRtcRecord(time);
    ASSERT_TRUE(record);
    // Each field is BCD, so 21 h becomes 0x21 and 2026 becomes 0x26. The day of week stays a plain
    // 6, and the encoder adds the last byte itself.
    const RtcRecord expected = {0x09, 0x45, 0x21, 6, 0x07, 0x11, 0x26, 0xB3};
    EXPECT_EQ(*record, expected);
    const SYSTEMTIME back = DecodeRtcRecord(*record);
    EXPECT_EQ(back.wHour, 21);
    EXPECT_EQ(back.wYear, 2026);

    // Only years within the record's century can be encoded, so 2100 and 1999 both return nothing.
    time.wYear = 2100;
    EXPECT_FALSE(EncodeRtcRecord(time));
    time.wYear = 1999;
    EXPECT_FALSE(EncodeRtcRecord(time));
}

namespace {
// The braces follow SYSTEMTIME's field order: 1 March 2027, day of week 1, day 15, 10:20:30. A
// power state of 0 means the modem is off.
struct FakePhone {
    int nPowerState = 1;
    bool bHasTime = true;
    int bUtc = 0;
    SYSTEMTIME time = {2027, 3, 1, 15, 10, 20, 30, 0};
    int nReads = 0;
};
FakePhone* s_pPhone = nullptr;

const PhoneTimeCalls FAKE_PHONE = {
    [](int) { return s_pPhone->nPowerState; },
    [](SYSTEMTIME* pTime, int* pbUtc) {
        ++s_pPhone->nReads;
        // A 0 return means the phone has no time yet, and the outputs are left untouched.
        if (!s_pPhone->bHasTime) return 0;
        *pTime = s_pPhone->time;
        *pbUtc = s_pPhone->bUtc;
        return 1;
    },
};

class PhoneTimeTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        s_pPhone = &m_phone;
    }
    void TearDown() override
    {
        s_pPhone = nullptr;
        TerminalTest::TearDown();
    }
    // Each call moves the fake tick forward and runs one step. bPaused is passed through to
    // PhoneTimeStep.
    void Step(DWORD dwAdvanceMs, bool bPaused = false)
    {
        m_dwNow += dwAdvanceMs;
        PhoneTimeStep(m_state, FAKE_PHONE, bPaused, m_dwNow);
    }
    static SYSTEMTIME Local()
    {
        SYSTEMTIME t = {};
        GetLocalTime(&t);
        return t;
    }

    FakePhone m_phone;
    DWORD m_dwNow = 5'000'000;
    // The state starts unsynchronised with a 10-second period, timed from m_dwNow, so the first
    // Step(10'000) is due.
    PhoneTimeState m_state{false, 10000, m_dwNow};
};
}

TEST_F(PhoneTimeTest, ModemOffNeverAsksThenTheFirstTimeIsSetAtOnce)
{
    m_phone.nPowerState = 0;
    // Ten due turns with the modem off never read the phone's time.
    for (int i = 0; i < 10; ++i) Step(10'000);
    EXPECT_EQ(m_phone.nReads, 0);

    m_phone.nPowerState = 1;
    Step(10'000);
    EXPECT_EQ(m_phone.nReads, 1);
    EXPECT_TRUE(m_state.bSynchronised);
    // A successful first read sets the clock at once and stretches the period from 10 s to 60 s.
    EXPECT_EQ(m_state.dwPeriodMs, 60'000u);
    const SYSTEMTIME local = Local();
    // bUtc is 0 here, so the phone's time is set as local time.
    EXPECT_EQ(local.wYear, 2027);
    EXPECT_EQ(local.wMonth, 3);
    EXPECT_EQ(local.wHour, 10);
    EXPECT_EQ(local.wMinute, 20);
}

TEST_F(PhoneTimeTest, AFailedReadIsRetriedAtTheNextTurn)
{
    m_phone.bHasTime = false;
    Step(10'000);
    Step(10'000);
    // Each turn reads again after a failure, and the period stays at 10 s.
    EXPECT_EQ(m_phone.nReads, 2);
    EXPECT_FALSE(m_state.bSynchronised);
    EXPECT_EQ(m_state.dwPeriodMs, 10'000u);
}

TEST_F(PhoneTimeTest, UtcTimeSetsTheSystemClock)
{
    m_phone.bUtc = 1;
    Step(10'000);
    SYSTEMTIME utc = {};
    GetSystemTime(&utc);
    // With bUtc set, the time goes to the system clock, so it reads back unchanged as UTC.
    EXPECT_EQ(utc.wHour, 10);
    EXPECT_EQ(utc.wMinute, 20);
}

TEST_F(PhoneTimeTest, SynchronisedSetsEveryTwoHoursUnlessPaused)
{
    Step(10'000);
    ASSERT_EQ(m_phone.nReads, 1);
    // After the sync, 119 one-minute steps are still short of two hours. The 120th step is paused
    // and skips, and the 121st reads.
    for (int i = 0; i < 119; ++i) Step(60'000);
    EXPECT_EQ(m_phone.nReads, 1) << "119 minutes later";
    Step(60'000, true);
    EXPECT_EQ(m_phone.nReads, 1) << "paused";
    Step(60'000);
    EXPECT_EQ(m_phone.nReads, 2) << "resumed after two hours";
    EXPECT_TRUE(m_state.bSynchronised) << "a pause does not reset the synchronised state";
}

namespace {
// The chip's record as the terminal keeps it: byte 0 lowest.
std::string RecordValue(const RtcRecord& record)
{
    // The record's bytes are packed little-endian into 64 bits and printed as 16 hex digits, the
    // form TerminalSet accepts and "get rtc.record" prints.
    uint64_t n = 0;
    for (size_t i = 0; i < record.size(); ++i) n |= uint64_t(record[i]) << (8 * i);
    char sz[24];
    std::snprintf(sz, sizeof sz, "0x%016llX", static_cast<unsigned long long>(n));
    return sz;
}

class RtcMonitorTest : public TerminalTest
{
protected:
    // A check that writes the chip waits 200 ms for it on the terminal clock.
    // The clock moves only while the check sleeps: moved earlier, it would
    // change the local time the check reads, however late its thread runs.
    void Check()
    {
        std::atomic<bool> bDone{false};
        // Both threads read these flags, so they are atomic. dwChecker stays 0 until the checker
        // thread has started.
        std::atomic<DWORD> dwChecker{0};
        std::thread checker([&] {
            dwChecker = GetCurrentThreadId();
            RtcCheck(m_state);
            bDone = true;
        });
        while (!bDone) {
            // The clock moves only while the checker is blocked, 50 ms at a time, until the 200 ms
            // wait for the chip is over.
            if (dwChecker != 0 && IsThreadBlockedInWait(dwChecker)) TerminalClock::Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        checker.join();
    }
    static SYSTEMTIME Local()
    {
        SYSTEMTIME t = {};
        GetLocalTime(&t);
        return t;
    }
    static void SetLocal(WORD wYear, WORD wMonth, WORD wDay, WORD wHour, WORD wMinute, WORD wSecond)
    {
        SYSTEMTIME t = {};
        t.wYear = wYear, t.wMonth = wMonth, t.wDay = wDay, t.wHour = wHour, t.wMinute = wMinute, t.wSecond = wSecond;
        ASSERT_TRUE(SetLocalTime(&t));
    }
    RtcMonitorState m_state;
};
}

TEST_F(RtcMonitorTest, StartTakesTheChipsTimeOnlyWhenValid)
{
    SetLocal(2025, 1, 2, 3, 4, 5);
    // The record holds 13:14:15 on 4 July 2026. It is valid, so the local time jumps to it and it
    // is remembered.
    ASSERT_TRUE(TerminalSet("rtc.record", RecordValue({0x15, 0x14, 0x13, 6, 0x04, 0x07, 0x26, 0})));
    GetTimeFromRtc(m_state);
    SYSTEMTIME now = Local();
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wMonth, 7);
    EXPECT_EQ(now.wDay, 4);
    EXPECT_EQ(now.wHour, 13);
    EXPECT_EQ(m_state.remembered.wMinute, 14);

    SetLocal(2025, 1, 2, 3, 4, 5);
    // Month 13 fails validation, so the local 2025 time stays and is remembered instead.
    ASSERT_TRUE(TerminalSet("rtc.record", RecordValue({0x15, 0x14, 0x13, 6, 0x04, 0x13, 0x26, 0})));  // month 13
    GetTimeFromRtc(m_state);
    now = Local();
    EXPECT_EQ(now.wYear, 2025);
    EXPECT_EQ(m_state.remembered.wYear, 2025) << "the local time is remembered instead";
}

TEST_F(RtcMonitorTest, OnlyAJumpOfSevenSecondsIsWrittenToTheChip)
{
    SetLocal(2026, 5, 6, 7, 8, 0);
    m_state.remembered = Local();
    // The remembered time moves 6 s along with the clock, and the chip's record stays at its
    // initial 0.
    TerminalClock::Advance(6'000);
    RtcCheck(m_state);  // nothing written: no wait for the chip
    EXPECT_EQ(TerminalCommand("get rtc.record"), "0\n") << "6 s is the clock running";
    EXPECT_EQ(m_state.remembered.wSecond, 6);

    // Setting the second to 13 puts the clock 7 s past the remembered 7:08:06. The chip is
    // written, so Check() is needed for its 200 ms wait.
    SetLocal(2026, 5, 6, 7, 8, 13);
    Check();
    // What is written is the encoding of the remembered time as RtcCheck updated it.
    const std::optional<RtcRecord> expected = EncodeRtcRecord(m_state.remembered);
    ASSERT_TRUE(expected);
    EXPECT_EQ(TerminalCommand("get rtc.record"), RecordValue(*expected) + "\n");
}

TEST_F(RtcMonitorTest, AClockInTheNextCenturyIsNeverWritten)
{
    SetLocal(2026, 5, 6, 7, 8, 0);
    m_state.remembered = Local();
    // The jump is large, but 2100 cannot be encoded, so nothing is written and the remembered 2026
    // time is kept.
    SetLocal(2100, 1, 1, 0, 0, 0);
    RtcCheck(m_state);
    EXPECT_EQ(TerminalCommand("get rtc.record"), "0\n");
    EXPECT_EQ(m_state.remembered.wYear, 2026) << "the remembered time stays";
}
