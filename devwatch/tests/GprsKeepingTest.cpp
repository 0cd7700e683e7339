// The link-keeping machine on a fake modem and dial-up stack, turned every
// five seconds as the GPRS monitor turns it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GprsKeeping.h"

namespace {
// Holds everything the fake calls read or change. Tests set its fields before turning the machine,
// and calls collects power, hang-up and dial actions in order so a test can compare the exact
// sequence.
struct FakeModem {
    bool bPowered = false;
    // Kept as an int because the can-power call returns it directly. The low-power test sets it to
    // 0 to stop the machine from powering the modem.
    int bCanPower = 1;
    // The SIM-failure test sets 3 to make the machine give up on the SIM. The default 2 lets it go
    // on.
    int nPinState = 2;
    // In these tests 0 counts as no signal and 1 as too weak, while 2 or the default 3 is enough
    // to go on to dialing.
    int nSignalClass = 3;
    bool bSignalReadable = true;
    bool bEntryConnected = false;
    bool bDialConnects = true;  // a dial brings the entry up at once
    int nDials = 0;
    std::vector<std::string> calls;
};
// Set by SetUp and cleared by TearDown. Every lambda in FAKE_GPRS_CALLS dereferences it, so it
// must point at the fixture's modem before any turn.
FakeModem* s_pModem = nullptr;

// The one connection handle the fake dial hands out. The connection check below accepts only this
// value.
HRASCONN DialHandle() { return reinterpret_cast<HRASCONN>(uintptr_t(0x1000)); }

const GprsCalls FAKE_GPRS_CALLS = {
    [](int) { return s_pModem->bPowered ? 1 : 0; },
    [](int) { return s_pModem->bCanPower; },
    [](int, int bOn) {
        s_pModem->calls.push_back(bOn ? "power on" : "power off");
        s_pModem->bPowered = bOn != 0;
        // Powering off also drops the dial-up entry, so a power-cycle ends any connection the
        // machine still thinks it holds.
        if (!bOn) s_pModem->bEntryConnected = false;
        return 1;
    },
    [] { return s_pModem->nPinState; },
    [](int* pnSignal) {
        *pnSignal = s_pModem->nSignalClass;
        // The class is written even when the read fails, so the machine has to go by the return
        // value rather than the out parameter.
        return s_pModem->bSignalReadable ? 1 : 0;
    },
    [](int nValue) { return nValue; },
    [](const WCHAR*) { return s_pModem->bEntryConnected ? 1 : 0; },
    [](const WCHAR*) {
        s_pModem->calls.push_back("hangup");
        s_pModem->bEntryConnected = false;
        return 1;
    },
    [](HWND, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszPhone, const WCHAR*, const WCHAR*,
       const WCHAR*, const WCHAR*) {
        // Records the entry and number as "GPRS" and "*99#" only when they match, and "?"
        // otherwise, so comparing the call list also checks what was dialled.
        s_pModem->calls.push_back("dial " + std::string(pszEntry[0] == L'G' ? "GPRS" : "?") +
                                  (std::wstring(pszPhone) == L"*99#" ? " *99#" : " ?"));
        ++s_pModem->nDials;
        *phConnection = DialHandle();
        // With bDialConnects false, every dial returns success and a handle but the entry never
        // comes up. The failed-dial test uses this to drive the retries.
        s_pModem->bEntryConnected = s_pModem->bDialConnects;
        return 0;
    },
    [](HRASCONN hConnection) { return hConnection == DialHandle() && s_pModem->bEntryConnected ? 1 : 0; },
};

// Each Turn first advances the clock by this much, so every timing here is a multiple of 5 s. For
// example, 60'000 ms in TurnsFor is twelve turns.
constexpr DWORD TURN_MS = 5000;

class GprsKeepingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pModem = &m_modem;
        // Keeping starts enabled. Only the stopping test clears it.
        m_keep.bEnabled = 1;
    }
    void TearDown() override { s_pModem = nullptr; }

    BYTE Turn()
    {
        m_dwNow += TURN_MS;
        // The machine sees time only through this argument, so the tests control every timeout by
        // how many turns they take.
        GprsTurn(m_keep, m_machine, FAKE_GPRS_CALLS, m_dwNow);
        return m_keep.state;
    }
    // The states after each turn, repeated states collapsed.
    std::vector<int> TurnsFor(DWORD dwMs)
    {
        std::vector<int> states;
        // Runs dwMs / TURN_MS turns, rounded up, so 120'000 gives 24.
        for (DWORD dwElapsed = 0; dwElapsed < dwMs; dwElapsed += TURN_MS) {
            const int nState = Turn();
            if (states.empty() || states.back() != nState) states.push_back(nState);
        }
        return states;
    }
    void RunUntil(BYTE state, DWORD dwLimitMs = 600'000)
    {
        // Takes no turn when the state already matches, and gives up after dwLimitMs. With a
        // 15'000 limit that is at most three turns.
        for (DWORD dwElapsed = 0; m_keep.state != state && dwElapsed < dwLimitMs; dwElapsed += TURN_MS) Turn();
        ASSERT_EQ(m_keep.state, state);
    }

    FakeModem m_modem;
    GprsKeepSwitch m_keep;
    DWORD m_dwNow = 2'000'000;
    // m_dwNow is declared before m_machine, so it is initialised first and the machine starts from
    // the same time the first Turn advances. Swapping the two members would hand the machine an
    // indeterminate value.
    GprsMachine m_machine{m_dwNow, 0, nullptr};
};
}

