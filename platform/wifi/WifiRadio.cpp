// The simulated radio: the scenery file, the preferred list in the registry
// and the association state file, all in the current terminal root.
#include "WifiRadio.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Checked.h"
#include "core/Clock.h"
#include "core/Registry.h"
#include "core/SealedSecret.h"
#include "core/TerminalRoot.h"
#include "devices/Terminal.h"

namespace fs = std::filesystem;

namespace {
// The bit of the terminal's "power.flags" value that IsWifiPowered tests; the adapter list and the
// interface calls treat the card as absent while it is clear.
constexpr BYTE POWER_FLAG_WIFI = 0x04;
const WCHAR* const PREFERRED_KEY = L"\\Comm\\WirelessConfig\\";
const WCHAR* const PREFERRED_VALUE = L"PreferredList";
// Upper bound on the records in a preferred list, enforced both when the list is parsed and before
// it is saved.
constexpr size_t MAX_PREFERRED = 64;

fs::path SceneryFile() { return HostStateFolder() / "wifi-networks"; }
fs::path LinkFile() { return HostStateFolder() / "wifi-link"; }

// Splits on every tab and always returns at least one field, so callers may read fields[0] without
// checking; "a\t\tb" gives "a", "" and "b", and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t nStart = 0;
    for (;;) {
        const size_t nTab = line.find('\t', nStart);
        fields.push_back(line.substr(nStart, nTab - nStart));
        if (nTab == std::string::npos) return fields;
        nStart = nTab + 1;
    }
}

std::optional<int> ParseInt(const std::string& text)
{
    // Six characters at most keeps the value well inside int (for example "-99999"), so the
    // narrowing on return cannot overflow.
    if (text.empty() || text.size() > 6) return std::nullopt;
    char* pEnd = nullptr;
    const long n = std::strtol(text.c_str(), &pEnd, 10);
    // strtol stops at the first character that is not a digit, so "12x" or a lone "-" leave pEnd
    // on something other than the terminator and are refused.
    if (*pEnd != '\0') return std::nullopt;
    return int(n);
}

// Only the length is checked: 15 characters is the longest dotted quad and leaves room for the
// terminator in the adapter list's 16-byte address fields.
bool IsAddressText(const std::string& text) { return !text.empty() && text.size() <= 15; }

// Upper-case hex of each byte, so an SSID with spaces or tabs still forms a single word in the
// whitespace-separated link file; "ab" becomes "6162".
std::string HexOf(const std::string& bytes)
{
    std::string hex;
    char sz[3];
    for (unsigned char c : bytes) {
        std::snprintf(sz, sizeof sz, "%02X", c);
        hex += sz;
    }
    return hex;
}

bool SameNetwork(const WZC_WLAN_CONFIG& config, const WifiNetwork& network)
{
    // A length beyond the buffer would make the comparison below read past it.
    if (config.ssidLength > sizeof config.ssid) return false;
    // A hidden network is told apart by its access point alone.
    if (network.ssid.empty())
        return config.ssidLength == 0 && std::memcmp(config.macAddress, network.mac.data(), 6) == 0;
    return config.ssidLength == network.ssid.size() &&
           std::memcmp(config.ssid, network.ssid.data(), network.ssid.size()) == 0;
}

// Length bounds 8 to 63 also keep the pass phrase apart from a 32-byte pre-shared key, and the
// check for printable ASCII keeps tabs and line breaks out of the scenery file.
bool IsPassPhrase(const std::string& text)
{
    if (text.size() < 8 || text.size() > 63) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;   // printable ASCII, as the standard asks
    return true;
}

// The text goes to a ".new" file next to the target and is then renamed over it, so a reader sees
// the old content or the new, never a half-written file; false if the write or the rename fails.
bool WriteFileAtomically(const fs::path& path, const std::string& text)
{
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code error;
    fs::rename(temp, path, error);
    return !error;
}
}

