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

#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

extern char** environ;

namespace {
class DemosProgram : public TerminalTest
{
protected:
    // Starts build/bin/Demos on this terminal; 0 when it cannot start.
    pid_t StartProgram()
    {
        std::string program = std::string(TVR_BIN_DIR) + "/Demos";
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
        return pid;
    }
    // Whether the program ends by itself within a few seconds (its exit code in pnCode).
    static bool EndsByItself(pid_t pid, int* pnCode = nullptr)
    {
        int nStatus = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, &nStatus, WNOHANG) == pid) {
                if (pnCode) *pnCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static void Stop(pid_t pid)
    {
        kill(pid, SIGTERM);
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
    }
};
}

TEST_F(DemosProgram, OnlyTheFirstCopyRunsAndTurnsTheScreenUpright)
{
    // Turned sideways (90 degrees); a new terminal's upright angle is 0.
    TerminalSet("display.orientation", 1);

    // Another copy holds the name: this one ends at once, untouched screen.
    HANDLE hOther = CreateMutex(nullptr, FALSE, L"DEMOS APP");
    ASSERT_NE(hOther, nullptr);
    const pid_t second = StartProgram();
    ASSERT_NE(second, 0);
    int nCode = -1;
    EXPECT_TRUE(EndsByItself(second, &nCode));
    EXPECT_EQ(nCode, 0);
    EXPECT_EQ(TerminalGetLong("display.orientation"), 1);
    CloseHandle(hOther);

    // Alone, it turns the screen and stays with its launcher.
    const pid_t first = StartProgram();
    ASSERT_NE(first, 0);
    bool bTurned = false;
    for (int i = 0; i < 1000 && !bTurned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bTurned = TerminalGetLong("display.orientation") == 0;
    }
    EXPECT_TRUE(bTurned);
    // While it runs, a further start leaves only the first copy.
    const pid_t third = StartProgram();
    ASSERT_NE(third, 0);
    nCode = -1;
    EXPECT_TRUE(EndsByItself(third, &nCode));
    EXPECT_EQ(nCode, 0);
    int nStatus = 0;
    EXPECT_EQ(waitpid(first, &nStatus, WNOHANG), 0) << "the first copy ended";
    Stop(first);
}
