// The wireless service stand-in through its libraries, bound by name as
// their users bind them: interfaces, scan and preferred lists, association
// and the link coming up, the adapter list, and the scenery command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "IpHelper.h"
#include "WifiRadio.h"
#include "WzcApi.h"
#include "core/Clock.h"
#include "core/Library.h"
#include "core/Registry.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
class WzcTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        // Both libraries are loaded by file name, the way their users load them, and stay open
        // until TearDown frees them; every service call in the tests is then looked up by export
        // name through Bind.
        m_hWzc = LoadLibrary(L"wzcsapi.dll");
        m_hIp = LoadLibrary(L"iphlpapi.dll");
        ASSERT_NE(m_hWzc, nullptr);
        ASSERT_NE(m_hIp, nullptr);
        // Each test starts with the module powered and with a freshly saved scenery, so a test
        // that changes the networks in range saves its own and leaves the next test unaffected;
        // setting the flags to 0 later takes the card away.
        TerminalSet("power.flags", 4);
        WifiScenery scenery;
        // Office is the strongest at -50, the second network hides its name and is told apart only
        // by its last address byte 0x22, and Lab at -70 becomes keyed and ad hoc just below; the
        // scan list test reads these same values back out of the records.
        scenery.networks = {Network("Office", 0x11, -50), Network("", 0x22, -85), Network("Lab", 0x33, -70)};
        scenery.networks[2].bPrivacy = true;
        scenery.networks[2].bInfrastructure = false;
        ASSERT_TRUE(SaveWifiScenery(scenery));
    }
    void TearDown() override
    {
        FreeLibrary(m_hWzc);
        FreeLibrary(m_hIp);
        TerminalTest::TearDown();
    }
    // The first five address bytes are fixed, so networks differ only in the last one; fields not
    // set here keep WifiNetwork's defaults.
    static WifiNetwork Network(const char* pszSsid, BYTE nMacLast, int nRssi)
    {
        WifiNetwork network;
        network.ssid = pszSsid;
        network.mac = {0x00, 0x50, 0x56, 0x00, 0x00, nMacLast};
        network.rssi = nRssi;
        return network;
    }
    template <typename F>
    F Bind(const char* pszName)
    {
        // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void;
        // the failure message names the export that was not found.
        auto pfn = reinterpret_cast<F>(GetProcAddress(m_hWzc, pszName));
        EXPECT_NE(pfn, nullptr) << pszName;
        return pfn;
    }
    // Queries the card; the entry's buffers go back before the next query.
    DWORD Query(WZC_INTF_ENTRY& entry, DWORD& dwOut)
    {
        // Releasing first gives back the buffers of the previous answer. The entry is then zeroed,
        // because a query wants every field except the name to be zero. The name points at
        // m_szCard, which the service never frees.
        Bind<PFN_WZCDeleteIntfObjEx>("WZCDeleteIntfObjEx")(&entry);
        entry = WZC_INTF_ENTRY{};
        entry.pszName = m_szCard;
        return Bind<PFN_WZCQueryInterfaceEx>("WZCQueryInterfaceEx")(nullptr, WZC_QUERY_ALL, &entry, &dwOut);
    }
    DWORD SetPreferred(const std::vector<WZC_WLAN_CONFIG>& configs)
    {
        // The list is an 8-byte header followed by one 196-byte record per config, with index 0;
        // for two configs that is 8 + 2·196 = 400 bytes. The vector has to outlive the call
        // because the entry only points into it.
        std::vector<BYTE> bytes = ConfigListBytes(configs, 0);
        WZC_INTF_ENTRY entry{};
        entry.pszName = m_szCard;
        entry.preferredList = {DWORD(bytes.size()), bytes.data()};
        DWORD dwOut = 0;
        // With only WZC_SET_PREFERRED_LIST in the flags, the call writes nothing but the preferred
        // list.
        return Bind<PFN_WZCSetInterfaceEx>("WZCSetInterfaceEx")(nullptr, WZC_SET_PREFERRED_LIST, &entry, &dwOut);
    }

    HMODULE m_hWzc = nullptr;
    HMODULE m_hIp = nullptr;
    // A writable buffer, because pszName is an LPWSTR: 8 wide characters hold "WLAN1" and its
    // terminator.
    WCHAR m_szCard[8] = L"WLAN1";
};

