// The WIFI_ exports end to end over the wireless service stand-in: the
// library loaded afresh, the radio's networks set as scenery of the test's
// root, the Wi-Fi module powered through the terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "DevCtl.h"
#include "core/testing/RetailLog.h"
#include "devctl/tests/DevCtlLibrary.h"
#include "WifiRadio.h"
#include "core/Clock.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
constexpr long POWER_WIFI = 0x04;
const WCHAR CARD[] = L"WLAN1";

class WifiTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        TerminalSet("power.flags", POWER_WIFI);
        // Four networks in range. The nameless one comes back from the scan as UNKNOWN.
        SetNetworks({{"Office", -50}, {"", -85}, {"Lab", -70}, {"Office-2", -60}});
        m_devctl = std::make_unique<CDevCtlLibrary>();
        // Each test starts with the library loaded anew and the service bound.
        ASSERT_EQ(Init(), 1);
    }
    void TearDown() override
    {
        // Unbinds, so the next test's Init starts from scratch.
        m_devctl->Call<int>("WIFI_ExitService");
        m_devctl.reset();
        TerminalTest::TearDown();
    }
    struct Net {
        std::string ssid;
        int nRssi;
    };
    static void SetNetworks(const std::vector<Net>& nets, MacAddress cardMac = WifiCard{}.mac)
    {
        WifiScenery scenery;
        scenery.card.mac = cardMac;
        // The last MAC byte counts up from 0x10, so each network gets its own MAC.
        BYTE nLast = 0x10;
        for (const Net& n : nets) {
            WifiNetwork network;
            network.ssid = n.ssid;
            network.rssi = n.nRssi;
            network.mac = {0x00, 0x50, 0x56, 0x00, 0x00, nLast++};
            scenery.networks.push_back(network);
        }
        ASSERT_TRUE(SaveWifiScenery(scenery));
    }
    int Init() { return m_devctl->Call<int>("WIFI_InitService"); }
    int Call2(const char* pszName, const WCHAR* pszSsid) { return m_devctl->Call<int>(pszName, CARD, pszSsid); }
    int SetToPreferred(const WCHAR* pszSsid) { return Call2("WIFI_SetNetworkToPreferred", pszSsid); }
    int IsPreferred(const WCHAR* pszSsid) { return Call2("WIFI_IsPreferredNetwork", pszSsid); }
    int Remove(const WCHAR* pszSsid) { return Call2("WIFI_RemovePreferredNetwork", pszSsid); }
    int IsConnected(const WCHAR* pszSsid) { return Call2("WIFI_IsNetworkConnected", pszSsid); }
    int Order(const WCHAR* pszSsid, UINT nIndex)
    {
        return m_devctl->Call<int>("WIFI_SetNetworkPreferredOrder", CARD, pszSsid, nIndex);
    }
    std::vector<std::string> Preferred()
    {
        std::vector<std::string> names;
        if (const std::optional<WifiConfigList> list = LoadPreferredList(CARD))
            for (const WZC_WLAN_CONFIG& c : list->configs)
                names.emplace_back(reinterpret_cast<const char*>(c.ssid), c.ssidLength);
        return names;
    }
public:
    struct Row {
        std::wstring ssid;
        int visible, preferred, rssi;
        bool operator==(const Row&) const = default;
    };

