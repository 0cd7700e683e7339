// The calls of "btdrt.dll": device inquiry and service search over the
// scenery, record publication, the PIN and link-key stores, the adapter's
// address and modes.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>

#include "BthInternal.h"
#include "core/LastError.h"

namespace {
// Returned by the pairing calls when the PIN does not match or none is stored.
constexpr int ERROR_NOT_AUTHENTICATED_CODE = 1244;
// Written into the protocol descriptor lists of ServiceRecord and matched by RecordHoldsUuid.
constexpr WORD L2CAP_UUID = 0x0100;
constexpr WORD RFCOMM_UUID = 0x0003;
constexpr WORD L2CAP_PSM_HID_CONTROL = 0x0011;

// One open lookup. An inquiry walks devices with nNext; a service search hands out bytes once and
// then sets bDelivered.
struct Lookup {
    bool bInquiry = false;
    std::vector<BthDevice> devices;  // inquiry
    size_t nNext = 0;
    std::vector<CSdpWriter> response;  // service search: the matching records
    std::vector<BYTE> bytes;           // and the response they make
    bool bDelivered = false;
};

// Guards s_lookups and s_nNextLookup. Next copies the shared_ptr under the lock, so a lookup
// erased by End meanwhile stays alive until that call returns.
std::mutex s_lock;
std::map<HANDLE, std::shared_ptr<Lookup>> s_lookups;
// Handles are counter values cast to HANDLE, starting at 0x4000 and never reused.
ULONG_PTR s_nNextLookup = 0x4000;

// Sets the last error and returns the same code, so callers can return its result directly.
int Fail(int nError)
{
    SetLastError(DWORD(nError));
    return nError;
}

// Writes the shortest form. A GUID equal to the widened Data1 becomes a 16-bit UUID when Data1
// fits, otherwise 32-bit; any other GUID is written in full.
void WriteUuid(CSdpWriter& out, const GUID& uuid)
{
    if (SdpSameUuid(uuid, SdpBaseUuid(uuid.Data1))) {
        if (uuid.Data1 <= 0xFFFF) out.Uuid16(WORD(uuid.Data1));
        else out.Uuid32(uuid.Data1);
    } else {
        out.Uuid128(uuid);
    }
}

// The record of one scenery service, with the attributes in the ranges.
CSdpWriter ServiceRecord(const BthService& service, ULONG nHandle,
                                                std::span<const SdpAttributeRange> ranges)
{
    const auto wanted = [&](WORD nId) {
        for (const auto& range : ranges)
            if (nId >= range.minAttribute && nId <= range.maxAttribute) return true;
        return false;
    };
    CSdpWriter record;
    if (wanted(0x0000)) {
        record.UInt16(0x0000);
        record.UInt32(nHandle);
    }
    if (wanted(0x0001)) {
        CSdpWriter classes;
        WriteUuid(classes, service.uuid);
        record.UInt16(0x0001);
        record.Sequence(classes);
    }
    if (wanted(0x0004)) {
        CSdpWriter l2cap, protocols;
        l2cap.Uuid16(L2CAP_UUID);
        if (service.channel == 0) l2cap.UInt16(L2CAP_PSM_HID_CONTROL);
        protocols.Sequence(l2cap);
        if (service.channel != 0) {
            CSdpWriter rfcomm;
            rfcomm.Uuid16(RFCOMM_UUID);
            rfcomm.UInt8(service.channel);
            protocols.Sequence(rfcomm);
        }
        record.UInt16(0x0004);
        record.Sequence(protocols);
    }
    return record;
}

// Mirrors ServiceRecord: a record holds its class UUID and L2CAP, and RFCOMM only when the channel
// is non-zero.
bool RecordHoldsUuid(const BthService& service, const GUID& uuid)
{
    return SdpSameUuid(uuid, service.uuid) || SdpSameUuid(uuid, SdpBaseUuid(L2CAP_UUID)) ||
           (service.channel != 0 && SdpSameUuid(uuid, SdpBaseUuid(RFCOMM_UUID)));
}

// An unknown uuidType gives nullopt, which the search turns into WSAEINVAL.
std::optional<GUID> QueryUuid(const SdpQueryUuid& query)
{
    switch (query.uuidType) {
    case SDP_ST_UUID16: return SdpBaseUuid(query.u.uuid16);
    case SDP_ST_UUID32: return SdpBaseUuid(query.u.uuid32);
    case SDP_ST_UUID128: return query.u.uuid128;
    default: return std::nullopt;
    }
}

// Needs a remote address and a service-search-attribute restriction with exactly one range. UUID
// slots are read up to the first SDP_ST_NONE, and at least one is required. The blob is copied out
// with memcpy rather than read in place.
int BeginServiceSearch(const WSAQUERYSET& query, Lookup& lookup)
{
    if (query.lpcsaBuffer == nullptr || query.lpcsaBuffer->RemoteAddr.lpSockaddr == nullptr || query.lpBlob == nullptr ||
        query.lpBlob->pBlobData == nullptr || query.lpBlob->cbSize < sizeof(BTHNS_RESTRICTIONBLOB))
        return WSAEINVAL;
    BTHNS_RESTRICTIONBLOB restriction;
    memcpy(&restriction, query.lpBlob->pBlobData, sizeof restriction);
    if (restriction.type != SDP_SERVICE_SEARCH_ATTRIBUTE_REQUEST || restriction.numRange != 1) return WSAEINVAL;
    std::vector<GUID> uuids;
    for (const auto& slot : restriction.uuids) {
        if (slot.uuidType == SDP_ST_NONE) break;
        auto uuid = QueryUuid(slot);
        if (!uuid) return WSAEINVAL;
        uuids.push_back(*uuid);
    }
    if (uuids.empty()) return WSAEINVAL;

    auto device = BthFindDevice(query.lpcsaBuffer->RemoteAddr.lpSockaddr->btAddr);
    if (!device) return WSAEHOSTUNREACH;
    CSdpWriter records;
    // Handles run from 0x10001 by position in the device's service list, so a service keeps its
    // handle while the list is unchanged.
    ULONG nHandle = 0x10000;
    for (const auto& service : device->services) {
        ++nHandle;
        bool bAll = true;  // a record matches when it holds every UUID of the search
        for (const auto& uuid : uuids) bAll = bAll && RecordHoldsUuid(service, uuid);
        if (!bAll) continue;
        // Only pRange[0] is used; numRange was checked to be 1.
        lookup.response.push_back(ServiceRecord(service, nHandle, std::span(restriction.pRange, 1)));
    }
    // A sequence of record sequences, the shape SdpParseResponse expects.
    CSdpWriter top;
    for (const auto& record : lookup.response) top.Sequence(record);
    CSdpWriter response;
    response.Sequence(top);
    lookup.bytes = response.Bytes();
    return 0;
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
constexpr size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }
}

