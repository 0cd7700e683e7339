// The Bluetooth stack stand-in: the platform calls the stack's users make
// (virtual serial ports through RegisterDevice, the Winsock calls of the
// Bluetooth family, set-service, notifications on a message queue), the
// calls "btdrt.dll" is made of, and the SDP record parser. See README.md.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/socket.h>  // SOCK_STREAM; the host calls keep their own overloads

#include "bluetooth/BthTypes.h"
#include "bluetooth/MsgQueue.h"

// ---- Virtual serial ports ("btd.dll" registered under a device prefix) ----

// Registers "COM<nIndex>:" served by "btd.dll" with the PORTEMUPortParams
// whose address is nContext. A client port connects to its device at once;
// a server port listens on its channel. The port is then opened with
// CreateFile like any serial port. NULL on failure (last error set).
HANDLE RegisterDevice(const WCHAR* pszPrefix, DWORD nIndex, const WCHAR* pszLibrary, ULONG_PTR nContext);
BOOL DeregisterDevice(HANDLE hDevice);
// The control codes "btd.dll" answers on an opened port
// (IOCTL_BLUETOOTH_GET_RFCOMM_CHANNEL). The serial layer does not forward
// driver codes yet, so callers ask here with the port's file handle.
BOOL BthPortIoControl(HANDLE hPort, DWORD dwCode, void* pOut, DWORD cbOut, DWORD* pcbReturned);

// ---- Winsock, Bluetooth family (AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM) ----

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};
int WSAStartup(WORD wVersionRequested, WSADATA* pData);
int WSACleanup();
int WSAGetLastError();
SOCKET WSASocket(int nFamily, int nType, int nProtocol, void* pProtocolInfo, unsigned nGroup, DWORD dwFlags);
// The stream calls, overloaded on SOCKET and SOCKADDR_BTH so they never meet
// the host's own socket calls.
int bind(SOCKET s, const SOCKADDR_BTH* pAddress, int cbAddress);
int listen(SOCKET s, int nBacklog);
SOCKET accept(SOCKET s, SOCKADDR_BTH* pAddress, int* pcbAddress);
int connect(SOCKET s, const SOCKADDR_BTH* pAddress, int cbAddress);
int getsockname(SOCKET s, SOCKADDR_BTH* pAddress, int* pcbAddress);
int send(SOCKET s, const char* pData, int cbData, int nFlags);
int recv(SOCKET s, char* pBuffer, int cbBuffer, int nFlags);
int closesocket(SOCKET s);
// Publishes (RNRSERVICE_REGISTER) or removes (RNRSERVICE_DELETE) an SDP
// record of the local adapter; the blob is a BTHNS_SETBLOB.
int WSASetService(WSAQUERYSET* pQuerySet, WSAESETSERVICEOP operation, DWORD dwFlags);

// ---- The calls of "btdrt.dll" (the library exports them by these names) ----

namespace BthStack {
int BthNsLookupServiceBegin(WSAQUERYSET* pRestrictions, DWORD dwFlags, HANDLE* phLookup);
int BthNsLookupServiceNext(HANDLE hLookup, DWORD dwFlags, DWORD* pcbBuffer, WSAQUERYSET* pResults);
int BthNsLookupServiceEnd(HANDLE hLookup);
int BthNsSetService(WSAQUERYSET* pQuerySet, WSAESETSERVICEOP operation, DWORD dwFlags);
int BthReadLocalAddr(BT_ADDR* pAddress);
int BthSetPIN(BT_ADDR* pAddress, int cbPin, unsigned char* pPin);
int BthRevokePIN(BT_ADDR* pAddress);
int BthGetLinkKey(BT_ADDR* pAddress, unsigned char key[16]);
int BthRevokeLinkKey(BT_ADDR* pAddress);
int BthAuthenticate(BT_ADDR* pAddress);
int BthPairRequest(BT_ADDR* pAddress, int cbPin, unsigned char* pPin);
int BthCreateACLConnection(BT_ADDR* pAddress, unsigned short* phConnection);
int BthCloseConnection(unsigned short hConnection);
int BthSetSecurityUI(HANDLE hEvent, DWORD dwStoreTimeout, DWORD dwProcTimeout);
int BthSetEncryption(BT_ADDR* pAddress, int bOn);
int BthWriteScanEnableMask(unsigned char mask);
int BthWriteAuthenticationEnable(unsigned char ae);
}

// ---- SDP data elements (the stack's SDP parser) ----

enum class SdpType : BYTE { Nil = 0, UInt = 1, Int = 2, Uuid = 3, Text = 4, Bool = 5, Sequence = 6, Alternative = 7, Url = 8 };

struct SdpElement {
    SdpType type = SdpType::Nil;
    BYTE cbValue = 0;                  // width of an integer or UUID in bytes
    ULONGLONG nValue = 0;              // integers (low 64 bits), 16- and 32-bit UUIDs, booleans
    GUID uuid{};                       // every UUID in its 128-bit form
    std::vector<BYTE> bytes;           // text and URL
    std::vector<SdpElement> children;  // sequences and alternatives
};

