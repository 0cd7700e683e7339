// The phone book lives in the terminal's registry under HKEY_CURRENT_USER
// "Comm\RasBook\<entry>"; connections live in the simulated terminal's
// driver "RAS1:", so a link dialled by one program is seen, and may be hung
// up, by every other process of the root, and outlives the program that
// dialled it.
#include "ras/Ras.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/ByteWriter.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "core/Registry.h"
#include "core/SealedSecret.h"
#include "core/Strings.h"
#include "core/Sync.h"
#include "ras/RasProtocol.h"
#include "ui/WinUser.h"

namespace {
// Error codes returned by the functions below that are given here as local constants.
constexpr DWORD ERROR_INVALID_NAME_CODE = 123;
constexpr DWORD ERROR_INVALID_PARAMETER_CODE = 87;
constexpr DWORD ERROR_PROJECTION_NOT_COMPLETE = 730;
constexpr DWORD ERROR_PROTOCOL_NOT_CONFIGURED = 731;
// The only notifier type RasDial accepts with a non-null notifier; the notifier is then taken as
// the window that receives WM_RASDIALEVENT.
constexpr DWORD NOTIFIER_WINDOW = 0xFFFFFFFF;
// Room given to the driver's answer for a status request; a larger answer does not fit.
constexpr DWORD STATUS_OUTPUT_BYTES = 8192;
// Room given to the driver's answer for an enumeration request.
constexpr DWORD ENUM_OUTPUT_BYTES = 16384;
// Ends in a backslash so EntryKey can append a name directly: "GPRS" becomes "Comm\RasBook\GPRS".
const WCHAR* const PHONE_BOOK_KEY = L"Comm\\RasBook\\";

// Modem devices the terminal knows by name, and the serial port each sits on.
struct ModemDevice {
    const WCHAR* pszName;
    const char* pszPort;
};
// Searched first by PortOfDevice, comparing names without regard to case.
constexpr ModemDevice MODEM_DEVICES[] = {{L"SW ATPPP Modem", "SWI8"}};

// An entry name becomes a registry subkey, so it must be non-empty, at most RAS_MaxEntryName
// characters long, and free of backslashes that would reach a deeper key.
bool IsValidEntryName(const WCHAR* pszEntry)
{
    if (pszEntry == nullptr || pszEntry[0] == L'\0') return false;
    const size_t nLength = std::wcslen(pszEntry);
    return nLength <= RAS_MaxEntryName && std::wcschr(pszEntry, L'\\') == nullptr;
}

// Owns one registry key and closes it on destruction; copying is deleted so the key is closed
// once. Receive hands out the slot without closing what it holds, so it is used on an empty
// holder.
class CRegKey
{
public:
    CRegKey() = default;
    ~CRegKey()
    {
        if (m_hKey) RegCloseKey(m_hKey);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    HKEY* Receive() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

std::wstring EntryKey(const WCHAR* pszEntry) { return std::wstring(PHONE_BOOK_KEY) + pszEntry; }

bool WriteText(HKEY hKey, const WCHAR* pszName, const WCHAR* pszText, size_t nMax);
bool WriteNumber(HKEY hKey, const WCHAR* pszName, DWORD dwValue);

// A terminal leaves the factory with two dial-up entries on the phone
// module's packet data number: "My connection", and "GPRS", the system's own
// entry with the default access point, which the wireless manager and the
// link keeping dial without creating it. Written the first time the phone
// book is used on a fresh terminal.
void EnsureFactoryPhoneBook()
{
    // The book's key already existing means the factory entries were written once, so nothing is
    // redone.
    HKEY hBook = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, L"Comm\\RasBook", 0, 0, &hBook) == ERROR_SUCCESS) {
        RegCloseKey(hBook);
        return;
    }
    // The book's own key marks it as written, whatever entries are deleted later.
    DWORD dwDisposition = 0;
    // The book key is created before the GPRS entry below is written through
    // RasSetEntryProperties, which calls back into this function; finding the key, that inner call
    // returns at once instead of recursing.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, L"Comm\\RasBook", 0, nullptr, 0, 0, nullptr, &hBook, &dwDisposition) !=
        ERROR_SUCCESS)
        return;
    WriteNumber(hBook, L"Factory", 1);
    RegCloseKey(hBook);
    HKEY hEntry = nullptr;
    // If this entry cannot be created, GPRS is never written either, yet the book key already
    // marks the book as done.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, L"Comm\\RasBook\\My connection", 0, nullptr, 0, 0, nullptr, &hEntry,
                       &dwDisposition) != ERROR_SUCCESS)
        return;
    WriteText(hEntry, L"LocalPhoneNumber", L"*99#", RAS_MaxPhoneNumber);
    WriteText(hEntry, L"DeviceType", RASDT_Modem, RAS_MaxDeviceType);
    WriteText(hEntry, L"DeviceName", L"SW ATPPP Modem", RAS_MaxDeviceName);
    WriteNumber(hEntry, L"Options", RASEO_RemoteDefaultGateway);
    WriteNumber(hEntry, L"NetProtocols", RASNP_Ip);
    WriteNumber(hEntry, L"FramingProtocol", RASFP_Ppp);
    RegFlushKey(hEntry);
    RegCloseKey(hEntry);

    // This entry goes through RasSetEntryProperties rather than value by value, so its modem
    // configuration block is stored as DevCfg too.
    RASENTRY gprs;
    std::memset(&gprs, 0, sizeof gprs);
    gprs.dwSize = sizeof gprs;
    gprs.dwfOptions = RASEO_RemoteDefaultGateway | 0x00400000;
    wcscpy(gprs.szLocalPhoneNumber, L"*99#");
    gprs.dwfNetProtocols = RASNP_Ip;
    gprs.dwFramingProtocol = RASFP_Ppp;
    wcscpy(gprs.szDeviceType, RASDT_Modem);
    wcscpy(gprs.szDeviceName, L"SW ATPPP Modem");
    const std::vector<BYTE> config = RasModemConfig(L"+cgdcont=1,\"IP\",\"cmnet\"");
    RasSetEntryProperties(nullptr, L"GPRS", &gprs, sizeof gprs, config.data(), DWORD(config.size()));
}

