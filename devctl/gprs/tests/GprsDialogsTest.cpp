// The GPRS status dialog and its connection dialog on the terminal's
// simulated phone module and remote access.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../../dialogs/tests/DialogFixture.h"
#include "../GprsResources.h"
#include "core/Clock.h"
#include "ras/Ras.h"

namespace {
constexpr long FLAG_GPRS = 0x08;

class GprsDialogsTest : public DevCtlDialogTest
{
protected:
    void SetUp() override
    {
        DevCtlDialogTest::SetUp();
        // The module's AT exchanges pause on the terminal's clock inside the
        // dialogs' handlers: the clock runs on by itself (ten times real time,
        // or real time while a dial's reply timers must not outrun the module,
        // or not at all).
        m_pump = std::thread([this] {
            while (m_bPump) {
                if (const int nStepMs = m_nStepMs; nStepMs > 0) TerminalClock::Advance(unsigned(nStepMs));
                ++m_nPumpTurns;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void TearDown() override
    {
        for (HWND h : UiTopLevelWindows()) PostMessageW(h, WM_CLOSE, 0, 0);
        Finish();
        m_bPump = false;
        m_pump.join();
        DevCtlDialogTest::TearDown();
    }
    // Stops the clock with the dialogs idle between two refreshes: none can
    // then take the module's port from under a dial, however long a loaded
    // host takes over either.
    void HoldClock()
    {
        m_nStepMs = 0;
        for (const unsigned nTurn = m_nPumpTurns; m_nPumpTurns - nTurn < 2;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(AdvanceUntilIdle(LOADED_HOST_MS));
    }
    // Real time, bounded, with the dialogs' messages handled meanwhile.
    static bool WaitFor(const std::function<bool()>& done)
    {
        return UiTest::WaitFor([&] {
            UiWaitIdle(200);
            return done();
        });
    }
    HWND OpenConnection()
    {
        const HWND hStatus = m_hDlg;
        Tap(IDC_GPRS_CONNECTION);
        HWND hConnection = nullptr;
        WaitFor([&] { return (hConnection = UiFindTopLevel(L"GPRS Connection")) != nullptr; });
        EXPECT_NE(hConnection, nullptr);
        m_hStatus = hStatus;
        m_hDlg = hConnection;
        Idle();
        if (hConnection) {
            EXPECT_EQ(UiCaptionOverflows(hConnection), std::vector<std::wstring>{});
        }
        return hConnection;
    }
    // The on-screen keyboard pops up over the dialog's lower buttons with the
    // first edit's focus: press them as the button's click.
    void Press(UINT nId)
    {
        SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(Item(nId)));
        Idle();
    }
    std::atomic<bool> m_bPump{true};
    std::atomic<int> m_nStepMs{10};
    std::atomic<unsigned> m_nPumpTurns{0};
    std::thread m_pump;
    HWND m_hStatus = nullptr;
};
}

TEST_F(GprsDialogsTest, StatusFollowsModulePowerAndTheLink)
{
    Show("GPRS_ShowDetailInfoDlg", L"GPRS");
    EXPECT_EQ(Text(IDC_GPRS_STATE), L"POWER OFF");
    for (UINT nId : {IDC_GPRS_IPADDR, IDC_GPRS_SIGNAL, IDC_GPRS_NETWORK, IDC_GPRS_PROVIDER})
        EXPECT_EQ(Text(nId), L"NONE");
    EXPECT_FALSE(Enabled(IDC_GPRS_CONNECTION));

    // Powered elsewhere: the next refresh (within six seconds) shows the module.
    TerminalSet("power.flags", FLAG_GPRS);
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_GPRS_CONNECTION); }));
    EXPECT_EQ(Text(IDC_GPRS_STATE), L"NOT CONNECT");
    EXPECT_EQ(Text(IDC_GPRS_SIGNAL), L"EXCELLENT");
    EXPECT_EQ(Text(IDC_GPRS_NETWORK), L"GPRS");
    EXPECT_EQ(Text(IDC_GPRS_PROVIDER), L"SimNet");

    // A link dialled by another program shows with its address.
    CDevCtlLibrary& devctl = Library();
    const WCHAR* pszNone = nullptr;
    ASSERT_EQ(devctl.Call<int>("GPRS_CreateDialEntry", L"GPRS", L"SW ATPPP Modem", L"*99#", pszNone, pszNone, pszNone,
                               pszNone, pszNone, pszNone, pszNone),
              0);
    HRASCONN hConnection = nullptr;
    HoldClock();
    ASSERT_EQ(devctl.Call<int>("GPRS_Dial", static_cast<HWND>(nullptr), &hConnection, L"GPRS", pszNone, pszNone,
                               pszNone, pszNone, pszNone),
              0);
    ASSERT_TRUE(WaitFor([&] { return devctl.Call<int>("GPRS_IsConnected", hConnection) == 1; }));
    m_nStepMs = 10;  // the next refresh shows the link
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_GPRS_STATE) == L"CONNECTED"; })) << Text(IDC_GPRS_STATE);
    EXPECT_EQ(Text(IDC_GPRS_IPADDR), L"10.64.64.64");
    EXPECT_EQ(Text(IDC_GPRS_SIGNAL), L"EXCELLENT");   // the module's port is the link's now: kept
    devctl.Call<int>("GPRS_HangupConnection", hConnection);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_GPRS_STATE) == L"NOT CONNECT"; }));
    EXPECT_EQ(Text(IDC_GPRS_IPADDR), L"NONE");

    TerminalSet("power.flags", 0);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_GPRS_STATE) == L"POWER OFF"; }));
    EXPECT_FALSE(Enabled(IDC_GPRS_CONNECTION));
}

