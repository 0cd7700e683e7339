// The wireless configuration service's client calls over the simulated
// radio. Only the local service exists: a server name other than none is
// refused. Nothing here touches a real interface.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "WifiRadio.h"
#include "WzcApi.h"
#include "core/Registry.h"

namespace {
constexpr DWORD DEFAULT_SCAN_INTERVAL_MS = 60000;
constexpr DWORD DEFAULT_ASSOCIATE_TIMEOUT_MS = 3000;
const WCHAR* const CONTEXT_KEY = L"\\Comm\\WirelessConfig";

// Memory comes from malloc because WZCDeleteIntfObjEx releases it with free; zero bytes give null.
BYTE* CopyOut(const void* pData, size_t cbData)
{
    if (cbData == 0) return nullptr;
    BYTE* p = static_cast<BYTE*>(std::malloc(cbData));
    if (p) std::memcpy(p, pData, cbData);
    return p;
}

// When the copy cannot be made the length is set to 0, so pData and cbData never disagree.
void Answer(WZC_RAW_DATA& raw, const void* pData, size_t cbData)
{
    raw.pData = CopyOut(pData, cbData);
    raw.cbData = raw.pData ? DWORD(cbData) : 0;
}

WCHAR* CopyText(const std::wstring& text)
{
    // The copy includes the terminator; the caller releases it with free.
    WCHAR* p = static_cast<WCHAR*>(std::malloc((text.size() + 1) * sizeof(WCHAR)));
    if (p) std::wmemcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// The card the entry names, when it is there: the card leaves the bus when
// its module is switched off.
bool FindCard(const WZC_INTF_ENTRY* pEntry, WifiScenery& scenery)
{
    if (pEntry == nullptr || pEntry->pszName == nullptr || !IsWifiPowered()) return false;
    scenery = LoadWifiScenery();
    // The name must match the card in the scenery exactly; the scenery loaded here is reused by
    // the caller.
    return scenery.card.name == pEntry->pszName;
}

DWORD ReadContextValue(HKEY hKey, const WCHAR* pszName, DWORD dwDefault)
{
    DWORD dwValue = 0, dwType = 0, cbValue = sizeof dwValue;
    // Falls back to the default unless the value exists, is a DWORD and is exactly four bytes
    // long.
    if (RegQueryValueEx(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbValue) != ERROR_SUCCESS ||
        dwType != REG_DWORD || cbValue != sizeof dwValue)
        return dwDefault;
    return dwValue;
}
}

extern "C" DWORD WZCEnumInterfaces(LPWSTR pszServer, WZC_INTF_TABLE* pTable) noexcept
{
    // Only the local service (a null server) is accepted.
    if (pTable == nullptr || pszServer != nullptr) return ERROR_INVALID_PARAMETER;
    *pTable = WZC_INTF_TABLE{};
    // With the module off the table is returned empty but the call still succeeds.
    if (!IsWifiPowered()) return ERROR_SUCCESS;
    const WifiScenery scenery = LoadWifiScenery();
    pTable->pKeys = static_cast<WZC_INTF_KEY*>(std::calloc(1, sizeof(WZC_INTF_KEY)));
    if (pTable->pKeys == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    pTable->pKeys[0].pszName = CopyText(scenery.card.name);
    // If the name cannot be copied, the key array is freed so the table is left empty.
    if (pTable->pKeys[0].pszName == nullptr) {
        std::free(pTable->pKeys);
        pTable->pKeys = nullptr;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    pTable->count = 1;
    return ERROR_SUCCESS;
}

extern "C" DWORD WZCQueryInterfaceEx(LPWSTR pszServer, DWORD dwInFlags, WZC_INTF_ENTRY* pEntry,
                                     DWORD* pdwOutFlags) noexcept
{
    if (pdwOutFlags) *pdwOutFlags = 0;
    if (pEntry == nullptr || pszServer != nullptr) return ERROR_INVALID_PARAMETER;
    WifiScenery scenery;
    if (!FindCard(pEntry, scenery)) return ERROR_FILE_NOT_FOUND;
    const WifiLink link = CurrentLink(scenery);
    // Only flags the caller asked for are echoed; the associated bit is set below only when there
    // is an association.
    DWORD dwOut = dwInFlags & WZC_QUERY_ALL & ~WZC_ANSWER_ASSOCIATED;
    pEntry->pszDescription = CopyText(L"Wireless LAN card");
    // Media is connected only once the link has settled, not at association.
    pEntry->mediaState = link.bUp ? 1 : 0;
    pEntry->infrastructureMode = link.bAssociated && !link.network.bInfrastructure ? WZC_MODE_ADHOC
                                                                                   : WZC_MODE_INFRASTRUCTURE;
    if (link.bAssociated) {
        Answer(pEntry->ssid, link.network.ssid.data(), link.network.ssid.size());
        Answer(pEntry->bssid, link.network.mac.data(), link.network.mac.size());
        dwOut |= WZC_ANSWER_ASSOCIATED;
    }
    std::vector<WZC_WLAN_CONFIG> scan;
    for (const WifiNetwork& network : scenery.networks) scan.push_back(ConfigOf(network));
    // The scan list covers every network in range, whether or not it is preferred, with index 0.
    const std::vector<BYTE> scanBytes = ConfigListBytes(scan, 0);
    Answer(pEntry->scanList, scanBytes.data(), scanBytes.size());
    // When no list was ever stored, preferredList stays as the caller gave it.
    if (const std::optional<WifiConfigList> preferred = LoadPreferredList(scenery.card.name)) {
        const std::vector<BYTE> bytes = ConfigListBytes(preferred->configs, preferred->index);
        Answer(pEntry->preferredList, bytes.data(), bytes.size());
    }
    if (pdwOutFlags) *pdwOutFlags = dwOut;
    return ERROR_SUCCESS;
}

extern "C" DWORD WZCSetInterfaceEx(LPWSTR pszServer, DWORD dwInFlags, WZC_INTF_ENTRY* pEntry, DWORD* pdwOutFlags) noexcept
{
    if (pdwOutFlags) *pdwOutFlags = 0;
    if (pEntry == nullptr || pszServer != nullptr) return ERROR_INVALID_PARAMETER;
    WifiScenery scenery;
    if (!FindCard(pEntry, scenery)) return ERROR_FILE_NOT_FOUND;
    // Without the preferred-list flag nothing is read or saved, yet the call still succeeds.
    if ((dwInFlags & WZC_SET_PREFERRED_LIST) == 0) return ERROR_SUCCESS;
    // The list is the caller's bytes: its count must fit its length.
    const std::optional<WifiConfigList> list = ParseConfigList(pEntry->preferredList.pData, pEntry->preferredList.cbData);
    if (!list) return ERROR_INVALID_DATA;
    // Saving seals the list and writes it to the card's key in the registry.
    if (!SavePreferredList(scenery.card.name, *list)) return ERROR_CANTWRITE;
    CurrentLink(scenery);   // the card moves to the new first choice at once
    if (pdwOutFlags) *pdwOutFlags = WZC_SET_PREFERRED_LIST;
    return ERROR_SUCCESS;
}

extern "C" DWORD WZCRefreshInterfaceEx(LPWSTR pszServer, DWORD, WZC_INTF_ENTRY* pEntry, DWORD* pdwOutFlags) noexcept
{
    if (pdwOutFlags) *pdwOutFlags = 0;
    if (pEntry == nullptr || pszServer != nullptr) return ERROR_INVALID_PARAMETER;
    WifiScenery scenery;
    if (!FindCard(pEntry, scenery)) return ERROR_FILE_NOT_FOUND;
    // Re-evaluating the link here is what records the association time in the link file.
    CurrentLink(scenery);
    return ERROR_SUCCESS;
}

extern "C" void WZCDeleteIntfObjEx(WZC_INTF_ENTRY* pEntry) noexcept
{
    if (pEntry == nullptr) return;
    std::free(pEntry->pszDescription);
    std::free(pEntry->ssid.pData);
    std::free(pEntry->bssid.pData);
    std::free(pEntry->scanList.pData);
    std::free(pEntry->preferredList.pData);
    // The name stays as the caller gave it, so the entry can be queried again; every allocation
    // this code made is freed and the other fields are zeroed.
    LPWSTR pszName = pEntry->pszName;
    *pEntry = WZC_INTF_ENTRY{};
    pEntry->pszName = pszName;
}

// No authentication extension is installed on the terminal.
extern "C" DWORD WZCEnumEapExtensions(DWORD* pdwCount, void** ppExtensions) noexcept
{
    if (pdwCount == nullptr || ppExtensions == nullptr) return ERROR_INVALID_PARAMETER;
    *pdwCount = 0;
    *ppExtensions = nullptr;
    return ERROR_SUCCESS;
}

extern "C" DWORD WZCQueryContext(LPWSTR pszServer, DWORD, WZC_CONTEXT* pContext, DWORD* pdwOutFlags) noexcept
{
    if (pdwOutFlags) *pdwOutFlags = 0;
    if (pContext == nullptr || pszServer != nullptr) return ERROR_INVALID_PARAMETER;
    // Defaults apply when the key is missing or when a value is absent or malformed.
    pContext->scanIntervalMs = DEFAULT_SCAN_INTERVAL_MS;
    pContext->associateTimeoutMs = DEFAULT_ASSOCIATE_TIMEOUT_MS;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, CONTEXT_KEY, 0, 0, &hKey) == ERROR_SUCCESS) {
        pContext->scanIntervalMs = ReadContextValue(hKey, L"ScanInterval", DEFAULT_SCAN_INTERVAL_MS);
        pContext->associateTimeoutMs = ReadContextValue(hKey, L"AssociateTimeout", DEFAULT_ASSOCIATE_TIMEOUT_MS);
        RegCloseKey(hKey);
    }
    return ERROR_SUCCESS;
}

extern "C" DWORD WZCSetContext(LPWSTR pszServer, DWORD, const WZC_CONTEXT* pContext, DWORD* pdwOutFlags) noexcept
{
    if (pdwOutFlags) *pdwOutFlags = 0;
    if (pContext == nullptr || pszServer != nullptr) return ERROR_INVALID_PARAMETER;
    HKEY hKey = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, CONTEXT_KEY, 0, nullptr, 0, 0, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return ERROR_CANTWRITE;
    const LONG n1 = RegSetValueEx(hKey, L"ScanInterval", 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&pContext->scanIntervalMs), sizeof(DWORD));
    const LONG n2 = RegSetValueEx(hKey, L"AssociateTimeout", 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&pContext->associateTimeoutMs), sizeof(DWORD));
    RegCloseKey(hKey);
    // Both values must be written for success; otherwise ERROR_CANTWRITE, even if one of them was
    // stored.
    return n1 == ERROR_SUCCESS && n2 == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The WPA pass phrase becomes the network's pre-shared key, with the
// configuration's SSID as salt; a pass phrase the standard does not allow
// (8 to 63 printable characters) leaves the configuration as it was.
extern "C" DWORD WZCPassword2Key(WZC_WLAN_CONFIG* pConfig, const char* pszPassword) noexcept
{
    if (pConfig == nullptr || pszPassword == nullptr || pConfig->ssidLength > sizeof pConfig->ssid)
        return ERROR_INVALID_PARAMETER;
    // Counting at most 64 characters is enough: any longer password comes out as 64 and WpaPskOf
    // refuses it, as it refuses anything over 63.
    const size_t cbPassword = strnlen(pszPassword, 64);
    const auto psk = WpaPskOf(std::string(pszPassword, cbPassword), pConfig->ssid, pConfig->ssidLength);
    if (!psk) return ERROR_INVALID_PARAMETER;
    // The whole key field is cleared before the 32-byte key goes in, so no older key material is
    // left behind it.
    std::memset(pConfig->keyMaterial, 0, sizeof pConfig->keyMaterial);
    std::memcpy(pConfig->keyMaterial, psk->data(), psk->size());
    pConfig->keyLength = DWORD(psk->size());
    return ERROR_SUCCESS;
}
