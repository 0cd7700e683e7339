// WIFI_: the wireless card through the wireless configuration service,
// whose client library is loaded by name and bound once per process.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "DevCtl.h"
#include "UtilBase.h"
#include "core/ByteReader.h"
#include "core/Library.h"
#include "ui/Afx.h"
#include "wifi/IpHelper.h"
#include "wifi/WzcApi.h"

namespace {
// Card names are cut to this many characters wherever they come from the caller or the service, so
// a copied name plus its terminator always fits a 33-character buffer.
constexpr size_t CARD_NAME_CHARS = 32;     // callers give 33-character buffers
// Upper bound on SSID bytes; listed lengths are clamped to it in ReadList and narrowed names stop
// at it.
constexpr size_t SSID_BYTES = 32;
constexpr size_t ADDRESS_TEXT_CHARS = 16;  // "255.255.255.255" and its terminator

// Entry points of the wireless configuration client library. WIFI_InitService fills them all at
// once and WIFI_ExitService resets them to nulls. A null pointer means that call is not available,
// and each user checks it before calling.
struct WzcBinding {
    HMODULE hModule = nullptr;
    PFN_WZCQueryInterfaceEx pfnQueryInterfaceEx = nullptr;
    PFN_WZCSetInterfaceEx pfnSetInterfaceEx = nullptr;
    PFN_WZCRefreshInterfaceEx pfnRefreshInterfaceEx = nullptr;
    PFN_WZCEnumEapExtensions pfnEnumEapExtensions = nullptr;
    PFN_WZCDeleteIntfObjEx pfnDeleteIntfObjEx = nullptr;
    PFN_WZCQueryContext pfnQueryContext = nullptr;
    PFN_WZCSetContext pfnSetContext = nullptr;
    PFN_WZCPassword2Key pfnPassword2Key = nullptr;
    PFN_WZCEnumInterfaces pfnEnumInterfaces = nullptr;
};

// One binding for the whole process. A call holds the lock shared while it
// uses the library, so another caller's WIFI_ExitService waits for it
// instead of unloading the code under its feet.
std::shared_mutex s_bindingLock;
// Written only under the exclusive lock; every WIFI_ call that reads it holds the lock shared,
// except WIFI_GetAdapterIPInfo, which never touches it.
WzcBinding s_wzc;

// Casts the named export of hModule to the function-pointer type F. An export the library lacks
// gives a null pointer, which WIFI_InitService checks for the required ones.
template <typename F>
F Bind(HMODULE hModule, const char* pszName)
{
    return reinterpret_cast<F>(GetProcAddress(hModule, pszName));
}

// SSIDs are 8-bit text: a wide SSID is narrowed character by character, the
// way listed SSIDs were widened byte by byte, so a listed name finds its network.
std::string NarrowSsid(const WCHAR* pszSsid)
{
    // Stops at the terminator or after 32 bytes. Each character above 0xFF becomes '?': a wide 'é'
    // (0xE9) stays the single byte 0xE9, while a character such as U+4E2D becomes '?'.
    std::string ssid;
    for (const WCHAR* p = pszSsid; *p != L'\0' && ssid.size() < SSID_BYTES; ++p)
        ssid += static_cast<char>(*p <= 0xFF ? *p : L'?');
    return ssid;
}

// A configuration matches an SSID when its name bytes are exactly those.
// Matching on a leading part would take "Office-2" for "Office" (and any
// network for an empty name): connecting one network would move another to
// the front of the preferred list.
bool Matches(const WZC_WLAN_CONFIG& config, const std::string& ssid)
{
    // The length check comes first, so "Office" (6 bytes) against a stored "Office-2" (8 bytes)
    // fails before any byte is compared, and an empty name matches only a configuration of length
    // 0.
    return config.ssidLength == ssid.size() && ssid.size() <= SSID_BYTES &&
           std::memcmp(config.ssid, ssid.data(), ssid.size()) == 0;
}

void WidenSsid(const BYTE* pBytes, size_t cbBytes, WCHAR* pszDest)
{
    // Copies at most 32 bytes, stopping early at a zero byte, and always writes a terminator, so
    // pszDest needs room for 33 wide characters.
    size_t i = 0;
    for (; i < cbBytes && i < SSID_BYTES && pBytes[i] != 0; ++i) pszDest[i] = WCHAR(pBytes[i]);
    pszDest[i] = L'\0';
}

// A decoded list: the index word from the list header and the configurations in the service's
// order.
struct ConfigList {
    DWORD index = 0;
    std::vector<WZC_WLAN_CONFIG> configs;
};

// A list the service answered: its count must agree with its length.
std::optional<ConfigList> ReadList(const WZC_RAW_DATA& raw)
{
    // A missing buffer means the service gave no list at all; callers treat that apart from an
    // empty list.
    if (raw.pData == nullptr) return std::nullopt;
    CByteReader in(std::span<const BYTE>(raw.pData, raw.cbData));
    const std::optional<DWORD> count = in.ReadU32LE();
    const std::optional<DWORD> index = in.ReadU32LE();
    // The count is checked against the bytes left after the two header words: with room for 2
    // configurations, a count of 3 is refused rather than read past the buffer.
    if (!count || !index || *count > in.Remaining() / WZC_CONFIG_SIZE) return std::nullopt;
    ConfigList list;
    list.index = *index;
    list.configs.resize(*count);
    if (*count > 0) std::memcpy(list.configs.data(), raw.pData + WZC_CONFIG_LIST_HEADER_SIZE, *count * WZC_CONFIG_SIZE);
    // Clamping here means every later use of ssidLength (Matches, WidenSsid, AddToPreferred) sees
    // at most 32.
    for (WZC_WLAN_CONFIG& config : list.configs) config.ssidLength = std::min<DWORD>(config.ssidLength, SSID_BYTES);
    return list;
}

// One query of a card: the entry and its answer, given back on every path.
class CCardQuery
{
public:
    // Queries everything the service holds for the card. With no name or no query entry point the
    // object stays not-ok, and the destructor has nothing to give back.
    explicit CCardQuery(const WCHAR* pszCard)
    {
        if (pszCard == nullptr || s_wzc.pfnQueryInterfaceEx == nullptr) return;
        m_szCard.assign(pszCard, std::min(std::wcslen(pszCard), CARD_NAME_CHARS));
        // The entry points into m_szCard, which is why copying is deleted: a copy would carry a
        // pointer into another object's string and free the same answer twice.
        m_entry.pszName = m_szCard.data();
        m_bOk = s_wzc.pfnQueryInterfaceEx(nullptr, WZC_QUERY_ALL, &m_entry, &m_dwOutFlags) == ERROR_SUCCESS;
    }
    ~CCardQuery()
    {
        // Only a successful query owns an answer to free.
        if (m_bOk && s_wzc.pfnDeleteIntfObjEx) s_wzc.pfnDeleteIntfObjEx(&m_entry);
    }
    CCardQuery(const CCardQuery&) = delete;
    CCardQuery& operator=(const CCardQuery&) = delete;