std::string SsidOf(const WZC_WLAN_CONFIG& config)
{
    // The name is taken by ssidLength and not up to a NUL, because the 32 ssid bytes carry no
    // terminator; a hidden network's length of 0 gives "".
    return std::string(reinterpret_cast<const char*>(config.ssid), config.ssidLength);
}
}

TEST_F(WzcTest, TheCardIsListedOnlyWhileItsModuleIsPowered)
{
    auto pfnEnum = Bind<PFN_WZCEnumInterfaces>("WZCEnumInterfaces");
    WZC_INTF_TABLE table{};
    ASSERT_EQ(pfnEnum(nullptr, &table), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(table.count, 1u);
    EXPECT_STREQ(table.pKeys[0].pszName, L"WLAN1");
    // Each name is freed before the key array, because the names are reached through that array.
    std::free(table.pKeys[0].pszName);
    std::free(table.pKeys);

    TerminalSet("power.flags", 0);
    // The table is reused without being reset; the answer sets the count to 0.
    ASSERT_EQ(pfnEnum(nullptr, &table), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(table.count, 0u);
    WZC_INTF_ENTRY entry{};
    DWORD dwOut = 0;
    EXPECT_EQ(Query(entry, dwOut), DWORD(ERROR_FILE_NOT_FOUND));
    ULONG cbInfo = 0;
    auto pfnAdapters = reinterpret_cast<DWORD (*)(IP_ADAPTER_INFO*, ULONG*)>(GetProcAddress(m_hIp, "GetAdaptersInfo"));
    // With no card, asking for the buffer size gives ERROR_NO_DATA instead of the
    // ERROR_BUFFER_OVERFLOW that a present card answers.
    EXPECT_EQ(pfnAdapters(nullptr, &cbInfo), DWORD(ERROR_NO_DATA));
}

TEST_F(WzcTest, ScanListHoldsTheNetworksInRangeAsRecords)
{
    WZC_INTF_ENTRY entry{};
    DWORD dwOut = 0;
    ASSERT_EQ(Query(entry, dwOut), DWORD(ERROR_SUCCESS));
    // With no preferred list written, the card joins nothing, so the associated flag stays clear.
    EXPECT_EQ(dwOut & WZC_ANSWER_ASSOCIATED, 0u);
    EXPECT_EQ(entry.preferredList.pData, nullptr);   // never written
    const std::optional<WifiConfigList> scan = ParseConfigList(entry.scanList.pData, entry.scanList.cbData);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->configs.size(), 3u);
    // Three records behind the header: 8 + 3·196 = 596 bytes.
    EXPECT_EQ(entry.scanList.cbData, 8u + 3u * 196u);
    // The records' bytes where their readers look for them.
    const BYTE* pFirst = entry.scanList.pData + 8;
    DWORD dwSsidLength = 0;
    LONG nRssi = 0;
    // The offsets are the ones the header's static_asserts pin down: ssidLength at 16, ssid at 20
    // and rssi at 56. memcpy reads them without relying on the buffer's alignment. The records
    // come in the scenery's order, so the first one is Office.
    std::memcpy(&dwSsidLength, pFirst + 16, 4);
    std::memcpy(&nRssi, pFirst + 56, 4);
    EXPECT_EQ(dwSsidLength, 6u);
    EXPECT_EQ(std::memcmp(pFirst + 20, "Office", 6), 0);
    EXPECT_EQ(nRssi, -50);
    EXPECT_EQ(SsidOf(scan->configs[1]), "");
    EXPECT_EQ(scan->configs[1].macAddress[5], 0x22);
    EXPECT_EQ(scan->configs[2].privacy, 1u);
    EXPECT_EQ(scan->configs[2].infrastructureMode, WZC_MODE_ADHOC);
    // Deleting clears the buffer pointers the service allocated, but leaves the caller's name
    // pointer as it was.
    Bind<PFN_WZCDeleteIntfObjEx>("WZCDeleteIntfObjEx")(&entry);
    EXPECT_EQ(entry.scanList.pData, nullptr);
    EXPECT_EQ(entry.pszName, m_szCard);
}

TEST_F(WzcTest, TheCardJoinsTheFirstPreferredNetworkInRangeAndComesUpLater)
{
    const WifiScenery scenery = LoadWifiScenery();
    WZC_WLAN_CONFIG away = ConfigOf(Network("Home", 0x44, -60));
    // The preferred order is Home, which is not in range, then Lab, then Office. The card goes by
    // that order, not by strength, so it picks Lab at -70 over Office at -50. Lab carries no pass
    // phrase in this scenery, so no key is checked.
    ASSERT_EQ(SetPreferred({away, ConfigOf(scenery.networks[2]), ConfigOf(scenery.networks[0])}), DWORD(ERROR_SUCCESS));

    WZC_INTF_ENTRY entry{};
    DWORD dwOut = 0;
    ASSERT_EQ(Query(entry, dwOut), DWORD(ERROR_SUCCESS));
    ASSERT_NE(dwOut & WZC_ANSWER_ASSOCIATED, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.ssid.pData), entry.ssid.cbData), "Lab");
    // Right after association the link is not up yet; the media state only turns to 1 once
    // WIFI_LINK_SETTLE_MS has passed on TerminalClock.
    EXPECT_EQ(entry.mediaState, 0u);
    const std::optional<WifiConfigList> preferred = ParseConfigList(entry.preferredList.pData, entry.preferredList.cbData);
    ASSERT_TRUE(preferred);
    ASSERT_EQ(preferred->configs.size(), 3u);
    // The preferred list comes back as it was written, in order, including Home even though Home
    // is out of range.
    EXPECT_EQ(SsidOf(preferred->configs[0]), "Home");

    auto pfnAdapters = reinterpret_cast<DWORD (*)(IP_ADAPTER_INFO*, ULONG*)>(GetProcAddress(m_hIp, "GetAdaptersInfo"));
    IP_ADAPTER_INFO info{};
    ULONG cbInfo = 0;
    // A size of 0 is answered with ERROR_BUFFER_OVERFLOW and the size of one adapter record; a
    // second call with that size fills the record in.
    ASSERT_EQ(pfnAdapters(&info, &cbInfo), DWORD(ERROR_BUFFER_OVERFLOW));
    ASSERT_EQ(cbInfo, sizeof info);
    ASSERT_EQ(pfnAdapters(&info, &cbInfo), DWORD(ERROR_SUCCESS));
    EXPECT_STREQ(info.szAdapterName, "WLAN1");
    // The adapter's address is the card's hardware address.
    EXPECT_EQ(info.address[1], 0x0B);
    // While the link is still connecting, the adapter has no address.
    EXPECT_STREQ(info.ipAddress.szAddress, "0.0.0.0");

    // Once the settle time passes, the link is up and the adapter reports the network's address,
    // mask and gateway.
    TerminalClock::Advance(WIFI_LINK_SETTLE_MS);
    ASSERT_EQ(Query(entry, dwOut), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(entry.mediaState, 1u);
    ASSERT_EQ(pfnAdapters(&info, &cbInfo), DWORD(ERROR_SUCCESS));
    EXPECT_STREQ(info.ipAddress.szAddress, "192.168.1.100");
    EXPECT_STREQ(info.ipMask.szAddress, "255.255.255.0");
    EXPECT_STREQ(info.gateway.szAddress, "192.168.1.1");

    // The network leaves: the card moves to the next preferred one in range.
    WifiScenery changed = scenery;
    // Removing index 2 takes Lab away. The next query walks the preferred list again, skips Home
    // and Lab and joins Office, and the media state goes back to 0 because the new association has
    // to settle too.
    changed.networks.erase(changed.networks.begin() + 2);
    ASSERT_TRUE(SaveWifiScenery(changed));
    ASSERT_EQ(Query(entry, dwOut), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.ssid.pData), entry.ssid.cbData), "Office");
    EXPECT_EQ(entry.mediaState, 0u);
    // Frees the buffers of the last answer.
    Bind<PFN_WZCDeleteIntfObjEx>("WZCDeleteIntfObjEx")(&entry);
}