protected:
    std::vector<Row> Networks(UINT nCapacity, int* pnResult = nullptr)
    {
        // Names are pre-filled with '#', so an entry the call reports but never wrote would read
        // back as '#' text.
        std::vector<WIFI_NETWORK_INFO> infos(nCapacity + 1);
        for (WIFI_NETWORK_INFO& info : infos) std::wmemset(info.szSsid, L'#', 33);
        // The count starts far above any capacity used here, so a success that never sets it fails
        // the EXPECT_LE check.
        UINT nCount = 0xA5A5;
        const int nResult = m_devctl->Call<int>("WIFI_GetAllNetworkInfo", CARD, infos.data(), nCapacity, &nCount);
        if (pnResult) *pnResult = nResult;
        std::vector<Row> rows;
        // On failure no rows are returned; callers that need the code pass pnResult.
        if (nResult != 1) return rows;
        EXPECT_LE(nCount, nCapacity);
        for (UINT i = 0; i < nCount; ++i) rows.push_back({infos[i].szSsid, infos[i].visible, infos[i].preferred, infos[i].rssi});
        return rows;
    }
    std::wstring Current()
    {
        // "unchanged" marks a buffer the call did not touch. Any result other than 1 gives "-".
        WCHAR sz[34] = L"unchanged";
        if (m_devctl->Call<int>("WIFI_GetCurrentActiveNetwork", CARD, sz) != 1) return L"-";
        return sz;
    }

    std::unique_ptr<CDevCtlLibrary> m_devctl;
};
using Rows = std::vector<WifiTest::Row>;
}

TEST_F(WifiTest, CardNameOnlyWhileTheModuleIsPowered)
{
    WCHAR szCard[33] = L"x";
    EXPECT_EQ(Init(), 1);   // bound already
    EXPECT_EQ(m_devctl->Call<int>("WIFI_GetWirelessCardName", szCard, 0), 1);
    EXPECT_STREQ(szCard, L"WLAN1");
    // Index 1 fails because there is a single card.
    EXPECT_EQ(m_devctl->Call<int>("WIFI_GetWirelessCardName", szCard, 1), 0);
    TerminalSet("power.flags", 0);
    // With the power flags cleared, both the card name and the scan fail.
    EXPECT_EQ(m_devctl->Call<int>("WIFI_GetWirelessCardName", szCard, 0), 0);
    EXPECT_EQ(Networks(16), Rows{});

    // Unbound, nothing answers until the next initialisation.
    TerminalSet("power.flags", POWER_WIFI);
    EXPECT_EQ(m_devctl->Call<int>("WIFI_ExitService"), 0);
    EXPECT_EQ(m_devctl->Call<int>("WIFI_GetWirelessCardName", szCard, 0), 0);
    EXPECT_EQ(Init(), 1);
    EXPECT_EQ(m_devctl->Call<int>("WIFI_GetWirelessCardName", szCard, 0), 1);
}

TEST_F(WifiTest, ScanThenPreferredNetworksOutOfRange)
{
    // Scan order is kept. Nothing is preferred yet, so preferred is 0 in each row.
    EXPECT_EQ(Networks(16), (Rows{{L"Office", 1, 0, -50}, {L"UNKNOWN", 1, 0, -85}, {L"Lab", 1, 0, -70},
                                  {L"Office-2", 1, 0, -60}}));
    ASSERT_EQ(SetToPreferred(L"Lab"), 1);
    ASSERT_EQ(SetToPreferred(L"Office"), 1);
    // After the new scenery, Lab is out of range. It is still listed after the scan, with visible
    // 0 and its last rssi of -70.
    SetNetworks({{"Office", -50}, {"Cafe", -91}});
    EXPECT_EQ(Networks(16), (Rows{{L"Office", 1, 1, -50}, {L"Cafe", 1, 0, -91}, {L"Lab", 0, 1, -70}}));
    // A full array takes no more, but a preferred network in it is still marked.
    EXPECT_EQ(Networks(2), (Rows{{L"Office", 1, 1, -50}, {L"Cafe", 1, 0, -91}}));
    // Moving Lab to the front of the preferred list does not let it displace scanned entries when
    // the capacity is 2.
    ASSERT_EQ(Order(L"Lab", 0), 1);
    EXPECT_EQ(Networks(2), (Rows{{L"Office", 1, 1, -50}, {L"Cafe", 1, 0, -91}}));

    int nResult = -1;
    // A capacity of 0 makes the call fail.
    Networks(0, &nResult);
    EXPECT_EQ(nResult, 0);
    SetNetworks({});
    Networks(16, &nResult);
    EXPECT_EQ(nResult, 0);   // nothing in range
}

