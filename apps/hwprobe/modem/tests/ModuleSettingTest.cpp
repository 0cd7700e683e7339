// The phone module settings on the terminal's simulated module: region and
// band read and written over AT commands, the clock mode, and the types
// whose settings cannot be changed.
#include <optional>

#include "../ModuleSetting.h"
#include "ModemFixture.h"
#include "UtilBase.h"

namespace {
// Runs the module setting dialog with a clock pump alive for as long as the dialog is open,
// because the dialog's AT exchanges only progress while the terminal's clock moves.
class ProbeModuleSettingTest : public ModemTest
{
protected:
    void TearDown() override
    {
        // Windows close before the pump stops, so no AT exchange is left waiting on a clock that
        // no longer runs; the base teardown comes last.
        CloseAll();
        m_pump.reset();
        ModemTest::TearDown();
    }
    // The module's AT exchanges wait on the terminal's clock: it runs on by
    // itself (ten times real time).
    void OpenSetting(const WCHAR* pszModule)
    {
        // Started before the dialog opens because initialisation already reads region and band;
        // emplace replaces any pump still held from an earlier opening.
        m_pump.emplace(10);
        OpenDialog(L"ModuleSetting", [this, pszModule] {
            // The dialog takes the base fixture's calls together with the modem calls loaded by
            // LoadModem.
            CModuleSetting dlg(*m_calls, *m_modem);
            dlg.SetModuleName(pszModule);
            return int(dlg.DoModal());
        });
        // Lets initialisation finish so the fields hold what the module answered before the test
        // reads them.
        UiWaitIdle();
    }
    // Sets the selection directly without sending a selection-change notification to the dialog;
    // an index of -1 clears the selection.
    void Select(UINT nId, int nIndex) { SendMessageW(Item(nId), CB_SETCURSEL, WPARAM(nIndex), 0); }
    std::optional<CClockPump> m_pump;
};
}

TEST_F(ProbeModuleSettingTest, ReadsAndWritesRegionAndBandOfTheMC8775)
{
    LoadModem("MC8775");
    // Bit 0x08 is the one checked again after the settings are written, where the module is
    // powered off and on.
    TerminalSet("power.flags", 0x08);
    TerminalSet("modem.region", 1);
    TerminalSet("modem.band", 5);
    OpenSetting(L"MC8775");
    EXPECT_EQ(TextOf(IDC_MODULE_NAME), L"MC8775");
    EXPECT_EQ(TextOf(IDC_MODULE_AREA), L"1=Europe/rest of the world");
    EXPECT_EQ(TextOf(IDC_MODULE_BAND), L"05=GSM ALL");
    EXPECT_FALSE(IsEnabled(IDC_MODULE_ACTIVE));
    EXPECT_EQ(TextOf(IDC_MODULE_TIME_MODEL), L"LOCAL");
    // The phone port is held while the dialog is open.
    EXPECT_EQ(m_modem->GetPhonePinState(), 0);

    // Here the list index is the value the module receives: index 2 and index 3 come back from the
    // terminal as region 2 and band 3.
    Select(IDC_MODULE_AREA, 2);
    Select(IDC_MODULE_BAND, 3);
    Tap(IDC_MODULE_SET);
    // Set disables the dialog while it works; it is enabled again once the exchange and the power
    // cycle are over.
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(m_hDlg) != FALSE; }));
    EXPECT_EQ(TerminalGetLong("modem.region"), 2);
    EXPECT_EQ(TerminalGetLong("modem.band"), 3);
    EXPECT_EQ(TerminalGetLong("power.flags") & 0x08, 0x08);   // powered off and on again
    WCHAR szLog[4096] = {};
    GetWindowTextW(Item(IDC_MODULE_LOG), szLog, 4096);
    const std::wstring log = szLog;
    // The module took the password; the log shows it masked.
    EXPECT_NE(log.find(L"Write:\r\nAT!ENTERCND=\"****\"\r\nRead:\r\n\r\nOK"), std::wstring::npos) << log;
    EXPECT_EQ(log.find(L"K385"), std::wstring::npos) << log;
    EXPECT_NE(log.find(L"AT!BAND=03"), std::wstring::npos);
    // 21 characters is exactly "Complete.successed!" (19) plus "\r\n" (2), so the success line
    // must be the last one in the log.
    EXPECT_EQ(log.substr(log.size() - 21), L"Complete.successed!\r\n");

    // Quit gives the phone port back.
    Tap(IDCANCEL);
    ASSERT_TRUE(Finish());
    // While the dialog held the phone port the state read 0; once the dialog is gone it reads 2.
    EXPECT_EQ(m_modem->GetPhonePinState(), 2);
}