    bool IsOk() const { return m_bOk; }
    // Associated needs the service's answer flag. IsLinkUp further needs media state 1, so a card
    // still joining reads as associated but not up.
    bool IsAssociated() const { return m_bOk && (m_dwOutFlags & WZC_ANSWER_ASSOCIATED) != 0; }
    bool IsLinkUp() const { return IsAssociated() && m_entry.mediaState == 1; }
    const WZC_RAW_DATA& AssociatedSsid() const { return m_entry.ssid; }
    std::optional<ConfigList> ScanList() const { return ReadList(m_entry.scanList); }
    std::optional<ConfigList> PreferredList() const { return ReadList(m_entry.preferredList); }
    const std::wstring& Card() const { return m_szCard; }

private:
    std::wstring m_szCard;
    WZC_INTF_ENTRY m_entry{};
    DWORD m_dwOutFlags = 0;
    bool m_bOk = false;
};

// Builds the header (count, then index, four bytes each in host order) followed by the
// configurations packed back to back, and hands it to the service as the card's whole new
// preferred list. Returns false when there is no set entry point.
bool WritePreferredList(const std::wstring& card, const std::vector<WZC_WLAN_CONFIG>& configs, DWORD dwIndex)
{
    if (s_wzc.pfnSetInterfaceEx == nullptr) return false;
    std::vector<BYTE> bytes(WZC_CONFIG_LIST_HEADER_SIZE + configs.size() * WZC_CONFIG_SIZE);
    const DWORD dwCount = DWORD(configs.size());
    std::memcpy(bytes.data(), &dwCount, 4);
    std::memcpy(bytes.data() + 4, &dwIndex, 4);
    if (!configs.empty()) std::memcpy(bytes.data() + WZC_CONFIG_LIST_HEADER_SIZE, configs.data(), bytes.size() - 8);
    // The entry takes a writable name pointer, so the caller's const string is copied first.
    std::wstring name = card;
    WZC_INTF_ENTRY entry{};
    entry.pszName = name.data();
    entry.preferredList = {DWORD(bytes.size()), bytes.data()};
    DWORD dwOut = 0;
    return s_wzc.pfnSetInterfaceEx(nullptr, WZC_SET_PREFERRED_LIST, &entry, &dwOut) == ERROR_SUCCESS;
}

// Index of the first exact match, or -1 when none matches.
int FindIn(const ConfigList& list, const std::string& ssid)
{
    for (size_t i = 0; i < list.configs.size(); ++i)
        if (Matches(list.configs[i], ssid)) return int(i);
    return -1;
}

// The calls below expect the binding lock held.
bool CardName(int nIndex, std::wstring& name)
{
    // The enumeration entry point is not required by WIFI_InitService, so a successful binding may
    // still lack it; the call then fails.
    if (s_wzc.pfnEnumInterfaces == nullptr || nIndex < 0) return false;
    WZC_INTF_TABLE table{};
    if (s_wzc.pfnEnumInterfaces(nullptr, &table) != ERROR_SUCCESS) return false;
    const bool bFound = table.pKeys != nullptr && DWORD(nIndex) < table.count && table.pKeys[nIndex].pszName != nullptr;
    if (bFound) name.assign(table.pKeys[nIndex].pszName, std::min(std::wcslen(table.pKeys[nIndex].pszName), CARD_NAME_CHARS));
    // The service's table is released here after the name is copied out, found or not: each name
    // and then the key array, with free.
    for (DWORD i = 0; table.pKeys && i < table.count; ++i) std::free(table.pKeys[i].pszName);
    std::free(table.pKeys);
    return bFound;
}

bool IsPreferred(const WCHAR* pszCard, const WCHAR* pszSsid)
{
    // Opens a query of its own, so a caller that queries again afterwards sees the service's state
    // anew.
    CCardQuery query(pszCard);
    if (!query.IsOk()) return false;
    const std::optional<ConfigList> preferred = query.PreferredList();
    return preferred && FindIn(*preferred, NarrowSsid(pszSsid)) >= 0;
}

// The new configuration goes to the front and the old ones follow in their order. The old index is
// kept, or 0 when there was no list.
int AddToPreferred(const WCHAR* pszCard, const WZC_WLAN_CONFIG& config)
{
    CCardQuery query(pszCard);
    if (!query.IsOk()) return 0;
    const std::optional<ConfigList> old = query.PreferredList();
    std::vector<WZC_WLAN_CONFIG> configs{config};
    if (old) {
        for (const WZC_WLAN_CONFIG& held : old->configs)
            if (held.ssidLength == config.ssidLength && std::memcmp(held.ssid, config.ssid, sizeof held.ssid) == 0) return 1;
        configs.insert(configs.end(), old->configs.begin(), old->configs.end());
    }
    return WritePreferredList(query.Card(), configs, old ? old->index : 0) ? 1 : 0;
}

void CopyAddress(const char* pszAddress, WCHAR* pszDest)
{
    size_t i = 0;
    for (; i + 1 < ADDRESS_TEXT_CHARS && pszAddress[i] != '\0'; ++i) pszDest[i] = WCHAR(BYTE(pszAddress[i]));
    pszDest[i] = L'\0';
}

// The IP helper's entry for the card, when it has one.
std::optional<IP_ADAPTER_INFO> FindAdapter(const std::wstring& card)
{
    // The first call asks only for the size. Any answer but ERROR_BUFFER_OVERFLOW means there is
    // no adapter list to read.
    ULONG cbBuffer = 0;
    if (GetAdaptersInfo(nullptr, &cbBuffer) != ERROR_BUFFER_OVERFLOW || cbBuffer < sizeof(IP_ADAPTER_INFO))
        return std::nullopt;
    // Whole entries plus one give an aligned buffer at least as large as asked: a 1,000-byte
    // answer with 640-byte entries gets 2 entries (1,280 bytes).
    std::vector<IP_ADAPTER_INFO> adapters(cbBuffer / sizeof(IP_ADAPTER_INFO) + 1);
    cbBuffer = ULONG(adapters.size() * sizeof(IP_ADAPTER_INFO));
    if (GetAdaptersInfo(adapters.data(), &cbBuffer) != ERROR_SUCCESS) return std::nullopt;
    // Walks the chain through pNext. Adapter names are narrow and are widened byte by byte to
    // compare with the card name.
    for (const IP_ADAPTER_INFO* p = adapters.data(); p != nullptr; p = p->pNext) {
        std::wstring name;
        for (size_t i = 0; i < sizeof p->szAdapterName && p->szAdapterName[i] != '\0'; ++i)
            name += WCHAR(BYTE(p->szAdapterName[i]));
        if (name == card) return *p;
    }
    return std::nullopt;
}
}

