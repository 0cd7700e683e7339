// The module power and battery test driven headless: the check boxes read
// back from the simulated power driver, slow switches behind the progress
// window, the battery readings and the battery switch.
#include "PowerDlg.h"
#include "ProbeFixture.h"
#include "services/utilbase/UtilBaseTesting.h"

namespace {
constexpr long FLAG_BT = 0x01, FLAG_GPS = 0x02, FLAG_WIFI = 0x04, FLAG_GPRS = 0x08;

class PowerDlgTest : public ProbeTest
{
protected:
    void OpenPower(long nFlags = 0)
    {
        TerminalSet("power.flags", nFlags);
        Load();
        Open<CPowerDlg>(L"Power");
    }
    // A tap whose handler may wait on the terminal's clock or for the power
    // lock a worker holds: the dialog need not be idle yet.
    void TapNoWait(UINT nId)
    {
        ASSERT_TRUE(UiTapWindow(Item(nId)));
        UiWaitIdle(200);
    }
    static long Flags() { return TerminalGetLong("power.flags"); }
    bool Enabled() { return IsWindowEnabled(m_hDlg) != FALSE; }
};
}

TEST_F(PowerDlgTest, ChecksShowTheModulesAtOpening)
{
    OpenPower(FLAG_GPS | FLAG_WIFI);
    EXPECT_TRUE(IsChecked(IDC_CHECK_GPS));
    EXPECT_FALSE(IsChecked(IDC_CHECK_BLUETOOTH));
    EXPECT_TRUE(IsChecked(IDC_CHECK_WIFI));
    EXPECT_FALSE(IsChecked(IDC_CHECK_GPRS));
}

TEST_F(PowerDlgTest, BluetoothOnBehindTheProgressWindowForFourSeconds)
{
    OpenPower();
    TapNoWait(IDC_CHECK_BLUETOOTH);
    EXPECT_FALSE(Enabled());
    AdvanceInSteps(3990);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Flags(), FLAG_BT);   // the worker is done; the dialog still waits
    AdvanceInSteps(10);
    EXPECT_TRUE(Enabled());
    EXPECT_TRUE(IsChecked(IDC_CHECK_BLUETOOTH));

    // Off runs on the dialog's own thread, without the progress window.
    TapNoWait(IDC_CHECK_BLUETOOTH);
    AdvanceInSteps(1500);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(Flags(), 0);
    EXPECT_FALSE(IsChecked(IDC_CHECK_BLUETOOTH));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PowerDlgTest, SwitchWithoutAProgressWindowStillGivesTheDialogBack)
{
    // A screen that cannot make the progress window: the worker runs all
    // the same, and the end of the wait must enable the dialog again.
    static const UtilBaseDialogPresenter s_noProgress = {
        [](const WCHAR*, const WCHAR*, UINT, void*) { return IDOK; },
        [](HWND, int, int, COLORREF, COLORREF) -> void* { return nullptr; },
        [](void*, int) {},
        [](void*) {},
    };
    OpenPower();
    UtilBaseSetDialogPresenter(&s_noProgress);
    TapNoWait(IDC_CHECK_BLUETOOTH);
    EXPECT_FALSE(Enabled());
    AdvanceInSteps(4000);
    UiInstallUtilBasePresenter();
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(Flags(), FLAG_BT);
    EXPECT_TRUE(IsChecked(IDC_CHECK_BLUETOOTH));
}

TEST_F(PowerDlgTest, WifiFollowsTheRadioNotTheBox)
{
    // The box says on, the radio is off: the press powers it up (8 s).
    OpenPower();
    SendMessageW(Item(IDC_CHECK_WIFI), BM_SETCHECK, BST_CHECKED, 0);
    TapNoWait(IDC_CHECK_WIFI);
    EXPECT_FALSE(Enabled());
    AdvanceInSteps(7990);
    EXPECT_FALSE(Enabled());
    AdvanceInSteps(10);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(Flags(), FLAG_WIFI);
    EXPECT_TRUE(IsChecked(IDC_CHECK_WIFI));

    // On: the press powers it down (4 s).
    TapNoWait(IDC_CHECK_WIFI);
    AdvanceInSteps(4000);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(Flags(), 0);
    EXPECT_FALSE(IsChecked(IDC_CHECK_WIFI));
}

TEST_F(PowerDlgTest, GprsWithAConnectedEntryHangsUpFor15Seconds)
{
    OpenPower(FLAG_GPRS);
    m_calls->m_hEntryConnection = reinterpret_cast<HRASCONN>(0x4711);
    TapNoWait(IDC_CHECK_GPRS);
    AdvanceInSteps(14990);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Flags(), 0);
    AdvanceInSteps(10);
    EXPECT_TRUE(Enabled());
    EXPECT_FALSE(IsChecked(IDC_CHECK_GPRS));

    // Without a connection on: a quick switch and a look after 200 ms.
    m_calls->m_hEntryConnection = nullptr;
    Tap(IDC_CHECK_GPRS);
    EXPECT_EQ(Flags(), FLAG_GPRS);
    Advance(200);
    EXPECT_TRUE(IsChecked(IDC_CHECK_GPRS));
    EXPECT_TRUE(Enabled());
}

