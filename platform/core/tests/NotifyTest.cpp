// The terminal's registrations of programs at system events.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/LastError.h"
#include "core/Notify.h"
#include "core/Registry.h"
#include "core/testing/TerminalFixture.h"

namespace {
using NotifyTest = TerminalTest;

// Asks for the registration count with no buffer. nCount starts at 12345, so a call that fails to
// set it shows up as a wrong count.
DWORD Count()
{
    DWORD nCount = 12345;
    EXPECT_TRUE(CeGetUserNotificationHandles(nullptr, 0, &nCount));
    return nCount;
}
}

TEST_F(NotifyTest, RegistrationsAddOnceAndClearPerProgram)
{
    EXPECT_EQ(Count(), 0u);
    // Registering the same program and event twice adds only one entry, and a path differing only
    // in case is the same program. The total of 3 is repllog for two events plus other.exe for
    // one.
    EXPECT_TRUE(CeRunAppAtEvent(L"\\Windows\\repllog.exe", NOTIFICATION_EVENT_RS232_DETECTED));
    EXPECT_TRUE(CeRunAppAtEvent(L"\\Windows\\repllog.exe", NOTIFICATION_EVENT_RS232_DETECTED));
    EXPECT_TRUE(CeRunAppAtEvent(L"\\windows\\REPLLOG.EXE", NOTIFICATION_EVENT_TIME_CHANGE));
    EXPECT_TRUE(CeRunAppAtEvent(L"\\Windows\\other.exe", NOTIFICATION_EVENT_RS232_DETECTED));
    EXPECT_EQ(Count(), 3u);

    HANDLE handles[3] = {};
    DWORD nNeeded = 0;
    // A buffer of 2 for 3 entries fails with ERROR_INSUFFICIENT_BUFFER and reports that 3 are
    // needed.
    EXPECT_FALSE(CeGetUserNotificationHandles(handles, 2, &nNeeded));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(nNeeded, 3u);
    EXPECT_TRUE(CeGetUserNotificationHandles(handles, 3, &nNeeded));
    for (HANDLE h : handles) EXPECT_NE(h, nullptr);

    // "none" clears every event of that program (names compare without case).
    EXPECT_TRUE(CeRunAppAtEvent(L"\\WINDOWS\\repllog.exe", NOTIFICATION_EVENT_NONE));
    EXPECT_EQ(Count(), 1u);

    // A null or empty program name, or an event outside the accepted range (tried here with -1 and
    // 32), is refused and adds nothing.
    EXPECT_FALSE(CeRunAppAtEvent(nullptr, NOTIFICATION_EVENT_RS232_DETECTED));
    EXPECT_FALSE(CeRunAppAtEvent(L"", NOTIFICATION_EVENT_RS232_DETECTED));
    EXPECT_FALSE(CeRunAppAtEvent(L"a.exe", -1));
    EXPECT_FALSE(CeRunAppAtEvent(L"a.exe", 32));
    // A null count pointer is refused too.
    EXPECT_FALSE(CeGetUserNotificationHandles(nullptr, 0, nullptr));
    EXPECT_EQ(Count(), 1u);
}

TEST_F(NotifyTest, EveryProcessOfTheRootSeesTheSameRegistrations)
{
    const pid_t pid = fork();
    if (pid == 0) {
        bool bOk = true;
        // Each process makes 20 calls over events 1 to 12. Since i % 12 wraps, eight calls repeat
        // an event (i = 12 gives event 1 again), leaving twelve entries per program.
        for (int i = 0; i < 20; ++i) bOk &= CeRunAppAtEvent(L"child.exe", 1 + i % 12) != FALSE;
        _exit(bOk ? 0 : 1);
    }
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(CeRunAppAtEvent(L"parent.exe", 1 + i % 12));
    int nStatus = -1;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_EQ(nStatus, 0);
    EXPECT_EQ(Count(), 24u);   // twelve events each, none lost to the other process's writes
}

TEST_F(NotifyTest, AStoredValueOfAnyShapeReadsSafely)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"System\\Notifications", 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // The list has no final terminator, so the reader must stop at the buffer's end; it still
    // finds two entries.
    const WCHAR unterminated[] = {L'1', L' ', L'a', L'\0', L'\0', L'2', L' ', L'b'};
    ASSERT_EQ(RegSetValueEx(hKey, L"AppEvents", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(unterminated),
                            sizeof unterminated),
              ERROR_SUCCESS);
    EXPECT_EQ(Count(), 2u);
    const DWORD dwNumber = 7;
    // The same value rewritten as a DWORD reads as no registrations rather than as an error.
    ASSERT_EQ(RegSetValueEx(hKey, L"AppEvents", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwNumber), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(Count(), 0u);
    RegCloseKey(hKey);
    EXPECT_TRUE(CeRunAppAtEvent(L"a.exe", 9));   // a value of the wrong type is replaced
    EXPECT_EQ(Count(), 1u);
}