std::string FormatMac(const MacAddress& mac)
{
    // 17 characters for "XX:XX:XX:XX:XX:XX" plus the terminator.
    char sz[18];
    std::snprintf(sz, sizeof sz, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return sz;
}

std::optional<MacAddress> ParseMac(const std::string& text)
{
    // Expects exactly six two-digit hex bytes with colons between them; either letter case is
    // accepted.
    if (text.size() != 17) return std::nullopt;
    MacAddress mac{};
    for (size_t i = 0; i < 6; ++i) {
        // Byte i starts at offset i*3 and its separator sits just before it: byte 1 starts at 3
        // with its colon at 2.
        if (i > 0 && text[i * 3 - 1] != ':') return std::nullopt;
        unsigned nByte = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[i * 3 + k];
            unsigned nDigit;
            if (c >= '0' && c <= '9') nDigit = unsigned(c - '0');
            else if (c >= 'A' && c <= 'F') nDigit = unsigned(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f') nDigit = unsigned(c - 'a' + 10);
            else return std::nullopt;
            // The two digits build the byte high nibble first: "0B" gives 0*16 + 11 = 11.
            nByte = nByte * 16 + nDigit;
        }
        mac[i] = BYTE(nByte);
    }
    return mac;
}

WifiScenery LoadWifiScenery()
{
    WifiScenery scenery;
    // A missing file leaves the stream failed, so the loop never runs and the default card with no
    // networks comes back.
    std::ifstream in(SceneryFile(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return of files with CR-LF line ends so the last field compares and
        // parses cleanly.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> fields = SplitTabs(line);
        // A later valid card line replaces an earlier one; a card line that fails to parse leaves
        // the previous card in place.
        if (fields[0] == "card" && fields.size() == 3) {
            const std::optional<MacAddress> mac = ParseMac(fields[2]);
            if (!mac || fields[1].empty() || fields[1].size() > 32) continue;
            // Each byte of the name becomes one wide character, so the name is expected to be
            // ASCII.
            scenery.card.name.assign(fields[1].begin(), fields[1].end());
            scenery.card.mac = *mac;
        } else if (fields[0] == "network" && (fields.size() == 6 || fields.size() == 9 || fields.size() == 10)) {
            WifiNetwork network;
            const std::optional<MacAddress> mac = ParseMac(fields[2]);
            const std::optional<int> rssi = ParseInt(fields[3]);
            if (fields[1].size() > 32 || !mac || !rssi) continue;
            if (fields[4] != "0" && fields[4] != "1") continue;
            if (fields[5] != "infrastructure" && fields[5] != "adhoc") continue;
            network.ssid = fields[1];
            network.mac = *mac;
            network.rssi = *rssi;
            network.bPrivacy = fields[4] == "1";
            network.bInfrastructure = fields[5] == "infrastructure";
            // A network whose addresses or pass phrase fail is dropped entirely, not kept with
            // defaults.
            if (fields.size() >= 9) {
                if (!IsAddressText(fields[6]) || !IsAddressText(fields[7]) || !IsAddressText(fields[8])) continue;
                network.ip = fields[6];
                network.mask = fields[7];
                network.gateway = fields[8];
            }
            if (fields.size() == 10) {
                if (!IsPassPhrase(fields[9])) continue;
                network.passPhrase = fields[9];
            }
            scenery.networks.push_back(network);
        }
    }
    return scenery;
}

bool SaveWifiScenery(const WifiScenery& scenery)
{
    std::ostringstream out;
    // The comment line starts with "#", which the loader ignores because it is neither a card nor
    // a network line.
    out << "# card NAME MAC / network SSID MAC RSSI PRIVACY infrastructure|adhoc [IP MASK GATEWAY [PASSPHRASE]],"
           " tab-separated\n";
    out << "card\t" << std::string(scenery.card.name.begin(), scenery.card.name.end()) << '\t'
        << FormatMac(scenery.card.mac) << '\n';
    for (const WifiNetwork& n : scenery.networks) {
        // A tab or line break in the SSID would split the record when it is read back, so the
        // whole save is refused and the file is left as it was.
        if (n.ssid.size() > 32 || n.ssid.find_first_of("\t\r\n") != std::string::npos) return false;
        if (!n.passPhrase.empty() && !IsPassPhrase(n.passPhrase)) return false;
        out << "network\t" << n.ssid << '\t' << FormatMac(n.mac) << '\t' << n.rssi << '\t' << (n.bPrivacy ? 1 : 0)
            << '\t' << (n.bInfrastructure ? "infrastructure" : "adhoc") << '\t' << n.ip << '\t' << n.mask << '\t'
            << n.gateway;
        // Only a keyed network has the tenth field, so files of networks
        // without keys read the same everywhere.
        if (!n.passPhrase.empty()) out << '\t' << n.passPhrase;
        out << '\n';
    }
    return WriteFileAtomically(SceneryFile(), out.str());
}

// Refuses input before deriving, so the PBKDF2 call only sees lengths that fit in int.
std::optional<std::array<BYTE, WPA_PSK_BYTES>> WpaPskOf(const std::string& passPhrase, const BYTE* pSsid,
                                                        size_t cbSsid)
{
    if (!IsPassPhrase(passPhrase) || cbSsid > 32 || (pSsid == nullptr && cbSsid != 0)) return std::nullopt;
    std::array<BYTE, WPA_PSK_BYTES> psk{};
    // A hidden network's SSID is empty; a one-byte dummy still gives the library a non-null salt
    // pointer while the salt length passed stays zero.
    static const BYTE NO_SSID = 0;
    if (PKCS5_PBKDF2_HMAC_SHA1(passPhrase.data(), int(passPhrase.size()), cbSsid != 0 ? pSsid : &NO_SSID, int(cbSsid),
                               4096, int(psk.size()), psk.data()) != 1)
        return std::nullopt;
    return psk;
}

bool HasNetworkKey(const WZC_WLAN_CONFIG& config, const WifiNetwork& network)
{
    if (network.passPhrase.empty()) return true;
    // Lengths beyond their buffers would make the comparisons below read past them.
    if (config.keyLength > sizeof config.keyMaterial || config.ssidLength > sizeof config.ssid) return false;
    // A configuration holding the pass phrase itself matches byte for byte; otherwise the derived
    // 32-byte key must match.
    if (config.keyLength == network.passPhrase.size() &&
        std::memcmp(config.keyMaterial, network.passPhrase.data(), config.keyLength) == 0)
        return true;
    // The salt is the SSID the configuration names: a hidden network's
    // configuration names none.
    const auto psk = WpaPskOf(network.passPhrase, config.ssid, config.ssidLength);
    return psk && config.keyLength == WPA_PSK_BYTES && std::memcmp(config.keyMaterial, psk->data(), WPA_PSK_BYTES) == 0;
}

bool IsWifiPowered() { return (TerminalGetLong("power.flags") & POWER_FLAG_WIFI) != 0; }

WZC_WLAN_CONFIG ConfigOf(const WifiNetwork& network)
{
    WZC_WLAN_CONFIG config{};
    // Zero-initialised first, so the key fields are empty and an SSID over 32 bytes is cut to the
    // field's size.
    config.length = WZC_CONFIG_SIZE;
    std::memcpy(config.macAddress, network.mac.data(), 6);
    config.ssidLength = DWORD(std::min<size_t>(network.ssid.size(), sizeof config.ssid));
    std::memcpy(config.ssid, network.ssid.data(), config.ssidLength);
    config.privacy = network.bPrivacy ? 1 : 0;
    config.rssi = network.rssi;
    config.infrastructureMode = network.bInfrastructure ? WZC_MODE_INFRASTRUCTURE : WZC_MODE_ADHOC;
    return config;
}

std::vector<BYTE> ConfigListBytes(const std::vector<WZC_WLAN_CONFIG>& configs, DWORD dwIndex)
{
    // An empty list is just the header: count 0 followed by the index.
    std::vector<BYTE> bytes(WZC_CONFIG_LIST_HEADER_SIZE + configs.size() * WZC_CONFIG_SIZE);
    const DWORD dwCount = DWORD(configs.size());
    // The records are little-endian like the host: the list is their bytes in a row.
    std::memcpy(bytes.data(), &dwCount, 4);
    std::memcpy(bytes.data() + 4, &dwIndex, 4);
    if (!configs.empty())
        std::memcpy(bytes.data() + WZC_CONFIG_LIST_HEADER_SIZE, configs.data(), configs.size() * WZC_CONFIG_SIZE);
    return bytes;
}

std::optional<WifiConfigList> ParseConfigList(const BYTE* pData, size_t cbData)
{
    if (pData == nullptr) return std::nullopt;
    CByteReader in(std::span<const BYTE>(pData, cbData));
    const std::optional<DWORD> count = in.ReadU32LE();
    const std::optional<DWORD> index = in.ReadU32LE();
    // Both header words must be present; a count over 64 is refused before any size is computed.
    if (!count || !index || *count > MAX_PREFERRED) return std::nullopt;
    size_t cbConfigs = 0;
    // The byte count of the records is the count times the record size, checked for overflow;
    // trailing bytes past the records are tolerated.
    if (!CheckedMul(size_t(*count), size_t(WZC_CONFIG_SIZE), cbConfigs) || cbConfigs > in.Remaining())
        return std::nullopt;
    WifiConfigList list;
    list.index = *index;
    list.configs.resize(*count);
    // Records are copied as raw bytes after the header, so they carry whatever the caller or the
    // registry put in them.
    if (cbConfigs > 0) std::memcpy(list.configs.data(), pData + WZC_CONFIG_LIST_HEADER_SIZE, cbConfigs);
    for (WZC_WLAN_CONFIG& config : list.configs) {
        // A length beyond the field would let a reader run past it.
        if (config.ssidLength > sizeof config.ssid) return std::nullopt;
    }
    return list;
}

std::optional<WifiConfigList> LoadPreferredList(const std::wstring& card)
{
    HKEY hKey = nullptr;
    const std::wstring key = PREFERRED_KEY + card;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, 0, &hKey) != ERROR_SUCCESS) return std::nullopt;
    DWORD dwType = 0;
    DWORD cbData = 0;
    std::optional<WifiConfigList> list;
    // The first query only learns the size and type; any other type leaves the list absent.
    if (RegQueryValueEx(hKey, PREFERRED_VALUE, nullptr, &dwType, nullptr, &cbData) == ERROR_SUCCESS &&
        dwType == REG_BINARY) {
        std::vector<BYTE> bytes(cbData);
        if (RegQueryValueEx(hKey, PREFERRED_VALUE, nullptr, &dwType, bytes.data(), &cbData) == ERROR_SUCCESS) {
            // Shrinks to the size the second query reports, in case the value got smaller between
            // the two queries.
            bytes.resize(std::min<size_t>(cbData, bytes.size()));
            // Bytes that cannot be unsealed or parsed give nullopt, the same as a list never
            // written.
            if (const auto plain = UnsealSecret(bytes)) list = ParseConfigList(plain->data(), plain->size());
        }
    }
    RegCloseKey(hKey);
    return list;
}