extern "C" int WIFI_InitService(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Exclusive: no call may use the binding while it is being filled.
    std::unique_lock lock(s_bindingLock);
    // Already bound: a second call succeeds without loading again.
    if (s_wzc.hModule != nullptr) return 1;
    HMODULE hModule = LoadLibrary(L"wzcsapi.dll");
    if (hModule == nullptr) {
        // Released before the message box, so other callers are not held while the box waits for
        // the user.
        lock.unlock();
        AfxMessageBox(L"Load wzcsapi.dll Failed.2");
        return 0;
    }
    WzcBinding binding;
    binding.hModule = hModule;
    binding.pfnQueryInterfaceEx = Bind<PFN_WZCQueryInterfaceEx>(hModule, "WZCQueryInterfaceEx");
    binding.pfnSetInterfaceEx = Bind<PFN_WZCSetInterfaceEx>(hModule, "WZCSetInterfaceEx");
    binding.pfnRefreshInterfaceEx = Bind<PFN_WZCRefreshInterfaceEx>(hModule, "WZCRefreshInterfaceEx");
    binding.pfnEnumEapExtensions = Bind<PFN_WZCEnumEapExtensions>(hModule, "WZCEnumEapExtensions");
    binding.pfnDeleteIntfObjEx = Bind<PFN_WZCDeleteIntfObjEx>(hModule, "WZCDeleteIntfObjEx");
    binding.pfnQueryContext = Bind<PFN_WZCQueryContext>(hModule, "WZCQueryContext");
    binding.pfnSetContext = Bind<PFN_WZCSetContext>(hModule, "WZCSetContext");
    binding.pfnPassword2Key = Bind<PFN_WZCPassword2Key>(hModule, "WZCPassword2Key");
    binding.pfnEnumInterfaces = Bind<PFN_WZCEnumInterfaces>(hModule, "WZCEnumInterfaces");
    // The last two entry points are optional: binding still succeeds without them, and the
    // card-name and MAC calls then answer 0.
    if (!binding.pfnQueryInterfaceEx || !binding.pfnSetInterfaceEx || !binding.pfnRefreshInterfaceEx ||
        !binding.pfnEnumEapExtensions || !binding.pfnDeleteIntfObjEx || !binding.pfnQueryContext ||
        !binding.pfnSetContext) {
        FreeLibrary(hModule);
        lock.unlock();
        AfxMessageBox(L"WZC API not support");
        return 0;
    }
    // The binding is published whole, only after every required export was found; on any failure
    // s_wzc stays empty.
    s_wzc = binding;
    return 1;
}

