/*
 * Checks the terminal clock under the virtual clock the fixture selects. The tick follows Advance
 * and wraps at 32 bits, setting the system time moves only the terminal's own clock and rejects
 * impossible dates, and system and file times convert both ways.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "core/Clock.h"
#include "core/testing/TerminalFixture.h"

using ClockTest = TerminalTest;

TEST_F(ClockTest, VirtualTickFollowsAdvanceAndWraps)
{
    const DWORD dwStart = GetTickCount();
    TerminalClock::Advance(1500);
    EXPECT_EQ(GetTickCount() - dwStart, 1500u);
    // 49.7 days later the 32-bit tick has wrapped; unsigned differences still work.
    TerminalClock::Advance(0x100000000ULL);
    EXPECT_EQ(GetTickCount() - dwStart, 1500u);
}

TEST_F(ClockTest, SettingTheTimeMovesTheTerminalClockOnly)
{
    const time_t hostBefore = time(nullptr);
    SYSTEMTIME set{2031, 2, 0, 28, 23, 59, 58, 0};
    ASSERT_TRUE(SetSystemTime(&set));
    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2031);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 28);
    // 23:59:58 plus 3 s is 00:00:01 on the next day, which is 1 March because February 2031 ends
    // on the 28th.
    TerminalClock::Advance(3000);
    GetSystemTime(&now);
    EXPECT_EQ(now.wMonth, 3);  // 2031 is not a leap year
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wSecond, 1);
    EXPECT_LT(std::abs(time(nullptr) - hostBefore), 5);  // the host clock is untouched

    // 29 February does not exist in 2031, so setting it is refused.
    SYSTEMTIME bad{2031, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SetSystemTime(&bad));
}

TEST_F(ClockTest, SystemTimeAndFileTimeConvert)
{
    const SYSTEMTIME t{2024, 2, 0, 29, 12, 34, 56, 789};
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&t, &ft));
    // 2024-02-29 12:34:56.789 UTC in 100 ns since 1601.
    const uint64_t n = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // 1709210096789 is this instant in ms since 1970, and 11644473600000 ms separate 1601 from
    // 1970. Multiplying by 10000 converts ms to 100 ns units.
    EXPECT_EQ(n, (1709210096789ULL + 11644473600000ULL) * 10000ULL);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(back.wMilliseconds, 789);
}
