// The Wi-Fi test driven headless: its TCP client panel against a real TCP
// server on the loopback interface, the refusals, and the network list
// over DevCtl's WIFI_ calls on the wireless service stand-in.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "HwProbeDlg.h"
#include "tests/ProbeFixture.h"
#include "LoadedWifiCalls.h"
#include "wifi/WifiDlg.h"
#include "WifiRadio.h"
#include "wifi/WifiResources.h"
#include "platform/services/netsock/tests/LocalTcpServer.h"

namespace {
class WifiProbeTest : public ProbeTest
{
protected:
    void TearDown() override
    {
        ProbeTest::TearDown();
        m_wifi.reset();
    }
    void OpenWifi(long nPowerFlags = 0x04)
    {
        // nPowerFlags is stored as the terminal's power.flags before loading; with 0, OpenWifi
        // waits below for the dialog's own power-on.
        TerminalSet("power.flags", nPowerFlags);
        WifiScenery scenery;
        // The list test expects these three networks in this order, each with its own RSSI and
        // last MAC byte.
        scenery.networks = {Network("Office", -50, 0x11), Network("Lab", -75, 0x22), Network("Cafe", -88, 0x33)};
        ASSERT_TRUE(SaveWifiScenery(scenery));
        Load();
        // The panel's Winsock comes from m_calls; a test sets m_pWinsock first to record the
        // calls.
        m_calls->m_pWinsock = m_pWinsock;
        m_wifi = std::make_unique<CLoadedWifiCalls>();
        RegisterWifiResources();
        RunOnUiThread([this] {
            // DoModal blocks the UI thread until the dialog ends; its result lands in m_nResult
            // for the tests to check.
            CWifyDlg dlg(*m_calls, *m_wifi);
            m_nResult = int(dlg.DoModal());
        });
        // The module is switched on before the dialog shows: the clock runs on
        // until it does (on a loaded machine the wait may start late).
        if (nPowerFlags == 0) {
            AdvanceInSteps(6100);
            for (int i = 0; i < 100 && UiFindTopLevel(L"WIFI") == nullptr; ++i) AdvanceInSteps(200);
        }
        m_hDlg = WaitForWindow(L"WIFI");
        ASSERT_NE(m_hDlg, nullptr);
        UiWaitIdle(LOADED_HOST_MS);
    }
    static WifiNetwork Network(const char* pszSsid, int nRssi, BYTE nMacLast)
    {
        WifiNetwork network;
        network.ssid = pszSsid;
        network.rssi = nRssi;
        network.mac = {0x00, 0x50, 0x56, 0x00, 0x00, nMacLast};
        return network;
    }
    void ConnectTo(unsigned short nPort, const wchar_t* pszAddress = L"127.0.0.1")
    {
        SetWindowTextW(Item(IDC_TCP_SERVER_IP), pszAddress);
        SetWindowTextW(Item(IDC_TCP_SERVER_PORT), std::to_wstring(nPort).c_str());
        Tap(IDC_TCP_CONNECT);
    }
    std::wstring Received()
    {
        // 32768 characters leaves room beyond the panel's 20480-character cap, so the whole
        // received text is read.
        std::wstring text(32768, L'\0');
        text.resize(size_t(GetWindowTextW(Item(IDC_TCP_RECEIVED), text.data(), int(text.size()))));
        return text;
    }
    // Lets the 200 ms poll run until the received text changes.
    std::wstring PollUntilChanged(const std::wstring& before)
    {
        // Each Advance moves the test clock one poll period so timer 100 fires, and the short real
        // sleep lets loopback bytes arrive. The real-time deadline ends the wait, and the text is
        // then returned even if it has not changed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        while (Received() == before && std::chrono::steady_clock::now() < deadline) {
            Advance(200);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Received();
    }
    bool Enabled(UINT nId) { return IsWindowEnabled(Item(nId)) != FALSE; }
    void TapRow(HWND hList, int nRow)
    {
        ASSERT_TRUE(UiTapListRow(hList, nRow));
        UiWaitIdle(LOADED_HOST_MS);
    }
    std::wstring Cell(HWND hList, int nRow, int nColumn)
    {
        // Cell texts longer than 63 characters come back cut.
        WCHAR sz[64] = {};
        LVITEMW item{};
        item.iSubItem = nColumn;
        item.pszText = sz;
        item.cchTextMax = 64;
        SendMessageW(hList, LVM_GETITEMTEXTW, WPARAM(nRow), reinterpret_cast<LPARAM>(&item));
        return sz;
    }
    int Image(HWND hList, int nRow)
    {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = nRow;
        SendMessageW(hList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }
    std::vector<std::wstring> Rows(HWND hList)
    {
        // Each row reads as SSID|signal|state|image, for example Lab|LOW|Connected|2.
        std::vector<std::wstring> rows;
        const int nCount = int(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < nCount; ++i)
            rows.push_back(Cell(hList, i, 0) + L"|" + Cell(hList, i, 1) + L"|" + Cell(hList, i, 2) + L"|" +
                           std::to_wstring(Image(hList, i)));
        return rows;
    }

    std::unique_ptr<CLoadedWifiCalls> m_wifi;
    CPanelWinsock* m_pWinsock = nullptr;
};
using Texts = std::vector<std::wstring>;

// The platform's Winsock, each call written down; a start-up may be refused.
class CRecordingWinsock final : public CPanelWinsock
{
public:
    // A nonzero value is returned from Startup instead of starting Winsock.
    int m_nRefusal = 0;
    std::vector<std::string> m_calls;
    int Startup(WORD wVersion) override
    {
        // The version is written low byte first, so 0x0202 reads "startup 2.2".
        m_calls.push_back("startup " + std::to_string(LOBYTE(wVersion)) + "." + std::to_string(HIBYTE(wVersion)));
        return m_nRefusal != 0 ? m_nRefusal : CPanelWinsock::Startup(wVersion);
    }
    int Cleanup() override
    {
        m_calls.push_back("cleanup");
        return CPanelWinsock::Cleanup();
    }
};
}

TEST_F(WifiProbeTest, PanelStartsWinsockAndCleansUpOnlyAfterAStart)
{
    constexpr int WSASYSNOTREADY = 10091;
    for (const bool bRefused : {false, true}) {
        SCOPED_TRACE(bRefused ? "refused" : "started");
        CRecordingWinsock winsock;
        winsock.m_nRefusal = bRefused ? WSASYSNOTREADY : 0;
        m_pWinsock = &winsock;
        CLocalTcpServer server;
        OpenWifi();
        // A refused start shows one box; a start that succeeds shows none.
        EXPECT_EQ(BoxTexts(), bRefused ? Texts{L"HwProbe: Error at WSAStartup()"} : Texts{});
        EXPECT_EQ(winsock.m_calls, std::vector<std::string>{"startup 2.2"});
        // The panel goes on either way.
        ConnectTo(server.Port());
        // The connection succeeds on the refused pass as well.
        EXPECT_EQ(BoxTexts(), Texts{L"HwProbe: connected!"});
        // The wireless service ends before Winsock is cleaned up.
        m_wifi->m_onExitService = [&] { winsock.m_calls.push_back("exit service"); };
        Tap(IDC_WIFI_EXIT);
        ASSERT_TRUE(Finish());
        // Cleanup is called only after a start that succeeded, and in both passes it comes after
        // the wireless service has ended.
        const std::vector<std::string> expected =
            bRefused ? std::vector<std::string>{"startup 2.2", "exit service"}
                     : std::vector<std::string>{"startup 2.2", "exit service", "cleanup"};
        EXPECT_EQ(winsock.m_calls, expected);
        // winsock is destroyed at the end of each pass, so both pointers are cleared before that
        // happens.
        m_pWinsock = m_calls->m_pWinsock = nullptr;
    }
}

TEST_F(WifiProbeTest, PanelTalksToARealServer)
{
    CLocalTcpServer server;
    OpenWifi();
    // The port box shows its default before the test types its own.
    EXPECT_EQ(TextOf(IDC_TCP_SERVER_PORT), L"5002");
    ConnectTo(server.Port());
    EXPECT_EQ(BoxTexts(), Texts{L"HwProbe: connected!"});
    ASSERT_TRUE(server.WaitForClient());
    EXPECT_FALSE(Enabled(IDC_TCP_CONNECT));
    EXPECT_TRUE(Enabled(IDC_WIFI_DISCONNECT));

    // The typed text goes as UTF-16LE without a terminator.
    Tap(IDC_TCP_SEND);
    // The 72 bytes are the 36 characters of the default send text at two bytes each; byte 70 is
    // the low byte of the last character.
    const std::vector<unsigned char> text = server.WaitForBytes(72);
    ASSERT_EQ(text.size(), 72u);
    EXPECT_EQ(text[0], '1');
    EXPECT_EQ(text[1], 0);
    EXPECT_EQ(text[70], 'z');
    Tap(IDC_TCP_SEND10K);
    // The 10 KB block follows the text as 10240 bytes. Between its two-byte head and two-byte tail
    // lie 10236 bytes, and 5118 of them, half, are '0'.
    const std::vector<unsigned char> all = server.WaitForBytes(72 + 10240);
    ASSERT_EQ(all.size(), 72u + 10240u);
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + 72, all.begin() + 74), (std::vector<unsigned char>{0x42, 0x00}));
    EXPECT_EQ(std::vector<unsigned char>(all.end() - 2, all.end()), (std::vector<unsigned char>{0x45, 0x00}));
    EXPECT_EQ(std::count(all.begin() + 74, all.end() - 2, '0'), 5118);

    // Chunks are shown separated by CR LF.
    ASSERT_TRUE(server.Send("hello"));
    // The first chunk is shown alone; the second is joined to it with CR LF.
    EXPECT_EQ(PollUntilChanged(L""), L"hello");
    ASSERT_TRUE(server.Send("world"));
    EXPECT_EQ(PollUntilChanged(L"hello"), L"hello\r\nworld");

    // The button is grey now; a click that reaches the dialog all the same is refused.
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_TCP_CONNECT, BN_CLICKED), LPARAM(Item(IDC_TCP_CONNECT)));
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(BoxTexts(), Texts{L"HwProbe: Already connected, close first"});

    // A server that hangs up leaves the panel connected.
    server.HangUp();
    // 1000 ms is five polls, and the close button stays enabled through them.
    Advance(1000);
    EXPECT_TRUE(Enabled(IDC_WIFI_DISCONNECT));
    Tap(IDC_WIFI_DISCONNECT);
    // Disconnect puts Connect back and greys Send.
    EXPECT_TRUE(Enabled(IDC_TCP_CONNECT));
    EXPECT_FALSE(Enabled(IDC_TCP_SEND));
    Tap(IDC_TCP_CLEAR);
    EXPECT_EQ(Received(), L"");
    // Neither Disconnect nor Clear shows a box.
    EXPECT_TRUE(BoxTexts().empty());
    Tap(IDC_WIFI_EXIT);
    EXPECT_TRUE(Finish());
    // Exit ends the dialog with IDOK, the same as OK.
    EXPECT_EQ(m_nResult, IDOK);
}