TEST_F(WzcTest, APreferredListWhoseCountDisagreesWithItsLengthIsRefused)
{
    std::vector<BYTE> bytes = ConfigListBytes({ConfigOf(Network("Office", 0x11, -50))}, 0);
    // The buffer is 8 + 196 = 204 bytes. The cases are: a count of 2 that needs 400 bytes; a count
    // whose size wraps in 32 bits (196 = 49·4, so 0x40000000·196 = 49·2³² becomes 0); a buffer one
    // byte short; an SSID length of 33, above 32; and 7 bytes, which is less than the header.
    const struct { DWORD dwCount; size_t cbGiven; DWORD dwSsidLength; } cases[] = {
        {2, bytes.size(), 6}, {0x40000000, bytes.size(), 6}, {1, bytes.size() - 1, 6}, {1, bytes.size(), 33}, {1, 7, 6},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bad = bytes;
        // The count sits at offset 0, and the first record's ssidLength at 8 + 16 = 24.
        std::memcpy(bad.data(), &c.dwCount, 4);
        std::memcpy(bad.data() + 8 + 16, &c.dwSsidLength, 4);
        WZC_INTF_ENTRY entry{};
        entry.pszName = m_szCard;
        entry.preferredList = {DWORD(c.cbGiven), bad.data()};
        DWORD dwOut = 0;
        EXPECT_EQ(Bind<PFN_WZCSetInterfaceEx>("WZCSetInterfaceEx")(nullptr, WZC_SET_PREFERRED_LIST, &entry, &dwOut),
                  DWORD(ERROR_INVALID_DATA)) << c.dwCount << " " << c.cbGiven;
        // The fixture never writes a preferred list, so finding none afterwards shows that the
        // refused list left nothing stored.
        EXPECT_FALSE(LoadPreferredList(L"WLAN1"));
    }
}

