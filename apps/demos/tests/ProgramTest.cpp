// The program run as the terminal runs it: a separate process on the test's
// terminal root.
#include <gtest/gtest.h>

#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "core/testing/ProgramFixture.h"
#include "devices/Terminal.h"

namespace {
class DemosProgram : public ProgramTest
{
protected:
    // Starts build/bin/Demos on this terminal; 0 when it cannot start.
    pid_t StartProgram() { return ProgramTest::StartProgram("Demos"); }
    // Whether the program ends by itself (its exit code in pnCode); a loaded
    // host can take seconds to start it.
    bool EndsByItself(pid_t pid, int* pnCode = nullptr) { return EndsWithin(pid, 30000, pnCode); }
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
    EXPECT_TRUE(WaitFor([] { return TerminalGetLong("display.orientation") == 0; }));
    // While it runs, a further start leaves only the first copy.
    const pid_t third = StartProgram();
    ASSERT_NE(third, 0);
    nCode = -1;
    EXPECT_TRUE(EndsByItself(third, &nCode));
    EXPECT_EQ(nCode, 0);
    EXPECT_FALSE(HasEnded(first)) << "the first copy ended";
    Stop(first);
}