TEST_F(ProbeModuleSettingTest, ThePasswordIsASettingOfTheTerminal)
{
    LoadModem("MC8775");
    TerminalSet("power.flags", 0x08);
    TerminalSet("modem.password", "Q7W2");
    const struct {
        const WCHAR* pszSetting;
        bool bAccepted;
    } cases[] = {{nullptr, false}, {L"Q7W2", true}};
    for (const auto& c : cases) {
        if (c.pszSetting) {
            ASSERT_TRUE(REG_SetValue(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Tavrin\\HwProbe", L"ModulePassword", REG_SZ,
                                     reinterpret_cast<const BYTE*>(c.pszSetting),
                                     DWORD((wcslen(c.pszSetting) + 1) * sizeof(WCHAR))));
        }
        OpenSetting(L"MC8775");
        Tap(IDC_MODULE_SET);
        ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(m_hDlg) != FALSE; }));
        WCHAR szLog[4096] = {};
        GetWindowTextW(Item(IDC_MODULE_LOG), szLog, 4096);
        const std::wstring log = szLog;
        // The built-in password fails on a module with another one.
        EXPECT_EQ(log.find(L"Complete.successed!") != std::wstring::npos, c.bAccepted) << log;
        // Neither the built-in password nor the configured one may appear in the log in readable
        // form.
        EXPECT_EQ(log.find(L"Q7W2"), std::wstring::npos) << log;
        Tap(IDCANCEL);
        ASSERT_TRUE(Finish());
        // Stopping the pump here makes the next OpenSetting start a fresh one.
        m_pump.reset();
    }
}

TEST_F(ProbeModuleSettingTest, TheBandListShowsWhatTheModuleAnswers)
{
    LoadModem("MC8775");
    TerminalSet("power.flags", 0x08);
    const struct {
        long nBand;
        const WCHAR* pszShown;
    } cases[] = {
        {0x0D, L"0D=WCDMA 850"},
        {0x0E, L"Read Error"},
        {0x20, L""},   // read, but not a band the list names
    };
    for (const auto& c : cases) {
        TerminalSet("modem.band", c.nBand);
        OpenSetting(L"MC8775");
        EXPECT_EQ(TextOf(IDC_MODULE_BAND), c.pszShown) << c.nBand;
        Tap(IDCANCEL);
        ASSERT_TRUE(Finish());
        m_pump.reset();
    }
}

TEST_F(ProbeModuleSettingTest, ChoicesAreCheckedBeforeAnythingIsSent)
{
    LoadModem("MC8775");
    TerminalSet("power.flags", 0x08);
    OpenSetting(L"MC8775");
    // With no area chosen, Set stops at the area check; the second tap then stops at the band
    // check.
    Select(IDC_MODULE_AREA, -1);
    Tap(IDC_MODULE_SET);
    Select(IDC_MODULE_AREA, 0);
    Select(IDC_MODULE_BAND, 14);   // "Read Error"
    Tap(IDC_MODULE_SET);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"HwProbe: Select area first!", L"HwProbe: Select correct band!"}));
    // The dialog stays enabled, because both checks refuse before any AT command goes out.
    EXPECT_TRUE(IsWindowEnabled(m_hDlg));
}

TEST_F(ProbeModuleSettingTest, OtherTypesOnlySetTheClockMode)
{
    LoadModem("MC5727");
    // Rewritten after LoadModem so the file also carries UTCTime=TRUE, which the dialog shows as
    // "UTC".
    std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nPhoneModule=MC5727\r\nUTCTime=TRUE\r\n";
    OpenSetting(L"MC5727");
    EXPECT_FALSE(IsEnabled(IDC_MODULE_AREA));
    EXPECT_FALSE(IsEnabled(IDC_MODULE_SET));
    EXPECT_FALSE(IsEnabled(IDC_MODULE_LOG));
    EXPECT_TRUE(IsEnabled(IDC_MODULE_ACTIVE));
    EXPECT_EQ(TextOf(IDC_MODULE_TIME_MODEL), L"UTC");
    Tap(IDC_MODULE_ACTIVE);
    Select(IDC_MODULE_TIME_MODEL, 1);
    Tap(IDC_MODULE_SET_TIME_MODEL);
    // Tapping IDC_MODULE_ACTIVE on this type only reports "Not Ready"; setting the time model then
    // rewrites the ini, with spaces around the equals sign.
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"HwProbe: Not Ready", L"HwProbe: Set time model OK."}));
    EXPECT_NE(IniText().find(L"UTCTime = FALSE"), std::wstring::npos) << IniText();
}
