/*
 * Drives a serial port through the Win32-style calls against a host pseudo-terminal. SetUp opens a
 * pty, keeps its master end as the test's peer and writes COM3 with the pty's name into the
 * serial-ports file of the host state folder, so opening "COM3:" reaches that tty. The tests cover
 * settings, exclusive opening, data in both directions, read time-outs, a wait for events ended by
 * closing the port, and a far end that hangs up.
 */
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/Files.h"
#include "core/LastError.h"
#include "core/TerminalRoot.h"
#include "core/testing/HostThread.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Serial.h"

namespace {
// Serial time-outs are real time: the tty is the host's.
class SerialTest : public TerminalTest
{
protected:
    // Time-outs are measured with the host's steady clock, so they cannot run on the virtual
    // clock.
    bool UsesVirtualClock() const override { return false; }
    void SetUp() override
    {
        TerminalTest::SetUp();
        char szName[128] = {};
        int fdSlave = -1;
        ASSERT_EQ(openpty(&m_fdPeer, &fdSlave, szName, nullptr, nullptr), 0);
        // Only the master is kept; the port opens the slave again by the name written below.
        close(fdSlave);
        std::ofstream(HostStateFolder() / "serial-ports") << "COM3=" << szName << "\n";
    }
    void TearDown() override
    {
        // The hang-up test closes the peer itself and sets it to -1, so it is not closed twice.
        if (m_fdPeer >= 0) close(m_fdPeer);
        TerminalTest::TearDown();
    }
    int m_fdPeer = -1;
};

// Opens COM3 without sharing, at 9600 baud with 8 data bits, no parity and one stop bit.
HANDLE OpenPort()
{
    HANDLE h = CreateFile(L"COM3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    DCB dcb{};
    GetCommState(h, &dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(h, &dcb);
    // The fields are, in order, a 50 ms read interval, no per-byte read time, a 200 ms total read
    // time, 1 ms per written byte and a 200 ms write constant.
    COMMTIMEOUTS timeouts{50, 0, 200, 1, 200};
    SetCommTimeouts(h, &timeouts);
    return h;
}
}

TEST_F(SerialTest, SettingsExchangeAndExclusiveOpen)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // With the first handle still open, a second open with share mode 0 is refused.
    EXPECT_EQ(CreateFile(L"COM3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    DCB dcb{};
    ASSERT_TRUE(GetCommState(h, &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    dcb.BaudRate = 12345;
    // A rate of 12345 is refused, and the port keeps its settings.
    EXPECT_FALSE(SetCommState(h, &dcb));

    DWORD cb = 0;
    ASSERT_TRUE(WriteFile(h, "$GPGGA", 6, &cb, nullptr));
    EXPECT_EQ(cb, 6u);
    char peer[16] = {};
    ASSERT_EQ(read(m_fdPeer, peer, sizeof peer), 6);
    EXPECT_EQ(std::string(peer, 6), "$GPGGA");

    ASSERT_EQ(write(m_fdPeer, "OK\r\n", 4), 4);
    char buffer[64] = {};
    // The buffer holds 64 bytes but only 4 arrive, so the read has to end on the 50 ms gap.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    EXPECT_EQ(std::string(buffer, cb), "OK\r\n");  // the interval time-out ended the read
    CloseHandle(h);
}

TEST_F(SerialTest, EmptyReadReturnsAfterTheTotalTimeOut)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[64];
    // The count starts at 99, so a returned zero shows the read wrote it.
    DWORD cb = 99;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(cb, 0u);
    // This is the 200 ms total time-out, with 10 ms of slack for timer rounding.
    EXPECT_GE(elapsed, std::chrono::milliseconds(190));
    CloseHandle(h);
}

TEST_F(SerialTest, ClosingThePortEndsAWaitForEvents)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
    BOOL bResult = TRUE;
    std::atomic<pid_t> nWaiter{0};
    std::atomic<bool> bReturned{false};
    std::thread waiter([&] {
        nWaiter = HostThreadId();
        DWORD dwEvent = 0xFF;
        bResult = WaitCommEvent(h, &dwEvent, nullptr);
        bReturned = true;
    });
    // The port is closed only once the waiting thread sleeps inside WaitCommEvent (or has already
    // returned), so the close ends a wait that is under way.
    WaitUntilHostThreadSleeps(nWaiter, [&] { return bReturned.load(); });
    CloseHandle(h);
    waiter.join();
    EXPECT_FALSE(bResult);

    // With data arriving the wait reports it.
    h = OpenPort();
    SetCommMask(h, EV_RXCHAR);
    // The byte is written before the wait, so the wait can report it at once.
    ASSERT_EQ(write(m_fdPeer, "x", 1), 1);
    DWORD dwEvent = 0;
    EXPECT_TRUE(WaitCommEvent(h, &dwEvent, nullptr));
    EXPECT_EQ(dwEvent, DWORD(EV_RXCHAR));
    CloseHandle(h);
}

TEST_F(SerialTest, AFarEndThatHangsUpFailsTheNextRead)
{
    HANDLE h = OpenPort();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_EQ(write(m_fdPeer, "AB", 2), 2);
    char buffer[64];
    DWORD cb = 0;
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    EXPECT_EQ(std::string(buffer, cb), "AB");
    // Closing the master hangs up the line, and -1 keeps TearDown from closing it again.
    close(m_fdPeer);
    m_fdPeer = -1;
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    // The read after the hang-up fails with this error and a count of zero, not with an empty
    // success.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(cb, 0u);
    CloseHandle(h);
}
