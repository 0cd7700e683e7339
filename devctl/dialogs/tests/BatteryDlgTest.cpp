// The battery information dialog and the low-battery message on the
// headless screen, over the simulated terminal's battery.
#include "DialogFixture.h"

namespace {
// Adds two steps most tests here repeat to the shared fixture: opening the information dialog and
// preparing a terminal with a second battery.
class BatteryDlgTest : public DevCtlDialogTest
{
protected:
    // Passes bTopmost as the export's only argument and waits for a window captioned "Battery";
    // Show also keeps the handle in m_hDlg for Text, Tap and the other readers.
    HWND ShowInfo(int bTopmost = 0) { return Show("PW_ShowBatteryInfoDlg", L"Battery", bTopmost); }
    // A terminal with a charged second battery whose settings say so.
    void SecondBattery()
    {
        // WriteSettings rewrites the whole settings file, so these lines replace any earlier ones;
        // call it before ShowInfo so the dialog reads them when it opens.
        WriteSettings("DoubleBattery=1\r\n");
        TerminalSet("battery.backup-voltage", 3800);
        TerminalSet("battery.backup-percent", 90);
    }
    // Switches to the backup battery through the button, the box answered OK.
    void SwitchToBackup()
    {
        Tap(IDC_BATTERY_SWITCH);
        // Boxes returns only the boxes shown since its previous call, so the warning must be the
        // single box raised by this tap.
        ASSERT_EQ(Boxes(), std::vector<std::wstring>{L"Battery: Backup life is short. Please switch back within 5 minutes!"});
        ASSERT_EQ(TerminalGetLong("battery.backup-in-use"), 1);
    }
};
}

TEST_F(BatteryDlgTest, ReadingsFollowTheBatteryEveryThreeSeconds)
{
    // Values set before the dialog opens appear at once, without waiting for the first refresh.
    TerminalSet("battery.voltage", 3712);
    TerminalSet("battery.percent", 64);
    ShowInfo();
    EXPECT_EQ(Text(IDC_AC_STATE), L"AC Offline");
    EXPECT_EQ(Text(IDC_MAIN_STATE), L"Using");
    EXPECT_EQ(Text(IDC_MAIN_VOLTAGE), L"3712 mv");
    EXPECT_EQ(Text(IDC_MAIN_PERCENT), L"64%");
    EXPECT_EQ(Text(IDC_BACKUP_STATE), L"Invalid");
    EXPECT_EQ(Text(IDC_BACKUP_VOLTAGE), L"0 mv") << "an absent battery leaves the template's texts";

    TerminalSet("ac", 1);
    TerminalSet("battery.backup-voltage", 2000);
    // The refresh comes exactly 3000 ms after opening: 2999 ms still shows the old state, and the
    // next millisecond brings it.
    Advance(2999);
    EXPECT_EQ(Text(IDC_AC_STATE), L"AC Offline");
    Advance(1);
    EXPECT_EQ(Text(IDC_AC_STATE), L"AC Online");
    EXPECT_EQ(Text(IDC_MAIN_STATE), L"Idle") << "mains on, not charging";
    EXPECT_EQ(Text(IDC_BACKUP_STATE), L"Idle") << "2000 mV is a second battery";
    EXPECT_EQ(Text(IDC_BACKUP_VOLTAGE), L"2000 mv");

    TerminalSet("battery.charging", 1);
    // 1999 mV is just under the 2000 mV that counts as a second battery, so the state falls back
    // to Invalid while the voltage text keeps its last value of 2000 mv.
    TerminalSet("battery.backup-voltage", 1999);
    Advance(3000);
    EXPECT_EQ(Text(IDC_MAIN_STATE), L"Charging");
    EXPECT_EQ(Text(IDC_BACKUP_STATE), L"Invalid");
    EXPECT_EQ(Text(IDC_BACKUP_VOLTAGE), L"2000 mv");
}

TEST_F(BatteryDlgTest, SwitchButtonOnlyOnATerminalWithTwoBatteries)
{
    ShowInfo();
    EXPECT_FALSE(Enabled(IDC_BATTERY_SWITCH));
    Tap(IDC_BATTERY_QUIT);
    // Finish tells whether the dialog has ended, so the next ShowInfo opens a fresh one on the new
    // settings.
    EXPECT_TRUE(Finish());

    SecondBattery();
    ShowInfo();
    EXPECT_TRUE(Enabled(IDC_BATTERY_SWITCH));
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"SwitchToBackupBattery");
}