namespace {
// A server end the test works by hand: urgent data, or a reset instead of a
// graceful close.
class CLoopbackPeer
{
public:
    // Listens on loopback with a backlog of one and stores the chosen port in m_nPort.
    CLoopbackPeer() { m_listen = ListenOnLoopback(1, &m_nPort); }
    ~CLoopbackPeer()
    {
        if (m_peer >= 0) ::close(m_peer);
        ::close(m_listen);
    }
    unsigned short Port() const { return m_nPort; }
    // The client's connect has completed by now: this does not wait.
    bool Accept() { return (m_peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; }
    // Sends one byte of urgent data; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    bool SendUrgent() { return ::send(m_peer, "!", 1, MSG_OOB | MSG_NOSIGNAL) == 1; }
    void Reset()
    {
        // SO_LINGER switched on with a zero timeout makes close send a reset instead of a graceful
        // FIN.
        const linger abort{1, 0};
        ::setsockopt(m_peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(m_peer);
        // The destructor then skips the descriptor that is already closed.
        m_peer = -1;
    }

private:
    int m_listen = -1;
    int m_peer = -1;
    unsigned short m_nPort = 0;
};
}

TEST_F(WifiProbeTest, UrgentDataEndsTheConnectionAResetDoesNot)
{
    OpenWifi();
    // A reset is a failed read, which the panel does not report.
    CLoopbackPeer resetting;
    ConnectTo(resetting.Port());
    ASSERT_TRUE(resetting.Accept());
    resetting.Reset();
    // Five polls after the reset, the received text is still empty and the panel still shows
    // itself connected.
    Advance(1000);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(Received(), L"");
    EXPECT_TRUE(Enabled(IDC_WIFI_DISCONNECT));
    EXPECT_FALSE(Enabled(IDC_TCP_CONNECT));
    Tap(IDC_WIFI_DISCONNECT);

    CLoopbackPeer urgent;
    ConnectTo(urgent.Port());
    ASSERT_TRUE(urgent.Accept());
    ASSERT_TRUE(urgent.SendUrgent());
    // The error line is added with a leading CR LF even to an empty text, and the buttons return
    // to their disconnected states.
    EXPECT_EQ(PollUntilChanged(L""), L"\r\n sock error....");
    EXPECT_TRUE(Enabled(IDC_TCP_CONNECT));
    EXPECT_FALSE(Enabled(IDC_WIFI_DISCONNECT));
    EXPECT_FALSE(Enabled(IDC_TCP_SEND));
    // Each of the two connects showed its own box.
    EXPECT_EQ(BoxTexts(), (Texts{L"HwProbe: connected!", L"HwProbe: connected!"}));
}

TEST_F(WifiProbeTest, ReceivedTextIsEmptiedPast20480Characters)
{
    CLocalTcpServer server;
    OpenWifi();
    ConnectTo(server.Port());
    ASSERT_TRUE(server.WaitForClient());
    const std::string chunk(500, 'a');
    std::wstring text;
    // With 500-character chunks joined by CR LF, 41 chunks give 500*41 + 2*40 = 20580 characters,
    // the first total at or past 20480; the next chunk then arrives in an emptied text.
    while (text.size() < 20480) {
        ASSERT_TRUE(server.Send(chunk));
        const std::wstring before = text;
        text = PollUntilChanged(before);
        ASSERT_NE(text, before);
    }
    ASSERT_TRUE(server.Send("b"));
    EXPECT_EQ(PollUntilChanged(text), L"b");   // emptied, and no CR LF before the first chunk
}

TEST_F(WifiProbeTest, RefusalsBeforeASocketIsMade)
{
    CLocalTcpServer server;
    OpenWifi();
    // An address with only three parts is refused before any socket is made.
    ConnectTo(server.Port(), L"1.2.3");
    EXPECT_EQ(BoxTexts(), Texts{L"HwProbe: Invalid IP"});
    ConnectTo(server.Port(), L"127.0.0.1");
    ASSERT_TRUE(server.WaitForClient());
    Tap(IDC_WIFI_DISCONNECT);
    // Takes the boxes shown so far, so the check below sees only the two refusals.
    BoxTexts();

    // With the module reported off, both Connect and Networks stop at the owner's power check.
    TerminalSet("power.flags", 0);
    Tap(IDC_TCP_CONNECT);
    Tap(IDC_WIFI_NETWORKS);
    EXPECT_EQ(BoxTexts(), (Texts{L"HwProbe: Power is not opened", L"HwProbe: Power is not opened"}));
}

TEST_F(WifiProbeTest, OpeningSwitchesTheModuleOn)
{
    // Opens with the module off, so the dialog's set-up has to switch it on.
    OpenWifi(0);
    EXPECT_EQ(TerminalGetLong("power.flags"), 0x04);
    Tap(IDC_WIFI_OK);
    EXPECT_TRUE(Finish());
    EXPECT_EQ(TerminalGetLong("power.flags"), 0x04);   // left on
}

TEST_F(WifiProbeTest, EscapeEndsTheTestAsInAnyDialog)
{
    OpenWifi();
    // Escape takes CDialog's cancel path rather than the panel's EndWithOk, so the result is
    // IDCANCEL.
    UiKey(VK_ESCAPE);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_nResult, IDCANCEL);
}

TEST_F(WifiProbeTest, NetworkListShowsStatesAndConnects)
{
    OpenWifi();
    // The card's preferred list holds Home, which the scenery does not show, and Lab, which it
    // does.
    ASSERT_TRUE(SavePreferredList(L"WLAN1", {0, {ConfigOf(Network("Home", -60, 0x44)), ConfigOf(Network("Lab", -75, 0x22))}}));
    ASSERT_TRUE(UiTapWindow(Item(IDC_WIFI_NETWORKS)));
    const HWND hList = GetDlgItem(WaitForWindow(L"WIFINetwork"), IDC_WIFI_LIST);
    ASSERT_NE(hList, nullptr);
    const HWND hNetworks = GetParent(hList);
    UiWaitIdle(LOADED_HOST_MS);
    // Rows follow the scan order, and Home, preferred but out of range, is appended last with the
    // away picture.
    EXPECT_EQ(Rows(hList), (Texts{L"Office|EXCELLENT|Visible|0", L"Lab|LOW|Connecting|1", L"Cafe|VERY LOW|Visible|0",
                                  L"Home|NO SIGNAL|Invisible|3"}));
    // One refresh period later, Lab is joined.
    Advance(6000);
    EXPECT_EQ(Rows(hList)[1], L"Lab|LOW|Connected|2");

    // Connect on the joined network changes nothing; on another, it goes first.
    TapRow(hList, 1);
    // Connect on the joined Lab changes nothing; Connect on Cafe then marks it Connecting.
    Tap(IDC_WIFI_CONNECT, hNetworks);
    TapRow(hList, 2);
    Tap(IDC_WIFI_CONNECT, hNetworks);
    EXPECT_EQ(Cell(hList, 2, 2), L"Connecting");
    const std::optional<WifiConfigList> preferred = LoadPreferredList(L"WLAN1");
    ASSERT_TRUE(preferred);
    // Cafe was added to the preferred list and put first.
    ASSERT_EQ(preferred->configs.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(preferred->configs[0].ssid), 4), "Cafe");

