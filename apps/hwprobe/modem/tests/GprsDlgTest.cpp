// The GPRS test dialog on the terminal's simulated phone module: the dial
// and its progress, hang-up, polling, the module type and the refusals.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "../GprsDlg.h"
#include "ModemFixture.h"
#include "ras/Ras.h"

namespace {
constexpr long FLAG_GPRS = 0x08;

class ProbeGprsTest : public ModemTest
{
protected:
    void TearDown() override
    {
        CloseAll();
        m_pump.reset();
        ModemTest::TearDown();
    }
    // The module's AT exchanges pause on the terminal's clock inside the
    // dialog's handlers: the clock runs on by itself (ten times real time).
    void OpenGprs()
    {
        m_pump.emplace(10);
        OpenDialog(L"GPRS", [this] {
            CGprsDlg dlg(*m_calls, *m_modem);
            return int(dlg.DoModal());
        });
    }
    // The terminal's entry the test dials.
    void CreateDialEntry()
    {
        ASSERT_EQ(m_modem->CreateDialEntry(L"My connection", L"SW ATPPP Modem", L"*99#", L"", L"G", L"G", L"G",
                                           nullptr, nullptr, nullptr),
                  0);
    }
    std::wstring State() { return TextOf(IDC_GPRS_STATE); }
    std::optional<CClockPump> m_pump;
};
}

TEST_F(ProbeGprsTest, DialsShowsProgressStartsKeepingAndHangsUp)
{
    // The terminal's factory entry "My connection" is dialled.
    LoadModem("MC8775");
    TerminalSet("power.flags", FLAG_GPRS);
    OpenGprs();
    EXPECT_EQ(TextOf(IDC_GPRS_MODULE), L"MC8775");
    EXPECT_FALSE(IsEnabled(IDC_GPRS_HANGUP));
    // The entry "GPRS" is made when it is missing.
    RASENTRY entry{};
    entry.dwSize = sizeof entry;
    BYTE config[RAS_DEVCONFIG_SIZE] = {};
    EXPECT_EQ(m_modem->GetEntryProperties(L"GPRS", &entry, config), 0);
    EXPECT_STREQ(entry.szLocalPhoneNumber, L"*99#");

    Tap(IDC_GPRS_DIAL);
    ASSERT_TRUE(WaitFor([&] { return State() == L"Connected"; })) << State();
    EXPECT_FALSE(IsEnabled(IDC_GPRS_DIAL));
    EXPECT_TRUE(IsEnabled(IDC_GPRS_HANGUP));
    EXPECT_EQ(TerminalGetLong("gprs.keeping"), 1);   // link keeping started on the connection
    EXPECT_EQ(m_modem->IsEntryConnected(L"My connection"), 1);

    Tap(IDC_GPRS_HANGUP);
    EXPECT_EQ(State(), L"Disconnected");
    EXPECT_TRUE(IsEnabled(IDC_GPRS_DIAL));
    EXPECT_FALSE(IsEnabled(IDC_GPRS_HANGUP));
    EXPECT_EQ(TerminalGetLong("gprs.keeping"), 0);
    EXPECT_EQ(TerminalGetLong("gprs.hangup"), 0);   // the service was told not to hang up itself
    EXPECT_EQ(m_modem->GetEntryConnection(L"My connection"), nullptr);

    // Polling shows the module's signal, technology and operator once the
    // line is free again.
    ASSERT_TRUE(WaitFor([&] { return TextOf(IDC_GPRS_SIGNAL) == L"20,EXCELLENT,GPRS,SimNet"; }))
        << TextOf(IDC_GPRS_SIGNAL);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ProbeGprsTest, WinsockIsAskedForBeforeTheModuleIsPowered)
{
    // Refused: the box comes first, then the dialog powers the module and goes on.
    class CRefusingWinsock final : public CPanelWinsock
    {
    public:
        explicit CRefusingWinsock(CProbeCalls& calls) : m_calls(calls) {}
        std::vector<int> m_powerAtStartup;
        int Startup(WORD) override
        {
            m_powerAtStartup.push_back(m_calls.GetWirelessPowerState(2));
            return 10091;   // WSASYSNOTREADY
        }
        int Cleanup() override
        {
            ADD_FAILURE() << "a clean-up without a start";
            return 0;
        }

    private:
        CProbeCalls& m_calls;
    };
    LoadModem("MC8775");
    CRefusingWinsock winsock(*m_calls);
    m_calls->m_pWinsock = &winsock;
    OpenGprs();
    EXPECT_EQ(winsock.m_powerAtStartup, std::vector<int>{0});
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Error at WSAStartup()"});
    EXPECT_EQ(State(), L"Open power,wait..");
    EXPECT_EQ(TerminalGetLong("power.flags") & FLAG_GPRS, FLAG_GPRS);
    CloseAll();
    m_calls->m_pWinsock = nullptr;
}