TEST_F(BatteryDlgTest, LaterSwitchLabelsAreNotTranslated)
{
    // Language names the file by its terminal path; Host maps that path to the file written on the
    // next line.
    WriteSettings("DoubleBattery=1\r\nLanguage=/Windows/Deutsch.ini\r\n");
    TerminalSet("battery.backup-voltage", 3800);
    std::ofstream(Host("Windows/Deutsch.ini"))
        << "[DevCtl_]\r\nSwitchToBackupBattery=Reserve\r\nSwitchToMainBattery=Haupt\r\nBattery=Akku\r\n"
           "Backup life is short. Please switch back within 5 minutes!=Kurz!\r\n";
    ShowInfo();
    // Only the label in the template is translated, when the dialog opens; labels set after a
    // switch stay in their untranslated key form, while the warning box is translated.
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"Reserve") << "the template's label, translated when it opened";
    Tap(IDC_BATTERY_SWITCH);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Akku: Kurz!"});
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"SwitchToMainBattery");
    Tap(IDC_BATTERY_SWITCH);
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"SwitchToBackupBattery");
}

TEST_F(BatteryDlgTest, CancellingTheWarningSwitchesNothing)
{
    SecondBattery();
    ShowInfo();
    // The warning is answered with Cancel: one box is shown and nothing about the battery, the
    // label or Quit changes.
    UiSetMessageBoxAnswer(IDCANCEL);
    Tap(IDC_BATTERY_SWITCH);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(TerminalGetLong("battery.backup-in-use"), 0);
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"SwitchToBackupBattery");
    EXPECT_TRUE(Enabled(IDC_BATTERY_QUIT));
    // Two seconds pass the countdown's first one-second tick, and no countdown text appears.
    Advance(2000);
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"");
}

TEST_F(BatteryDlgTest, BackupBatteryCountsDownFiveMinutesAndThenInsists)
{
    SecondBattery();
    ShowInfo();
    SwitchToBackup();
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"SwitchToMainBattery");
    // Quit stays disabled for as long as the backup battery is in use.
    EXPECT_FALSE(Enabled(IDC_BATTERY_QUIT));
    // Countdown trace: 1000 ms after the switch it shows 300 seconds, and it drops by one each
    // second, so at 1000 + 2000 + 297000 = 300000 ms it shows 1, and one second later it turns to
    // the immediate warning.
    Advance(1000);
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"Switch to main within 300 seconds!");
    Advance(2000);  // the next refresh
    EXPECT_EQ(Text(IDC_BACKUP_STATE), L"Using");
    EXPECT_EQ(Text(IDC_MAIN_STATE), L"Idle");
    EXPECT_EQ(Text(IDC_AC_STATE), L"BackupBattery");
    Advance(297'000);
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"Switch to main within 1 seconds!");
    Advance(1000);
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"Switch to main battery immediately!");
    Advance(5000);
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"Switch to main battery immediately!");
    EXPECT_EQ(TerminalGetLong("battery.backup-in-use"), 1) << "the library never switches back by itself";
    EXPECT_FALSE(Enabled(IDC_BATTERY_QUIT));

    // Switching back from the backup needs no confirmation and undoes every change the switch
    // made.
    Tap(IDC_BATTERY_SWITCH);
    EXPECT_EQ(TerminalGetLong("battery.backup-in-use"), 0);
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"SwitchToBackupBattery");
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"");
    EXPECT_TRUE(Enabled(IDC_BATTERY_QUIT));
    EXPECT_TRUE(Boxes().empty()) << "switching back asks nothing";
}

TEST_F(BatteryDlgTest, SwitchingBackInTheLastSecondLeavesNoWarning)
{
    SecondBattery();
    ShowInfo();
    SwitchToBackup();
    // 299 s in, one second before the countdown runs out; waiting past that point afterwards must
    // leave no warning behind.
    Advance(299'000);
    Tap(IDC_BATTERY_SWITCH);
    Advance(3000);
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"");
}

TEST_F(BatteryDlgTest, RefreshSeeingTheMainBatteryEndsTheCountdown)
{
    SecondBattery();
    ShowInfo();
    SwitchToBackup();
    Advance(3000);
    EXPECT_FALSE(Enabled(IDC_BATTERY_QUIT));

    TerminalSet("battery.backup-in-use", 0);  // switched back from outside
    // The next 3000 ms refresh sees the main battery in use and restores the label and Quit on its
    // own.
    Advance(3000);
    EXPECT_EQ(Text(IDC_BATTERY_SWITCH), L"SwitchToBackupBattery");
    EXPECT_TRUE(Enabled(IDC_BATTERY_QUIT));
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"");
    // The countdown's later ticks do not bring the text back.
    Advance(2000);
    EXPECT_EQ(Text(IDC_SWITCH_COUNTDOWN), L"");
}