extern "C" int WIFI_ExitService(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    std::unique_lock lock(s_bindingLock);
    // Waits for every call holding the lock shared, then frees the library and clears every
    // pointer, so later calls find them null. Answers 0 either way.
    if (s_wzc.hModule != nullptr) FreeLibrary(s_wzc.hModule);
    s_wzc = WzcBinding{};
    return 0;
}

extern "C" int WIFI_GetWirelessCardName(WCHAR* pszCard, int nIndex) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszCard == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    std::wstring name;
    if (!CardName(nIndex, name)) return 0;
    // name holds at most 32 characters, so at most 33 are copied, including the terminator.
    std::wmemcpy(pszCard, name.c_str(), name.size() + 1);
    return 1;
}

extern "C" int WIFI_GetFirstCardMACAddr(WCHAR* pszAddress) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszAddress == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    std::wstring card;
    if (!CardName(0, card)) return 0;
    // The address comes from the IP helper's adapter whose name equals the first card's name.
    const std::optional<IP_ADAPTER_INFO> adapter = FindAdapter(card);
    if (!adapter) return 0;
    const BYTE* a = adapter->address;
    // 18 is the 17 characters of six hex pairs joined by colons, plus the terminator.
    std::swprintf(pszAddress, 18, L"%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    // An all-ones or all-zero address is logged and refused, though the buffer already holds its
    // text.
    if (std::wcscmp(pszAddress, L"FF:FF:FF:FF:FF:FF") == 0 || std::wcscmp(pszAddress, L"00:00:00:00:00:00") == 0) {
        RetailMsg(L"Wrong WiFi MAC Address: %s", pszAddress);
        return 0;
    }
    return 1;
}