TEST_F(GprsDialogsTest, ConnectionCreatesTheEntryDialsKeepsAndDisconnects)
{
    TerminalSet("power.flags", FLAG_GPRS);
    Show("GPRS_ShowDetailInfoDlg", L"GPRS");
    OpenConnection();
    // The first opening writes the entry, the APN presets, and selects the entry's line.
    EXPECT_EQ(Text(IDC_CONN_APN), L"+cgdcont=1,\"IP\",\"cmnet\"");
    EXPECT_EQ(SendMessageW(Item(IDC_CONN_LIST), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(Item(IDC_CONN_LIST), LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(IDC_CONN_STATUS), L"Not Connected");
    EXPECT_TRUE(Enabled(IDC_CONN_NAME));
    EXPECT_FALSE(Enabled(IDC_CONN_DISCONNECT));
    EXPECT_FALSE(Enabled(IDC_CONN_APN));
    // The PIN shows as typed; only the password edit hides its text.
    EXPECT_EQ(GetWindowLongW(Item(IDC_CONN_PIN), GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_NE(GetWindowLongW(Item(IDC_CONN_PASSWORD), GWL_STYLE) & ES_PASSWORD, 0);

    m_nStepMs = 1;
    Press(IDC_CONN_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return Text(IDC_CONN_STATUS) == L"Connected"; })) << Text(IDC_CONN_STATUS);
    m_nStepMs = 10;
    EXPECT_FALSE(Enabled(IDC_CONN_CONNECT));
    EXPECT_TRUE(Enabled(IDC_CONN_DISCONNECT));
    EXPECT_TRUE(Enabled(IDC_CONN_QUIT));
    EXPECT_EQ(TerminalGetLong("gprs.keeping"), 1);
    EXPECT_EQ(Library().Call<int>("GPRS_IsEntryConnected", L"GPRS"), 1);

    Press(IDC_CONN_DISCONNECT);
    EXPECT_EQ(Text(IDC_CONN_STATUS), L"Disonnected");
    EXPECT_TRUE(Enabled(IDC_CONN_CONNECT));
    EXPECT_FALSE(Enabled(IDC_CONN_DISCONNECT));
    EXPECT_EQ(TerminalGetLong("gprs.keeping"), 0);
    EXPECT_EQ(TerminalGetLong("gprs.hangup"), 0);
    EXPECT_EQ(Library().Call<HRASCONN>("GPRS_GetEntryConnection", L"GPRS"), nullptr);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GprsDialogsTest, ConnectRefusesWithoutSimAndApnListRefusesDuplicates)
{
    TerminalSet("power.flags", FLAG_GPRS);
    TerminalSet("modem.sim", "failure");
    Show("GPRS_ShowDetailInfoDlg", L"GPRS");
    OpenConnection();
    Press(IDC_CONN_CONNECT);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"GPRS: No SIM card"});
    EXPECT_EQ(Library().Call<HRASCONN>("GPRS_GetEntryConnection", L"GPRS"), nullptr);

    Press(IDC_CONN_NEW);
    EXPECT_EQ(Text(IDC_CONN_NEW), L"Cancel");
    EXPECT_EQ(Text(IDC_CONN_APN), L"+cgdcont=1,\"IP\",\"\"");
    SetWindowTextW(Item(IDC_CONN_APN), L"+cgdcont=1,\"IP\",\"cmnet\"");
    Press(IDC_CONN_SAVE);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Gprs: APN already exists"});
    SetWindowTextW(Item(IDC_CONN_APN), L"+cgdcont=1,\"IP\",\"fleet\"");
    Press(IDC_CONN_SAVE);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(SendMessageW(Item(IDC_CONN_LIST), LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(Text(IDC_CONN_NEW), L"New");
    std::ifstream in(Host("Windows/MainMenu.ini"));
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ini.find("4 = +cgdcont=1,\"IP\",\"fleet\""), std::string::npos) << ini;
}

TEST_F(GprsDialogsTest, ConnectionStatusIsTranslatedOnlyAfterOpening)
{
    WriteSettings("Language=/Windows/Deutsch.ini\r\n");
    std::ofstream(Host("Windows/Deutsch.ini"))
        << "[DevCtl_GprsConnectionDlg]\r\nNot Connected=Getrennt\r\nDisonnected=Aus\r\nQuit=Ende\r\n";
    TerminalSet("power.flags", FLAG_GPRS);
    Show("GPRS_ShowDetailInfoDlg", L"GPRS");
    OpenConnection();
    EXPECT_EQ(Text(IDC_CONN_QUIT), L"Ende");
    EXPECT_EQ(Text(IDC_CONN_STATUS), L"Not Connected");
    Press(IDC_CONN_DISCONNECT);
    EXPECT_EQ(Text(IDC_CONN_STATUS), L"Aus");
}

TEST_F(GprsDialogsTest, ApnPresetsMakeTheSettingsFileWhenItIsMissing)
{
    TerminalSet("power.flags", FLAG_GPRS);
    Show("GPRS_ShowDetailInfoDlg", L"GPRS");
    // Gone while the terminal runs: the connection dialog writes it anew.
    ASSERT_TRUE(std::filesystem::remove(Host("Windows/MainMenu.ini")));
    OpenConnection();
    EXPECT_EQ(SendMessageW(Item(IDC_CONN_LIST), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(Item(IDC_CONN_LIST), LB_GETCURSEL, 0, 0), 0);
    std::ifstream in(Host("Windows/MainMenu.ini"));
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ini.find("[GPRS_APN]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("1 = +cgdcont=1,\"IP\",\"cmnet\""), std::string::npos) << ini;
    EXPECT_NE(ini.find("3 = "), std::string::npos) << ini;
}
