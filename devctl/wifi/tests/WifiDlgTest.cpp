// The Wi-Fi information dialog on the headless screen over the wireless
// service stand-in: opening with the module off, the rows and their states
// as the card joins, networks leaving, Connect, and the card's addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DevCtl.h"
#include "devctl/tests/DevCtlLibrary.h"
#include "WifiRadio.h"
#include "core/Clock.h"
#include "devices/Terminal.h"
#include "ui/CommCtrl.h"
#include "ui/testing/UiFixture.h"

namespace {
// Same values as the dialog header's IDC_WIFI_* ids, repeated here because the test drives the
// window through raw handles.
constexpr int IDC_LIST = 11000, IDC_CONNECT = 11002, IDC_QUIT = 11006, IDC_IP = 11008, IDC_GATEWAY = 11010;

class WifiDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiInstallUtilBasePresenter();
        UiSetMessageBoxAnswer(IDOK);
        // 0x04 is the flag the API test names POWER_WIFI, so each test starts with the module
        // powered.
        TerminalSet("power.flags", 0x04);
        WifiScenery scenery;
        // RSSI -50, -75 and -88 fall in the EXCELLENT, LOW and VERY LOW classes, which the
        // expected rows read back.
        scenery.networks = {Network("Office", -50, 0x11), Network("Lab", -75, 0x22), Network("Cafe", -88, 0x33)};
        ASSERT_TRUE(SaveWifiScenery(scenery));
        // Home is preferred but out of range. The rows expect the card to be joining Lab when the
        // dialog opens.
        ASSERT_TRUE(SavePreferredList(L"WLAN1", {0, {ConfigOf(Network("Home", -60, 0x44)), ConfigOf(scenery.networks[1])}}));
        m_devctl = std::make_unique<CDevCtlLibrary>();
    }
    void TearDown() override
    {
        // Closes a dialog a test left open, so DoModal returns before teardown checks the UI
        // thread.
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        m_devctl.reset();
        UiTest::TearDown();
    }
    static WifiNetwork Network(const char* pszSsid, int nRssi, BYTE nMacLast)
    {
        WifiNetwork network;
        network.ssid = pszSsid;
        network.rssi = nRssi;
        network.mac = {0x00, 0x50, 0x56, 0x00, 0x00, nMacLast};
        return network;
    }
    void Open()
    {
        // The export blocks in DoModal, so it runs on the UI thread while the test finds the
        // window by its WIFI title.
        RunOnUiThread([this] { m_devctl->Call<void>("WIFI_ShowDetailInfoDlg"); });
        m_hDlg = WaitForWindow(L"WIFI");
        ASSERT_NE(m_hDlg, nullptr);
        m_hList = GetDlgItem(m_hDlg, IDC_LIST);
        // Lets the dialog's queued messages run before its controls are read.
        Idle();
    }
public:
    struct Row {
        std::wstring ssid, signal, state;
        int nImage;
        bool operator==(const Row&) const = default;
    };

protected:
    std::wstring Text(int nRow, int nColumn)
    {
        WCHAR sz[64] = {};
        LVITEMW item{};
        item.iSubItem = nColumn;
        item.pszText = sz;
        item.cchTextMax = 64;
        // The text is read into a 64-character buffer, so any longer text would be cut.
        SendMessageW(m_hList, LVM_GETITEMTEXTW, WPARAM(nRow), reinterpret_cast<LPARAM>(&item));
        return sz;
    }
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        const int nCount = int(SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < nCount; ++i) {
            LVITEMW item{};
            item.mask = LVIF_IMAGE;
            item.iItem = i;
            // LVIF_IMAGE asks only for the image index, which the expectations compare against the
            // WIFI_IMAGE_* values.
            SendMessageW(m_hList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            rows.push_back({Text(i, 0), Text(i, 1), Text(i, 2), item.iImage});
        }
        return rows;
    }
    std::wstring TextOf(int nId)
    {
        WCHAR sz[64] = {};
        GetWindowTextW(GetDlgItem(m_hDlg, nId), sz, 64);
        return sz;
    }
    void TapRow(int nRow)
    {
        ASSERT_TRUE(UiTapListRow(m_hList, nRow));
        Idle();
    }
    std::vector<std::wstring> Boxes()
    {
        std::vector<std::wstring> texts;
        // Uses the "caption: text" form the expectations are written in.
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.caption + L": " + box.text);
        return texts;
    }
    std::vector<std::string> Preferred()
    {
        std::vector<std::string> names;
        if (const std::optional<WifiConfigList> list = LoadPreferredList(L"WLAN1"))
            for (const WZC_WLAN_CONFIG& c : list->configs)
                names.emplace_back(reinterpret_cast<const char*>(c.ssid), c.ssidLength);
        return names;
    }

    std::unique_ptr<CDevCtlLibrary> m_devctl;
    HWND m_hDlg = nullptr;
    HWND m_hList = nullptr;
};
using RowList = std::vector<WifiDlgTest::Row>;
}