TEST_F(GprsKeepingTest, FromModemOffToConnected)
{
    const std::vector<int> expected = {5, 6, 7, 9, 10, 11};
    EXPECT_EQ(TurnsFor(60'000), expected);
    // Exactly one hang-up comes before the single dial, even though no connection was up.
    const std::vector<std::string> calls = {"power on", "hangup", "dial GPRS *99#"};
    EXPECT_EQ(m_modem.calls, calls);
}

TEST_F(GprsKeepingTest, SignalReadsFifteenSecondsAfterPowerOnAndDialFifteenSecondsLater)
{
    Turn();  // 0 -> 5
    Turn();  // 5 -> 6, modem on
    const DWORD dwPowerOn = m_dwNow;
    RunUntil(GPRS_S_VALIDSIGNAL);
    // Three 5 s turns pass between power-on and the valid-signal state.
    EXPECT_EQ(m_dwNow - dwPowerOn, 15'000u);
    const DWORD dwValid = m_dwNow;
    RunUntil(GPRS_S_DIALING);
    EXPECT_EQ(m_dwNow - dwValid, 15'000u);
}

TEST_F(GprsKeepingTest, WeakSignalKeepsTestingEveryFifteenSeconds)
{
    m_modem.bPowered = true;
    m_modem.nSignalClass = 1;
    const std::vector<int> expected = {7};
    // Twenty-four turns at class 1 never leave state 7.
    EXPECT_EQ(TurnsFor(120'000), expected);
    m_modem.nSignalClass = 2;
    RunUntil(GPRS_S_VALIDSIGNAL, 15'000);
}

TEST_F(GprsKeepingTest, UnreadableSignalLeavesTheStateAlone)
{
    m_modem.bPowered = true;
    m_modem.bSignalReadable = false;
    const std::vector<int> expected = {7};
    EXPECT_EQ(TurnsFor(60'000), expected);
}

TEST_F(GprsKeepingTest, SimFailureParksWithTheModemOff)
{
    m_modem.bPowered = true;
    m_modem.nPinState = 3;
    // After five minutes with the SIM refused, the machine settles in state 1 and has switched the
    // modem off itself.
    const std::vector<int> expected = {7, 1};
    EXPECT_EQ(TurnsFor(300'000), expected);
    EXPECT_FALSE(m_modem.bPowered);

    m_modem.bPowered = true;  // someone else powers the modem
    Turn();
    EXPECT_EQ(m_keep.state, GPRS_S_POWEROPENED);
}

TEST_F(GprsKeepingTest, TwoMinutesWithoutSignalSwitchTheModemOffForFiveMinutes)
{
    m_modem.bPowered = true;
    m_modem.nSignalClass = 0;
    RunUntil(GPRS_S_NOSIGNAL);
    const DWORD dwNoSignal = m_dwNow;
    RunUntil(GPRS_S_NOSIGNALOFF);
    // Exactly 24 turns after the no-signal state, the modem is switched off.
    EXPECT_EQ(m_dwNow - dwNoSignal, 120'000u);
    EXPECT_FALSE(m_modem.bPowered);
    const DWORD dwOff = m_dwNow;
    RunUntil(GPRS_S_POWEROFF);
    EXPECT_EQ(m_dwNow - dwOff, 300'000u);
}

TEST_F(GprsKeepingTest, ThreeFailedDialsPowerCycleTheModem)
{
    m_modem.bPowered = true;
    m_modem.bDialConnects = false;
    RunUntil(GPRS_S_DIALING);
    RunUntil(GPRS_S_POWEROFF, 400'000);
    // The modem is dialled three times without connecting and then powered off.
    EXPECT_EQ(m_modem.nDials, 3);
    EXPECT_EQ(m_modem.calls.back(), "power off");
    Turn();
    EXPECT_EQ(m_keep.state, GPRS_S_POWEROPENING) << "powered on again";
}

TEST_F(GprsKeepingTest, FollowsConnectionsAndPowerChangedByOthers)
{
    m_modem.bPowered = true;
    RunUntil(GPRS_S_VALIDSIGNAL);
    m_modem.bEntryConnected = true;  // another program dialled
    Turn();
    EXPECT_EQ(m_keep.state, GPRS_S_CONNECTED);
    EXPECT_EQ(m_modem.nDials, 0);

    m_modem.bPowered = false;  // the battery monitor cut the modem
    m_modem.bEntryConnected = false;
    // With powering refused, the machine cannot take the modem back and waits in state 4 until it
    // is allowed.
    m_modem.bCanPower = 0;
    Turn();
    EXPECT_EQ(m_keep.state, GPRS_S_POWEROFF);
    Turn();
    EXPECT_EQ(m_keep.state, GPRS_S_LOWPOWEROFF);
    const std::vector<int> waiting = {4};
    EXPECT_EQ(TurnsFor(60'000), waiting);
    m_modem.bCanPower = 1;
    RunUntil(GPRS_S_POWEROPENING, 20'000);
}

TEST_F(GprsKeepingTest, ConnectionWithoutSignalForTwoMinutesIsHungUp)
{
    m_modem.bPowered = true;
    RunUntil(GPRS_S_CONNECTED);
    m_modem.nSignalClass = 0;
    const DWORD dwLost = m_dwNow;
    RunUntil(GPRS_S_POWEROPENED);
    // The check is "at least" two minutes because the hang-up lands on the first turn at or past
    // the limit.
    EXPECT_GE(m_dwNow - dwLost, 120'000u);
    EXPECT_EQ(m_modem.calls.back(), "hangup");
    EXPECT_TRUE(m_modem.bPowered);
}

TEST_F(GprsKeepingTest, StoppingActsByTheTwoBytesOnlyWhenTheModemWasInUse)
{
    // With bPowerOff set, the hang-up happens even when bHangUp is 0. With both bytes 0, no call
    // is made.
    const struct { BYTE bHangUp, bPowerOff; std::vector<std::string> calls; } cases[] = {
        {1, 1, {"hangup", "power off"}},
        {1, 0, {"hangup"}},
        {0, 1, {"hangup", "power off"}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh powered modem and an idle machine, so earlier calls and
        // state do not carry over.
        m_modem = FakeModem{};
        m_modem.bPowered = true;
        m_keep.bEnabled = 1;
        m_keep.state = GPRS_S_IDLE;
        RunUntil(GPRS_S_CONNECTED);
        // Cleared so that only the calls made by the stopping turn are compared.
        m_modem.calls.clear();
        m_keep.bHangUp = c.bHangUp;
        m_keep.bPowerOff = c.bPowerOff;
        // Clearing the switch makes the next turn act on the two bytes and return to idle.
        m_keep.bEnabled = 0;
        Turn();
        EXPECT_EQ(m_keep.state, GPRS_S_IDLE);
        EXPECT_EQ(m_modem.calls, c.calls) << int(c.bHangUp) << int(c.bPowerOff);
    }

    // A modem that was never taken into use is left as it is.
    m_modem = FakeModem{};
    m_keep.bEnabled = 1;
    Turn();
    // One turn on an unpowered modem only reaches the power-off state, so the modem was never
    // taken into use.
    ASSERT_EQ(m_keep.state, GPRS_S_POWEROFF);
    m_keep.bEnabled = 0;
    Turn();
    EXPECT_EQ(m_keep.state, GPRS_S_IDLE);
    EXPECT_TRUE(m_modem.calls.empty());
}
