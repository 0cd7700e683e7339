// The shutdown dialog's close sequence on fake radios, and the switch-off
// request on the simulated terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShutdownSequence.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
// State the fake calls read and change. calls records side effects in order, and dwSlept adds up
// every requested sleep instead of waiting, so the tests run instantly.
struct FakeRadios {
    int nKeepState = 0;
    // Indexed by module id 0 to 4; the tests set modules 1 to 4.
    int powerState[5] = {};  // by module id
    bool bConnected = false;
    bool bSwitchOffAccepted = true;
    std::vector<std::string> calls;
    DWORD dwSlept = 0;
};
// A constant table of lambdas cannot capture, so the fakes reach the current fixture's radios
// through this pointer. SetUp sets it and TearDown clears it.
FakeRadios* s_pRadios = nullptr;

const ShutdownCalls FAKE_SHUTDOWN_CALLS = {
    [] { return s_pRadios->nKeepState; },
    [](int bHangUp, int bPowerOff) {
        // Both flags are appended as digits, so hanging up and powering off gives "stop keeping
        // 11".
        s_pRadios->calls.push_back("stop keeping " + std::to_string(bHangUp) + std::to_string(bPowerOff));
        return 1;
    },
    [](int nModule) { return s_pRadios->powerState[nModule]; },
    [](const WCHAR*) { return s_pRadios->bConnected ? 1 : 0; },
    [](const WCHAR*) {
        s_pRadios->calls.push_back("hangup");
        return 1;
    },
    [](int nModule, int bOn) {
        s_pRadios->calls.push_back("power " + std::to_string(nModule) + (bOn ? " on" : " off"));
        return 1;
    },
    [](DWORD dwMs) { s_pRadios->dwSlept += dwMs; },
    [] {
        s_pRadios->calls.push_back("switch off");
        return s_pRadios->bSwitchOffAccepted;
    },
};

// Keeps every text and progress value the sequence sends, so a test can compare the whole history,
// not just the final state.
class CRecordingView final : public IShutdownView
{
public:
    void SetText(const WCHAR* pszText) override { m_texts.push_back(pszText); }
    void SetProgress(int nPosition) override { m_progress.push_back(nPosition); }
    std::vector<std::wstring> m_texts;
    std::vector<int> m_progress;
};

class ShutdownSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override { s_pRadios = &m_radios; }
    void TearDown() override { s_pRadios = nullptr; }
    FakeRadios m_radios;
    CRecordingView m_view;
};
}

// With every default (keep state 0, every module reading 0, not connected), the only side effect
// is the switch-off. The sleeps still add up to 800 ms over the five progress steps.
TEST_F(ShutdownSequenceTest, AllRadiosOffGoesStraightToSwitchOff)
{
    EXPECT_TRUE(RunCloseSequence(FAKE_SHUTDOWN_CALLS, m_view));
    EXPECT_EQ(m_view.m_progress, (std::vector<int>{46, 37, 25, 12, 0}));
    EXPECT_EQ(m_view.m_texts, std::vector<std::wstring>{L"Shutdown..."});
    EXPECT_EQ(m_radios.calls, std::vector<std::string>{"switch off"});
    EXPECT_EQ(m_radios.dwSlept, 800u);
}

TEST_F(ShutdownSequenceTest, ActiveKeepingIsStoppedThroughTheServiceAndGivenTime)
{
    // The fake returns the same keep state before and after the stop. State 11 earns an extra 8000
    // ms, and 7 or 255 earn 4000 ms. Each case is added to the 800 ms base, e.g. 800 + 8000 = 8800
    // for state 11.
    const struct { int nStateAfterStop; DWORD dwWait; } cases[] = {{11, 8000}, {7, 4000}, {255, 4000}};
    for (const auto& c : cases) {
        // Calls and sleeps accumulate, so both the fakes and the view are reset for each case.
        m_radios = FakeRadios{};
        m_radios.nKeepState = c.nStateAfterStop;
        m_view = CRecordingView{};
        RunCloseSequence(FAKE_SHUTDOWN_CALLS, m_view);
        EXPECT_EQ(m_view.m_texts.front(), L"Closing GPRS....");
        EXPECT_EQ(m_radios.calls.front(), "stop keeping 11");
        EXPECT_EQ(m_radios.dwSlept, 800u + c.dwWait) << c.nStateAfterStop;
    }
}

TEST_F(ShutdownSequenceTest, WithoutKeepingEachPoweredRadioIsClosedInTurn)
{
    // Every module is powered and connected, so the call comes first, then modules 2, 4, 1 and 3
    // are powered off in that order before switch-off.
    for (int& n : m_radios.powerState) n = 1;
    m_radios.bConnected = true;
    RunCloseSequence(FAKE_SHUTDOWN_CALLS, m_view);
    const std::vector<std::string> calls = {"hangup",      "power 2 off", "power 4 off",
                                            "power 1 off", "power 3 off", "switch off"};
    EXPECT_EQ(m_radios.calls, calls);
    const std::vector<std::wstring> texts = {L"Closing GPRS...", L"Closing bluetooth...", L"Closing GPS...",
                                             L"Closing WIFI...", L"Shutdown..."};
    EXPECT_EQ(m_view.m_texts, texts);
}

TEST_F(ShutdownSequenceTest, UnreadablePowerStateCountsAsPowered)
{
    // A power state of -1 is treated like a powered module, so module 3 still gets a power-off.
    // The refused switch-off makes the whole sequence return false.
    m_radios.powerState[3] = -1;
    m_radios.bSwitchOffAccepted = false;
    EXPECT_FALSE(RunCloseSequence(FAKE_SHUTDOWN_CALLS, m_view));
    EXPECT_EQ(m_radios.calls, (std::vector<std::string>{"power 3 off", "switch off"}));
}

TEST(PowerKey, PressesCloserThanOneAndAHalfSecondsAreBounces)
{
    // A gap of 1500 ms or more is a new press; 1499 ms, or the same tick, is a bounce. The wrap
    // cases expect the gap to be taken modulo 2^32, so a counter rolling over still gives the
    // short real gap.
    const struct { DWORD dwLast, dwNow; bool bNew; } cases[] = {
        {10'000, 11'499, false}, {10'000, 11'500, true}, {10'000, 10'000, false},
        {0xFFFF'FC00u, 100, false},  // 1124 ms across the wrap
        {0xFFFF'FC00u, 600, true},   // 1624 ms across the wrap
    };
    for (const auto& c : cases) EXPECT_EQ(IsNewKeyPress(c.dwLast, c.dwNow), c.bNew) << c.dwLast << " " << c.dwNow;
}

class SwitchOffTest : public TerminalTest
{
};

TEST_F(SwitchOffTest, AsksTheIdentityDriverToSwitchTheTerminalOff)
{
    // On the simulated terminal, a successful request shows up as the poweroff value 1. With the
    // SNX1 driver gone, the request fails and the value stays 0.
    EXPECT_TRUE(SwitchTerminalOff());
    EXPECT_EQ(TerminalGetLong("poweroff"), 1);
    TerminalSet("poweroff", 0L);
    TerminalCommand("driver SNX1 vanish");
    EXPECT_FALSE(SwitchTerminalOff());
    EXPECT_EQ(TerminalGetLong("poweroff"), 0);
}