TEST_F(WifiDlgTest, ModuleOffOpensEmptyAfterItsMessage)
{
    TerminalSet("power.flags", 0);
    Open();
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"WIFI: Power is not open"});
    EXPECT_EQ(Rows(), RowList{});
    // No timer was set with the module off, so letting time pass adds no rows.
    Advance(6000);
    EXPECT_EQ(Rows(), RowList{});
    EXPECT_EQ(TextOf(IDC_IP), L"0.0.0.0");
    // Connect keeps the disabled style from the template because there is no row to click.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_hDlg, IDC_CONNECT)));
    // Enter and Escape do not close it; Quit does.
    UiKey(VK_RETURN);
    UiKey(VK_ESCAPE);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    ASSERT_TRUE(UiTapWindow(GetDlgItem(m_hDlg, IDC_QUIT)));
    EXPECT_TRUE(Finish());
}

TEST_F(WifiDlgTest, RowsFollowTheCardAsItJoinsAndNetworksLeave)
{
    Open();
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{});
    EXPECT_EQ(Rows(), (RowList{{L"Office", L"EXCELLENT", L"Visible", 0},
                            {L"Lab", L"LOW", L"Connecting", 1},
                            {L"Cafe", L"VERY LOW", L"Visible", 0},
                            {L"Home", L"NO SIGNAL", L"Invisible", 3}}));
    EXPECT_EQ(TextOf(IDC_IP), L"0.0.0.0");

    // One refresh period later the card's link is up: Lab shows Connected with image 2 and the
    // address labels are filled.
    Advance(6000);
    EXPECT_EQ(Rows()[1], (Row{L"Lab", L"LOW", L"Connected", 2}));
    // The skin's background, and the joined picture's green bars on the list.
    const UiImage image = UiCaptureWindow(m_hDlg);
    EXPECT_GT(std::count(image.px.begin(), image.px.end(), COLORREF(0x3C3C3C)), 1000);
    EXPECT_GT(std::count(image.px.begin(), image.px.end(), COLORREF(0x00E600)), 10);
    // No pixel of the see-through colour reaches the screen.
    EXPECT_EQ(std::count(image.px.begin(), image.px.end(), COLORREF(0x808000)), 0);
    EXPECT_EQ(TextOf(IDC_IP), L"192.168.1.100");
    EXPECT_EQ(TextOf(IDC_GATEWAY), L"192.168.1.1");

    // Two neighbours leave at once; both rows go at the next refresh.
    WifiScenery scenery = LoadWifiScenery();
    scenery.networks.erase(scenery.networks.begin());
    scenery.networks.pop_back();
    ASSERT_TRUE(SaveWifiScenery(scenery));
    // The preferred list now holds only Lab, so Home drops out along with Office and Cafe, and a
    // single row remains.
    ASSERT_TRUE(SavePreferredList(L"WLAN1", {0, {ConfigOf(scenery.networks[0])}}));
    Advance(6000);
    EXPECT_EQ(Rows(), (RowList{{L"Lab", L"LOW", L"Connected", 2}}));
}

TEST_F(WifiDlgTest, ConnectMakesTheChosenNetworkTheFirstPreferred)
{
    Open();
    TapRow(1);   // the network the card is joining: nothing to do
    // Connect is enabled because Lab's link is not up yet. OnConnect then returns on its
    // current-network check, leaving the preferred list as it was.
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(m_hDlg, IDC_CONNECT)));
    ASSERT_TRUE(UiTapWindow(GetDlgItem(m_hDlg, IDC_CONNECT)));
    Idle();
    EXPECT_EQ(Preferred(), (std::vector<std::string>{"Home", "Lab"}));

    // Office is not preferred, so Connect adds it and moves it to the front.
    TapRow(0);
    ASSERT_TRUE(UiTapWindow(GetDlgItem(m_hDlg, IDC_CONNECT)));
    Idle();
    EXPECT_EQ(Preferred(), (std::vector<std::string>{"Office", "Home", "Lab"}));
    EXPECT_EQ(Rows()[0].state, L"Connecting");
    // The card joined at once; the next refresh finds its link up.
    Advance(6000);
    EXPECT_EQ(Rows()[0], (Row{L"Office", L"EXCELLENT", L"Connected", 2}));
    // Lab is visible and preferred but neither joining nor connected, so it reads Preferred with
    // image 0.
    EXPECT_EQ(Rows()[1], (Row{L"Lab", L"LOW", L"Preferred", 0}));

    // Connected: the button goes grey for that row.
    TapRow(1);
    // Row 1 was tapped first because OnClickList ignores a second tap on the row it last handled.
    TapRow(0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_hDlg, IDC_CONNECT)));
}
