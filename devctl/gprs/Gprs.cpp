// GPRS_: the dial-up entry of the phone module, its dialing location, dial
// parameters and connections, over the platform's remote access calls.
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "DevCtl.h"
#include "core/Registry.h"
#include "core/Strings.h"
#include "ras/Ras.h"

namespace {
// The notifier type RasDial takes for a window: hNotify receives the dial's progress messages.
constexpr DWORD NOTIFIER_WINDOW = 0xFFFFFFFF;
// Room for ten connections; EnumConnections fails when there are more.
constexpr size_t MAX_CONNECTIONS = 10;
const WCHAR* const DIAL_KEY = L"ControlPanel\\Dial";
const WCHAR* const LOCATIONS_KEY = L"ControlPanel\\Dial\\Locations";

// Null and empty strings count the same for every caller here.
bool IsEmpty(const WCHAR* psz) { return psz == nullptr || psz[0] == L'\0'; }

// Leaves the buffer unchanged when the text is null or empty, so zeroed fields stay zero and
// values read earlier, as in GPRS_Dial, survive.
template <size_t N>
void CopyIfGiven(const WCHAR* pszText, WCHAR (&sz)[N])
{
    if (!IsEmpty(pszText)) CopyTerminated(std::wstring_view(pszText), sz, N);
}

// Owns one registry key handle and closes it on destruction, so every return closes the key;
// Receive hands the opening call the slot to fill.
class CKey
{
public:
    ~CKey()
    {
        if (m_hKey) RegCloseKey(m_hKey);
    }
    HKEY* Receive() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// One dialing location: eight strings, the options as a decimal number.
struct DialLocation {
    // The eight strings in the order the registry value holds them.
    std::wstring name, localFormat, longDistanceFormat, internationalFormat, areaCode, callWaiting, countryCode, options;
};

// Splits REG_MULTI_SZ bytes at each NUL character; an odd last byte and text after the last NUL
// are dropped. For example, "Home\0...\0 0\0\0" yields eight strings.
std::optional<DialLocation> ParseLocation(const std::vector<BYTE>& data)
{
    std::vector<std::wstring> strings;
    std::wstring current;
    const size_t nChars = data.size() / sizeof(WCHAR);
    for (size_t i = 0; i < nChars; ++i) {
        WCHAR c;
        std::memcpy(&c, data.data() + i * sizeof(WCHAR), sizeof c);
        if (c == L'\0') {
            // A ninth terminator ends the scan; any further strings are ignored.
            if (strings.size() == 8) break;
            strings.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Fewer than eight terminated strings is not a location.
    if (strings.size() < 8) return std::nullopt;
    DialLocation location{strings[0], strings[1], strings[2], strings[3], strings[4], strings[5], strings[6], strings[7]};
    // A call-waiting string of "noCW" or of blanks only means none.
    if (location.callWaiting == L"noCW" || location.callWaiting.find_first_not_of(L' ') == std::wstring::npos)
        location.callWaiting.clear();
    return location;
}

// The inverse of ParseLocation. The options string goes through wcstoul, so "007" is written as
// "7" and text that is not a number as "0".
std::vector<BYTE> LocationBytes(const DialLocation& location)
{
    std::wstring all;
    const unsigned long nOptions = std::wcstoul(location.options.c_str(), nullptr, 10);
    for (const std::wstring& text : {location.name, location.localFormat, location.longDistanceFormat,
                                     location.internationalFormat, location.areaCode, location.callWaiting,
                                     location.countryCode, std::to_wstring(nOptions)}) {
        all += text;
        all += L'\0';
    }
    // The extra NUL closes the list, as REG_MULTI_SZ needs.
    all += L'\0';
    std::vector<BYTE> bytes(all.size() * sizeof(WCHAR));
    std::memcpy(bytes.data(), all.data(), bytes.size());
    return bytes;
}

// The connections of every process of the terminal; nullopt when they
// cannot be listed in room for ten.
std::optional<std::vector<RASCONN>> EnumConnections()
{
    std::vector<RASCONN> connections(MAX_CONNECTIONS);
    // Only the first element carries dwSize; RAS reads the structure version from it, while cb
    // gives the byte size of all ten.
    connections[0].dwSize = sizeof(RASCONN);
    DWORD cb = DWORD(connections.size() * sizeof(RASCONN));
    DWORD nCount = 0;
    // Any non-zero result, including a buffer too small for all connections, gives nullopt.
    if (RasEnumConnections(connections.data(), &cb, &nCount) != 0) return std::nullopt;
    connections.resize(std::min<size_t>(nCount, MAX_CONNECTIONS));
    return connections;
}

// Entry names compare exactly, letter case included.
HRASCONN FindEntryConnection(const WCHAR* pszEntry)
{
    // A null name matches nothing; a failed listing also gives null.
    if (pszEntry == nullptr) return nullptr;
    auto connections = EnumConnections();
    if (!connections) return nullptr;
    for (const RASCONN& connection : *connections)
        if (std::wcscmp(connection.szEntryName, pszEntry) == 0) return connection.hrasconn;
    return nullptr;
}

// Zeroed with dwSize set, as the RAS dial-parameter calls require.
RASDIALPARAMS EmptyDialParams()
{
    RASDIALPARAMS params;
    std::memset(&params, 0, sizeof params);
    params.dwSize = sizeof params;
    return params;
}
}

extern "C" int GPRS_SetEntryProperties(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR* pszPhone,
                                       const WCHAR* pszDialModifier) noexcept
{
    // Missing entry or device is refused before RAS is called; otherwise the RAS result is
    // returned.
    if (IsEmpty(pszEntry) || IsEmpty(pszDevice)) return ERROR_BUFFER_INVALID;
    RASENTRY entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    entry.dwfOptions = RASEO_RemoteDefaultGateway | 0x00400000;
    CopyIfGiven(pszPhone, entry.szLocalPhoneNumber);
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    // The device type is always modem.
    CopyIfGiven(RASDT_Modem, entry.szDeviceType);
    CopyIfGiven(pszDevice, entry.szDeviceName);

    // A null or empty modifier gives RasModemConfig an empty view; the block it returns is stored
    // as the entry's device configuration.
    const std::vector<BYTE> block =
        RasModemConfig(IsEmpty(pszDialModifier) ? std::wstring_view() : std::wstring_view(pszDialModifier));
    return int(RasSetEntryProperties(nullptr, pszEntry, &entry, sizeof entry, block.data(), DWORD(block.size())));
}

// The caller sets pEntry->dwSize, which is passed as the buffer size. pConfig, when given, gets
// the configuration block even when pEntry is null (all zero then), up to RAS_DEVCONFIG_SIZE
// bytes.
extern "C" int GPRS_GetEntryProperties(const WCHAR* pszEntry, RASENTRY* pEntry, BYTE* pConfig) noexcept
{
    BYTE block[RAS_DEVCONFIG_SIZE] = {};
    DWORD cbBlock = sizeof block;
    const DWORD dwResult =
        pEntry == nullptr ? DWORD(ERROR_BUFFER_INVALID)
                          : RasGetEntryProperties(nullptr, pszEntry, pEntry, &pEntry->dwSize, block, &cbBlock);
    if (pConfig != nullptr) std::memcpy(pConfig, block, std::min<size_t>(cbBlock, sizeof block));
    return int(dwResult);
}

// Rewrites the three number formats of the current dialing location. The index comes from
// CurrentLoc, or 0 when the key is new or the value is absent or not a DWORD. The result is 0 in
// every case.
extern "C" int GPRS_SetDialProperties(const WCHAR* pszLocalFormat, const WCHAR* pszLongDistanceFormat,
                                      const WCHAR* pszInternationalFormat) noexcept
{
    CKey dial;
    DWORD dwDisposition = 0;
    DWORD dwCurrent = 0;
    // A newly created Dial key has no CurrentLoc, so the index stays 0.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, DIAL_KEY, 0, nullptr, 0, 0, nullptr, dial.Receive(), &dwDisposition) ==
            ERROR_SUCCESS &&
        dwDisposition != REG_CREATED_NEW_KEY) {
        DWORD cb = sizeof dwCurrent;
        DWORD dwType = 0;
        if (RegQueryValueEx(dial.Get(), L"CurrentLoc", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwCurrent), &cb) !=
                ERROR_SUCCESS ||
            dwType != REG_DWORD)
            dwCurrent = 0;
    }
    CKey locations;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, LOCATIONS_KEY, 0, nullptr, 0, 0, nullptr, locations.Receive(),
                       &dwDisposition) != ERROR_SUCCESS)
        return 0;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        WCHAR szName[64] = {};
        DWORD cchName = 64;
        DWORD dwType = 0;
        // The first call asks only for the value's type and size; the data is read once the name
        // matches.
        DWORD cbData = 0;
        if (RegEnumValue(locations.Get(), dwIndex, szName, &cchName, nullptr, &dwType, nullptr, &cbData) !=
            ERROR_SUCCESS)
            break;
        // Names are parsed as numbers: "1" and "01" both match location 1, and names that are not
        // numbers parse as 0.
        if (dwType != REG_MULTI_SZ || std::wcstoul(szName, nullptr, 10) != dwCurrent) continue;
        std::vector<BYTE> data(cbData);
        if (RegQueryValueEx(locations.Get(), szName, nullptr, &dwType, data.data(), &cbData) != ERROR_SUCCESS) break;
        std::optional<DialLocation> location = ParseLocation(data);
        // A malformed value is skipped and the search goes on.
        if (!location) continue;
        // A null format clears that format.
        location->localFormat = pszLocalFormat ? pszLocalFormat : L"";
        location->longDistanceFormat = pszLongDistanceFormat ? pszLongDistanceFormat : L"";
        location->internationalFormat = pszInternationalFormat ? pszInternationalFormat : L"";
        // CurrentLoc is written back, so it exists even when the Dial key was just created.
        RegSetValueEx(dial.Get(), L"CurrentLoc", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwCurrent),
                      sizeof dwCurrent);
        const std::vector<BYTE> bytes = LocationBytes(*location);
        RegSetValueEx(locations.Get(), szName, 0, REG_MULTI_SZ, bytes.data(), DWORD(bytes.size()));
        // Both keys are flushed so the change is written out.
        RegFlushKey(dial.Get());
        RegFlushKey(locations.Get());
        // Only the first matching location is changed.
        break;
    }
    return 0;
}