TEST_F(BatteryDlgTest, KeysNeverCloseItAndTopmostOnRequest)
{
    ShowInfo(1);
    // bTopmost 1 gives the window the WS_EX_TOPMOST extended style.
    EXPECT_NE(GetWindowLongW(m_hDlg, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    for (BYTE bVk : {BYTE(VK_RETURN), BYTE(VK_ESCAPE), BYTE(VK_CANCEL)}) UiKey(bVk);
    // Idle lets the three key messages be handled before the window is checked to still exist.
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    Tap(IDC_BATTERY_QUIT);
    EXPECT_TRUE(Finish());

    ShowInfo(0);
    EXPECT_EQ(GetWindowLongW(m_hDlg, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

namespace {
class PowerMsgTest : public DevCtlDialogTest
{
protected:
    HWND ShowMessage(const wchar_t* pszText, int bOkAtOnce, int nEnablePercent)
    {
        // bTopmost is always 0 here.
        return Show("PW_ShowBatteryMsg", L"Power", pszText, 0, bOkAtOnce, nEnablePercent);
    }
};

// The five charge pictures; for any percent, exactly one of them is visible.
constexpr UINT CHARGE_PICTURES[] = {IDC_CHARGE_LOW, IDC_CHARGE_CRITICAL, IDC_CHARGE_HALF, IDC_CHARGE_HIGH, IDC_CHARGE_FULL};
}

TEST_F(PowerMsgTest, OnePictureOfTheChargeAndTheColourOfTheLowLevels)
{
    // Bands from the cases: 98 and above full, 80-97 high, 45-79 half, 25-44 low, below 25
    // critical. The text is green (0x00FA00 in COLORREF's 0x00BBGGRR order) from 45 up, red 230 at
    // 25-44 and red 255 below 25.
    const struct { int nPercent; UINT nPicture; COLORREF crText; } cases[] = {
        {100, IDC_CHARGE_FULL, 0x00FA00}, {98, IDC_CHARGE_FULL, 0x00FA00}, {97, IDC_CHARGE_HIGH, 0x00FA00},
        {80, IDC_CHARGE_HIGH, 0x00FA00},  {79, IDC_CHARGE_HALF, 0x00FA00}, {45, IDC_CHARGE_HALF, 0x00FA00},
        {44, IDC_CHARGE_LOW, 0x0000E6},   {25, IDC_CHARGE_LOW, 0x0000E6},  {24, IDC_CHARGE_CRITICAL, 0x0000FF},
    };
    for (const auto& c : cases) {
        TerminalSet("battery.percent", c.nPercent);
        ShowMessage(L"Low battery", 1, 0);
        // Every picture is checked, so a second visible picture fails as well.
        for (UINT nId : CHARGE_PICTURES) EXPECT_EQ(Shown(nId), nId == c.nPicture) << c.nPercent << "% " << nId;
        EXPECT_TRUE(ShowsColour(IDC_POWER_MSG_TEXT, c.crText)) << c.nPercent << "%";
        Tap(IDOK);
        EXPECT_TRUE(Finish()) << c.nPercent << "%";
    }
}

TEST_F(PowerMsgTest, OkWaitsForTheChargeOrTheCharger)
{
    TerminalSet("battery.percent", 40);
    // bOkAtOnce 0 with nEnablePercent 50: OK stays disabled until a check finds the charge at 50%
    // or the battery charging.
    ShowMessage(L"Charge the battery", 0, 50);
    EXPECT_EQ(Text(IDC_POWER_MSG_TEXT), L"Charge the battery");
    EXPECT_FALSE(Enabled(IDOK));
    Advance(5000);
    EXPECT_FALSE(Enabled(IDOK));
    TerminalSet("battery.percent", 49);
    Advance(5000);
    EXPECT_FALSE(Enabled(IDOK));
    TerminalSet("battery.percent", 50);
    // Checks come every 5000 ms: the 50% set at 10000 ms is seen only at the check at 15000 ms,
    // not at 14999 ms.
    Advance(4999);
    EXPECT_FALSE(Enabled(IDOK));
    Advance(1);
    EXPECT_TRUE(Enabled(IDOK));
    Tap(IDOK);
    EXPECT_TRUE(Finish());

    TerminalSet("battery.percent", 10);
    ShowMessage(L"Charge the battery", 0, 50);
    // Charging enables OK at the next check even at 10%.
    TerminalSet("battery.charging", 1);
    Advance(5000);
    EXPECT_TRUE(Enabled(IDOK));
}

TEST_F(PowerMsgTest, OnlyOkClosesItAndANullMessageShowsNothing)
{
    // A null message leaves the text control empty; bOkAtOnce 1 enables OK at once.
    ShowMessage(nullptr, 1, 0);
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_EQ(Text(IDC_POWER_MSG_TEXT), L"");
    for (BYTE bVk : {BYTE(VK_RETURN), BYTE(VK_ESCAPE), BYTE(VK_CANCEL)}) UiKey(bVk);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    Tap(IDOK);
    EXPECT_TRUE(Finish());
}
