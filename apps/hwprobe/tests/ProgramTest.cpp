// The program run as the terminal runs it: a separate process on the test's
// terminal root.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/LastError.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

extern char** environ;

namespace {
class HwProbeProgram : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        TerminalSet("model", "QK3C");
    }
    void TearDown() override
    {
        for (pid_t pid : m_running) {
            kill(pid, SIGTERM);
            int nStatus = 0;
            waitpid(pid, &nStatus, 0);
        }
        TerminalTest::TearDown();
    }

    pid_t Start()
    {
        std::string program = std::string(TVR_BIN_DIR) + "/HwProbe";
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
            ADD_FAILURE() << "cannot start " << program;
            return 0;
        }
        m_running.push_back(pid);
        return pid;
    }
    // Whether the process ends by itself within a few real seconds.
    bool EndsAtOnce(pid_t pid, int nWaitMs = 5000)
    {
        int nStatus = 0;
        for (int i = 0; i < nWaitMs / 10; ++i) {
            if (waitpid(pid, &nStatus, WNOHANG) == pid) {
                std::erase(m_running, pid);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool WaitForOrientation(long nOrientation)
    {
        for (int i = 0; i < 500; ++i) {
            if (TerminalGetLong("display.orientation") == nOrientation) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::vector<pid_t> m_running;
};
}

TEST_F(HwProbeProgram, SecondInstanceEndsAtOnceAndTheFirstRunsOn)
{
    // Another copy holds the name: this one ends without touching the screen.
    TerminalSet("display.orientation", 1);
    HANDLE hOther = CreateMutex(nullptr, FALSE, L"SNT_HWPROBE");
    ASSERT_NE(hOther, nullptr);
    EXPECT_TRUE(EndsAtOnce(Start()));
    EXPECT_EQ(TerminalGetLong("display.orientation"), 1);
    CloseHandle(hOther);

    // Alone, it turns the screen upright (0 degrees on a new terminal) and
    // stays with its menu; a second start then ends at once.
    const pid_t first = Start();
    EXPECT_TRUE(WaitForOrientation(0));
    EXPECT_FALSE(EndsAtOnce(first, 1000));
    EXPECT_TRUE(EndsAtOnce(Start()));
    SetLastError(0);
    HANDLE hProbe = CreateMutex(nullptr, FALSE, L"SNT_HWPROBE");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(hProbe);
}
