// The simulated radio behind the wireless service stand-in: the card, the
// networks in range (scenery of the terminal root, in ".terminal/wifi-networks"),
// the preferred list kept in the root's registry, and the association that
// follows from them while the Wi-Fi module is powered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WzcApi.h"

using MacAddress = std::array<BYTE, 6>;

struct WifiNetwork {
    std::string ssid;          // up to 32 bytes; empty for a hidden network
    MacAddress mac{};
    int rssi = -60;            // dBm
    bool bPrivacy = false;
    bool bInfrastructure = true;
    std::string ip = "192.168.1.100";
    std::string mask = "255.255.255.0";
    std::string gateway = "192.168.1.1";
    // The network's WPA pass phrase (8 to 63 characters); empty: the network
    // takes any key.
    std::string passPhrase;
};

struct WifiCard {
    std::wstring name = L"WLAN1";
    MacAddress mac{0x00, 0x0B, 0x6B, 0x4C, 0x2A, 0x10};
};

struct WifiScenery {
    WifiCard card;
    std::vector<WifiNetwork> networks;   // in the order the card lists them
};

// A link takes this long on the terminal's clock from association to an
// address: until then the card is associated but the link is not up.
constexpr int64_t WIFI_LINK_SETTLE_MS = 3000;

// The scenery file of the current root; defaults (one card, no network)
// when it is missing. Lines that do not parse are skipped.
WifiScenery LoadWifiScenery();
bool SaveWifiScenery(const WifiScenery& scenery);
// The file's text form of one network, and back.
std::string FormatMac(const MacAddress& mac);
std::optional<MacAddress> ParseMac(const std::string& text);

// The Wi-Fi module's power, as the power driver reports it.
bool IsWifiPowered();

// The WPA pre-shared key of a pass phrase on a network: PBKDF2-HMAC-SHA1 of
// the pass phrase with the SSID as salt, 4096 rounds, 32 bytes. nullopt for
// a pass phrase outside 8 to 63 characters or an SSID over 32 bytes.
constexpr size_t WPA_PSK_BYTES = 32;
std::optional<std::array<BYTE, WPA_PSK_BYTES>> WpaPskOf(const std::string& passPhrase, const BYTE* pSsid,
                                                        size_t cbSsid);
// Whether a configuration carries a network's key: the pre-shared key of
// its pass phrase (as WZCPassword2Key makes it) or the pass phrase itself.
// A network without a pass phrase takes any configuration.
bool HasNetworkKey(const WZC_WLAN_CONFIG& config, const WifiNetwork& network);

// A configuration record for a network in range.
WZC_WLAN_CONFIG ConfigOf(const WifiNetwork& network);
// The bytes of a configuration list, and the records of such bytes
// (nullopt when the count disagrees with the length).
std::vector<BYTE> ConfigListBytes(const std::vector<WZC_WLAN_CONFIG>& configs, DWORD dwIndex);
struct WifiConfigList {
    DWORD index = 0;
    std::vector<WZC_WLAN_CONFIG> configs;
};
std::optional<WifiConfigList> ParseConfigList(const BYTE* pData, size_t cbData);

// The card's preferred list; nullopt when it was never written.
std::optional<WifiConfigList> LoadPreferredList(const std::wstring& card);
bool SavePreferredList(const std::wstring& card, const WifiConfigList& list);

struct WifiLink {
    bool bAssociated = false;   // a preferred network is in range and joined
    bool bUp = false;           // ... and has given the card its addresses
    WifiNetwork network;
};
// Where the card stands now: the first preferred network in range, in the
// preferred list's order. Remembers when the card moved to it.
WifiLink CurrentLink(const WifiScenery& scenery);
