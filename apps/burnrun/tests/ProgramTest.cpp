// The program started as the terminal starts it: a separate process on the
// test's terminal root.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

extern char** environ;

namespace {
class BurnRunProgram : public TerminalTest
{
protected:
    void TearDown() override
    {
        for (pid_t pid : m_pids) {
            kill(pid, SIGTERM);
            int nStatus = 0;
            waitpid(pid, &nStatus, 0);
        }
        TerminalTest::TearDown();
    }

    // Starts build/bin/BurnRun headless on the test's root.
    pid_t StartProgram()
    {
        std::string path = std::string(TVR_BIN_DIR) + "/BurnRun";
        char* argv[] = {path.data(), nullptr};
        std::vector<std::string> env{"TERMINAL_ROOT=" + Root().string()};
        for (char** p = environ; *p; ++p)
            if (std::string(*p).rfind("TERMINAL_ROOT=", 0) != 0 && std::string(*p).rfind("DISPLAY=", 0) != 0)
                env.push_back(*p);
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << path;
            return 0;
        }
        m_pids.push_back(pid);
        return pid;
    }
    static bool IsRunning(pid_t pid)
    {
        int nStatus = 0;
        return waitpid(pid, &nStatus, WNOHANG) == 0;
    }
    static bool WaitFor(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 1000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::vector<pid_t> m_pids;
};
}

TEST_F(BurnRunProgram, TurnsTheScreenUprightAndLetsASecondCopyRun)
{
    // Turned sideways (90 degrees); the settings of a new terminal name 0
    // degrees as its upright angle.
    TerminalSet("display.orientation", 1);
    const pid_t pidFirst = StartProgram();
    ASSERT_NE(pidFirst, 0);
    EXPECT_TRUE(WaitFor([] { return TerminalGetLong("display.orientation") == 0; }));

    // No single-instance name: a second copy starts and stays too.
    const pid_t pidSecond = StartProgram();
    ASSERT_NE(pidSecond, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(IsRunning(pidFirst));
    EXPECT_TRUE(IsRunning(pidSecond));
}

TEST_F(BurnRunProgram, UprightIsTheAngleTheTerminalSettingsName)
{
    // This terminal's portrait angle is 90 degrees: from 0 it turns there.
    std::filesystem::create_directories(Host("Windows"));
    std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nScreenAngle=90\r\n";
    TerminalSet("display.orientation", 0);
    const pid_t pid = StartProgram();
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(WaitFor([] { return TerminalGetLong("display.orientation") == 1; }));
    EXPECT_TRUE(IsRunning(pid));
}
