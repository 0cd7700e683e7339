// The wireless service's configuration lists and the networks in range:
// the list bytes as the service reads them from a caller or its registry
// value "PreferredList" (sealed, or raw bytes that must not open), and the
// scenery file of the root. Records: a list, the scenery file, and a flag
// byte (bit 0: store the list raw instead of sealed).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "WifiFuzzSupport.h"
#include "WifiRadio.h"
#include "core/Registry.h"
#include "core/TerminalRoot.h"

namespace {
void CheckList(const std::optional<WifiConfigList>& list)
{
    if (!list) return;
    for (const WZC_WLAN_CONFIG& config : list->configs)
        if (config.ssidLength > sizeof config.ssid) std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    fuzz::UseScratchRoot();
    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    const std::span<const uint8_t> list = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> scenery = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> flags = records.Next().value_or(std::span<const uint8_t>());
    const bool bRaw = !flags.empty() && (flags[0] & 1);

    // A copy of exactly the list's size, so reading past it is caught.
    std::vector<BYTE> exact(list.begin(), list.end());
    const std::optional<WifiConfigList> parsed = ParseConfigList(exact.data(), exact.size());
    CheckList(parsed);
    if (parsed && parsed->configs.size() * WZC_CONFIG_SIZE + WZC_CONFIG_LIST_HEADER_SIZE > exact.size()) std::abort();

    fuzz::WriteFileBytes(HostStateFolder() / "wifi-networks", scenery);
    const WifiScenery loaded = LoadWifiScenery();
    for (const WifiNetwork& network : loaded.networks) {
        if (network.ssid.size() > 32) std::abort();
        if (ParseMac(FormatMac(network.mac)) != network.mac) std::abort();
    }

    fuzz::StorePreferred(loaded.card.name, list, !bRaw);
    const std::optional<WifiConfigList> stored = LoadPreferredList(loaded.card.name);
    CheckList(stored);
    if (bRaw && stored) std::abort();  // raw bytes never open
    (void)CurrentLink(loaded);
    return 0;
}
