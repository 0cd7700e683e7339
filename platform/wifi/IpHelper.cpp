// The IP helper's adapter list over the simulated radio: the wireless card
// while its module is powered, with the addresses of the network it is up on.
#include "IpHelper.h"

#include <cstring>

#include "WifiRadio.h"
#include "core/Strings.h"

namespace {
void PutAddress(IP_ADDR_STRING& address, const std::string& text)
{
    CopyTerminated(text, address.szAddress, sizeof address.szAddress);
}
}

extern "C" DWORD GetAdaptersInfo(IP_ADAPTER_INFO* pInfo, ULONG* pcbBuffer)
{
    if (pcbBuffer == nullptr) return ERROR_INVALID_PARAMETER;
    if (!IsWifiPowered()) return ERROR_NO_DATA;
    if (pInfo == nullptr || *pcbBuffer < sizeof(IP_ADAPTER_INFO)) {
        *pcbBuffer = sizeof(IP_ADAPTER_INFO);
        return ERROR_BUFFER_OVERFLOW;
    }
    const WifiScenery scenery = LoadWifiScenery();
    const WifiLink link = CurrentLink(scenery);
    *pInfo = IP_ADAPTER_INFO{};
    CopyTerminated(Utf8FromWide(scenery.card.name), pInfo->szAdapterName, sizeof pInfo->szAdapterName);
    CopyTerminated(std::string_view("Wireless LAN card"), pInfo->szDescription, sizeof pInfo->szDescription);
    pInfo->addressLength = 6;
    std::memcpy(pInfo->address, scenery.card.mac.data(), 6);
    pInfo->index = 1;
    PutAddress(pInfo->ipAddress, link.bUp ? link.network.ip : "0.0.0.0");
    PutAddress(pInfo->ipMask, link.bUp ? link.network.mask : "0.0.0.0");
    PutAddress(pInfo->gateway, link.bUp ? link.network.gateway : "0.0.0.0");
    return ERROR_SUCCESS;
}
