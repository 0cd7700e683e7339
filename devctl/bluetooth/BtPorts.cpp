// Virtual serial ports of the stack's RFCOMM driver "btd.dll", the
// serial-port service records, the serial-port server and the PIN store.
#include <cstring>

#include "BtStack.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/LastError.h"
#include "core/Sync.h"

namespace {
// Channel given to a server port when the caller passes 0.
constexpr int RFCOMM_ANY_CHANNEL = 254;
// Pause between revoking the old PIN and setting the default one.
constexpr DWORD SERVER_PIN_SETTLE_MS = 500;
// Longest PIN accepted; it fits the 16-byte buffer in CreateServerPort.
constexpr int MAX_PIN = 15;

// {00001101-0000-1000-8000-00805F9B34FB}, the serial port's service class.
const GUID SERIAL_PORT_UUID = SdpBaseUuid(0x1101);

// The serial-port record that BT_RegisterComService publishes; byte 53 is
// the channel.
constexpr BYTE COM_SERVICE_RECORD[77] = {
    0x35, 0x4B, 0x09, 0x00, 0x01, 0x35, 0x19, 0x19, 0x11, 0x01, 0x1A, 0x66, 0x50, 0x00, 0x00, 0x1C,
    0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB,
    0x09, 0x00, 0x04, 0x35, 0x11, 0x35, 0x03, 0x19, 0x01, 0x00, 0x35, 0x03, 0x19, 0x00, 0x01, 0x35,
    0x05, 0x19, 0x00, 0x03, 0x08, 0x00, 0x09, 0x01, 0x00, 0x25, 0x12, 'S',  'e',  'r',  'i',  'a',
    'l',  'P',  'o',  'r',  't',  '_',  'b',  'y',  '_',  'w',  'k',  'p',  'n'};
// Offset written in a per-call copy; COM_SERVICE_RECORD itself is never changed.
constexpr size_t COM_RECORD_CHANNEL = 53;

// The template of BT_CreateSerialPortServer's record: the UUID (bytes 8-23)
// and the channel (byte 40) are written into it at each call.
BYTE s_serverRecord[63] = {
    0x35, 0x3D, 0x09, 0x00, 0x01, 0x35, 0x11, 0x1C, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00,
    0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB, 0x09, 0x00, 0x04, 0x35, 0x0C, 0x35, 0x03, 0x19,
    0x01, 0x00, 0x35, 0x05, 0x19, 0x00, 0x03, 0x08, 0x00, 0x09, 0x00, 0x06, 0x35, 0x09, 0x09, 0x65,
    0x6E, 0x09, 0x00, 0x6A, 0x09, 0x01, 0x00, 0x09, 0x01, 0x00, 0x25, 0x03, 'S',  'S',  'A'};
// Written into s_serverRecord in place, so the last call's UUID and channel stay there. The
// request is built from a copy.
constexpr size_t SERVER_RECORD_UUID = 8;
constexpr size_t SERVER_RECORD_CHANNEL = 40;
// Socket of the latest server call. Each call replaces it; it is closed only when publishing
// fails.
SOCKET s_serverSocket = INVALID_SOCKET;

// The pairing PIN of a server port: four digits, put together at run time.
void DefaultServerPin(unsigned char pin[4])
{
    constexpr int DIGITS[4] = {7, 0, 9, 6};
    for (int i = 0; i < 4; ++i) pin[i] = static_cast<unsigned char>('0' + DIGITS[i]);
}

// A set-service request with the record (operation 0 publishes, 2 removes
// the record whose handle is in *pnHandle).
struct SetServiceRequest {
    // Lays out the header's fixed part followed by the record bytes in one vector. At least one
    // byte is allocated for an empty record, but the BLOB size counts only the real bytes. The
    // header and query point at members, so the object must not be copied or moved while in use.
    explicit SetServiceRequest(std::span<const BYTE> record, ULONG* pnHandle)
        : blob(offsetof(BTHNS_SETBLOB, pRecord) + std::max<size_t>(record.size(), 1))
    {
        BTHNS_SETBLOB header{};
        header.pSdpVersion = &nVersion;
        header.pRecordHandle = pnHandle;
        header.ulRecordLength = ULONG(record.size());
        // Only the bytes before pRecord are taken from the header; the record bytes take pRecord's
        // place.
        std::memcpy(blob.data(), &header, offsetof(BTHNS_SETBLOB, pRecord));
        if (!record.empty()) std::memcpy(blob.data() + offsetof(BTHNS_SETBLOB, pRecord), record.data(), record.size());
        // For the 77-byte serial-port record, the size is offsetof(BTHNS_SETBLOB, pRecord) + 77.
        wrapper = {ULONG(offsetof(BTHNS_SETBLOB, pRecord) + record.size()), blob.data()};
        query.dwSize = sizeof query;
        query.dwNameSpace = NS_BTH;
        query.lpBlob = &wrapper;
    }
    ULONG nVersion = 1;
    std::vector<BYTE> blob;
    BLOB wrapper{};
    WSAQUERYSET query{};
};

// Registers device index nPort with the driver, handing it the address of params for the duration
// of the call.
HANDLE RegisterPort(int nPort, const PORTEMUPortParams& params)
{
    return RegisterDevice(L"COM", DWORD(nPort), L"btd.dll", reinterpret_cast<ULONG_PTR>(&params));
}

// Refuses port 0 and PINs over 15 characters. It then sets the local PIN, either the caller's or a
// default one after revoking the old PIN, and registers a local port on nChannel, or on 254 when
// nChannel is 0.
HANDLE CreateServerPort(int nPort, int nChannel, const WCHAR* pszPin)
{
    if (nPort == 0) return nullptr;
    if (pszPin && wcslen(pszPin) > size_t(MAX_PIN)) {
        RetailMsg(L"CreateServerVirtualCOMPort: Too long PIN code");
        return nullptr;
    }
    auto stack = BtStack();
    if (!stack) return nullptr;
    RetailMsg(L"CreateServerVirtualCOMPort:...........................");
    BT_ADDR local = 0;
    if (stack->BthReadLocalAddr(&local) != 0) {
        RetailMsg(L"CreateServerVirtualCOMPort: ReadLocalAddr Failed");
        return nullptr;
    }
    unsigned char pin[16] = {};
    // Length of the default PIN.
    int cbPin = 4;
    if (pszPin) {
        cbPin = int(wcslen(pszPin));
        // Each WCHAR keeps only its low byte; for example, L"1234" becomes the bytes '1', '2',
        // '3', '4'.
        for (int i = 0; i < cbPin; ++i) pin[i] = static_cast<unsigned char>(pszPin[i] & 0xFF);
        // The line tells the PIN's length; its digits stay out of the log.
        RetailMsg(L"CreateServerVirtualCOMPort: PIN%d,*,*,*,*,*", cbPin);
    } else {
        const int nRevoked = stack->BthRevokePIN(&local);
        if (nRevoked != 0) RetailMsg(L"CreateServerVirtualCOMPort: RevokePIN Failed %d", nRevoked);
        Sleep(SERVER_PIN_SETTLE_MS);
        DefaultServerPin(pin);
    }
    if (stack->BthSetPIN(&local, cbPin, pin) != 0) {
        RetailMsg(L"CreateServerVirtualCOMPort: BthSetPIN Failed");
        return nullptr;
    }
    PORTEMUPortParams params{};
    params.channel = nChannel != 0 ? nChannel : RFCOMM_ANY_CHANNEL;
    params.flocal = 1;
    HANDLE hDevice = RegisterPort(nPort, params);
    if (hDevice == nullptr) RetailMsg(L"CreateServerVirtualCOMPort: RegisterDevice Failed");
    return hDevice;
}
}