    // Two neighbours leave range and lists at once: both rows go.
    WifiScenery scenery = LoadWifiScenery();
    // Office and Lab leave range, and Home drops out of the preferred list, so three rows go, two
    // of them next to each other.
    scenery.networks.erase(scenery.networks.begin(), scenery.networks.begin() + 2);
    ASSERT_TRUE(SaveWifiScenery(scenery));
    ASSERT_TRUE(SavePreferredList(L"WLAN1", {0, {ConfigOf(scenery.networks[0])}}));
    Advance(6000);
    EXPECT_EQ(Rows(hList), (Texts{L"Cafe|VERY LOW|Connected|2"}));
    Tap(IDC_WIFI_QUIT, hNetworks);
    // Quit ends the network list and destroys its window.
    EXPECT_FALSE(IsWindow(hNetworks));
}

TEST_F(WifiProbeTest, MenuButtonOpensTheTest)
{
    TerminalSet("power.flags", 0x04);
    Load();
    // The real menu dialog opens the test through RunWifiTest, using the default calls from
    // CProbeCalls::Wifi.
    Open<CHwProbeDlg>(L"HwProbe");
    Tap(IDC_BTN_WIFI);
    const HWND hTest = WaitForWindow(L"WIFI");
    ASSERT_NE(hTest, nullptr);
    // The test opens as a window of its own, separate from the menu.
    ASSERT_NE(hTest, m_hDlg);
    // The menu's calls have no card: the network list is refused.
    ASSERT_TRUE(UiTapWindow(Item(IDC_WIFI_NETWORKS, hTest)));
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(BoxTexts(), Texts{L"HwProbe: Not ready. Retry after 10 seconds"});
    ASSERT_TRUE(UiTapWindow(Item(IDC_WIFI_EXIT, hTest)));
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_FALSE(IsWindow(hTest));
    // After Exit, the menu is the top window again.
    EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg);
}

