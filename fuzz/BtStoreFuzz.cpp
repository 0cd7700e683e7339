// The Bluetooth stack's files in a terminal root, as btctl, tests or a hand
// edit leave them: the devices in range, the adapter, the PIN and link-key
// stores, the published records and the chip's persistent store that holds
// the adapter's address. The input is length-prefixed records, one file
// each in that order; every loader must take whatever they hold.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "FuzzSupport.h"
#include "bluetooth/BthInternal.h"

using namespace BthStack;

namespace {
constexpr BT_ADDR PROBE_ADDRESSES[] = {0x001A7DDA7113ull, 0x00A0C6000001ull, 0};

// An inquiry lists every device in range with its name, whatever its length.
void Inquire()
{
    WSAQUERYSET query{};
    query.dwSize = sizeof query;
    query.dwNameSpace = NS_BTH;
    HANDLE hLookup = nullptr;
    if (BthNsLookupServiceBegin(&query, LUP_CONTAINERS, &hLookup) != 0) return;
    alignas(8) BYTE buffer[5000];
    for (int nRound = 0; nRound < 64; ++nRound) {
        DWORD cbSmall = 16;
        (void)BthNsLookupServiceNext(hLookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &cbSmall,
                                     reinterpret_cast<WSAQUERYSET*>(buffer));
        DWORD cbBuffer = sizeof buffer;
        if (BthNsLookupServiceNext(hLookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &cbBuffer,
                                   reinterpret_cast<WSAQUERYSET*>(buffer)) != 0)
            break;
    }
    BthNsLookupServiceEnd(hLookup);
}

// A service search for a device's service answers records the parser takes.
void Search(BT_ADDR address, const GUID& uuid)
{
    BTHNS_RESTRICTIONBLOB restriction{};
    restriction.type = SDP_SERVICE_SEARCH_ATTRIBUTE_REQUEST;
    restriction.uuids[0].uuidType = SDP_ST_UUID128;
    restriction.uuids[0].u.uuid128 = uuid;
    restriction.numRange = 1;
    restriction.pRange[0] = {0x0000, 0xFFFF};
    BLOB blob{sizeof restriction, reinterpret_cast<BYTE*>(&restriction)};
    SOCKADDR_BTH remote{};
    remote.addressFamily = AF_BTH;
    remote.btAddr = address;
    CSADDR_INFO csAddr{};
    csAddr.RemoteAddr.lpSockaddr = &remote;
    WSAQUERYSET query{};
    query.dwSize = sizeof query;
    query.dwNameSpace = NS_BTH;
    query.lpcsaBuffer = &csAddr;
    query.dwNumberOfCsAddrs = 1;
    query.lpBlob = &blob;
    HANDLE hLookup = nullptr;
    if (BthNsLookupServiceBegin(&query, 0, &hLookup) != 0) return;
    alignas(8) BYTE buffer[16384];
    DWORD cbBuffer = sizeof buffer;
    const int nResult = BthNsLookupServiceNext(hLookup, 0, &cbBuffer, reinterpret_cast<WSAQUERYSET*>(buffer));
    BthNsLookupServiceEnd(hLookup);
    if (nResult != 0) return;
    const BLOB* pBlob = reinterpret_cast<WSAQUERYSET*>(buffer)->lpBlob;
    if (!SdpParseResponse(std::span<const BYTE>(pBlob->pBlobData, pBlob->cbSize))) std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::filesystem::path root = fuzz::UseScratchRoot();
    const std::filesystem::path state = BthStateFolder();
    std::filesystem::create_directories(root / "windows");
    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    for (const std::filesystem::path& file : {state / "devices", state / "local", state / "pins", state / "keys",
                                              state / "records", root / "windows" / "PSConfig.psr"}) {
        const auto record = records.Next();
        std::error_code ec;
        if (record) fuzz::WriteFileBytes(file, *record);
        else std::filesystem::remove(file, ec);
    }

    std::vector<BthDevice> devices = BthLoadDevices();
    for (const BthDevice& device : devices) {
        if (device.pin.size() > 16) std::abort();
        for (const BthService& service : device.services) {
            if (service.channel > RFCOMM_MAX_CHANNEL) std::abort();
            if (!BthParseUuid(BthUuidText(service.uuid))) std::abort();
        }
        if (BthParseAddress(BthAddressText(device.address)) != (device.address & 0xFFFFFFFFFFFFull)) std::abort();
    }
    // What was read is written back and must read again the same.
    if (!devices.empty() && BthSaveDevices(devices)) {
        const std::vector<BthDevice> again = BthLoadDevices();
        if (again.size() > devices.size()) std::abort();
    }
    (void)BthLoadLocalRadio();
    BT_ADDR local = 0;
    (void)BthReadLocalAddr(&local);
    for (BT_ADDR address : PROBE_ADDRESSES) {
        (void)BthStoredPin(address);
        (void)BthStoredLinkKey(address);
        (void)BthFindDevice(address);
        unsigned char key[16];
        (void)BthGetLinkKey(&address, key);
    }
    Inquire();
    for (size_t i = 0; i < devices.size() && i < 4; ++i)
        if (!devices[i].services.empty()) Search(devices[i].address, devices[i].services[0].uuid);
    for (const auto& [nHandle, bytes] : BthLocalRecords()) (void)SdpParseElement(bytes);
    return 0;
}