TEST_F(WifiTest, AnEmptyPreferredListStillListsTheScan)
{
    ASSERT_EQ(SetToPreferred(L"Lab"), 1);
    // Removing the only preferred entry leaves an empty list, yet the scan still returns all four
    // networks.
    ASSERT_EQ(Remove(L"Lab"), 1);
    EXPECT_EQ(Preferred(), std::vector<std::string>{});
    EXPECT_EQ(Networks(16).size(), 4u);
}

TEST_F(WifiTest, PreferredListAddOrderAndRemove)
{
    EXPECT_EQ(SetToPreferred(L"Nowhere"), 0);   // neither preferred nor in range
    EXPECT_EQ(Order(L"Lab", 0), 0);               // no list yet
    ASSERT_EQ(SetToPreferred(L"Lab"), 1);
    ASSERT_EQ(SetToPreferred(L"Office"), 1);
    ASSERT_EQ(SetToPreferred(L"Office-2"), 1);
    EXPECT_EQ(Preferred(), (std::vector<std::string>{"Office-2", "Office", "Lab"}));   // new ones in front
    // Preferring a name already in the list succeeds without adding a second entry.
    EXPECT_EQ(SetToPreferred(L"Lab"), 1);
    EXPECT_EQ(Preferred().size(), 3u);

    // Names are whole: "Office" is not the beginning of "Office-2".
    EXPECT_EQ(IsPreferred(L"Office"), 1);
    EXPECT_EQ(IsPreferred(L"Off"), 0);
    EXPECT_EQ(IsPreferred(L""), 0);
    // Moves Office from index 1 to 0, so Office-2, Office, Lab becomes Office, Office-2, Lab.
    EXPECT_EQ(Order(L"Office", 0), 1);
    EXPECT_EQ(Preferred(), (std::vector<std::string>{"Office", "Office-2", "Lab"}));
    // Moves Lab from index 2 to 1 in the three-entry list.
    EXPECT_EQ(Order(L"Lab", 1), 1);
    EXPECT_EQ(Preferred(), (std::vector<std::string>{"Office", "Lab", "Office-2"}));
    EXPECT_EQ(Order(L"Lab", 3), 0);               // beyond the list
    EXPECT_EQ(Order(L"Nowhere", 2), 1);           // not in the list: nothing to move

    // Removing a name that is not in the list still returns 1.
    EXPECT_EQ(Remove(L"Nowhere"), 1);
    EXPECT_EQ(Remove(L"Office"), 1);
    EXPECT_EQ(Preferred(), (std::vector<std::string>{"Lab", "Office-2"}));

    // A configuration built by the caller goes in front as it is.
    WZC_WLAN_CONFIG config{};
    // The name is counted by ssidLength. Adding the same configuration twice leaves one Home, in
    // front.
    config.length = WZC_CONFIG_SIZE;
    config.ssidLength = 4;
    std::memcpy(config.ssid, "Home", 4);
    config.rssi = -66;
    EXPECT_EQ(m_devctl->Call<int>("WIFI_AddToPreferredNetworkList", CARD, static_cast<const WZC_WLAN_CONFIG*>(&config)), 1);
    EXPECT_EQ(m_devctl->Call<int>("WIFI_AddToPreferredNetworkList", CARD, static_cast<const WZC_WLAN_CONFIG*>(&config)), 1);
    EXPECT_EQ(Preferred(), (std::vector<std::string>{"Home", "Lab", "Office-2"}));
    // Home is out of range, so it appears last with visible 0 and the rssi from its configuration,
    // -66.
    EXPECT_EQ(Networks(16).back(), (Row{L"Home", 0, 1, -66}));

    TerminalSet("power.flags", 0);
    EXPECT_EQ(Remove(L"Lab"), 0);   // the card cannot be asked
}