extern "C" int WIFI_GetAllNetworkInfo(const WCHAR* pszCard, WIFI_NETWORK_INFO* pNetworks, UINT nCapacity,
                                      UINT* pnCount) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pNetworks == nullptr || pnCount == nullptr || nCapacity == 0) return 0;
    std::shared_lock lock(s_bindingLock);
    CCardQuery query(pszCard);
    if (!query.IsOk()) return 0;
    const std::optional<ConfigList> scan = query.ScanList();
    // No scan, or an empty one, fails even when preferred networks exist.
    if (!scan || scan->configs.empty()) return 0;
    UINT nCount = 0;
    for (const WZC_WLAN_CONFIG& config : scan->configs) {
        // Networks beyond nCapacity are dropped; *pnCount tells how many were written.
        if (nCount == nCapacity) break;
        WIFI_NETWORK_INFO& info = pNetworks[nCount++];
        info = WIFI_NETWORK_INFO{};
        // A network with an empty name is listed as "UNKNOWN". A preferred entry with an empty
        // name therefore matches the first such listing below.
        if (config.ssidLength == 0) std::wcscpy(info.szSsid, L"UNKNOWN");
        else WidenSsid(config.ssid, config.ssidLength, info.szSsid);
        info.rssi = config.rssi;
        info.visible = 1;
        info.preferred = 0;
    }
    // An empty preferred list is no reason to fail: the scan was read.
    if (const std::optional<ConfigList> preferred = query.PreferredList()) {
        for (const WZC_WLAN_CONFIG& config : preferred->configs) {
            // 32 characters from WidenSsid plus its terminator fit.
            WCHAR szSsid[34];
            if (config.ssidLength == 0) std::wcscpy(szSsid, L"UNKNOWN");
            else WidenSsid(config.ssid, config.ssidLength, szSsid);
            UINT i = 0;
            while (i < nCount && std::wcscmp(pNetworks[i].szSsid, szSsid) != 0) ++i;
            if (i < nCount) {
                pNetworks[i].preferred = 1;
                continue;
            }
            // A full array takes no more networks, but the ones already in
            // it are still marked.
            if (nCount == nCapacity) continue;
            // Preferred but absent from the scan: listed with visible 0.
            WIFI_NETWORK_INFO& info = pNetworks[nCount++];
            info = WIFI_NETWORK_INFO{};
            std::wcscpy(info.szSsid, szSsid);
            info.visible = 0;
            info.preferred = 1;
            info.rssi = config.rssi;
        }
    }
    *pnCount = nCount;
    return 1;
}

extern "C" int WIFI_GetCurrentActiveNetwork(const WCHAR* pszCard, WCHAR* pszSsid) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszSsid == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    CCardQuery query(pszCard);
    // Not associated, or a failed query, gives 0. Associated with no SSID data gives an empty name
    // and 1.
    if (!query.IsAssociated()) return 0;
    const WZC_RAW_DATA& ssid = query.AssociatedSsid();
    if (ssid.pData == nullptr) {
        pszSsid[0] = L'\0';
        return 1;
    }
    // pszSsid must hold 33 wide characters.
    WidenSsid(ssid.pData, ssid.cbData, pszSsid);
    return 1;
}

extern "C" int WIFI_IsPreferredNetwork(const WCHAR* pszCard, const WCHAR* pszSsid) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszSsid == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    return IsPreferred(pszCard, pszSsid) ? 1 : 0;
}

extern "C" int WIFI_AddToPreferredNetworkList(const WCHAR* pszCard, const WZC_WLAN_CONFIG* pConfig) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pConfig == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    return AddToPreferred(pszCard, *pConfig);
}

extern "C" int WIFI_SetNetworkToPreferred(const WCHAR* pszCard, const WCHAR* pszSsid) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszSsid == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    // Already preferred: 1 without touching the list.
    if (IsPreferred(pszCard, pszSsid)) return 1;
    std::optional<WZC_WLAN_CONFIG> config;
    {
        // The inner scope gives this query's answer back before AddToPreferred queries the card
        // again. The configuration is copied out first so it outlives the answer.
        CCardQuery query(pszCard);
        if (!query.IsOk()) return 0;
        const std::optional<ConfigList> scan = query.ScanList();
        const int nFound = scan ? FindIn(*scan, NarrowSsid(pszSsid)) : -1;
        // Only a network the card currently sees can be made preferred this way.
        if (nFound < 0) return 0;
        config = scan->configs[size_t(nFound)];
    }
    return AddToPreferred(pszCard, *config);
}

