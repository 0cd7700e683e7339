// The battery monitor's step on a fake battery and fake dialogs, at chosen
// tick counts three seconds apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatteryCheck.h"

namespace {
// The lambdas in the call table read and write this state. Calls records each side effect in the
// order it happened, so a test can check both which effects ran and their order.
struct FakeBattery {
    int nMillivolts = 3900;
    int bCharging = 0;
    bool bStateReadable = true;
    MODULE_POWER_STATE modules = {};
    bool bNeedClose = true;
    std::vector<std::string> calls;
};
// The call table's lambdas capture nothing, so they reach the fixture's battery through this
// pointer. SetUp sets it and TearDown clears it.
FakeBattery* s_pBattery = nullptr;

const BatteryCalls FAKE_BATTERY_CALLS = {
    [] { return s_pBattery->nMillivolts; },
    [] { return s_pBattery->bCharging; },
    [](MODULE_POWER_STATE* pState) {
        // A 0 return stands for module state that cannot be read, and pState is then left as it
        // was.
        if (!s_pBattery->bStateReadable) return 0;
        *pState = s_pBattery->modules;
        return 1;
    },
    [](int) { return s_pBattery->bNeedClose ? 1 : 0; },
    [](int nModule, int bOn) {
        s_pBattery->calls.push_back("power " + std::to_string(nModule) + (bOn ? " on" : " off"));
        // Slot 0 is unused, so module numbers map directly: 1 gps, 2 gprs, 3 wifi, 4 bluetooth.
        // Any other number is still recorded but changes no slot.
        BYTE* slots[] = {nullptr, &s_pBattery->modules.gps, &s_pBattery->modules.gprs, &s_pBattery->modules.wifi,
                         &s_pBattery->modules.bluetooth};
        if (nModule >= 1 && nModule <= 4) *slots[nModule] = BYTE(bOn ? 1 : 0);
        return 1;
    },
    [](const WCHAR*) {
        s_pBattery->calls.push_back("hangup");
        return 1;
    },
};

// Each array is indexed by the bool size: false for the small dialog, true for the large one.
// m_nShown counts Show calls, so a test can tell a fresh show from an in-place update.
class CFakeDialogs final : public IAlarmDialogs
{
public:
    bool HasWindow(bool bLarge) override { return m_bOpen[bLarge]; }
    void Close(bool bLarge) override { m_bOpen[bLarge] = false; }
    void SetAlarmInfo(bool bLarge, int nLevel, const std::wstring& text) override
    {
        m_nLevel[bLarge] = nLevel;
        m_text[bLarge] = text;
    }
    void Show(bool bLarge) override
    {
        m_bOpen[bLarge] = true;
        ++m_nShown[bLarge];
    }
    bool m_bOpen[2] = {};
    int m_nLevel[2] = {};
    std::wstring m_text[2];
    int m_nShown[2] = {};
};

// The monitor state is made at this tick, and every test's clock starts from it.
constexpr DWORD LOAD_TICK = 1'000'000;
constexpr bool SMALL = false;
constexpr bool LARGE = true;

class BatteryCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { s_pBattery = &m_battery; }
    void TearDown() override { s_pBattery = nullptr; }

    // Steps every three seconds for the given time.
    void RunFor(DWORD dwMs)
    {
        // The loop rounds up to whole steps: RunFor(9'000) runs three steps at elapsed 0, 3000 and
        // 6000, and RunFor(1) still runs one.
        for (DWORD dwElapsed = 0; dwElapsed < dwMs; dwElapsed += 3000) Step();
    }
    void Step()
    {
        // The clock moves before the check, so the first step sees LOAD_TICK + 3000.
        m_dwNow += 3000;
        BatteryCheck(m_state, FAKE_BATTERY_CALLS, m_dialogs, m_dwNow);
    }

    FakeBattery m_battery;
    CFakeDialogs m_dialogs;
    BatteryMonitorState m_state = MakeBatteryMonitorState(LOAD_TICK);
    DWORD m_dwNow = LOAD_TICK;
};
}

