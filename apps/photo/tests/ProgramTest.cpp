// The program run as the terminal runs it: a separate process on the test's
// terminal root.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

extern char** environ;

namespace {
class PhotoProgram : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        TerminalSet("model", "QK3C");
        TerminalClearLog();
        std::filesystem::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nCamerasVersion=\r\n";
    }
    void TearDown() override
    {
        for (pid_t pid : m_running) Stop(pid);
        TerminalTest::TearDown();
    }

    // Starts build/bin/Photo headless on the test's root; 0 when it cannot start.
    pid_t Start()
    {
        std::string program = std::string(TVR_BIN_DIR) + "/Photo";
        char* argv[] = {program.data(), nullptr};
        std::vector<std::string> env{"TERMINAL_ROOT=" + Root().string()};
        for (char** p = environ; *p; ++p)
            if (std::string(*p).rfind("TERMINAL_ROOT=", 0) != 0 && std::string(*p).rfind("DISPLAY=", 0) != 0)
                env.push_back(*p);
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return 0;
        }
        m_running.push_back(pid);
        return pid;
    }
    // Moves the clock on while waiting; true when the process ended in time.
    bool Ended(pid_t pid, int nRealMs)
    {
        for (int i = 0; i < nRealMs; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::erase(m_running, pid);
                return true;
            }
            TerminalClock::Advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Waits until a program has set up the camera driver for streaming.
    bool CameraOpened(int nRealMs = 20000)
    {
        for (int i = 0; i < nRealMs; ++i) {
            if (!TerminalLog("CAM1").empty()) return true;
            TerminalClock::Advance(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Stop(pid_t pid)
    {
        kill(pid, SIGTERM);
        if (!Ended(pid, 5000)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::erase(m_running, pid);
    }

    std::vector<pid_t> m_running;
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
    EXPECT_TRUE(Ended(second, 10000));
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
    EXPECT_TRUE(Ended(pid, 10000));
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