TEST_F(PowerDlgTest, GpsSwitchesOnTheDialogThreadAndLooksAfterHalfASecond)
{
    OpenPower();
    TapNoWait(IDC_CHECK_GPS);
    EXPECT_EQ(Flags(), FLAG_GPS);
    AdvanceInSteps(500);
    EXPECT_TRUE(IsChecked(IDC_CHECK_GPS));
    TapNoWait(IDC_CHECK_GPS);
    AdvanceInSteps(500);
    EXPECT_EQ(Flags(), 0);
    EXPECT_FALSE(IsChecked(IDC_CHECK_GPS));
}

TEST_F(PowerDlgTest, LowVoltageRefusesEachModuleAndUnchecksIt)
{
    TerminalSet("battery.voltage", 3600);
    OpenPower();
    for (UINT nId : {IDC_CHECK_GPS, IDC_CHECK_BLUETOOTH, IDC_CHECK_WIFI, IDC_CHECK_GPRS}) {
        Tap(nId);
        EXPECT_FALSE(IsChecked(nId)) << nId;
        EXPECT_TRUE(Enabled()) << nId;
        EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Low voltage,cannot open"}) << nId;
    }
    EXPECT_EQ(Flags(), 0);
}

TEST_F(PowerDlgTest, ReadingsEveryTwoSeconds)
{
    TerminalSet("battery.voltage", 3912);
    TerminalSet("battery.percent", 77);
    TerminalSet("battery.charging", 1);
    TerminalSet("battery.backup-voltage", 3700);
    TerminalSet("battery.backup-percent", 55);
    TerminalSet("ac", 1);
    OpenPower();
    EXPECT_EQ(TextOf(IDC_AC_STATE), L"Unknown");
    EXPECT_EQ(TextOf(IDC_MAIN_BATTERY), L"0%");
    Advance(2000);
    EXPECT_EQ(TextOf(IDC_AC_STATE), L"AC Online");
    // The platform knows no remaining time: it reports the unknown value.
    EXPECT_EQ(TextOf(IDC_MAIN_BATTERY), L"3912mv,77%,-1seconds,Charging");
    EXPECT_EQ(TextOf(IDC_BACKUP_BATTERY), L"3700mv,55%,-1seconds");
    EXPECT_TRUE(IsChecked(IDC_USE_MAIN_BATTERY));
    EXPECT_FALSE(IsChecked(IDC_USE_BACKUP_BATTERY));

    const struct {
        long nAc, nBackupInUse;
        const wchar_t* pszText;
    } mains[] = {{0, 0, L"AC Offline"}, {0, 1, L"BackupBattery"}, {1, 1, L"AC Online"}};
    for (const auto& m : mains) {
        TerminalSet("ac", m.nAc);
        TerminalSet("battery.backup-in-use", m.nBackupInUse);
        TerminalSet("battery.charging", 0);
        Advance(2000);
        EXPECT_EQ(TextOf(IDC_AC_STATE), m.pszText);
        EXPECT_EQ(IsChecked(IDC_USE_BACKUP_BATTERY), m.nBackupInUse == 1) << m.pszText;
        EXPECT_EQ(TextOf(IDC_MAIN_BATTERY), L"3912mv,77%,-1seconds");
    }
}

TEST_F(PowerDlgTest, BatterySwitchAsksFirstAndFreezesTheReadings)
{
    TerminalSet("battery.backup-voltage", 3700);
    OpenPower();
    Advance(2000);
    UiSetMessageBoxAnswer(IDCANCEL);
    Tap(IDC_USE_BACKUP_BATTERY);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Switch to BackupBattery?"});
    EXPECT_EQ(TerminalGetLong("battery.backup-in-use"), 0);

    // While the question is open neither timer touches the dialog.
    UiSetMessageBoxAnswer(0);
    ASSERT_TRUE(UiTapWindow(Item(IDC_USE_BACKUP_BATTERY)));
    UiWaitIdle(LOADED_HOST_MS);
    HWND hBox = nullptr;
    for (HWND hTop : UiTopLevelWindows())
        if (hTop != m_hDlg && UiFindChildByText(hTop, L"Switch to BackupBattery?")) hBox = hTop;
    ASSERT_NE(hBox, nullptr);
    TerminalSet("ac", 1);
    Advance(4000);
    EXPECT_EQ(TextOf(IDC_AC_STATE), L"AC Offline");
    ASSERT_TRUE(UiTapWindow(UiFindChildByText(hBox, L"OK")));
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(TerminalGetLong("battery.backup-in-use"), 1);
    Advance(2000);
    EXPECT_EQ(TextOf(IDC_AC_STATE), L"AC Online");
    EXPECT_TRUE(IsChecked(IDC_USE_BACKUP_BATTERY));

    // The battery already in use: the press asks nothing.
    UiSetMessageBoxAnswer(IDOK);
    UiRecordedMessageBoxes();
    Tap(IDC_USE_BACKUP_BATTERY);
    EXPECT_TRUE(BoxTexts().empty());
}