// The factory book is made first so that the very first lookup on a fresh terminal already finds
// its entries.
bool OpenEntry(const WCHAR* pszEntry, CRegKey& key)
{
    EnsureFactoryPhoneBook();
    return RegOpenKeyEx(HKEY_CURRENT_USER, EntryKey(pszEntry).c_str(), 0, 0, key.Receive()) == ERROR_SUCCESS;
}

// Asks for the size first, then reads into a buffer one character longer than that size while
// reporting only the size as room, so the text always ends in a zero even if the stored value
// lacks one: cb 10 gives 6 characters and 10 bytes of room. Missing or non-REG_SZ values read as
// empty.
std::wstring ReadText(HKEY hKey, const WCHAR* pszName)
{
    DWORD cb = 0;
    DWORD dwType = 0;
    if (RegQueryValueEx(hKey, pszName, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS || dwType != REG_SZ)
        return {};
    std::vector<WCHAR> text(cb / sizeof(WCHAR) + 1, L'\0');
    DWORD cbRoom = DWORD((text.size() - 1) * sizeof(WCHAR));
    if (RegQueryValueEx(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(text.data()), &cbRoom) !=
        ERROR_SUCCESS)
        return {};
    return std::wstring(text.data());
}

// A missing value, or one that is not REG_DWORD, reads as 0, so fields absent from an entry come
// back zeroed.
DWORD ReadNumber(HKEY hKey, const WCHAR* pszName)
{
    DWORD dwValue = 0;
    DWORD cb = sizeof dwValue;
    DWORD dwType = 0;
    if (RegQueryValueEx(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cb) != ERROR_SUCCESS ||
        dwType != REG_DWORD)
        return 0;
    return dwValue;
}

// Same two-step read as ReadText, trimmed to the byte count the second query reports; wrong type
// or missing value gives an empty vector.
std::vector<BYTE> ReadBinary(HKEY hKey, const WCHAR* pszName)
{
    DWORD cb = 0;
    DWORD dwType = 0;
    if (RegQueryValueEx(hKey, pszName, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS || dwType != REG_BINARY)
        return {};
    std::vector<BYTE> bytes(cb);
    if (cb > 0 && RegQueryValueEx(hKey, pszName, nullptr, &dwType, bytes.data(), &cb) != ERROR_SUCCESS) return {};
    bytes.resize(cb);
    return bytes;
}

// Cuts the text at nMax characters and stores it with its terminating zero: "*99#" is written as
// 10 bytes.
bool WriteText(HKEY hKey, const WCHAR* pszName, const WCHAR* pszText, size_t nMax)
{
    std::wstring text(pszText, wcsnlen(pszText, nMax));
    return RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         DWORD((text.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// The dial password is kept sealed: the phone book lives in a registry file
// of the terminal root, where a password written as text could be read.
bool WritePassword(HKEY hKey, const WCHAR* pszPassword)
{
    // At most PWLEN characters are kept, turned into UTF-8 before sealing; a failed seal makes the
    // write fail.
    const std::string plain = Utf8FromWide(std::wstring(pszPassword, wcsnlen(pszPassword, PWLEN)));
    const auto sealed = SealSecret({reinterpret_cast<const uint8_t*>(plain.data()), plain.size()});
    return sealed && RegSetValueEx(hKey, L"Password", 0, REG_BINARY, sealed->data(), DWORD(sealed->size())) ==
                         ERROR_SUCCESS;
}

// A password that no longer opens (its root's key is gone, or it was
// changed) reads as none, so the caller asks for it again.
std::wstring ReadPassword(HKEY hKey)
{
    // Sealed blobs larger than 4096 bytes are refused before any buffer is allocated, and read as
    // no password.
    DWORD dwType = 0, cbData = 0;
    if (RegQueryValueEx(hKey, L"Password", nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS ||
        dwType != REG_BINARY || cbData > 4096)
        return {};
    std::vector<uint8_t> sealed(cbData);
    if (RegQueryValueEx(hKey, L"Password", nullptr, &dwType, sealed.data(), &cbData) != ERROR_SUCCESS) return {};
    sealed.resize(cbData);
    const auto plain = UnsealSecret(sealed);
    if (!plain) return {};
    return WideFromUtf8(std::string(plain->begin(), plain->end()));
}

bool WriteNumber(HKEY hKey, const WCHAR* pszName, DWORD dwValue)
{
    return RegSetValueEx(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue) ==
           ERROR_SUCCESS;
}

DWORD PackAddress(const RASIPADDR& address)
{
    return DWORD(address.a) | DWORD(address.b) << 8 | DWORD(address.c) << 16 | DWORD(address.d) << 24;
}

RASIPADDR UnpackAddress(DWORD dw) { return RASIPADDR{BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)}; }

// Takes the array size from the field's type, so every copy is bounded by the whole array.
template <size_t N>
void CopyText(const std::wstring& text, WCHAR (&sz)[N])
{
    CopyTerminated(text, sz, N);
}

// The entry's texts and numbers as named values: the record's layout is this
// process's, the registry is every process's.
struct EntryText {
    const WCHAR* pszName;
    WCHAR* (*pfnField)(RASENTRY&);
    size_t nMax;
};
// nMax is each field's character limit without its terminator: WriteText cuts to it, and
// RasGetEntryProperties copies back with nMax + 1 characters of room.
const EntryText ENTRY_TEXTS[] = {
    {L"AreaCode", [](RASENTRY& e) { return e.szAreaCode; }, RAS_MaxAreaCode},
    {L"LocalPhoneNumber", [](RASENTRY& e) { return e.szLocalPhoneNumber; }, RAS_MaxPhoneNumber},
    {L"Script", [](RASENTRY& e) { return e.szScript; }, MAX_PATH_RAS - 1},
    {L"AutodialDll", [](RASENTRY& e) { return e.szAutodialDll; }, MAX_PATH_RAS - 1},
    {L"AutodialFunc", [](RASENTRY& e) { return e.szAutodialFunc; }, MAX_PATH_RAS - 1},
    {L"DeviceType", [](RASENTRY& e) { return e.szDeviceType; }, RAS_MaxDeviceType},
    {L"DeviceName", [](RASENTRY& e) { return e.szDeviceName; }, RAS_MaxDeviceName},
    {L"X25PadType", [](RASENTRY& e) { return e.szX25PadType; }, RAS_MaxPadType},
    {L"X25Address", [](RASENTRY& e) { return e.szX25Address; }, RAS_MaxX25Address},
    {L"X25Facilities", [](RASENTRY& e) { return e.szX25Facilities; }, RAS_MaxFacilities},
    {L"X25UserData", [](RASENTRY& e) { return e.szX25UserData; }, RAS_MaxUserData},
};
struct EntryNumber {
    const WCHAR* pszName;
    DWORD* (*pfnField)(RASENTRY&);
};
// Each is stored as its own REG_DWORD under the name given.
const EntryNumber ENTRY_NUMBERS[] = {
    {L"Options", [](RASENTRY& e) { return &e.dwfOptions; }},
    {L"CountryID", [](RASENTRY& e) { return &e.dwCountryID; }},
    {L"CountryCode", [](RASENTRY& e) { return &e.dwCountryCode; }},
    {L"AlternateOffset", [](RASENTRY& e) { return &e.dwAlternateOffset; }},
    {L"FrameSize", [](RASENTRY& e) { return &e.dwFrameSize; }},
    {L"NetProtocols", [](RASENTRY& e) { return &e.dwfNetProtocols; }},
    {L"FramingProtocol", [](RASENTRY& e) { return &e.dwFramingProtocol; }},
    {L"Channels", [](RASENTRY& e) { return &e.dwChannels; }},
    {L"CustomAuthKey", [](RASENTRY& e) { return &e.dwCustomAuthKey; }},
};
struct EntryAddress {
    const WCHAR* pszName;
    RASIPADDR* (*pfnField)(RASENTRY&);
};
// Each address is stored as one REG_DWORD made by PackAddress.
const EntryAddress ENTRY_ADDRESSES[] = {
    {L"IpAddr", [](RASENTRY& e) { return &e.ipaddr; }},
    {L"IpAddrDns", [](RASENTRY& e) { return &e.ipaddrDns; }},
    {L"IpAddrDnsAlt", [](RASENTRY& e) { return &e.ipaddrDnsAlt; }},
    {L"IpAddrWins", [](RASENTRY& e) { return &e.ipaddrWins; }},
    {L"IpAddrWinsAlt", [](RASENTRY& e) { return &e.ipaddrWinsAlt; }},
};

// The terminal's connection driver, opened for one request.
class CConnectionDriver
{
public:
    // The driver is opened afresh for each object, shared for reading and writing so several
    // requests from any process can hold it at once.
    CConnectionDriver()
        : m_hDriver(CreateFile(L"RAS1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr))
    {
    }
    ~CConnectionDriver()
    {
        if (IsOpen()) CloseHandle(m_hDriver);
    }
    CConnectionDriver(const CConnectionDriver&) = delete;
    CConnectionDriver& operator=(const CConnectionDriver&) = delete;
    // A failed open may show as either INVALID_HANDLE_VALUE or null, so both count as closed.
    bool IsOpen() const { return m_hDriver != INVALID_HANDLE_VALUE && m_hDriver != nullptr; }

    // Gives nullopt when the driver is not open or the control call fails; otherwise the reply
    // trimmed to the bytes returned. A cbOutput of 0 passes no buffer and, on success, yields an
    // empty but present vector, which is how a hang-up reports success.
    std::optional<std::vector<BYTE>> Request(DWORD dwCode, std::vector<BYTE> input, DWORD cbOutput)
    {
        if (!IsOpen()) return std::nullopt;
        std::vector<BYTE> output(cbOutput);
        DWORD cbReturned = 0;
        if (!DeviceIoControl(m_hDriver, dwCode, input.empty() ? nullptr : input.data(), DWORD(input.size()),
                             output.empty() ? nullptr : output.data(), cbOutput, &cbReturned, nullptr))
            return std::nullopt;
        output.resize(std::min<size_t>(cbReturned, output.size()));
        return output;
    }

private:
    HANDLE m_hDriver;
};

// The connection id as four little-endian bytes, followed by a second word only when bMore is set:
// id 7 alone gives 07 00 00 00.
std::vector<BYTE> IdBytes(uint32_t dwId, uint32_t dwMore = 0, bool bMore = false)
{
    CByteWriter out;
    out.WriteU32LE(dwId);
    if (bMore) out.WriteU32LE(dwMore);
    return out.Release();
}

// A connection handle holds the driver's id directly; a value wider than 32 bits maps to 0, which
// QueryStatus and RasHangUp both refuse.
uint32_t IdOf(HRASCONN hConnection)
{
    const uintptr_t n = reinterpret_cast<uintptr_t>(hConnection);
    return n <= 0xFFFFFFFFu ? uint32_t(n) : 0;
}

// Sends the id and nFirstEvent in one request; an id of 0 or any driver or decoding failure gives
// nullopt.
std::optional<RasStatus> QueryStatus(uint32_t dwId, uint32_t nFirstEvent)
{
    if (dwId == 0) return std::nullopt;
    CConnectionDriver driver;
    auto output = driver.Request(RAS_CODE_STATUS, IdBytes(dwId, nFirstEvent, true), STATUS_OUTPUT_BYTES);
    if (!output) return std::nullopt;
    return DecodeStatus(*output);
}

// Posts the dial's progress to the dialling window until the link is up and
// later ends, the dial fails, or someone hangs it up.
void NotifyWindow(HWND hWnd, uint32_t dwId, HANDLE hChanged)
{
    // Counts the events already posted, so each status request asks only from the next one on.
    uint32_t nSeen = 0;
    for (;;) {
        std::optional<RasStatus> status = QueryStatus(dwId, nSeen);
        if (!status) break;
        bool bEnded = false;
        for (const RasEvent& event : status->events) {
            PostMessageW(hWnd, WM_RASDIALEVENT, WPARAM(event.dwState), LPARAM(event.dwError));
            // The loop ends once a disconnected state or any error has been posted, after posting
            // every event of that answer.
            bEnded = bEnded || event.dwState == RAS_STATE_DISCONNECTED || event.dwError != 0;
        }
        nSeen += uint32_t(status->events.size());
        if (bEnded) break;
        // Waits on the connection's named auto-reset event for the next change before asking
        // again.
        WaitForSingleObject(hChanged, INFINITE);
    }
    // The thread owns the event handle it was given and closes it on every way out of the loop.
    CloseHandle(hChanged);
}

// Looks in three places in order: the built-in modem list, a name ending in a colon taken as a
// port, then the registry. "COM3:" gives "COM3". An empty result makes RasDial fail with
// ERROR_DEVICE_DOES_NOT_EXIST.
std::string PortOfDevice(const std::wstring& device)
{
    for (const ModemDevice& modem : MODEM_DEVICES)
        if (EqualsNoCase(device, modem.pszName)) return modem.pszPort;
    // A device may also be named by its port ("COM3:").
    if (device.size() >= 5 && device.back() == L':') return Utf8FromWide(ToUpperWide(device.substr(0, device.size() - 1)));
    // Further modems are listed in the registry with their port.
    CRegKey key;
    const std::wstring path = L"Comm\\RasDevices\\" + device;
    // The stored port may end in a colon, which is dropped before upper-casing, as for a port
    // named directly.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, key.Receive()) == ERROR_SUCCESS) {
        std::wstring port = ReadText(key.Get(), L"Port");
        if (!port.empty() && port.back() == L':') port.pop_back();
        if (!port.empty()) return Utf8FromWide(ToUpperWide(port));
    }
    return {};
}
}

// Only the default phone book (null) is served. A device configuration may be up to four times
// RAS_DEVCONFIG_SIZE long, and is required to be present whenever its size is non-zero.
extern "C" DWORD RasSetEntryProperties(const WCHAR* pszPhonebook, const WCHAR* pszEntry, const RASENTRY* pEntry,
                                       DWORD cbEntry, const BYTE* pDevConfig, DWORD cbDevConfig)
{
    if (pszPhonebook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (!IsValidEntryName(pszEntry)) return ERROR_INVALID_NAME_CODE;
    if (pEntry == nullptr) return ERROR_BUFFER_INVALID;
    if (cbEntry != sizeof(RASENTRY) || pEntry->dwSize != sizeof(RASENTRY)) return ERROR_INVALID_SIZE;
    if (pDevConfig == nullptr && cbDevConfig != 0) return ERROR_BUFFER_INVALID;
    if (cbDevConfig > 4 * RAS_DEVCONFIG_SIZE) return ERROR_INVALID_SIZE;
    EnsureFactoryPhoneBook();
    CRegKey key;
    DWORD dwDisposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, EntryKey(pszEntry).c_str(), 0, nullptr, 0, 0, nullptr, key.Receive(),
                       &dwDisposition) != ERROR_SUCCESS)
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    // A local copy, because the field accessors take a non-const record.
    RASENTRY entry = *pEntry;
    bool bOk = true;
    // The write comes before && bOk so every value is still written after an earlier one fails;
    // the result reports whether any failed.
    for (const EntryText& text : ENTRY_TEXTS) bOk = WriteText(key.Get(), text.pszName, text.pfnField(entry), text.nMax) && bOk;
    for (const EntryNumber& number : ENTRY_NUMBERS) bOk = WriteNumber(key.Get(), number.pszName, *number.pfnField(entry)) && bOk;
    for (const EntryAddress& address : ENTRY_ADDRESSES)
        bOk = WriteNumber(key.Get(), address.pszName, PackAddress(*address.pfnField(entry))) && bOk;
    // Without a configuration the entry's stored DevCfg, if any, is left as it was.
    if (pDevConfig != nullptr)
        bOk = RegSetValueEx(key.Get(), L"DevCfg", 0, REG_BINARY, pDevConfig, cbDevConfig) == ERROR_SUCCESS && bOk;
    RegFlushKey(key.Get());
    return bOk ? 0 : ERROR_CANNOT_WRITE_PHONEBOOK;
}

// A null record or too little room is a size probe: the needed size is reported with
// ERROR_BUFFER_TOO_SMALL before the name is even checked.
extern "C" DWORD RasGetEntryProperties(const WCHAR* pszPhonebook, const WCHAR* pszEntry, RASENTRY* pEntry,
                                       DWORD* pcbEntry, BYTE* pDevConfig, DWORD* pcbDevConfig)
{
    if (pszPhonebook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (pcbEntry == nullptr) return ERROR_BUFFER_INVALID;
    if (pEntry == nullptr || *pcbEntry < sizeof(RASENTRY)) {
        *pcbEntry = sizeof(RASENTRY);
        return ERROR_BUFFER_TOO_SMALL;
    }
    if (pEntry->dwSize != sizeof(RASENTRY)) return ERROR_INVALID_SIZE;
    CRegKey key;
    if (!IsValidEntryName(pszEntry) || !OpenEntry(pszEntry, key)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // Built in a local record, so fields missing from the registry come back empty or zero instead
    // of keeping the caller's values.
    RASENTRY entry{};
    entry.dwSize = sizeof(RASENTRY);
    for (const EntryText& text : ENTRY_TEXTS)
        CopyTerminated(ReadText(key.Get(), text.pszName), text.pfnField(entry), text.nMax + 1);
    for (const EntryNumber& number : ENTRY_NUMBERS) *number.pfnField(entry) = ReadNumber(key.Get(), number.pszName);
    for (const EntryAddress& address : ENTRY_ADDRESSES)
        *address.pfnField(entry) = UnpackAddress(ReadNumber(key.Get(), address.pszName));
    // The caller's size word may be the record's own first field.
    std::memcpy(pEntry, &entry, sizeof entry);
    *pcbEntry = sizeof(RASENTRY);
    // The stored size is always reported. When it does not fit, ERROR_BUFFER_TOO_SMALL comes back
    // although the entry has already been filled in, and RasDial relies on that.
    if (pcbDevConfig != nullptr) {
        const std::vector<BYTE> config = ReadBinary(key.Get(), L"DevCfg");
        const DWORD cbRoom = *pcbDevConfig;
        *pcbDevConfig = DWORD(config.size());
        if (pDevConfig == nullptr || cbRoom < config.size()) return ERROR_BUFFER_TOO_SMALL;
        if (!config.empty()) std::memcpy(pDevConfig, config.data(), config.size());
    }
    return 0;
}

extern "C" DWORD RasDeleteEntry(const WCHAR* pszPhonebook, const WCHAR* pszEntry)
{
    if (pszPhonebook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
    // An invalid name cannot be a key in the book, so it reads as not found.
    if (!IsValidEntryName(pszEntry)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    return RegDeleteKey(HKEY_CURRENT_USER, EntryKey(pszEntry).c_str()) == ERROR_SUCCESS
               ? 0
               : ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
}

extern "C" DWORD RasSetEntryDialParams(const WCHAR* pszPhonebook, RASDIALPARAMS* pParams, BOOL bRemovePassword)
{
    if (pszPhonebook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (pParams == nullptr) return ERROR_BUFFER_INVALID;
    if (pParams->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_SIZE;
    // The name's last slot is forced to zero so an unterminated name cannot run past the array.
    pParams->szEntryName[RAS_MaxEntryName] = L'\0';
    CRegKey key;
    if (!IsValidEntryName(pParams->szEntryName) || !OpenEntry(pParams->szEntryName, key))
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // User and domain are cut to UNLEN and DNLEN characters.
    bool bOk = WriteText(key.Get(), L"User", pParams->szUserName, UNLEN) &&
               WriteText(key.Get(), L"Domain", pParams->szDomain, DNLEN);
    // The outcome of deleting the password is not counted, so removing one that was never set
    // still succeeds.
    if (bRemovePassword) RegDeleteValue(key.Get(), L"Password");
    else bOk = WritePassword(key.Get(), pParams->szPassword) && bOk;
    RegFlushKey(key.Get());
    return bOk ? 0 : ERROR_CANNOT_WRITE_PHONEBOOK;
}

extern "C" DWORD RasGetEntryDialParams(const WCHAR* pszPhonebook, RASDIALPARAMS* pParams, BOOL* pbPassword)
{
    if (pszPhonebook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (pParams == nullptr) return ERROR_BUFFER_INVALID;
    if (pParams->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_SIZE;
    pParams->szEntryName[RAS_MaxEntryName] = L'\0';
    CRegKey key;
    if (!IsValidEntryName(pParams->szEntryName) || !OpenEntry(pParams->szEntryName, key))
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // Empty both when no password is stored and when it no longer unseals; *pbPassword reports
    // either case as FALSE.
    const std::wstring password = ReadPassword(key.Get());
    pParams->szPhoneNumber[0] = L'\0';
    pParams->szCallbackNumber[0] = L'\0';
    CopyText(ReadText(key.Get(), L"User"), pParams->szUserName);
    CopyText(password, pParams->szPassword);
    CopyText(ReadText(key.Get(), L"Domain"), pParams->szDomain);
    if (pbPassword) *pbPassword = password.empty() ? FALSE : TRUE;
    return 0;
}

// Reads the entry, finds its port, builds a dial request from the entry and the modem
// configuration, and sends it to the driver, which answers with the connection id used as the
// handle.
extern "C" DWORD RasDial(RASDIALEXTENSIONS*, const WCHAR* pszPhonebook, RASDIALPARAMS* pParams, DWORD dwNotifierType,
                         void* pNotifier, HRASCONN* phConnection)
{
    if (pszPhonebook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (pParams == nullptr || phConnection == nullptr) return ERROR_BUFFER_INVALID;
    if (pParams->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_SIZE;
    if (pNotifier != nullptr && dwNotifierType != NOTIFIER_WINDOW) return ERROR_INVALID_PARAMETER_CODE;
    *phConnection = nullptr;
    pParams->szEntryName[RAS_MaxEntryName] = L'\0';
    RASENTRY entry{};
    entry.dwSize = sizeof entry;
    DWORD cbEntry = sizeof entry;
    BYTE config[RAS_DEVCONFIG_SIZE] = {};
    DWORD cbConfig = sizeof config;
    // ERROR_BUFFER_TOO_SMALL is accepted: the entry is still filled, and a stored configuration
    // larger than the local block is simply not copied, so the block stays zero and the request
    // keeps its defaults.
    if (DWORD dwResult = RasGetEntryProperties(nullptr, pParams->szEntryName, &entry, &cbEntry, config, &cbConfig);
        dwResult != 0 && dwResult != ERROR_BUFFER_TOO_SMALL)
        return dwResult;

    RasDialRequest request;
    request.entry = Utf8FromWide(pParams->szEntryName);
    request.port = PortOfDevice(entry.szDeviceName);
    if (request.port.empty()) return ERROR_DEVICE_DOES_NOT_EXIST;
    pParams->szPhoneNumber[RAS_MaxPhoneNumber] = L'\0';
    // A phone number given by the caller wins over the entry's own.
    request.phone = Utf8FromWide(pParams->szPhoneNumber[0] ? pParams->szPhoneNumber : entry.szLocalPhoneNumber);
    request.deviceType = Utf8FromWide(entry.szDeviceType);
    request.deviceName = Utf8FromWide(entry.szDeviceName);
    // The modem configuration: set-up timer, line speed and the dial modifier.
    CByteReader in(std::span<const BYTE>(config, std::min<size_t>(cbConfig, sizeof config)));
    // The set-up seconds are read at byte 4 and the baud at byte 12; zero or missing values keep
    // the request's defaults. RasModemConfig's block gives 120 seconds and 19200 baud.
    if (in.Skip(4)) {
        if (auto seconds = in.ReadU32LE(); seconds && *seconds > 0) request.dwSetupSeconds = *seconds;
        if (in.Skip(4)) {
            if (auto baud = in.ReadU32LE(); baud && *baud > 0) request.dwBaud = *baud;
        }
    }
    // The dial modifier is UTF-16LE text from RAS_DEVCONFIG_MODIFIER_OFFSET to the end of the
    // bytes read, cut at its first zero.
    if (cbConfig > RAS_DEVCONFIG_MODIFIER_OFFSET) {
        std::span<const BYTE> text(config + RAS_DEVCONFIG_MODIFIER_OFFSET,
                                   std::min<size_t>(cbConfig, sizeof config) - RAS_DEVCONFIG_MODIFIER_OFFSET);
        std::wstring modifier = WideFromUtf16Le(text);
        modifier.resize(wcsnlen(modifier.c_str(), modifier.size()));
        request.modifier = Utf8FromWide(modifier);
    }

    CConnectionDriver driver;
    // The driver answers with a four-byte little-endian id; a short reply or an id of 0 means the
    // dial was refused.
    auto output = driver.Request(RAS_CODE_DIAL, EncodeDialRequest(request), 4);
    if (!output || output->size() < 4) return ERROR_PORT_NOT_AVAILABLE;
    CByteReader answer(*output);
    const uint32_t dwId = answer.ReadU32LE().value_or(0);
    if (dwId == 0) return ERROR_PORT_NOT_AVAILABLE;
    *phConnection = reinterpret_cast<HRASCONN>(uintptr_t(dwId));
    if (pNotifier != nullptr) {
        // The event is named after the connection id. If it cannot be made, the dial still
        // succeeds but no progress is posted; otherwise a detached thread owns the handle and
        // posts to the window.
        HANDLE hChanged = CreateEvent(nullptr, FALSE, FALSE, RasEventName(dwId).c_str());
        if (hChanged != nullptr) std::thread(NotifyWindow, static_cast<HWND>(pNotifier), dwId, hChanged).detach();
    }
    return 0;
}

extern "C" DWORD RasHangUp(HRASCONN hConnection)
{
    const uint32_t dwId = IdOf(hConnection);
    if (dwId == 0) return ERROR_INVALID_HANDLE;
    CConnectionDriver driver;
    // Any present reply, even an empty one, counts as hung up.
    return driver.Request(RAS_CODE_HANGUP, IdBytes(dwId), 0) ? 0 : ERROR_INVALID_HANDLE;
}

extern "C" DWORD RasEnumConnections(RASCONN* pConnections, DWORD* pcb, DWORD* pcConnections)
{
    if (pcb == nullptr || pcConnections == nullptr) return ERROR_BUFFER_INVALID;
    // Only the first record's size word is checked, and only when an array is given.
    if (pConnections != nullptr && pConnections->dwSize != sizeof(RASCONN)) return ERROR_INVALID_SIZE;
    std::vector<RasConnectionName> connections;
    CConnectionDriver driver;
    // If the driver cannot be opened or the request fails, no connections are reported and the
    // call succeeds; only an answer that does not decode is an error.
    if (auto output = driver.Request(RAS_CODE_ENUM, {}, ENUM_OUTPUT_BYTES)) {
        auto decoded = DecodeConnections(*output);
        if (!decoded) return ERROR_FROM_DEVICE;
        connections = std::move(*decoded);
    }
    const size_t cbNeeded = connections.size() * sizeof(RASCONN);
    // A null array counts as no room, so a probe always learns the size. With 2 connections,
    // *pcConnections becomes 2 and *pcb 2 * sizeof(RASCONN), even when the buffer turns out too
    // small.
    const DWORD cbRoom = pConnections == nullptr ? 0 : *pcb;
    *pcConnections = DWORD(connections.size());
    if (cbRoom < cbNeeded) {
        *pcb = DWORD(cbNeeded);
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < connections.size(); ++i) {
        RASCONN& record = pConnections[i];
        record.dwSize = sizeof(RASCONN);
        record.hrasconn = reinterpret_cast<HRASCONN>(uintptr_t(connections[i].dwId));
        CopyText(WideFromUtf8(connections[i].entry), record.szEntryName);
    }
    *pcb = DWORD(cbNeeded);
    return 0;
}

extern "C" DWORD RasGetConnectStatus(HRASCONN hConnection, RASCONNSTATUS* pStatus)
{
    if (pStatus == nullptr) return ERROR_BUFFER_INVALID;
    if (pStatus->dwSize != sizeof(RASCONNSTATUS)) return ERROR_INVALID_SIZE;
    // A handle that does not map to an id, or one the driver no longer answers for, gives
    // ERROR_INVALID_HANDLE.
    std::optional<RasStatus> status = QueryStatus(IdOf(hConnection), UINT32_MAX);
    if (!status) return ERROR_INVALID_HANDLE;
    pStatus->rasconnstate = static_cast<RASCONNSTATE>(status->dwState);
    pStatus->dwError = status->dwError;
    CopyText(WideFromUtf8(status->deviceType), pStatus->szDeviceType);
    CopyText(WideFromUtf8(status->deviceName), pStatus->szDeviceName);
    return 0;
}

extern "C" DWORD RasGetProjectionInfo(HRASCONN hConnection, RASPROJECTION projection, void* pInfo, DWORD* pcb)
{
    if (pcb == nullptr || pInfo == nullptr) return ERROR_BUFFER_INVALID;
    // Only the PPP IP projection is served; any other is reported as not configured.
    if (projection != RASP_PppIp) return ERROR_PROTOCOL_NOT_CONFIGURED;
    if (*pcb < sizeof(RASPPPIP)) {
        *pcb = sizeof(RASPPPIP);
        return ERROR_BUFFER_TOO_SMALL;
    }
    auto* pIp = static_cast<RASPPPIP*>(pInfo);
    if (pIp->dwSize != sizeof(RASPPPIP)) return ERROR_INVALID_SIZE;
    std::optional<RasStatus> status = QueryStatus(IdOf(hConnection), UINT32_MAX);
    if (!status) return ERROR_INVALID_HANDLE;
    // The projection is complete only while the link is connected and has an address.
    if (status->dwState != RAS_STATE_CONNECTED || status->ip.empty()) return ERROR_PROJECTION_NOT_COMPLETE;
    pIp->dwError = 0;
    CopyText(WideFromUtf8(status->ip), pIp->szIpAddress);
    CopyText(WideFromUtf8(status->ip.substr(0, status->ip.rfind('.')) + ".1"), pIp->szServerIpAddress);
    *pcb = sizeof(RASPPPIP);
    return 0;
}

// A fixed header, padded with zeros to RAS_DEVCONFIG_SIZE, followed by the dial modifier as
// UTF-16LE at RAS_DEVCONFIG_MODIFIER_OFFSET; RasDial reads the same offsets back.
std::vector<BYTE> RasModemConfig(std::wstring_view dialModifier)
{
    CByteWriter config;
    config.WriteU16LE(0x0030);
    config.WriteU16LE(0);
    config.WriteU32LE(120);
    config.WriteU32LE(0x10);
    config.WriteU32LE(19200);
    config.WriteU16LE(0);
    config.WriteU8(8);
    config.WriteU8(0);
    config.WriteU8(0);
    config.WriteU8(0);
    std::vector<BYTE> block = config.Release();
    block.resize(RAS_DEVCONFIG_SIZE, 0);
    // Room is left for the text's terminating zero.
    const size_t nMaxChars = (RAS_DEVCONFIG_SIZE - RAS_DEVCONFIG_MODIFIER_OFFSET) / 2 - 1;
    const std::vector<BYTE> text = Utf16LeFromWide(dialModifier.substr(0, nMaxChars));
    // The text holds at most nMaxChars characters, so it stays inside the block and the block's
    // last two bytes remain zero.
    std::copy(text.begin(), text.end(), block.begin() + RAS_DEVCONFIG_MODIFIER_OFFSET);
    return block;
}