extern "C" int GPRS_CreateDialEntry(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR* pszPhone,
                                    const WCHAR* pszDialModifier, const WCHAR* pszLocalFormat,
                                    const WCHAR* pszLongDistanceFormat, const WCHAR* pszInternationalFormat,
                                    const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain) noexcept
{
    if (IsEmpty(pszEntry) || IsEmpty(pszDevice)) return ERROR_BUFFER_INVALID;
    // Entry properties come first, and their failure ends the call; the dial-properties step
    // cannot fail from the caller's view.
    if (int nResult = GPRS_SetEntryProperties(pszEntry, pszDevice, pszPhone, pszDialModifier); nResult != 0)
        return nResult;
    GPRS_SetDialProperties(pszLocalFormat, pszLongDistanceFormat, pszInternationalFormat);
    RASDIALPARAMS params = EmptyDialParams();
    CopyIfGiven(pszEntry, params.szEntryName);
    CopyIfGiven(pszUser, params.szUserName);
    CopyIfGiven(pszPassword, params.szPassword);
    CopyIfGiven(pszDomain, params.szDomain);
    // Stores the given user, password and domain for the entry; TRUE asks RAS to drop the stored
    // password, as in GPRS_Dial.
    return int(RasSetEntryDialParams(nullptr, &params, TRUE));
}