TEST(BatteryLevel, VoltageBoundsFallToTheLowerLevel)
{
    // Each pair sits on a boundary. The value at the bound itself falls to the lower level: 3681
    // mV is normal, while 3680 mV is already the wireless alarm.
    const struct { int nMillivolts; BATTERY_LEVEL level; } cases[] = {
        {3681, BATT_S_NOMAL},         {3680, BATT_S_WIRELESSALARM}, {3621, BATT_S_WIRELESSALARM},
        {3620, BATT_S_LOWPOWERALARM}, {3561, BATT_S_LOWPOWERALARM}, {3560, BATT_S_DISABLEALARM},
        {3531, BATT_S_DISABLEALARM},  {3530, BATT_S_SHUT_DOWN},     {1001, BATT_S_SHUT_DOWN},
        {1000, BATT_S_NO_BATTERY},    {0, BATT_S_NO_BATTERY},       {-1, BATT_S_NO_BATTERY},
    };
    for (const auto& c : cases) EXPECT_EQ(BatteryLevelFromVoltage(c.nMillivolts), c.level) << c.nMillivolts << " mV";
}

TEST_F(BatteryCheckTest, JustAboveTheCutOffNeverPowersARadioOff)
{
    // This is 1 mV above the 3650 mV at which the next test cuts the radios.
    m_battery.nMillivolts = 3651;
    m_battery.modules.wifi = 1;
    RunFor(600'000);
    EXPECT_TRUE(m_battery.calls.empty());
    EXPECT_EQ(m_battery.modules.wifi, 1);
}

TEST_F(BatteryCheckTest, AMinuteAtTheCutOffPowersTheRadiosOffInOrder)
{
    // The minute counts from the last reading above 3650 mV, not from the load.
    RunFor(30'000);
    // Thirty seconds at the default 3900 mV come first. The minute is then timed from this last
    // reading above the cut-off: the loop stops once 57 s have passed, and the following step
    // reaches 60 s.
    const DWORD dwLastAbove = m_dwNow;
    m_battery.nMillivolts = 3650;
    m_battery.modules = {1, 1, 1, 1};
    while (m_dwNow - dwLastAbove < 57'000) Step();
    EXPECT_TRUE(m_battery.calls.empty()) << "57 s after the last reading above";
    Step();
    // The call is hung up before any radio goes, and the radios then go in module order 2, 3, 1,
    // 4.
    const std::vector<std::string> expected = {"hangup", "power 2 off", "power 3 off", "power 1 off", "power 4 off"};
    EXPECT_EQ(m_battery.calls, expected);
}

TEST_F(BatteryCheckTest, RadiosStayOnWhenTheModuleStateCannotBeRead)
{
    m_battery.nMillivolts = 3600;
    m_battery.modules.gprs = 1;
    m_battery.bStateReadable = false;
    // Two minutes at level 3 with gprs on and no readable state must end in a warning but never a
    // power call.
    RunFor(120'000);
    EXPECT_TRUE(m_battery.calls.empty());
    EXPECT_EQ(m_dialogs.m_nShown[SMALL], 1) << "level 3 warns even without module state";
}

TEST_F(BatteryCheckTest, LowPowerShowsTheSmallWarningThenCutsTheRadio)
{
    m_battery.nMillivolts = 3600;
    m_battery.modules.wifi = 1;
    Step();  // level 3 entered: five seconds of settling
    Step();
    EXPECT_EQ(m_dialogs.m_nShown[SMALL], 0);
    // This step is 6 s after level 3 was first seen at the first step, so the five seconds of
    // settling are over.
    Step();
    EXPECT_EQ(m_dialogs.m_nShown[SMALL], 1);
    EXPECT_EQ(m_dialogs.m_nLevel[SMALL], 1);
    EXPECT_EQ(m_dialogs.m_text[SMALL], L"Low battery. Please charge or replace battery soon!");
    EXPECT_EQ(m_battery.modules.wifi, 1);
    Step();  // the low-voltage time was cleared: the radio goes now
    EXPECT_EQ(m_battery.modules.wifi, 0);
}

TEST_F(BatteryCheckTest, EveryAlarmReadsChargingWhileCharging)
{
    m_battery.bCharging = 1;
    for (int nMillivolts : {3600, 3550, 3500, 900}) {
        m_battery.nMillivolts = nMillivolts;
        RunFor(12'000);
        // Below 3560 mV the large dialog carries the alarm: 3550, 3500 and 900 mV go there, and
        // 3600 mV goes to the small one. Each voltage gets four steps, which covers the settling.
        const bool bLarge = nMillivolts < 3560;
        EXPECT_EQ(m_dialogs.m_text[bLarge], L"Charging...") << nMillivolts << " mV";
    }
}

TEST_F(BatteryCheckTest, LargePictureStaysFromLevelFourBackToTwoUntilLevelOne)
{
    m_battery.nMillivolts = 3550;
    // Three steps take 6 s from the first reading at this level, past the settling.
    RunFor(9'000);
    EXPECT_TRUE(m_dialogs.m_bOpen[LARGE]);
    EXPECT_EQ(m_dialogs.m_nLevel[LARGE], 2);
    EXPECT_EQ(m_dialogs.m_text[LARGE], L"Very low battery. Charge or replace battery immediately!");

    m_battery.nMillivolts = 3650;
    // 3650 mV is a higher battery level, yet the large dialog stays open and only its level and
    // text change.
    RunFor(9'000);
    EXPECT_TRUE(m_dialogs.m_bOpen[LARGE]);
    EXPECT_EQ(m_dialogs.m_nShown[LARGE], 1) << "updated in place, not shown again";
    EXPECT_EQ(m_dialogs.m_nLevel[LARGE], 4);
    EXPECT_EQ(m_dialogs.m_text[LARGE], L"Low battery. Charge or replace battery immediately!");
    EXPECT_FALSE(m_dialogs.m_bOpen[SMALL]);

    m_battery.nMillivolts = 3900;
    Step();
    // The first reading at level 1 starts settling. Two more steps, 6 s on, close the large
    // dialog.
    EXPECT_TRUE(m_dialogs.m_bOpen[LARGE]) << "level 1 closes only after settling";
    RunFor(6'000);
    EXPECT_FALSE(m_dialogs.m_bOpen[LARGE]);
}

TEST_F(BatteryCheckTest, WirelessWarningOnlyWithARadioOnAndAtMostEveryThreeMinutes)
{
    m_battery.nMillivolts = 3650;
    // Thirty seconds at 3650 mV with every radio off.
    RunFor(30'000);
    EXPECT_EQ(m_dialogs.m_nShown[SMALL], 0) << "no radio on, no large dialog";

    m_battery.nMillivolts = 3700;  // back to level 1, then level 2 again with a radio on
    RunFor(9'000);
    m_battery.nMillivolts = 3660;
    m_battery.modules.gps = 1;
    RunFor(9'000);
    EXPECT_EQ(m_dialogs.m_nShown[SMALL], 1);
    EXPECT_EQ(m_dialogs.m_nLevel[SMALL], 2);
    EXPECT_EQ(m_dialogs.m_text[SMALL], L"Low battery. Please turn off all wireless modules!");

    m_dialogs.m_bOpen[SMALL] = false;  // the user pressed OK
    // 171 s more still falls within the three minutes after the first warning. The next 9 s pass
    // them, and the warning is shown again.
    RunFor(171'000);
    EXPECT_EQ(m_dialogs.m_nShown[SMALL], 1);
    RunFor(9'000);
    EXPECT_EQ(m_dialogs.m_nShown[SMALL], 2);
}

TEST_F(BatteryCheckTest, NoBatteryAsksForTheLargeDialogAtEveryStep)
{
    // Below 1000 mV the large dialog opens after a single step, without the settling that voltage
    // levels need.
    m_battery.nMillivolts = 500;
    Step();
    EXPECT_TRUE(m_dialogs.m_bOpen[LARGE]);
    EXPECT_EQ(m_dialogs.m_nLevel[LARGE], 1);
    EXPECT_EQ(m_dialogs.m_text[LARGE], L"No main battery. Please replace it immediately!");
}

TEST_F(BatteryCheckTest, TickCountWrapDoesNotStallTheSettling)
{
    // 0xFFFF'F000 is 4096 ms short of the wrap. The first step lands at 1096 ms before it, and the
    // second wraps to 1904.
    m_state = MakeBatteryMonitorState(0xFFFF'F000u);
    m_dwNow = 0xFFFF'F000u;
    m_battery.nMillivolts = 3550;
    Step();  // the level changes just before the wrap
    Step();
    EXPECT_LT(m_dwNow, 0xFFFF'F000u) << "the counter wrapped";
    RunFor(6'000);  // the settling restarts at the wrap and ends
    EXPECT_TRUE(m_dialogs.m_bOpen[LARGE]);
}