extern "C" int WIFI_SetNetworkPreferredOrder(const WCHAR* pszCard, const WCHAR* pszSsid, UINT nIndex) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszSsid == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    CCardQuery query(pszCard);
    if (!query.IsOk()) return 0;
    const std::optional<ConfigList> preferred = query.PreferredList();
    // nIndex must name an existing slot.
    if (!preferred || nIndex >= preferred->configs.size()) return 0;
    const int nFound = FindIn(*preferred, NarrowSsid(pszSsid));
    // A network not in the list, or one already at nIndex, counts as done.
    if (nFound < 0 || UINT(nFound) == nIndex) return 1;
    // For [A, B, C] with C moved to 0: erasing index 2 leaves [A, B], and inserting at 0 gives [C,
    // A, B]. The list length stays the same.
    std::vector<WZC_WLAN_CONFIG> configs = preferred->configs;
    const WZC_WLAN_CONFIG moved = configs[size_t(nFound)];
    configs.erase(configs.begin() + nFound);
    configs.insert(configs.begin() + nIndex, moved);
    return WritePreferredList(query.Card(), configs, preferred->index) ? 1 : 0;
}

extern "C" int WIFI_RemovePreferredNetwork(const WCHAR* pszCard, const WCHAR* pszSsid) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszSsid == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    CCardQuery query(pszCard);
    if (!query.IsOk()) return 0;
    const std::optional<ConfigList> preferred = query.PreferredList();
    // Nothing to remove counts as success.
    if (!preferred || preferred->configs.empty()) return 1;
    const int nFound = FindIn(*preferred, NarrowSsid(pszSsid));
    if (nFound < 0) return 1;
    std::vector<WZC_WLAN_CONFIG> configs = preferred->configs;
    configs.erase(configs.begin() + nFound);
    // The shortened list goes back with index 0, not the index read.
    return WritePreferredList(query.Card(), configs, 0) ? 1 : 0;
}

// Connected means associated with this very network and the link is up;
// while the card is still joining it answers 0 and callers show "Connecting".
extern "C" int WIFI_IsNetworkConnected(const WCHAR* pszCard, const WCHAR* pszSsid) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszSsid == nullptr) return 0;
    std::shared_lock lock(s_bindingLock);
    CCardQuery query(pszCard);
    if (!query.IsLinkUp()) return 0;
    const WZC_RAW_DATA& ssid = query.AssociatedSsid();
    const std::string wanted = NarrowSsid(pszSsid);
    // The associated bytes are compared whole with the narrowed name, so "Office-2" does not match
    // "Office".
    const std::string held = ssid.pData ? std::string(reinterpret_cast<const char*>(ssid.pData), ssid.cbData) : "";
    return held == wanted ? 1 : 0;
}

// It looks up card 0 and answers 0, whatever the card does: callers take
// nothing from it.
extern "C" int WIFI_IsFirstCardConnected(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    std::shared_lock lock(s_bindingLock);
    std::wstring card;
    // The result is ignored.
    CardName(0, card);
    return 0;
}

// 0 with the card's address, mask and gateway ("0.0.0.0" while its link is
// not up); ERROR_DEV_NOT_EXIST, buffers untouched, when the adapter is not there.
extern "C" int WIFI_GetAdapterIPInfo(const WCHAR* pszCard, WCHAR* pszIp, WCHAR* pszMask, WCHAR* pszGateway) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pszCard == nullptr || pszIp == nullptr || pszMask == nullptr || pszGateway == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Only the IP helper is used here, so the binding lock is not taken and the call does not
    // depend on WIFI_InitService.
    const std::optional<IP_ADAPTER_INFO> adapter =
        FindAdapter(std::wstring(pszCard, std::min(std::wcslen(pszCard), CARD_NAME_CHARS)));
    if (!adapter) return ERROR_DEV_NOT_EXIST;
    // Each field is copied with at most 15 characters and a terminator.
    CopyAddress(adapter->ipAddress.szAddress, pszIp);
    CopyAddress(adapter->ipMask.szAddress, pszMask);
    CopyAddress(adapter->gateway.szAddress, pszGateway);
    return 0;
}
