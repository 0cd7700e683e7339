// The Wi-Fi calls of the device library over the wireless service, both
// as built: the networks in range and the registry's preferred list are the
// outside data, carried by the service's answers (scan list, preferred list,
// associated SSID) into the library's list reader and SSID copies. Records:
// the scenery file, the "PreferredList" bytes, an SSID the caller names
// (8-bit, widened), a configuration to add to the preferred list, a flag
// byte (bit 0: the list is stored raw, not sealed as the service does).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "DevCtl.h"
#include "FuzzSupport.h"
#include "WifiFuzzSupport.h"
#include "core/Registry.h"
#include "core/TerminalRoot.h"
#include "devices/Terminal.h"
#include "wifi/WzcApi.h"

namespace {
constexpr long POWER_WIFI = 0x04;

template <size_t N>
void CheckTerminated(const WCHAR (&sz)[N])
{
    if (std::wmemchr(sz, L'\0', N) == nullptr) std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    static const bool bReady = [] {
        fuzz::UseScratchRoot();
        return TerminalSet("power.flags", POWER_WIFI) && WIFI_InitService() == 1;
    }();
    if (!bReady) std::abort();

    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    const std::span<const uint8_t> scenery = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> preferred = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> ssidBytes = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> configBytes = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> flags = records.Next().value_or(std::span<const uint8_t>());

    fuzz::WriteFileBytes(HostStateFolder() / "wifi-networks", scenery);
    WCHAR szCard[33] = {};
    if (WIFI_GetWirelessCardName(szCard, 0) != 1) return 0;
    CheckTerminated(szCard);
    fuzz::StorePreferred(szCard, preferred, flags.empty() || !(flags[0] & 1));

    // SSID buffers hold 34 characters: a longer name is cut by the library.
    WCHAR szSsid[34] = {};
    for (size_t i = 0; i < ssidBytes.size() && i < 33; ++i) szSsid[i] = WCHAR(ssidBytes[i] ? ssidBytes[i] : '?');

    WIFI_NETWORK_INFO networks[8];
    UINT nCount = 0;
    if (WIFI_GetAllNetworkInfo(szCard, networks, 8, &nCount) == 1) {
        if (nCount > 8) std::abort();
        for (UINT i = 0; i < nCount; ++i) CheckTerminated(networks[i].szSsid);
    }
    WCHAR szActive[34];
    if (WIFI_GetCurrentActiveNetwork(szCard, szActive) == 1) CheckTerminated(szActive);
    WCHAR szMac[18];
    (void)WIFI_GetFirstCardMACAddr(szMac);
    (void)WIFI_IsPreferredNetwork(szCard, szSsid);
    (void)WIFI_IsNetworkConnected(szCard, szSsid);
    (void)WIFI_SetNetworkPreferredOrder(szCard, szSsid, ssidBytes.empty() ? 0 : ssidBytes[0] % 4);
    (void)WIFI_SetNetworkToPreferred(szCard, szSsid);
    if (configBytes.size() >= sizeof(WZC_WLAN_CONFIG)) {
        WZC_WLAN_CONFIG config;
        std::memcpy(&config, configBytes.data(), sizeof config);
        (void)WIFI_AddToPreferredNetworkList(szCard, &config);
    }
    (void)WIFI_RemovePreferredNetwork(szCard, szSsid);
    WCHAR szIp[16], szMask[16], szGateway[16];
    if (WIFI_GetAdapterIPInfo(szCard, szIp, szMask, szGateway) == 0) {
        CheckTerminated(szIp);
        CheckTerminated(szMask);
        CheckTerminated(szGateway);
    }
    return 0;
}
