// The program run as the terminal runs it: a separate process on the test's
// terminal root, its command line switching the simulated modules.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RadioFlags.h"
#include "core/Clock.h"
#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "core/testing/ProgramFixture.h"
#include "devices/Terminal.h"

namespace {
class WirelessProgram : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        TerminalSet("model", "QK2D");
        TerminalSet("battery.voltage", 3900);
        TerminalClearLog();
    }

    struct Run {
        int nExitCode = -1;
        int64_t nVirtualMs = 0;  // terminal time the program took, to a step
    };

    // Starts the program and moves the virtual clock on in small steps until
    // it has ended.
    Run RunProgram(const std::vector<std::string>& words)
    {
        Run run;
        const pid_t pid = StartProgram("Wireless", words);
        if (pid == 0) return run;
        const int64_t nStart = TerminalClock::NowMs();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int nCode = -1;
        while (!HasEnded(pid, &nCode)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the program did not end";
                Stop(pid);
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            TerminalClock::Advance(STEP_MS);
        }
        run.nVirtualMs = TerminalClock::NowMs() - nStart;
        run.nExitCode = nCode;
        return run;
    }

    static long Flags() { return TerminalGetLong("power.flags"); }

    static constexpr int STEP_MS = 10;
};
}

TEST_F(WirelessProgram, SwitchesEachRadioOnAndOff)
{
    const struct {
        const char* pszModule;
        long nFlag;
        const char* pszSwitch;  // the power driver's request for the module
    } modules[] = {{"gps", FLAG_GPS, "0xC"}, {"bluetooth", FLAG_BT, "0xD"}, {"wifi", FLAG_WIFI, "0xB"},
                   {"GPRS", FLAG_GPRS, "0xA"}};
    auto switched = [](const char* pszCode, bool bOn) {
        const std::string request = std::string("PWI1: ioctl ") + pszCode + (bOn ? " in=1" : " in=0");
        for (const std::string& line : TerminalLog("PWI1"))
            if (line.find(request) != std::string::npos) return true;
        return false;
    };
    for (const auto& m : modules) {
        TerminalClearLog();
        EXPECT_EQ(RunProgram({m.pszModule, "on"}).nExitCode, 0);
        EXPECT_EQ(Flags(), m.nFlag) << m.pszModule;
        EXPECT_TRUE(switched(m.pszSwitch, true)) << m.pszModule;
        TerminalClearLog();
        RunProgram({m.pszModule, "Off"});
        EXPECT_EQ(Flags(), 0) << m.pszModule;
        EXPECT_TRUE(switched(m.pszSwitch, false)) << m.pszModule;
    }
}

TEST_F(WirelessProgram, StaysUntilTheModuleHasSettled)
{
    // The GPRS modem is given 3 s to start before the program ends. (The
    // exact waits are pinned by the command tests; start-up takes terminal
    // time here too, so only the lower bound is firm.)
    const Run gprs = RunProgram({"gprs", "on"});
    EXPECT_EQ(gprs.nExitCode, 0);
    EXPECT_GE(gprs.nVirtualMs, 3000);
    EXPECT_GE(RunProgram({"gps", "on"}).nVirtualMs, 200);
}

TEST_F(WirelessProgram, WordsOutsideTheListsSwitchNothing)
{
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"wifi"}, {"radio", "on"}, {"bluetooth", "standby"}, {std::string(32, 'g'), "on"}}) {
        RunProgram(words);
    }
    EXPECT_EQ(Flags(), 0);
    for (const std::string& line : TerminalLog("PWI1"))
        EXPECT_EQ(line.find("in=1"), std::string::npos) << line;
}

TEST_F(WirelessProgram, DialWithTheModemOffPowersItFirst)
{
    // The remote access service refuses the dial on this terminal; the
    // modem is still switched on and the program ends normally.
    const Run run = RunProgram({"GPRS", "DIAL", "user", "pass"});
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_EQ(Flags() & FLAG_GPRS, FLAG_GPRS);
    EXPECT_GE(run.nVirtualMs, 5000 + 2000);
}

TEST_F(WirelessProgram, SecondInstanceEndsAtOnce)
{
    // Another copy of the program holds the name.
    HANDLE hOther = CreateMutex(nullptr, FALSE, L"SV2_Wireless");
    ASSERT_NE(hOther, nullptr);
    RunProgram({"gps", "on"});
    EXPECT_EQ(Flags() & FLAG_GPS, 0);
    EXPECT_TRUE(TerminalLog("PWI1").empty());
    CloseHandle(hOther);

    // Once it has gone the next start works, and leaves no name behind.
    RunProgram({"gps", "on"});
    EXPECT_EQ(Flags() & FLAG_GPS, FLAG_GPS);
    SetLastError(0);
    HANDLE hAfter = CreateMutex(nullptr, FALSE, L"SV2_Wireless");
    EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(hAfter);
}

TEST_F(WirelessProgram, OnlyTheDialogTurnsTheScreenUpright)
{
    // Turned sideways (90 degrees); the settings of a new terminal name 0
    // degrees as its upright angle.
    TerminalSet("display.orientation", 1);
    RunProgram({"gps", "on"});
    EXPECT_EQ(TerminalGetLong("display.orientation"), 1);

    TerminalSet("power.flags", 0);
    const pid_t pid = StartProgram("Wireless");
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(WaitFor([] { return TerminalGetLong("display.orientation") == 0; }));
    // While the dialog is up, a second copy's command line does nothing.
    RunProgram({"gps", "on"});
    EXPECT_EQ(Flags(), 0);

    Stop(pid);
}