TEST_F(WifiTest, JoiningThenConnectedWithAddresses)
{
    WCHAR szIp[16] = L"-", szMask[16] = L"-", szGateway[16] = L"-";
    auto ipInfo = [&] { return m_devctl->Call<int>("WIFI_GetAdapterIPInfo", CARD, szIp, szMask, szGateway); };
    // Before any network is preferred the card joins nothing: Current fails, and the address call
    // returns 0 with 0.0.0.0.
    EXPECT_EQ(Current(), L"-");
    EXPECT_EQ(ipInfo(), 0);
    EXPECT_STREQ(szIp, L"0.0.0.0");

    ASSERT_EQ(SetToPreferred(L"Lab"), 1);
    // Preferring Lab makes the card join it at once, but its link counts as up only after
    // WIFI_LINK_SETTLE_MS.
    EXPECT_EQ(Current(), L"Lab");
    EXPECT_EQ(IsConnected(L"Lab"), 0);   // still joining
    TerminalClock::Advance(WIFI_LINK_SETTLE_MS);
    EXPECT_EQ(IsConnected(L"Lab"), 1);
    EXPECT_EQ(IsConnected(L"Office"), 0);
    EXPECT_EQ(m_devctl->Call<int>("WIFI_IsFirstCardConnected"), 0);
    // Once connected, the call fills in the card's address, mask and gateway.
    EXPECT_EQ(ipInfo(), 0);
    EXPECT_STREQ(szIp, L"192.168.1.100");
    EXPECT_STREQ(szMask, L"255.255.255.0");
    EXPECT_STREQ(szGateway, L"192.168.1.1");

    // Moving another network to the front makes the card join it.
    ASSERT_EQ(SetToPreferred(L"Office"), 1);
    // Office, added in front, becomes the network the card joins, and Lab is no longer connected.
    EXPECT_EQ(Current(), L"Office");
    EXPECT_EQ(IsConnected(L"Lab"), 0);

    TerminalSet("power.flags", 0);
    std::wcscpy(szIp, L"kept");
    // With the module off, the call returns ERROR_DEV_NOT_EXIST and leaves the buffers untouched.
    EXPECT_EQ(ipInfo(), ERROR_DEV_NOT_EXIST);
    EXPECT_STREQ(szIp, L"kept");
    EXPECT_EQ(Current(), L"-");
}

TEST_F(WifiTest, CardAddressAndTheAddressesThatAreNone)
{
    WCHAR szMac[18] = {};
    EXPECT_EQ(m_devctl->Call<int>("WIFI_GetFirstCardMACAddr", szMac), 1);
    // Uppercase hex pairs split by colons, 18 characters with the terminator.
    EXPECT_STREQ(szMac, L"00:0B:6B:4C:2A:10");
    // An all-FF card MAC is rejected with result 0 and written to the retail log.
    SetNetworks({}, MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(m_devctl->Call<int>("WIFI_GetFirstCardMACAddr", szMac), 0);
    EXPECT_NE(RetailLog().find("Wrong WiFi MAC Address: FF:FF:FF:FF:FF:FF"), std::string::npos);
}

TEST_F(WifiTest, SignalClassesAtTheirBoundaries)
{
    // Each case sits on a class edge: -91 is NO SIGNAL while -90 is VERY LOW, and -58 is VERY GOOD
    // while -57 is EXCELLENT.
    const struct { int nRssi, nClass; const WCHAR* pszText; } cases[] = {
        {-91, 0, L"NO SIGNAL"}, {-90, 1, L"VERY LOW"}, {-81, 2, L"LOW"}, {-71, 3, L"GOOD"},
        {-67, 4, L"VERY GOOD"}, {-58, 4, L"VERY GOOD"}, {-57, 5, L"EXCELLENT"},
    };
    for (const auto& c : cases) {
        WCHAR szText[16] = {};
        EXPECT_EQ(m_devctl->Call<int>("WIFI_GetSignalClass", c.nRssi), c.nClass) << c.nRssi;
        // The return of WIFI_GetSignalDescript is read as the text itself, the same way Refresh
        // uses it for the signal column.
        EXPECT_STREQ(m_devctl->Call<WCHAR*>("WIFI_GetSignalDescript", c.nRssi, szText), c.pszText) << c.nRssi;
    }
}