extern "C" int GPRS_SetEntryDialParams(RASDIALPARAMS* pParams) noexcept
{
    // The caller fills dwSize and szEntryName.
    return int(RasSetEntryDialParams(nullptr, pParams, TRUE));
}

extern "C" int GPRS_GetEntryDialParams(RASDIALPARAMS* pParams) noexcept
{
    BOOL bPassword = FALSE;
    // Whether a password was stored is discarded.
    return int(RasGetEntryDialParams(nullptr, pParams, &bPassword));
}

extern "C" int GPRS_Dial(HWND hNotify, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszPhone,
                         const WCHAR* pszCallback, const WCHAR* pszUser, const WCHAR* pszPassword,
                         const WCHAR* pszDomain) noexcept
{
    RASDIALPARAMS params = EmptyDialParams();
    // The entry name is checked before the connection pointer, so a call missing both gets
    // ERROR_CANNOT_OPEN_PHONEBOOK.
    if (IsEmpty(pszEntry)) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (phConnection == nullptr) return ERROR_BUFFER_INVALID;
    CopyIfGiven(pszEntry, params.szEntryName);
    BOOL bPassword = FALSE;
    // The result is ignored; what this fills stays in effect unless a given argument overrides it.
    RasGetEntryDialParams(nullptr, &params, &bPassword);
    CopyIfGiven(pszPhone, params.szPhoneNumber);
    CopyIfGiven(pszCallback, params.szCallbackNumber);
    CopyIfGiven(pszUser, params.szUserName);
    CopyIfGiven(pszPassword, params.szPassword);
    CopyIfGiven(pszDomain, params.szDomain);
    // The password is used for this dial and not kept in the phone book.
    RasSetEntryDialParams(nullptr, &params, TRUE);
    *phConnection = nullptr;
    // With a window notifier RasDial returns at once; progress goes to hNotify, and *phConnection
    // receives the handle.
    return int(RasDial(nullptr, nullptr, &params, NOTIFIER_WINDOW, hNotify, phConnection));
}

