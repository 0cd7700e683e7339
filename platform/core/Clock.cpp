/*
 * Supplies the terminal's time functions from one shared header. Time comes either from the host's
 * clocks plus a stored UTC offset or, once SetVirtual turns it on, from a virtual clock whose now
 * moves only through Advance. Setting the time rewrites the offset, and in virtual mode the base,
 * under the shared lock, persists the offset with SaveTimeOffset and wakes waiters with NotifyAll.
 * SYSTEMTIME, milliseconds since 1970 and FILETIME ticks since 1601 convert through
 * UtcMsFromSystemTime and SystemTimeFromUtcMs, and local time adds the host zone's offset for that
 * instant.
 */
#include "core/Clock.h"

#include <sched.h>

#include <ctime>

#include "core/LastError.h"
#include "core/SharedState.h"
#include "core/Sync.h"

namespace {
int64_t HostMonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds: seconds times 1000 plus nanoseconds divided down, truncated.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t HostUtcMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t LocalOffsetMs(int64_t nUtcMs)
{
    const time_t t = time_t(nUtcMs / 1000);
    tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is the host zone's seconds east of UTC at that instant, so daylight saving is
    // included.
    return int64_t(local.tm_gmtoff) * 1000;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so that February's leap day falls at the year's end. Eras are
    // 400-year cycles of 146097 days, and 719468 is the day count from 0000-03-01 to 1970-01-01.
    // For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

bool IsValidSystemTime(const SYSTEMTIME& t)
{
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Years outside 1601 to 30827 and fields out of range are refused. 1900-02-29 fails because
    // 1900 is divisible by 100 but not by 400.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12) return false;
    const bool bLeap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    const int nDays = DAYS[t.wMonth - 1] + (t.wMonth == 2 && bLeap ? 1 : 0);
    return t.wDay >= 1 && t.wDay <= nDays && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

constexpr int64_t FILETIME_UNIX_EPOCH_MS = 11644473600000LL;  // 1601 to 1970

BOOL SetTerminalUtcMs(int64_t nUtcMs)
{
    SharedHeader& shared = Shared();
    int64_t nOffset;
    {
        CSharedLock lock(shared);
        // In virtual mode the base is moved so that base plus virtual now equals the new time. The
        // host offset is updated in both modes.
        if (shared.bVirtualClock)
            shared.nVirtualBaseUtcMs = nUtcMs - shared.nVirtualNowMs;
        shared.nTimeOffsetMs = nUtcMs - HostUtcMs();
        nOffset = shared.nTimeOffsetMs;
        lock.NotifyAll();
    }
    // Saved after the lock is released, using the copy taken under it.
    SaveTimeOffset(nOffset);
    return TRUE;
}
}

int64_t UtcMsFromSystemTime(const SYSTEMTIME& time)
{
    // Returns -1 for invalid fields, and valid times before 1970 are negative as well.
    if (!IsValidSystemTime(time)) return -1;
    const int64_t nDays = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
    return ((nDays * 24 + time.wHour) * 60 + time.wMinute) * 60000 + int64_t(time.wSecond) * 1000 +
           time.wMilliseconds;
}

SYSTEMTIME SystemTimeFromUtcMs(int64_t nUtcMs)
{
    // Floor division puts negative times on the earlier day. For -1 ms this gives day -1 and
    // 86399999 ms into it, which is 1969-12-31 23:59:59.999.
    int64_t nDays = nUtcMs >= 0 ? nUtcMs / 86400000 : (nUtcMs - 86399999) / 86400000;
    int64_t nMsOfDay = nUtcMs - nDays * 86400000;
    SYSTEMTIME t{};
    // Day 0 gives (0 + 11) % 7 = 4, with Sunday as 0. Adding 11 keeps the sum positive, since % on
    // a negative day count yields zero or a negative value.
    t.wDayOfWeek = WORD(((nDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Inverts DaysFromCivil. It shifts to days since 0000-03-01, splits them into 400-year eras,
    // then recovers the year of the era, the day of the year and a March-based month mp. January
    // and February belong to the next calendar year, hence the added one in wYear.
    nDays += 719468;
    const int64_t era = (nDays >= 0 ? nDays : nDays - 146096) / 146097;
    const unsigned doe = unsigned(nDays - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    t.wYear = WORD(int64_t(yoe) + era * 400 + (m <= 2));
    t.wMonth = WORD(m);
    t.wDay = WORD(d);
    t.wHour = WORD(nMsOfDay / 3600000);
    nMsOfDay %= 3600000;
    t.wMinute = WORD(nMsOfDay / 60000);
    nMsOfDay %= 60000;
    t.wSecond = WORD(nMsOfDay / 1000);
    t.wMilliseconds = WORD(nMsOfDay % 1000);
    return t;
}

namespace TerminalClock {
int64_t NowMs()
{
    SharedHeader& shared = Shared();
    // The unlocked acquire load keeps host-clock reads free of the lock. The flag is checked again
    // under the lock because SetVirtual may clear it in between.
    if (__atomic_load_n(&shared.bVirtualClock, __ATOMIC_ACQUIRE)) {
        CSharedLock lock(shared);
        if (shared.bVirtualClock) return shared.nVirtualNowMs;
    }
    return HostMonotonicMs();
}

int64_t UtcMs()
{
    SharedHeader& shared = Shared();
    CSharedLock lock(shared);
    // Virtual UTC is the base set by SetVirtual or SetTerminalUtcMs plus the virtual now.
    if (shared.bVirtualClock) return shared.nVirtualBaseUtcMs + shared.nVirtualNowMs;
    return HostUtcMs() + shared.nTimeOffsetMs;
}

void SetVirtual(bool bVirtual)
{
    SharedHeader& shared = Shared();
    CSharedLock lock(shared);
    if (bool(shared.bVirtualClock) == bVirtual) return;
    const int64_t nNow = HostMonotonicMs();
    const int64_t nUtc = HostUtcMs() + shared.nTimeOffsetMs;
    // On entering, virtual now starts at the host monotonic value and the base is set so that UTC
    // reads the same at the switch. On leaving, the offset is set so that host UTC plus the offset
    // equals the virtual UTC reached.
    if (bVirtual) {
        shared.nVirtualNowMs = nNow;
        shared.nVirtualBaseUtcMs = nUtc - nNow;
    } else {
        shared.nTimeOffsetMs = shared.nVirtualBaseUtcMs + shared.nVirtualNowMs - HostUtcMs();
    }
    // Stored with release order after the other fields, because NowMs and IsVirtual read the flag
    // without the lock.
    __atomic_store_n(&shared.bVirtualClock, bVirtual ? 1u : 0u, __ATOMIC_RELEASE);
    lock.NotifyAll();
}

bool IsVirtual()
{
    return __atomic_load_n(&Shared().bVirtualClock, __ATOMIC_ACQUIRE) != 0;
}

void Advance(uint64_t nMilliseconds)
{
    SharedHeader& shared = Shared();
    CSharedLock lock(shared);
    // Does nothing when the clock is not virtual.
    if (!shared.bVirtualClock) return;
    shared.nVirtualNowMs += int64_t(nMilliseconds);
    lock.NotifyAll();
}
}

// Cut to 32 bits, so the count wraps after about 49.7 days of NowMs.
DWORD GetTickCount() { return static_cast<DWORD>(static_cast<uint64_t>(TerminalClock::NowMs())); }

void Sleep(DWORD dwMilliseconds)
{
    // Zero only yields the processor, and any other value waits on no objects for the timeout.
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    WaitForMultipleObjects(0, nullptr, FALSE, dwMilliseconds);
}

void GetSystemTime(SYSTEMTIME* pTime)
{
    if (pTime) *pTime = SystemTimeFromUtcMs(TerminalClock::UtcMs());
}

void GetLocalTime(SYSTEMTIME* pTime)
{
    if (!pTime) return;
    const int64_t nUtc = TerminalClock::UtcMs();
    *pTime = SystemTimeFromUtcMs(nUtc + LocalOffsetMs(nUtc));
}

BOOL SetSystemTime(const SYSTEMTIME* pTime)
{
    // Any negative result is refused, which covers invalid fields and also valid times before
    // 1970.
    if (!pTime || UtcMsFromSystemTime(*pTime) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetTerminalUtcMs(UtcMsFromSystemTime(*pTime));
}

BOOL SetLocalTime(const SYSTEMTIME* pTime)
{
    if (!pTime || UtcMsFromSystemTime(*pTime) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t nLocal = UtcMsFromSystemTime(*pTime);
    // The offset is looked up at the given local value taken as UTC, then subtracted.
    return SetTerminalUtcMs(nLocal - LocalOffsetMs(nLocal));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime)
{
    if (!pTime || !pFileTime || UtcMsFromSystemTime(*pTime) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Ticks of 100 ns since 1601, so 1970-01-01 gives (0 + 11644473600000) * 10000 =
    // 116444736000000000.
    const uint64_t n100ns = uint64_t(UtcMsFromSystemTime(*pTime) + FILETIME_UNIX_EPOCH_MS) * 10000;
    pFileTime->dwLowDateTime = DWORD(n100ns);
    pFileTime->dwHighDateTime = DWORD(n100ns >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* pFileTime, SYSTEMTIME* pTime)
{
    if (!pFileTime || !pTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t n100ns = (uint64_t(pFileTime->dwHighDateTime) << 32) | pFileTime->dwLowDateTime;
    // Values with the top bit set are refused, and the division drops sub-millisecond ticks.
    if (n100ns >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pTime = SystemTimeFromUtcMs(int64_t(n100ns / 10000) - FILETIME_UNIX_EPOCH_MS);
    return TRUE;
}

static BOOL ShiftFileTime(const FILETIME* pIn, FILETIME* pOut, int nDirection)
{
    if (!pIn || !pOut) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t n100ns = (uint64_t(pIn->dwHighDateTime) << 32) | pIn->dwLowDateTime;
    const int64_t nUtcMs = int64_t(n100ns / 10000) - FILETIME_UNIX_EPOCH_MS;
    // Direction 1 adds the host offset, turning UTC into local time, and -1 subtracts it. The
    // offset is taken at the input instant and scaled from milliseconds to 100 ns ticks.
    const int64_t nShift = int64_t(nDirection) * LocalOffsetMs(nUtcMs) * 10000;
    const uint64_t nOut = uint64_t(int64_t(n100ns) + nShift);
    pOut->dwLowDateTime = DWORD(nOut);
    pOut->dwHighDateTime = DWORD(nOut >> 32);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* pFileTime, FILETIME* pLocal) { return ShiftFileTime(pFileTime, pLocal, 1); }
BOOL LocalFileTimeToFileTime(const FILETIME* pLocal, FILETIME* pFileTime) { return ShiftFileTime(pLocal, pFileTime, -1); }