extern "C" HANDLE BT_CreateServerVirtualCOMPort(int nPort, int nChannel) noexcept
{
    return CreateServerPort(nPort, nChannel, nullptr);
}

extern "C" HANDLE BT_CreateServerVirtualCOMPortEx(int nPort, int nChannel, const WCHAR* pszPin) noexcept
{
    // No PIN at all is refused rather than taken for the default one.
    if (pszPin == nullptr) return nullptr;
    return CreateServerPort(nPort, nChannel, pszPin);
}

// Authentication is switched off before the parameters are checked. With nChannel 0, the channel
// is looked up by SDP for UUID 0x1101, asking only for attribute 0x0004. A failed lookup and a
// missing channel both end the call.
extern "C" HANDLE BT_CreateClientVirtualCOMPort(int nPort, BT_ADDR address, int nChannel) noexcept
{
    auto stack = BtStack();
    if (!stack) return nullptr;
    stack->BthWriteAuthenticationEnable(0);
    RetailMsg(L"CreateClientVirtualCOMPort......................");
    if (nPort == 0 || address == 0) {
        RetailMsg(L"CreateClientVirtualCOMPort: paramter error");
        return nullptr;
    }
    if (nChannel == 0) {
        nChannel = LookUpChannel(*stack, address, 0x1101, nullptr, 0x0004, 0x0004, nullptr).value_or(0);
        if (nChannel == 0) {
            RetailMsg(L"CreateClientVirtualCOMPort: GetChannel failed");
            return nullptr;
        }
    }
    PORTEMUPortParams params{};
    params.channel = nChannel;
    params.device = address;
    // The port asks for authentication when it connects.
    params.uiportflags = RFCOMM_PORT_FLAGS_AUTHENTICATE;
    HANDLE hDevice = RegisterPort(nPort, params);
    if (hDevice == nullptr) {
        RetailMsg(L"CreateClientVirtualCOMPort: RegisterDevice failed0");
        // On failure the PIN for the remote address is revoked.
        stack->BthRevokePIN(&address);
    }
    return hDevice;
}