TEST_F(ProbeGprsTest, ALinkThatIsDownWhileKeptShowsAutoConnecting)
{
    LoadModem("MC8775");
    TerminalSet("power.flags", FLAG_GPRS);
    CreateDialEntry();
    OpenGprs();
    Tap(IDC_GPRS_DIAL);
    ASSERT_TRUE(WaitFor([&] { return State() == L"Connected"; })) << State();
    TerminalSet("modem.online", 0);   // the network drops the call
    ASSERT_TRUE(WaitFor([&] { return State() == L"Disconnected"; })) << State();
    ASSERT_TRUE(WaitFor([&] { return State() == L"Auto connecting"; })) << State();
    EXPECT_FALSE(IsEnabled(IDC_GPRS_DIAL));
    EXPECT_FALSE(IsEnabled(IDC_GPRS_HANGUP));
}

TEST_F(ProbeGprsTest, PowersTheModuleThenReportsAMissingSimOnce)
{
    LoadModem("MC8775");
    TerminalSet("modem.sim", "failure");
    OpenGprs();
    EXPECT_EQ(State(), L"Open power,wait..");
    EXPECT_FALSE(IsEnabled(IDC_GPRS_DIAL));
    EXPECT_EQ(TerminalGetLong("power.flags") & FLAG_GPRS, FLAG_GPRS);
    // Fifteen seconds later the SIM is checked once.
    ASSERT_TRUE(WaitFor([&] { return State() == L"No SIM card"; }));
    // Dial itself reports the SIM and does nothing else.
    SetDlgItemTextW(m_hDlg, IDC_GPRS_STATE, L"");
    EnableWindow(Item(IDC_GPRS_DIAL), TRUE);
    Tap(IDC_GPRS_DIAL);
    EXPECT_EQ(State(), L"No SIM card or inactive");
    EXPECT_EQ(m_modem->GetEntryConnection(L"My connection"), nullptr);
}

TEST_F(ProbeGprsTest, ModuleTypeIsStoredAndSettingIsRefusedWithoutModuleOrPower)
{
    LoadModem("MC5725");
    OpenGprs();
    EXPECT_EQ(TextOf(IDC_GPRS_MODULE), L"MC5725");
    // Choosing "NONE": stored, and no more polling.
    SendMessageW(Item(IDC_GPRS_MODULE), CB_SETCURSEL, 0, 0);
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_GPRS_MODULE, CBN_SELCHANGE), LPARAM(Item(IDC_GPRS_MODULE)));
    UiWaitIdle();
    EXPECT_NE(IniText().find(L"PhoneModule = NONE"), std::wstring::npos) << IniText();
    Tap(IDC_GPRS_SETTING);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Select a module first!"});

    SendMessageW(Item(IDC_GPRS_MODULE), CB_SETCURSEL, 1, 0);
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_GPRS_MODULE, CBN_SELCHANGE), LPARAM(Item(IDC_GPRS_MODULE)));
    UiWaitIdle();
    EXPECT_NE(IniText().find(L"PhoneModule = MC8775"), std::wstring::npos) << IniText();
    TerminalSet("power.flags", 0);
    Tap(IDC_GPRS_SETTING);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Open power first!"});
}

TEST_F(ProbeGprsTest, WithoutTheSettingsFileTheListShowsNone)
{
    LoadModem("", false);
    OpenGprs();
    EXPECT_EQ(TextOf(IDC_GPRS_MODULE), L"NONE");
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_GPRS_MODULE, CBN_SELCHANGE), LPARAM(Item(IDC_GPRS_MODULE)));
    UiWaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: windows/MainMenu.ini not exist!Copy First!"});
}

TEST_F(ProbeGprsTest, TheTcpPanelNeedsTheLinkThenReachesTheServer)
{
    // A server on the loopback stands for the test server behind the link.
    const int fdServer = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fdServer, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fdServer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fdServer, 1), 0);
    socklen_t cbAddress = sizeof address;
    getsockname(fdServer, reinterpret_cast<sockaddr*>(&address), &cbAddress);

    LoadModem("MC8775");
    TerminalSet("power.flags", FLAG_GPRS);
    OpenGprs();
    EXPECT_EQ(TextOf(IDC_TCP_SERVER_PORT), L"5002");
    SetWindowTextW(Item(IDC_TCP_SERVER_IP), L"127.0.0.1");
    SetWindowTextW(Item(IDC_TCP_SERVER_PORT), std::to_wstring(ntohs(address.sin_port)).c_str());
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_TCP_CONNECT, BN_CLICKED), LPARAM(Item(IDC_TCP_CONNECT)));
    UiWaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: GPRS not ready.Dial first!"});

    Tap(IDC_GPRS_DIAL);
    ASSERT_TRUE(WaitFor([&] { return State() == L"Connected"; })) << State();
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_TCP_CONNECT, BN_CLICKED), LPARAM(Item(IDC_TCP_CONNECT)));
    UiWaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: connected!"});
    EXPECT_TRUE(IsEnabled(IDC_GPRS_CLOSE_SOCKET));
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_GPRS_CLOSE_SOCKET, BN_CLICKED), LPARAM(Item(IDC_GPRS_CLOSE_SOCKET)));
    UiWaitIdle();
    EXPECT_FALSE(IsEnabled(IDC_GPRS_CLOSE_SOCKET));
    close(fdServer);
}