bool SavePreferredList(const std::wstring& card, const WifiConfigList& list)
{
    if (list.configs.size() > MAX_PREFERRED) return false;
    HKEY hKey = nullptr;
    const std::wstring key = PREFERRED_KEY + card;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    // The list carries the networks' keys: it is stored sealed.
    const auto sealed = SealSecret(ConfigListBytes(list.configs, list.index));
    // A sealing failure becomes ERROR_CANTWRITE and nothing is stored.
    const LONG nResult = sealed ? RegSetValueEx(hKey, PREFERRED_VALUE, 0, REG_BINARY, sealed->data(),
                                                DWORD(sealed->size()))
                                : LONG(ERROR_CANTWRITE);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS;
}

WifiLink CurrentLink(const WifiScenery& scenery)
{
    WifiLink link;
    // With the module off no preferred list is consulted, so the link ends up neither associated
    // nor up and the link file is reset to "-".
    const std::optional<WifiConfigList> preferred = IsWifiPowered() ? LoadPreferredList(scenery.card.name) : std::nullopt;
    if (preferred) {
        // The preferred list's order wins over the scenery's: the first configuration with a
        // matching network in range and an acceptable key is joined.
        for (const WZC_WLAN_CONFIG& config : preferred->configs) {
            for (const WifiNetwork& network : scenery.networks) {
                // A wrong key leaves the card unassociated with that
                // network; it goes on to the next preferred one.
                if (SameNetwork(config, network) && HasNetworkKey(config, network)) {
                    link.bAssociated = true;
                    link.network = network;
                    break;
                }
            }
            if (link.bAssociated) break;
        }
    }
    // The link file remembers which network the card joined and since when,
    // so every process of the terminal sees the same link come up.
    const std::string target = link.bAssociated ? HexOf(link.network.ssid) + "-" + FormatMac(link.network.mac) : "";
    std::string stored;
    long long nSinceMs = 0;
    {
        std::ifstream in(LinkFile());
        in >> stored >> nSinceMs;
    }
    // "-" in the file stands for no network; a missing or unreadable file leaves stored empty with
    // a time of 0.
    if (stored == "-") stored.clear();
    const int64_t nNowMs = TerminalClock::NowMs();
    // A new target, or a stored time in the future of the clock, restarts the settle period from
    // now and rewrites the file.
    if (stored != target || nSinceMs > nNowMs) {
        nSinceMs = nNowMs;
        WriteFileAtomically(LinkFile(), (target.empty() ? std::string("-") : target) + " " + std::to_string(nSinceMs) + "\n");
    }
    // Joined at 10000 ms: at 12500 the card is associated but not up, at 13000 it is up with the
    // network's addresses.
    link.bUp = link.bAssociated && nNowMs - nSinceMs >= WIFI_LINK_SETTLE_MS;
    return link;
}