namespace BthStack {

// Results are computed here. An inquiry snapshots the devices; a search builds its whole response.
// An inquiry with the radio off succeeds with no devices, while a search fails with
// WSAENETUNREACH.
int BthNsLookupServiceBegin(WSAQUERYSET* pRestrictions, DWORD dwFlags, HANDLE* phLookup)
{
    if (pRestrictions == nullptr || phLookup == nullptr) return Fail(WSAEFAULT);
    *phLookup = nullptr;
    if (pRestrictions->dwNameSpace != NS_BTH) return Fail(WSAEINVAL);
    if (!BthLoadLocalRadio().bStackUp) return Fail(WSAENETDOWN);
    auto lookup = std::make_shared<Lookup>();
    if (dwFlags & LUP_CONTAINERS) {
        lookup->bInquiry = true;
        // An unpowered radio hears no device.
        if (BthRadioPowered()) lookup->devices = BthLoadDevices();
    } else if (!BthRadioPowered()) {
        return Fail(WSAENETUNREACH);
    } else if (const int nError = BeginServiceSearch(*pRestrictions, *lookup); nError != 0) {
        return Fail(nError);
    }
    std::lock_guard lock(s_lock);
    const HANDLE hLookup = reinterpret_cast<HANDLE>(s_nNextLookup++);
    s_lookups[hLookup] = std::move(lookup);
    *phLookup = hLookup;
    return 0;
}

// The handle is checked before the pointers. An inquiry returns one device per call in the
// caller's buffer: query set, CSADDR_INFO, SOCKADDR_BTH and name, each 8-aligned.
int BthNsLookupServiceNext(HANDLE hLookup, DWORD dwFlags, DWORD* pcbBuffer, WSAQUERYSET* pResults)
{
    std::shared_ptr<Lookup> lookup;
    {
        std::lock_guard lock(s_lock);
        auto it = s_lookups.find(hLookup);
        if (it == s_lookups.end()) return Fail(ERROR_INVALID_HANDLE);
        lookup = it->second;
    }
    if (pcbBuffer == nullptr || pResults == nullptr) return Fail(WSAEFAULT);
    auto* pBase = reinterpret_cast<BYTE*>(pResults);

    if (lookup->bInquiry) {
        if (lookup->nNext >= lookup->devices.size()) return Fail(WSA_E_NO_MORE);
        const BthDevice& device = lookup->devices[lookup->nNext];
        const bool bName = (dwFlags & LUP_RETURN_NAME) != 0;
        const bool bAddress = (dwFlags & LUP_RETURN_ADDR) != 0;
        const size_t nCsAddr = Align8(sizeof(WSAQUERYSET));
        const size_t nSockaddr = nCsAddr + Align8(sizeof(CSADDR_INFO));
        const size_t nName = nSockaddr + Align8(sizeof(SOCKADDR_BTH));
        // Room for the name is reserved even when LUP_RETURN_NAME is not set.
        const size_t cbNeeded = nName + (device.name.size() + 1) * sizeof(WCHAR);
        // A short buffer gets the size needed and WSAEFAULT. nNext does not advance, so a retry
        // with a larger buffer returns the same device.
        if (*pcbBuffer < cbNeeded) {
            *pcbBuffer = DWORD(cbNeeded);
            return Fail(WSAEFAULT);
        }
        memset(pBase, 0, cbNeeded);
        pResults->dwSize = sizeof(WSAQUERYSET);
        pResults->dwNameSpace = NS_BTH;
        if (bAddress) {
            auto* pCsAddr = reinterpret_cast<CSADDR_INFO*>(pBase + nCsAddr);
            auto* pRemote = reinterpret_cast<SOCKADDR_BTH*>(pBase + nSockaddr);
            pRemote->addressFamily = AF_BTH;
            pRemote->btAddr = device.address;
            pCsAddr->RemoteAddr.lpSockaddr = pRemote;
            pCsAddr->RemoteAddr.iSockaddrLength = sizeof(SOCKADDR_BTH);
            pCsAddr->iSocketType = SOCK_STREAM;
            pCsAddr->iProtocol = BTHPROTO_RFCOMM;
            pResults->dwNumberOfCsAddrs = 1;
            pResults->lpcsaBuffer = pCsAddr;
        }
        if (bName) {
            auto* pszName = reinterpret_cast<WCHAR*>(pBase + nName);
            std::copy(device.name.begin(), device.name.end(), pszName);
            pszName[device.name.size()] = 0;
            pResults->lpszServiceInstanceName = pszName;
        }
        ++lookup->nNext;
        return 0;
    }

    // A search delivers its whole response in one call; the next call gets WSA_E_NO_MORE.
    if (lookup->bDelivered) return Fail(WSA_E_NO_MORE);
    const size_t nBlob = Align8(sizeof(WSAQUERYSET));
    const size_t nData = nBlob + Align8(sizeof(BLOB));
    const size_t cbNeeded = nData + lookup->bytes.size();
    if (*pcbBuffer < cbNeeded) {
        *pcbBuffer = DWORD(cbNeeded);
        return Fail(WSAEFAULT);
    }
    memset(pBase, 0, nData);
    pResults->dwSize = sizeof(WSAQUERYSET);
    pResults->dwNameSpace = NS_BTH;
    auto* pBlob = reinterpret_cast<BLOB*>(pBase + nBlob);
    memcpy(pBase + nData, lookup->bytes.data(), lookup->bytes.size());
    pBlob->cbSize = ULONG(lookup->bytes.size());
    pBlob->pBlobData = pBase + nData;
    pResults->lpBlob = pBlob;
    lookup->bDelivered = true;
    return 0;
}

int BthNsLookupServiceEnd(HANDLE hLookup)
{
    std::lock_guard lock(s_lock);
    return s_lookups.erase(hLookup) ? 0 : Fail(ERROR_INVALID_HANDLE);
}

// The blob starts with the BTHNS_SETBLOB fields before pRecord, followed by the record; only those
// header fields are copied. The record handle is written through pRecordHandle on register and
// read from it on delete.
int BthNsSetService(WSAQUERYSET* pQuerySet, WSAESETSERVICEOP operation, DWORD)
{
    if (pQuerySet == nullptr || pQuerySet->lpBlob == nullptr || pQuerySet->lpBlob->pBlobData == nullptr)
        return Fail(WSAEFAULT);
    if (pQuerySet->dwNameSpace != NS_BTH) return Fail(WSAEINVAL);
    const BLOB& blob = *pQuerySet->lpBlob;
    constexpr size_t HEADER = offsetof(BTHNS_SETBLOB, pRecord);
    if (blob.cbSize < HEADER) return Fail(WSAEINVAL);
    BTHNS_SETBLOB header;
    memcpy(&header, blob.pBlobData, HEADER);
    if (header.pRecordHandle == nullptr) return Fail(WSAEFAULT);
    if (operation == RNRSERVICE_REGISTER) {
        if (header.ulRecordLength == 0 || blob.cbSize < HEADER + header.ulRecordLength) return Fail(WSAEINVAL);
        const std::span<const BYTE> record(blob.pBlobData + HEADER, header.ulRecordLength);
        size_t cbUsed = 0;
        auto element = SdpParseElement(record, &cbUsed);
        // The record must be exactly one sequence with no trailing bytes.
        if (!element || element->type != SdpType::Sequence || cbUsed != record.size()) return Fail(WSAEINVAL);
        const ULONG nHandle = BthPublishRecord(record);
        if (nHandle == 0) return Fail(ERROR_WRITE_FAULT);
        *header.pRecordHandle = nHandle;
        return 0;
    }
    if (operation == RNRSERVICE_DELETE || operation == RNRSERVICE_DEREGISTER)
        return BthRemoveRecord(*header.pRecordHandle) ? 0 : Fail(WSASERVICE_NOT_FOUND);
    return Fail(WSAEINVAL);
}

int BthReadLocalAddr(BT_ADDR* pAddress)
{
    if (pAddress == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *pAddress = BthLoadLocalRadio().address;
    return 0;
}

// The PIN must be 1..16 bytes.
int BthSetPIN(BT_ADDR* pAddress, int cbPin, unsigned char* pPin)
{
    if (pAddress == nullptr || pPin == nullptr || cbPin < 1 || cbPin > 16) return Fail(ERROR_INVALID_PARAMETER);
    return BthStorePin(*pAddress, std::span<const BYTE>(pPin, size_t(cbPin))) ? 0 : Fail(ERROR_WRITE_FAULT);
}

int BthRevokePIN(BT_ADDR* pAddress)
{
    if (pAddress == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return BthForgetPin(*pAddress) ? 0 : Fail(ERROR_WRITE_FAULT);
}

// Succeeds only for a stored key of exactly 16 bytes.
int BthGetLinkKey(BT_ADDR* pAddress, unsigned char key[16])
{
    if (pAddress == nullptr || key == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    auto stored = BthStoredLinkKey(*pAddress);
    if (!stored || stored->size() != 16) return Fail(ERROR_NOT_FOUND);
    memcpy(key, stored->data(), 16);
    return 0;
}

// BTE_KEY_REVOKED, with the address in bytes 8..15, is posted only when a key was actually
// removed.
int BthRevokeLinkKey(BT_ADDR* pAddress)
{
    if (pAddress == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!BthForgetLinkKey(*pAddress)) return Fail(ERROR_NOT_FOUND);
    BYTE data[16] = {};
    for (int i = 0; i < 8; ++i) data[8 + i] = BYTE(*pAddress >> (8 * i));
    BthPostEvent(BTE_KEY_REVOKED, data);
    return 0;
}

// A device without a PIN accepts any PIN. A failed match posts an auth failure with handle 0.
int BthPairRequest(BT_ADDR* pAddress, int cbPin, unsigned char* pPin)
{
    if (pAddress == nullptr || pPin == nullptr || cbPin < 1 || cbPin > 16) return Fail(ERROR_INVALID_PARAMETER);
    auto device = BthFindDevice(*pAddress);
    if (!device) return Fail(WSAEHOSTUNREACH);
    if (!device->pin.empty() && device->pin != std::string(reinterpret_cast<const char*>(pPin), size_t(cbPin))) {
        BthPostConnection(BTE_CONNECTION_AUTH_FAILURE, *pAddress, 0);
        return Fail(ERROR_NOT_AUTHENTICATED_CODE);
    }
    std::vector<BYTE> key(16);
    // The key is derived from the address alone, so pairing twice gives the same key. Byte i is
    // address byte i % 6 XOR the low byte of i * 37; for i = 7 that is address byte 1 XOR 3.
    for (size_t i = 0; i < key.size(); ++i) key[i] = BYTE(*pAddress >> (8 * (i % 6))) ^ BYTE(i * 37);
    BthStoreLinkKey(*pAddress, key);
    BthPostEvent(BTE_KEY_NOTIFY, {});
    return 0;
}

// Succeeds at once when the device has no PIN or a key is already stored. Otherwise it pairs with
// the stored PIN and fails when none is stored.
int BthAuthenticate(BT_ADDR* pAddress)
{
    if (pAddress == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    auto device = BthFindDevice(*pAddress);
    if (!device) return Fail(WSAEHOSTUNREACH);
    if (device->pin.empty() || BthStoredLinkKey(*pAddress)) return 0;
    auto pin = BthStoredPin(*pAddress);
    if (!pin) return Fail(ERROR_NOT_AUTHENTICATED_CODE);
    return BthPairRequest(pAddress, int(pin->size()), reinterpret_cast<unsigned char*>(pin->data()));
}

int BthCreateACLConnection(BT_ADDR* pAddress, unsigned short* phConnection)
{
    if (pAddress == nullptr || phConnection == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!BthFindDevice(*pAddress)) return Fail(WSAEHOSTUNREACH);
    // Handles come from their own counter starting at 0x100, shared by all threads.
    static std::atomic<unsigned short> s_nNext{0x100};
    *phConnection = s_nNext++;
    BthPostConnection(BTE_CONNECTION, *pAddress, *phConnection);
    return 0;
}

// Only posts the disconnection; any handle is accepted.
int BthCloseConnection(unsigned short hConnection)
{
    BthPostDisconnection(hConnection, BT_REASON_LOCAL_HOST);
    return 0;
}

// Accepts and ignores its arguments.
int BthSetSecurityUI(HANDLE, DWORD, DWORD) { return 0; }

// The setting is ignored; only whether the device is known decides the result.
int BthSetEncryption(BT_ADDR* pAddress, int)
{
    if (pAddress == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return BthFindDevice(*pAddress) ? 0 : Fail(WSAEHOSTUNREACH);
}

int BthWriteScanEnableMask(unsigned char mask)
{
    // Masks 0..3 are stored in the radio settings; larger values are rejected.
    if (mask > 3) return Fail(ERROR_INVALID_PARAMETER);
    BthLocalRadio radio = BthLoadLocalRadio();
    radio.scanMask = mask;
    return BthSaveLocalRadio(radio) ? 0 : Fail(ERROR_WRITE_FAULT);
}

int BthWriteAuthenticationEnable(unsigned char ae)
{
    BthLocalRadio radio = BthLoadLocalRadio();
    // Any non-zero value is stored as 1. BthAccept reads this setting again for each link.
    radio.authEnable = ae ? 1 : 0;
    return BthSaveLocalRadio(radio) ? 0 : Fail(ERROR_WRITE_FAULT);
}
}