TEST_F(WzcTest, TheCommandChangesTheNetworksInRange)
{
    // The root is quoted for the shell, and the tool's output is thrown away.
    const std::string tool = std::string(TVR_BIN_DIR) + "/wifictl --root '" + Root().string() + "' ";
    ASSERT_EQ(std::system((tool + "add 'Guest Net' 00:50:56:00:00:99 -77 1 adhoc >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((tool + "rssi Office -90 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((tool + "remove Lab >/dev/null").c_str()), 0);
    // "00:50" is not a full address, so the tool prints its usage and exits with 1.
    EXPECT_NE(std::system((tool + "add Bad 00:50 -77 2>/dev/null").c_str()), 0);
    const WifiScenery scenery = LoadWifiScenery();
    // Starting from Office, the hidden network and Lab: Lab is removed and Guest Net is appended,
    // so Guest Net ends up at index 2.
    ASSERT_EQ(scenery.networks.size(), 3u);
    EXPECT_EQ(scenery.networks[0].rssi, -90);
    EXPECT_EQ(scenery.networks[2].ssid, "Guest Net");
    EXPECT_TRUE(scenery.networks[2].bPrivacy);
    EXPECT_FALSE(scenery.networks[2].bInfrastructure);
}

TEST_F(WzcTest, ThePreferredListIsStoredSealed)
{
    WZC_WLAN_CONFIG config = ConfigOf(Network("Office", 0x11, -50));
    const char szKey[] = "pass-phrase-1";
    // Thirteen bytes without a terminator, with keyLength set to match.
    std::memcpy(config.keyMaterial, szKey, sizeof szKey - 1);
    config.keyLength = sizeof szKey - 1;
    // Index 0 and a single config.
    ASSERT_TRUE(SavePreferredList(L"WLAN1", {0, {config}}));
    const std::optional<WifiConfigList> list = LoadPreferredList(L"WLAN1");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->configs.size(), 1u);
    EXPECT_EQ(std::memcmp(list->configs[0].keyMaterial, szKey, sizeof szKey - 1), 0);

    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\Comm\\WirelessConfig\\WLAN1", 0, 0, &hKey), ERROR_SUCCESS);
    BYTE stored[4096];
    DWORD dwType = 0, cbStored = sizeof stored;
    ASSERT_EQ(RegQueryValueEx(hKey, L"PreferredList", nullptr, &dwType, stored, &cbStored), ERROR_SUCCESS);
    const std::string bytes(reinterpret_cast<const char*>(stored), cbStored);
    // Neither the key nor the SSID appears in the stored bytes.
    EXPECT_EQ(bytes.find("pass-phrase"), std::string::npos);
    EXPECT_EQ(bytes.find("Office"), std::string::npos);
    // A changed byte makes the list unreadable, not a different list.
    stored[cbStored / 2] ^= 0x20;
    ASSERT_EQ(RegSetValueEx(hKey, L"PreferredList", 0, REG_BINARY, stored, cbStored), ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_FALSE(LoadPreferredList(L"WLAN1"));
}

// The pass-phrase-to-key vectors published with the WPA key derivation.
TEST_F(WzcTest, PassPhraseBecomesTheStandardPreSharedKey)
{
    const struct {
        const char* pszPassPhrase;
        const char* pszSsid;
        const char* pszPskHex;
    } cases[] = {
        {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
        {"ThisIsAPassword", "ThisIsASSID", "0dc6e368c20ad8b091d39484626366da2481302443ee8419b473201c1b64a0b6"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ",
         "becb93866bb8c3832cb777c2f559807c8c59afcb6eae734885001300a981cc62"},
    };
    auto pfnPassword2Key = Bind<PFN_WZCPassword2Key>("WZCPassword2Key");
    for (const auto& c : cases) {
        WZC_WLAN_CONFIG config = ConfigOf(Network(c.pszSsid, 0x11, -50));
        // Filling the key with 0xA5 first means the check only passes if all 32 bytes are written.
        std::memset(config.keyMaterial, 0xA5, sizeof config.keyMaterial);
        ASSERT_EQ(pfnPassword2Key(&config, c.pszPassPhrase), DWORD(ERROR_SUCCESS)) << c.pszSsid;
        EXPECT_EQ(config.keyLength, 32u);
        std::string hex;
        char sz[3];
        for (BYTE b : config.keyMaterial) {
            // Two lowercase hex digits per byte; sz holds the two digits and the terminator.
            std::snprintf(sz, sizeof sz, "%02x", b);
            hex += sz;
        }
        EXPECT_EQ(hex, c.pszPskHex) << c.pszSsid;
    }
    // Outside 8 to 63 printable characters there is no key: the record stays.
    for (const char* pszBad : {"short", "", "tab\there-and-more",
                               "0123456789012345678901234567890123456789012345678901234567890123"}) {
        WZC_WLAN_CONFIG config = ConfigOf(Network("Office", 0x11, -50));
        config.keyLength = 3;
        EXPECT_EQ(pfnPassword2Key(&config, pszBad), DWORD(ERROR_INVALID_PARAMETER)) << pszBad;
        EXPECT_EQ(config.keyLength, 3u);
    }
    // A name longer than 32 bytes is refused even with a valid phrase.
    WZC_WLAN_CONFIG config{};
    config.ssidLength = 33;
    EXPECT_EQ(pfnPassword2Key(&config, "password"), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(WzcTest, AKeyedNetworkIsJoinedOnlyWithItsKey)
{
    WifiScenery scenery = LoadWifiScenery();
    scenery.networks[2].passPhrase = "lab pass phrase";
    ASSERT_TRUE(SaveWifiScenery(scenery));
    // The saved scenery keeps the pass phrase across saving and loading.
    ASSERT_EQ(LoadWifiScenery().networks[2].passPhrase, "lab pass phrase");
    auto pfnPassword2Key = Bind<PFN_WZCPassword2Key>("WZCPassword2Key");
    // Returns the joined network's name, or "-" when the answer is not associated, and frees the
    // answer's buffers.
    auto joined = [&] {
        WZC_INTF_ENTRY entry{};
        DWORD dwOut = 0;
        EXPECT_EQ(Query(entry, dwOut), DWORD(ERROR_SUCCESS));
        std::string ssid = (dwOut & WZC_ANSWER_ASSOCIATED) != 0
                               ? std::string(reinterpret_cast<char*>(entry.ssid.pData), entry.ssid.cbData)
                               : "-";
        Bind<PFN_WZCDeleteIntfObjEx>("WZCDeleteIntfObjEx")(&entry);
        return ssid;
    };

    WZC_WLAN_CONFIG lab = ConfigOf(scenery.networks[2]);
    // This gives a full 32-byte key, but one derived from the wrong phrase.
    ASSERT_EQ(pfnPassword2Key(&lab, "not the phrase"), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(SetPreferred({lab}), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(joined(), "-");
    // With a wrong key first, the card goes on to the next preferred network.
    ASSERT_EQ(SetPreferred({lab, ConfigOf(scenery.networks[0])}), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(joined(), "Office");
    // No key at all is a wrong key too.
    ASSERT_EQ(SetPreferred({ConfigOf(scenery.networks[2])}), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(joined(), "-");

    ASSERT_EQ(pfnPassword2Key(&lab, "lab pass phrase"), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(SetPreferred({lab, ConfigOf(scenery.networks[0])}), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(joined(), "Lab");
    // The pass phrase itself as the key material is taken too.
    WZC_WLAN_CONFIG plain = ConfigOf(scenery.networks[2]);
    // "lab pass phrase" is 15 characters.
    std::memcpy(plain.keyMaterial, "lab pass phrase", 15);
    plain.keyLength = 15;
    ASSERT_EQ(SetPreferred({plain}), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(joined(), "Lab");
}

TEST_F(WzcTest, SceneryFilesWithoutKeysReadAsBefore)
{
    const std::string tool = std::string(TVR_BIN_DIR) + "/wifictl --root '" + Root().string() + "' ";
    // The ten-argument form adds the addresses and a pass phrase; the seven-character phrase that
    // follows is refused.
    ASSERT_EQ(std::system((tool + "add Keyed 00:50:56:00:00:98 -60 1 infrastructure 10.0.0.5 255.0.0.0 10.0.0.1"
                                  " 'twelve chars' >/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + "add Short 00:50:56:00:00:97 -60 1 infrastructure 10.0.0.5 255.0.0.0 10.0.0.1"
                                  " seven77 2>/dev/null").c_str()), 0);
    WifiScenery scenery = LoadWifiScenery();
    // The three networks from SetUp plus Keyed make four.
    ASSERT_EQ(scenery.networks.size(), 4u);
    EXPECT_EQ(scenery.networks[3].passPhrase, "twelve chars");
    EXPECT_EQ(scenery.networks[3].ip, "10.0.0.5");
    EXPECT_EQ(scenery.networks[0].passPhrase, "");

    // Lines written before networks had keys: six and nine fields.
    std::ofstream(HostStateFolder() / "wifi-networks")
        << "card\tWLAN1\t00:0B:6B:4C:2A:10\n"
        << "network\tOld\t00:50:56:00:00:01\t-40\t1\tinfrastructure\n"
        << "network\tOlder\t00:50:56:00:00:02\t-41\t0\tadhoc\t10.1.1.1\t255.255.0.0\t10.1.0.1\n"
        << "network\tBadKey\t00:50:56:00:00:03\t-42\t1\tadhoc\t10.1.1.1\t255.255.0.0\t10.1.0.1\tshort\n";
    scenery = LoadWifiScenery();
    ASSERT_EQ(scenery.networks.size(), 2u);
    EXPECT_EQ(scenery.networks[0].ssid, "Old");
    EXPECT_EQ(scenery.networks[1].gateway, "10.1.0.1");
    ASSERT_EQ(SetPreferred({ConfigOf(scenery.networks[0])}), DWORD(ERROR_SUCCESS));
    // Old asks for privacy but has no pass phrase in the scenery, and ConfigOf gives no key, yet
    // it is still joined.
    EXPECT_TRUE(CurrentLink(scenery).bAssociated);   // no key asked, none checked
}
