// The dial-up phone book as read back from the registry, where any process
// (or a hand edit) may have left values of any type and size, and the
// requests and answers of the terminal's connection driver. The input is
// length-prefixed records: while the first byte of a record is below 0x80 it
// sets one value of the entry (byte 0: the value's name, byte 1: its type
// and whether it is sealed, the rest its bytes); the records after go to the driver's decoders.
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "FuzzSupport.h"
#include "core/Registry.h"
#include "core/SealedSecret.h"
#include "ras/Ras.h"
#include "ras/RasProtocol.h"

namespace {
const WCHAR* const VALUE_NAMES[] = {
    L"AreaCode", L"LocalPhoneNumber", L"Script", L"AutodialDll", L"AutodialFunc", L"DeviceType", L"DeviceName",
    L"X25PadType", L"X25Address", L"X25Facilities", L"X25UserData", L"Options", L"CountryID", L"CountryCode",
    L"AlternateOffset", L"FrameSize", L"NetProtocols", L"FramingProtocol", L"Channels", L"CustomAuthKey", L"IpAddr",
    L"IpAddrDns", L"IpAddrDnsAlt", L"IpAddrWins", L"IpAddrWinsAlt", L"DevCfg", L"User", L"Password", L"Domain",
    L"Port"};
constexpr size_t NAME_COUNT = sizeof VALUE_NAMES / sizeof VALUE_NAMES[0];
const WCHAR* const ENTRY = L"Fuzzed entry";
const WCHAR* const ENTRY_KEY = L"Comm\\RasBook\\Fuzzed entry";

template <size_t N>
void CheckTerminated(const WCHAR (&sz)[N])
{
    if (wmemchr(sz, L'\0', N) == nullptr) std::abort();
}

void ReadEntry()
{
    RASENTRY entry{};
    entry.dwSize = sizeof entry;
    DWORD cbEntry = sizeof entry;
    BYTE config[64];
    DWORD cbConfig = sizeof config;
    if (RasGetEntryProperties(nullptr, ENTRY, &entry, &cbEntry, config, &cbConfig) == 0) {
        CheckTerminated(entry.szAreaCode);
        CheckTerminated(entry.szLocalPhoneNumber);
        CheckTerminated(entry.szScript);
        CheckTerminated(entry.szDeviceType);
        CheckTerminated(entry.szDeviceName);
        CheckTerminated(entry.szX25UserData);
        if (cbConfig > sizeof config) std::abort();
    }
    // A room too small for the device configuration only reports its size.
    cbEntry = sizeof entry;
    cbConfig = 1;
    (void)RasGetEntryProperties(nullptr, ENTRY, &entry, &cbEntry, config, &cbConfig);

    RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    wcscpy(params.szEntryName, ENTRY);
    BOOL bPassword = FALSE;
    if (RasGetEntryDialParams(nullptr, &params, &bPassword) == 0) {
        CheckTerminated(params.szUserName);
        CheckTerminated(params.szPassword);
        CheckTerminated(params.szDomain);
    }
}

void DecodeDriverBytes(std::span<const BYTE> bytes)
{
    if (auto request = DecodeDialRequest(bytes)) {
        if (DecodeDialRequest(EncodeDialRequest(*request))->phone != request->phone) std::abort();
    }
    if (auto status = DecodeStatus(bytes)) {
        if (DecodeStatus(EncodeStatus(*status))->events.size() != status->events.size()) std::abort();
    }
    if (auto connections = DecodeConnections(bytes)) {
        if (DecodeConnections(EncodeConnections(*connections))->size() != connections->size()) std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    fuzz::UseScratchRoot();
    RegDeleteKey(HKEY_CURRENT_USER, ENTRY_KEY);
    HKEY hKey = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, ENTRY_KEY, 0, nullptr, 0, 0, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        std::abort();

    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    std::optional<std::span<const uint8_t>> record;
    while ((record = records.Next()) && record->size() >= 2 && (*record)[0] < 0x80) {
        const WCHAR* pszName = VALUE_NAMES[(*record)[0] % NAME_COUNT];
        const DWORD dwType = (*record)[1] & 0x07;  // REG_NONE to REG_MULTI_SZ and beyond
        std::span<const uint8_t> value = record->subspan(2);
        // Bit 3: the bytes are sealed first, as a password is stored, so
        // what is read after opening them is as free as the rest.
        std::optional<std::vector<uint8_t>> sealed;
        if ((*record)[1] & 0x08) {
            sealed = SealSecret(value);
            if (!sealed) std::abort();
            value = *sealed;
        }
        RegSetValueEx(hKey, pszName, 0, dwType, value.data(), DWORD(value.size()));
    }
    RegCloseKey(hKey);
    ReadEntry();

    for (; record; record = records.Next()) DecodeDriverBytes(*record);
    return 0;
}
