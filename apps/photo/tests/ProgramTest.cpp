// The program run as the terminal runs it: a separate process on the test's
// terminal root.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "core/Clock.h"
#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "core/testing/ProgramFixture.h"
#include "devices/Terminal.h"

namespace {
class PhotoProgram : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        TerminalSet("model", "QK3C");
        TerminalClearLog();
        std::filesystem::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nCamerasVersion=\r\n";
    }

    // Starts build/bin/Photo headless on the test's root; 0 when it cannot start.
    pid_t Start() { return StartProgram("Photo"); }
    // Moves the clock on while waiting; true when the process ended in time.
    bool Ended(pid_t pid, int nRealMs)
    {
        return WaitFor(
            [&] {
                if (HasEnded(pid)) return true;
                TerminalClock::Advance(10);
                return false;
            },
            nRealMs);
    }
    // Waits until a program has set up the camera driver for streaming.
    static bool CameraOpened(int nRealMs = 20000)
    {
        return WaitFor(
            [] {
                if (!TerminalLog("CAM1").empty()) return true;
                TerminalClock::Advance(2);
                return false;
            },
            nRealMs);
    }
    // The program may wait on the terminal clock while it ends.
    void Stop(pid_t pid) override
    {
        kill(pid, SIGTERM);
        if (!Ended(pid, 5000)) ProgramTest::Stop(pid);
    }
};
}

TEST_F(PhotoProgram, OneCopyOpensTheCameraAndASecondEndsAtOnce)
{
    // Turned sideways: the photo program leaves the screen as it is.
    TerminalSet("display.orientation", 1);
    const pid_t first = Start();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(CameraOpened());
    EXPECT_FALSE(Ended(first, 200));

    const pid_t second = Start();
    ASSERT_NE(second, 0);
    EXPECT_TRUE(Ended(second, 30000));
    EXPECT_FALSE(Ended(first, 100));
    EXPECT_EQ(TerminalGetLong("display.orientation"), 1);
    Stop(first);
}

TEST_F(PhotoProgram, HeldNameEndsTheProgramBeforeTheCamera)
{
    HANDLE hOther = CreateMutex(nullptr, FALSE, L"SV2_PHOTO");
    ASSERT_NE(hOther, nullptr);
    const pid_t pid = Start();
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(Ended(pid, 30000));
    EXPECT_FALSE(CameraOpened(50));
    CloseHandle(hOther);
    TerminalClearLog();

    // Once the name is free the program starts, and leaves none behind.
    const pid_t next = Start();
    ASSERT_TRUE(CameraOpened());
    Stop(next);
    SetLastError(0);
    HANDLE hAfter = CreateMutex(nullptr, FALSE, L"SV2_PHOTO");
    EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(hAfter);
}
