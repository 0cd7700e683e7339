// The program started as the terminal starts it: a separate process on the
// test's terminal root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/testing/ProgramFixture.h"
#include "devices/Terminal.h"

namespace {
class BurnRunProgram : public ProgramTest
{
protected:
    // Starts build/bin/BurnRun headless on the test's root.
    pid_t StartProgram() { return ProgramTest::StartProgram("BurnRun"); }
    // Whether the program still runs.
    bool IsRunning(pid_t pid) { return !HasEnded(pid); }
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

    // No single-instance name: a second copy starts and stays too. It is
    // through its start once it has turned the screen upright again.
    TerminalSet("display.orientation", 1);
    const pid_t pidSecond = StartProgram();
    ASSERT_NE(pidSecond, 0);
    EXPECT_TRUE(WaitFor([] { return TerminalGetLong("display.orientation") == 0; }));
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