extern "C" int BT_CloseVirtualComPort(HANDLE hDevice) noexcept
{
    if (hDevice == nullptr) return 0;
    // Returns DeregisterDevice's result unchanged.
    return DeregisterDevice(hDevice);
}

// Reads the RFCOMM channel of an open port, writes it into a copy of the record and publishes it.
// *pnRecordHandle is zeroed first and set only on success.
extern "C" int BT_RegisterComService(HANDLE hPort, ULONG* pnRecordHandle) noexcept
{
    if (pnRecordHandle == nullptr) return 0;
    RetailMsg(L"RegisterComService...........start");
    *pnRecordHandle = 0;
    auto stack = BtStack();
    if (!stack) return 0;
    DWORD dwChannel = 0, cbReturned = 0;
    // The serial layer does not pass a driver's own codes on yet; the stack answers them for the handle.
    if (!DeviceIoControl(hPort, IOCTL_BLUETOOTH_GET_RFCOMM_CHANNEL, nullptr, 0, &dwChannel, sizeof dwChannel,
                         &cbReturned, nullptr) &&
        !BthPortIoControl(hPort, IOCTL_BLUETOOTH_GET_RFCOMM_CHANNEL, &dwChannel, sizeof dwChannel, &cbReturned)) {
        RetailMsg(L"RegisterComService:DeviceIoControl...........failed");
        return 0;
    }
    BYTE record[sizeof COM_SERVICE_RECORD];
    std::memcpy(record, COM_SERVICE_RECORD, sizeof record);
    // Only the channel's low byte is kept.
    record[COM_RECORD_CHANNEL] = BYTE(dwChannel);
    ULONG nHandle = 0;
    SetServiceRequest request(record, &nHandle);
    const bool bPublished = stack->BthNsSetService(&request.query, RNRSERVICE_REGISTER, 0) == 0;
    // Authentication is switched back on whether or not publishing succeeded.
    stack->BthWriteAuthenticationEnable(1);
    RetailMsg(L"RegisterComService...........end, channel=%d", int(dwChannel));
    if (!bPublished) return 0;
    *pnRecordHandle = nHandle;
    return 1;
}

