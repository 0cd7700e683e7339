// The terminal's clock: tick count, sleeps, local and system time. Setting
// the time moves the terminal's clock only, never the host's. The clock can
// be virtual: time then stands still until a test or the control command
// advances it, and every Sleep, wait and timer of every process of the root
// follows at once.
#pragma once

#include <cstdint>

#include "core/WinTypes.h"

DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);

void GetSystemTime(SYSTEMTIME* pTime);
void GetLocalTime(SYSTEMTIME* pTime);
BOOL SetSystemTime(const SYSTEMTIME* pTime);
BOOL SetLocalTime(const SYSTEMTIME* pTime);

BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime);
BOOL FileTimeToSystemTime(const FILETIME* pFileTime, SYSTEMTIME* pTime);
BOOL FileTimeToLocalFileTime(const FILETIME* pFileTime, FILETIME* pLocal);
BOOL LocalFileTimeToFileTime(const FILETIME* pLocal, FILETIME* pFileTime);

namespace TerminalClock {
// The clock's own millisecond count (monotonic; the tick count is its low 32 bits).
int64_t NowMs();
// Terminal UTC as milliseconds since 1970.
int64_t UtcMs();

// Switches the root's clock to virtual time (continuing from the present
// reading) or back to real time.
void SetVirtual(bool bVirtual);
bool IsVirtual();
// Moves virtual time forward and releases every wait and sleep that ends.
void Advance(uint64_t nMilliseconds);
}

// Host seconds since 1970 of a terminal SYSTEMTIME read as UTC (-1 if invalid).
int64_t UtcMsFromSystemTime(const SYSTEMTIME& time);
SYSTEMTIME SystemTimeFromUtcMs(int64_t nUtcMs);
