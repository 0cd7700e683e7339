// The wireless service's configuration lists and the networks in range:
// the list bytes as the service reads them from a caller or its registry
// value "PreferredList", and the scenery file of the root. The first record
// of the input is a list, the second the scenery file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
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

void StorePreferred(const std::wstring& card, std::span<const uint8_t> bytes)
{
    HKEY hKey = nullptr;
    const std::wstring key = L"\\Comm\\WirelessConfig\\" + card;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueEx(hKey, L"PreferredList", 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    RegCloseKey(hKey);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    fuzz::UseScratchRoot();
    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    const std::span<const uint8_t> list = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> scenery = records.Next().value_or(std::span<const uint8_t>());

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

    StorePreferred(loaded.card.name, list);
    CheckList(LoadPreferredList(loaded.card.name));
    (void)CurrentLink(loaded);
    return 0;
}
