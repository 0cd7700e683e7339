// The Bluetooth stack's records as its callers build and read them: socket
// addresses, name-space queries and their blobs, the RFCOMM port parameter
// block, event records and message-queue options. Natural alignment of the
// native 64-bit build; the byte layouts that go over a wire (SDP records,
// event records) are written byte by byte, never cast.
#pragma once

#include <stddef.h>

#include "core/WinTypes.h"

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
#endif

typedef ULONGLONG BT_ADDR;
// A socket of the stack, a type of its own so that the Winsock calls on it
// never meet the host's socket calls on an int.
enum class SOCKET : UINT_PTR {};

#define INVALID_SOCKET (SOCKET(~(UINT_PTR)0))
#define SOCKET_ERROR (-1)

#define AF_BTH 32
#define BTHPROTO_RFCOMM 3
#define NS_BTH 16
#define BT_PORT_ANY ((ULONG)-1)
#define RFCOMM_MAX_CHANNEL 30

// Lookup flags.
#define LUP_CONTAINERS 0x0002
#define LUP_RETURN_NAME 0x0010
#define LUP_RETURN_TYPE 0x0020
#define LUP_RETURN_COMMENT 0x0080
#define LUP_RETURN_ADDR 0x0100
#define LUP_RETURN_BLOB 0x0200

// Winsock errors of the Bluetooth family.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAENOTSOCK 10038
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSA_E_NO_MORE 10110
#define WSASERVICE_NOT_FOUND 10108

typedef struct _SOCKADDR_BTH {
    USHORT addressFamily;  // AF_BTH
    BT_ADDR btAddr;
    GUID serviceClassId;
    ULONG port;            // RFCOMM channel; 0 or BT_PORT_ANY: any free one
} SOCKADDR_BTH;

typedef struct _BLOB {
    ULONG cbSize;
    BYTE* pBlobData;
} BLOB;

typedef struct _SOCKET_ADDRESS {
    SOCKADDR_BTH* lpSockaddr;
    int iSockaddrLength;
} SOCKET_ADDRESS;

typedef struct _CSADDR_INFO {
    SOCKET_ADDRESS LocalAddr;
    SOCKET_ADDRESS RemoteAddr;
    int iSocketType;
    int iProtocol;
} CSADDR_INFO;

typedef struct _WSAQUERYSET {
    DWORD dwSize;
    WCHAR* lpszServiceInstanceName;  // a device's name, in a device inquiry's results
    GUID* lpServiceClassId;
    void* lpVersion;
    WCHAR* lpszComment;
    DWORD dwNameSpace;               // NS_BTH
    GUID* lpNSProviderId;
    WCHAR* lpszContext;
    DWORD dwNumberOfProtocols;
    void* lpafpProtocols;
    WCHAR* lpszQueryString;
    DWORD dwNumberOfCsAddrs;
    CSADDR_INFO* lpcsaBuffer;        // the remote device of a service search; a found device's address
    DWORD dwOutputFlags;
    BLOB* lpBlob;                    // restriction of a service search; its SDP response; a record to set
} WSAQUERYSET;

typedef enum _WSAESETSERVICEOP { RNRSERVICE_REGISTER = 0, RNRSERVICE_DEREGISTER = 1, RNRSERVICE_DELETE = 2 } WSAESETSERVICEOP;

// Service search restriction (the blob of a service lookup).
#define SDP_SERVICE_SEARCH_REQUEST 1
#define SDP_SERVICE_ATTRIBUTE_REQUEST 2
#define SDP_SERVICE_SEARCH_ATTRIBUTE_REQUEST 3
#define SDP_ST_NONE 0x0000
#define SDP_ST_UUID16 0x0130
#define SDP_ST_UUID32 0x0230
#define SDP_ST_UUID128 0x0430
#define MAX_UUIDS_IN_QUERY 12

typedef struct _SdpQueryUuid {
    union {
        GUID uuid128;
        ULONG uuid32;
        USHORT uuid16;
    } u;
    USHORT uuidType;
} SdpQueryUuid;

typedef struct _SdpAttributeRange {
    USHORT minAttribute;
    USHORT maxAttribute;
} SdpAttributeRange;

typedef struct _BTHNS_RESTRICTIONBLOB {
    ULONG type;
    ULONG serviceHandle;
    SdpQueryUuid uuids[MAX_UUIDS_IN_QUERY];
    ULONG numRange;
    SdpAttributeRange pRange[1];
} BTHNS_RESTRICTIONBLOB;

// Record publication (the blob of a set-service call).
typedef struct _BTHNS_SETBLOB {
    ULONG* pSdpVersion;
    ULONG* pRecordHandle;
    ULONG Reserved[4];
    ULONG fSecurity;
    ULONG fOptions;
    ULONG ulRecordLength;
    UCHAR pRecord[1];
} BTHNS_SETBLOB;

// The parameter block of a virtual serial port handed to "btd.dll".
typedef struct _PORTEMUPortParams {
    int channel;          // RFCOMM channel; RFCOMM_CHANNEL_MULTIPLE (254) for any free one
    int flocal;           // 1 a server on the local adapter, 0 a client of device
    BT_ADDR device;
    int imtu;
    int iminmtu;
    int imaxmtu;
    int isendquota;
    int irecvquota;
    GUID uuidService;
    unsigned int uiportflags;  // RFCOMM_PORT_FLAGS_*
} PORTEMUPortParams;

#define RFCOMM_CHANNEL_MULTIPLE 254
#define RFCOMM_PORT_FLAGS_AUTHENTICATE 0x0001
#define RFCOMM_PORT_FLAGS_ENCRYPT 0x0002

// Control code of an opened virtual port: its RFCOMM channel (32-bit out).
#define IOCTL_BLUETOOTH_GET_RFCOMM_CHANNEL 0x1B0060

// Stack events, 72-byte records: id, reserved word, 64 bytes of data.
#define BTE_CONNECTION 100
#define BTE_DISCONNECTION 101
#define BTE_ROLE_SWITCH 102
#define BTE_MODE_CHANGE 103
#define BTE_PAGE_TIMEOUT 104
#define BTE_CONNECTION_AUTH_FAILURE 105
#define BTE_KEY_NOTIFY 200
#define BTE_KEY_REVOKED 201
#define BTE_LOCAL_NAME 300
#define BTE_COD 301
#define BTE_STACK_UP 400
#define BTE_STACK_DOWN 401
#define BTE_AVDTP_STATE 500

#define BTEVENT_SIZE 72

// Disconnection reasons (HCI error codes) the stand-in reports.
#define BT_REASON_AUTH_FAILURE 0x05
#define BT_REASON_REMOTE_USER 0x13
#define BT_REASON_LOCAL_HOST 0x16