extern "C" int BT_DeregisterComService(ULONG nRecordHandle) noexcept
{
    auto stack = BtStack();
    // Without a stack, handle 0 still counts as done.
    if (!stack) return nRecordHandle == 0 ? 1 : 0;
    stack->BthWriteAuthenticationEnable(0);
    if (nRecordHandle == 0) return 1;
    RetailMsg(L"DeregisterBtService...........start");
    ULONG nHandle = nRecordHandle;
    // An empty record: the request carries only the handle to remove.
    SetServiceRequest request({}, &nHandle);
    const bool bRemoved = stack->BthNsSetService(&request.query, RNRSERVICE_DELETE, 0) == 0;
    if (!bRemoved) RetailMsg(L"DeregisterBtService:CBthNsSetService failed %d", int(GetLastError()));
    RetailMsg(L"DeregisterBtService...........end");
    return bRemoved ? 1 : 0;
}

// Status codes go to *pnStatus, or to a local sink when it is null; on success the status is left
// as it was. The socket, the published record and the port all stay in place after a success.
extern "C" HANDLE BT_CreateSerialPortServer(int nPort, int nChannel, int* pnStatus) noexcept
{
    constexpr int STATUS_NO_WINSOCK = 1, STATUS_NO_SOCKET = 3, STATUS_NOT_PUBLISHED = 7;
    constexpr int STATUS_NOT_REMOVED = 15, STATUS_REMOVED = 18, STATUS_NO_RECORD = 20;
    int nStatusSink = 0;
    // Binding the reference to the sink when pnStatus is null lets every write below skip a null
    // check.
    int& nStatus = pnStatus ? *pnStatus : nStatusSink;
    WSADATA data{};
    if (WSAStartup(0x0001, &data) != 0) {
        nStatus = STATUS_NO_WINSOCK;
        return nullptr;
    }
    s_serverSocket = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    if (s_serverSocket == INVALID_SOCKET) {
        nStatus = STATUS_NO_SOCKET;
        return nullptr;
    }
    const BYTE uuid[16] = {0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00,
                           0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};
    std::memcpy(s_serverRecord + SERVER_RECORD_UUID, uuid, sizeof uuid);
    // Only nChannel's low byte goes into the record, while the port gets the full value.
    s_serverRecord[SERVER_RECORD_CHANNEL] = BYTE(nChannel);
    BYTE record[sizeof s_serverRecord];
    std::memcpy(record, s_serverRecord, sizeof record);
    ULONG nHandle = 0;
    SetServiceRequest request(record, &nHandle);
    if (WSASetService(&request.query, RNRSERVICE_REGISTER, 0) != 0) {
        closesocket(s_serverSocket);
        s_serverSocket = INVALID_SOCKET;
        nStatus = STATUS_NOT_PUBLISHED;
        return nullptr;
    }
    PORTEMUPortParams params{};
    params.channel = nChannel;
    params.flocal = 1;
    params.uuidService = SERIAL_PORT_UUID;
    HANDLE hDevice = RegisterPort(nPort, params);
    if (hDevice != nullptr) return hDevice;
    // Without a port, a record that got a handle is removed: status 18 when removed, 15 when not,
    // and 20 when there was no handle.
    if (nHandle == 0) {
        nStatus = STATUS_NO_RECORD;
    } else {
        SetServiceRequest removal({}, &nHandle);
        nStatus = WSASetService(&removal.query, RNRSERVICE_DELETE, 0) == 0 ? STATUS_REMOVED : STATUS_NOT_REMOVED;
    }
    return nullptr;
}

// Returns the stack's result unchanged. Without a stack or an address, a nonzero Win32 error code
// is returned instead.
extern "C" int BT_RevokePIN(BT_ADDR* pAddress) noexcept
{
    auto stack = BtStack();
    // Nothing is revoked without a stack; 0 would read as "revoked".
    if (!stack) return ERROR_SERVICE_NOT_ACTIVE;
    if (pAddress == nullptr) return ERROR_INVALID_PARAMETER;
    RetailMsg(L"RevokePIN....................");
    return stack->BthRevokePIN(pAddress);
}