struct SdpAttribute {
    WORD nId;
    SdpElement value;
};
using SdpRecord = std::vector<SdpAttribute>;

// One data element with everything it holds; nullopt when a length runs past
// the data, an element is nested too deeply or a size index is reserved.
std::optional<SdpElement> SdpParseElement(std::span<const BYTE> data, size_t* pcbUsed = nullptr);
// A service search response: one sequence of records, each a sequence of
// attribute id / value pairs.
std::optional<std::vector<SdpRecord>> SdpParseResponse(std::span<const BYTE> data);
const SdpElement* SdpFindAttribute(const SdpRecord& record, WORD nId);
// The 128-bit form of a 16- or 32-bit UUID on the Bluetooth base UUID.
GUID SdpBaseUuid(DWORD nValue);
bool SdpSameUuid(const GUID& a, const GUID& b);

// Builds data elements, big-endian as SDP defines them.
class CSdpWriter
{
public:
    void UInt8(BYTE n);
    void UInt16(WORD n);
    void UInt32(DWORD n);
    void Uuid16(WORD n);
    void Uuid32(DWORD n);
    void Uuid128(const GUID& uuid);
    void Text(std::string_view text);
    // A sequence of what the writer holds.
    void Sequence(const CSdpWriter& inner);
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// ---- Scenery: the remote devices in range, the local adapter, the stores ----

struct BthService {
    GUID uuid{};       // service class, 128-bit form
    BYTE channel = 0;  // RFCOMM channel; 0 for a service without one (HID, PAN)
};

struct BthDevice {
    BT_ADDR address = 0;
    DWORD cod = 0;                   // class of device
    std::string pin;                 // empty: the device asks for none
    std::vector<BthService> services;
    std::wstring name;               // empty: the device gives none
};

struct BthLocalRadio {
    BT_ADDR address = 0;
    std::wstring name;
    BYTE scanMask = 0;
    BYTE authEnable = 0;
    bool bStackUp = true;  // down: inquiries, searches and connections fail with WSAENETDOWN
};

std::vector<BthDevice> BthLoadDevices();
bool BthSaveDevices(const std::vector<BthDevice>& devices);
// Adds the device, replacing one with the same address.
bool BthAddDevice(const BthDevice& device);
bool BthRemoveDevice(BT_ADDR address);
std::optional<BthDevice> BthFindDevice(BT_ADDR address);

BthLocalRadio BthLoadLocalRadio();
// Whether the terminal powers the radio (bit 0x01 of its module power flags).
// Unpowered, an inquiry finds nothing and searches and client links fail with
// WSAENETUNREACH; listening is not affected.
bool BthRadioPowered();
bool BthSaveLocalRadio(const BthLocalRadio& radio);

// The PIN store (what BthSetPIN set) and link keys (created by pairing).
std::optional<std::string> BthStoredPin(BT_ADDR address);
std::optional<std::vector<BYTE>> BthStoredLinkKey(BT_ADDR address);

// The local adapter's published SDP records: handle and bytes.
std::vector<std::pair<ULONG, std::vector<BYTE>>> BthLocalRecords();

// "001a7dda7113" and back (also with ':' separators).
std::string BthAddressText(BT_ADDR address);
std::optional<BT_ADDR> BthParseAddress(std::string_view text);
std::optional<GUID> BthParseUuid(std::string_view text);  // "1101", "66500000" or a 36-character GUID
std::string BthUuidText(const GUID& uuid);                // short form on the base UUID, else 36 characters

// Sends a stack event record to every subscribed queue of the root.
void BthPostEvent(DWORD dwId, std::span<const BYTE> data);
// The data of the events this stack posts, laid out at their offsets.
void BthPostConnection(DWORD dwId, BT_ADDR address, unsigned short hConnection);  // 100 or 105
void BthPostDisconnection(unsigned short hConnection, BYTE reason);

// ---- The peer side: a test or another process plays a remote device ----
// The link is a Unix-domain stream socket in the root: a device's channel
// listens on ".terminal/bluetooth/<address>-<channel>.sock". Whoever
// connects first writes a hello: its own address (8 bytes, little-endian),
// a PIN length byte (0 to 16) and the PIN; then the bytes flow both ways.

// Listening socket (a host file descriptor) of a remote device's channel, -1 on failure.
int BthPeerListen(BT_ADDR device, int nChannel);
// Accepts the terminal's connection and reads its hello; -1 on failure.
int BthPeerAccept(int fdListen, BT_ADDR* pFrom = nullptr, std::string* pPin = nullptr);
// Connects a remote device to a channel the terminal listens on (a server
// port or socket), writing the hello with the PIN it enters; -1 on failure.
int BthPeerConnect(BT_ADDR device, int nChannel, std::string_view pin = {});
// Host path of a channel's socket.
std::string BthChannelPath(BT_ADDR address, int nChannel);