extern "C" int GPRS_IsConnected(HRASCONN hConnection) noexcept
{
    if (hConnection == nullptr) return 0;
    RASCONNSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwSize = sizeof status;
    // 1 only when the status can be read and the state is connected; a null handle, a failed query
    // or any other state gives 0.
    return RasGetConnectStatus(hConnection, &status) == 0 && status.rasconnstate == RASCS_Connected ? 1 : 0;
}

extern "C" int GPRS_IsEntryConnected(const WCHAR* pszEntry) noexcept
{
    HRASCONN hConnection = FindEntryConnection(pszEntry);
    // An entry with no connection, or with a connection that is not yet connected, gives 0.
    return hConnection ? GPRS_IsConnected(hConnection) : 0;
}

// Null when the entry has no connection or the connections cannot be listed.
extern "C" HRASCONN GPRS_GetEntryConnection(const WCHAR* pszEntry) noexcept { return FindEntryConnection(pszEntry); }

// An entry without a connection answers as a successful hang-up.
extern "C" int GPRS_HangupEntryConnection(const WCHAR* pszEntry) noexcept
{
    HRASCONN hConnection = FindEntryConnection(pszEntry);
    return hConnection ? int(RasHangUp(hConnection)) : 0;
}

extern "C" int GPRS_HangupConnection(HRASCONN hConnection) noexcept { return int(RasHangUp(hConnection)); }

extern "C" void GPRS_HangupAllConnections(void) noexcept
{
    // Each hang-up's result is ignored; when the connections cannot be listed, nothing is hung up.
    if (auto connections = EnumConnections())
        for (const RASCONN& connection : *connections) RasHangUp(connection.hrasconn);
}

extern "C" int GPRS_GetConnectionsNum(int* pnCount) noexcept
{
    auto connections = EnumConnections();
    if (!connections) return 0;
    // On failure 0 is returned and *pnCount is left unchanged; a null pnCount still gives 1.
    if (pnCount) *pnCount = int(connections->size());
    return 1;
}

extern "C" int GPRS_GetConnectionIP(HRASCONN hConnection, WCHAR* pszIp) noexcept
{
    RASPPPIP ip;
    std::memset(&ip, 0, sizeof ip);
    ip.dwSize = sizeof ip;
    DWORD cb = sizeof ip;
    if (RasGetProjectionInfo(hConnection, RASP_PppIp, &ip, &cb) != 0) return 0;
    // pszIp must hold RAS_MaxIpAddress + 1 characters; on failure it is left unchanged.
    if (pszIp) CopyTerminated(std::wstring_view(ip.szIpAddress), pszIp, RAS_MaxIpAddress + 1);
    return 1;
}

// Checks the entry named exactly "GPRS", letter case included.
extern "C" int MTC_IsConnected(void) noexcept { return GPRS_IsEntryConnected(L"GPRS"); }