namespace {
// A card that sees more networks than the list's table holds and says so
// in its count.
class CCrowdedWifiCalls final : public CWifiProbeCalls
{
public:
    int GetWirelessCardName(WCHAR* pszCard, int) override
    {
        // This card always names itself WLAN1.
        wcscpy(pszCard, L"WLAN1");
        return 1;
    }
    int GetAllNetworkInfo(const WCHAR*, WIFI_NETWORK_INFO* pNetworks, UINT nCapacity, UINT* pnCount) override
    {
        // Fills every slot the caller allows with visible networks net0, net1 and so on, then
        // reports a count of 40, more than the slots.
        for (UINT i = 0; i < nCapacity; ++i) {
            pNetworks[i] = WIFI_NETWORK_INFO{};
            swprintf(pNetworks[i].szSsid, std::size(pNetworks[i].szSsid), L"net%u", i);
            pNetworks[i].visible = 1;
            pNetworks[i].rssi = -60;
        }
        *pnCount = 40;
        return 1;
    }
};
}

TEST_F(WifiProbeTest, NetworkListShowsNoMoreThanItsTableHolds)
{
    Load();
    // The network list is opened directly, without the Wi-Fi dialog.
    RegisterWifiResources();
    CCrowdedWifiCalls wifi;
    RunOnUiThread([&wifi] {
        WIFINetworkDlg dlg(wifi);
        dlg.DoModal();
    });
    const HWND hList = GetDlgItem(WaitForWindow(L"WIFINetwork"), IDC_WIFI_LIST);
    ASSERT_NE(hList, nullptr);
    UiWaitIdle(LOADED_HOST_MS);
    // After one refresh only the first 16 networks are shown; the signal column is empty because
    // the default GetSignalDescript empties its text.
    Advance(6000);
    const Texts rows = Rows(hList);
    ASSERT_EQ(rows.size(), size_t(WIFINetworkDlg::MAX_NETWORKS));
    EXPECT_EQ(rows.front(), L"net0||Visible|0");
    EXPECT_EQ(rows.back(), L"net15||Visible|0");
}
