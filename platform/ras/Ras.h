// The platform's remote access service (dial-up networking) as the system
// uses it: a phone book of dial-up entries with their modem configuration
// and stored dial parameters, kept in the terminal's registry, and
// connections that the simulated terminal dials, holds and hangs up for
// every process of the root. Results are the platform's RAS error numbers
// (0 success). Wide text here is wchar_t, so text slots hold the platform's
// number of characters in more bytes; size fields are sizeof the record.
#pragma once

#include "core/WinTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RAS_MaxEntryName 20
#define RAS_MaxDeviceType 16
#define RAS_MaxDeviceName 128
#define RAS_MaxPhoneNumber 128
#define RAS_MaxCallbackNumber 48
#define RAS_MaxAreaCode 10
#define RAS_MaxPadType 32
#define RAS_MaxX25Address 200
#define RAS_MaxFacilities 200
#define RAS_MaxUserData 200
#define RAS_MaxIpAddress 15
#define UNLEN 256
#define PWLEN 256
#define DNLEN 15
#define MAX_PATH_RAS 260

/* Error numbers of the service. */
#define RAS_PENDING 600
#define ERROR_BUFFER_TOO_SMALL 603
#define ERROR_DEVICE_DOES_NOT_EXIST 608
#define ERROR_BUFFER_INVALID 610
#define ERROR_CANNOT_OPEN_PHONEBOOK 621
#define ERROR_CANNOT_FIND_PHONEBOOK_ENTRY 623
#define ERROR_CANNOT_WRITE_PHONEBOOK 624
#define ERROR_REMOTE_DISCONNECTION 629
#define ERROR_INVALID_SIZE 632
#define ERROR_PORT_NOT_AVAILABLE 633
#define ERROR_REQUEST_TIMEOUT 638
#define ERROR_FROM_DEVICE 651
#define ERROR_LINE_BUSY 676
#define ERROR_NO_ANSWER 678
#define ERROR_NO_CARRIER 679
#define ERROR_NO_DIALTONE 680

/* Entry options and protocols the system sets. */
#define RASEO_RemoteDefaultGateway 0x00000010
#define RASNP_Ip 0x00000004
#define RASFP_Ppp 0x00000001
#define RASDT_Modem L"modem"

/* The dial state notification sent to a window notifier: the connection
 * state in the first parameter, the error number in the second. */
#define WM_RASDIALEVENT 0xCCCD

typedef enum tagRASCONNSTATE {
    RASCS_OpenPort = 0,
    RASCS_PortOpened = 1,
    RASCS_ConnectDevice = 2,
    RASCS_DeviceConnected = 3,
    RASCS_AllDevicesConnected = 4,
    RASCS_Authenticate = 5,
    RASCS_AuthNotify = 6,
    RASCS_AuthRetry = 7,
    RASCS_AuthCallback = 8,
    RASCS_AuthChangePassword = 9,
    RASCS_AuthProject = 10,
    RASCS_AuthLinkSpeed = 11,
    RASCS_AuthAck = 12,
    RASCS_ReAuthenticate = 13,
    RASCS_Authenticated = 14,
    RASCS_Connected = 0x2000,
    RASCS_Disconnected = 0x2001
} RASCONNSTATE;

typedef struct HRASCONN__* HRASCONN;

typedef struct tagRASIPADDR {
    BYTE a, b, c, d;
} RASIPADDR;

struct tagRASENTRYW {
    DWORD dwSize;
    DWORD dwfOptions;
    DWORD dwCountryID;
    DWORD dwCountryCode;
    WCHAR szAreaCode[RAS_MaxAreaCode + 1];
    WCHAR szLocalPhoneNumber[RAS_MaxPhoneNumber + 1];
    DWORD dwAlternateOffset;
    RASIPADDR ipaddr;
    RASIPADDR ipaddrDns;
    RASIPADDR ipaddrDnsAlt;
    RASIPADDR ipaddrWins;
    RASIPADDR ipaddrWinsAlt;
    DWORD dwFrameSize;
    DWORD dwfNetProtocols;
    DWORD dwFramingProtocol;
    WCHAR szScript[MAX_PATH_RAS];
    WCHAR szAutodialDll[MAX_PATH_RAS];
    WCHAR szAutodialFunc[MAX_PATH_RAS];
    WCHAR szDeviceType[RAS_MaxDeviceType + 1];
    WCHAR szDeviceName[RAS_MaxDeviceName + 1];
    WCHAR szX25PadType[RAS_MaxPadType + 1];
    WCHAR szX25Address[RAS_MaxX25Address + 1];
    WCHAR szX25Facilities[RAS_MaxFacilities + 1];
    WCHAR szX25UserData[RAS_MaxUserData + 1];
    DWORD dwChannels;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwCustomAuthKey;
};
typedef struct tagRASENTRYW RASENTRY;

struct tagRASDIALPARAMSW {
    DWORD dwSize;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
    WCHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
    WCHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
    WCHAR szUserName[UNLEN + 1];
    WCHAR szPassword[PWLEN + 1];
    WCHAR szDomain[DNLEN + 1];
};
typedef struct tagRASDIALPARAMSW RASDIALPARAMS;

typedef struct tagRASCONNW {
    DWORD dwSize;
    HRASCONN hrasconn;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
} RASCONN;

typedef struct tagRASCONNSTATUSW {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    WCHAR szDeviceType[RAS_MaxDeviceType + 1];
    WCHAR szDeviceName[RAS_MaxDeviceName + 1];
} RASCONNSTATUS;

typedef enum tagRASPROJECTION {
    RASP_Amb = 0x10000,
    RASP_PppNbf = 0x803F,
    RASP_PppIpx = 0x802B,
    RASP_PppIp = 0x8021
} RASPROJECTION;

typedef struct tagRASPPPIPW {
    DWORD dwSize;
    DWORD dwError;
    WCHAR szIpAddress[RAS_MaxIpAddress + 1];
    WCHAR szServerIpAddress[RAS_MaxIpAddress + 1];
    DWORD dwOptions;
    DWORD dwServerOptions;
} RASPPPIP;

typedef struct tagRASDIALEXTENSIONS RASDIALEXTENSIONS;

/* The modem configuration block stored with an entry (little-endian, the
 * dial modifier as UTF-16LE text from offset 22). */
#define RAS_DEVCONFIG_SIZE 684
#define RAS_DEVCONFIG_MODIFIER_OFFSET 22

/* Phone book: pszPhonebook must be null (the terminal has one). */
DWORD RasSetEntryProperties(const WCHAR* pszPhonebook, const WCHAR* pszEntry, const RASENTRY* pEntry,
                            DWORD cbEntry, const BYTE* pDevConfig, DWORD cbDevConfig);
/* *pcbEntry in: the record's size; *pcbDevConfig in: room, out: the stored
 * block's size (ERROR_BUFFER_TOO_SMALL when it does not fit). */
DWORD RasGetEntryProperties(const WCHAR* pszPhonebook, const WCHAR* pszEntry, RASENTRY* pEntry, DWORD* pcbEntry,
                            BYTE* pDevConfig, DWORD* pcbDevConfig);
DWORD RasDeleteEntry(const WCHAR* pszPhonebook, const WCHAR* pszEntry);
/* Stores the user name, password (removed when bRemovePassword) and domain. */
DWORD RasSetEntryDialParams(const WCHAR* pszPhonebook, RASDIALPARAMS* pParams, BOOL bRemovePassword);
DWORD RasGetEntryDialParams(const WCHAR* pszPhonebook, RASDIALPARAMS* pParams, BOOL* pbPassword);

/* Starts dialling the entry and answers at once: 0 and the connection's
 * handle once the terminal took the dial; its progress goes to a window
 * notifier (dwNotifierType 0xFFFFFFFF, an HWND) as WM_RASDIALEVENT, and
 * RasGetConnectStatus shows it to every process. */
DWORD RasDial(RASDIALEXTENSIONS* pExtensions, const WCHAR* pszPhonebook, RASDIALPARAMS* pParams,
              DWORD dwNotifierType, void* pNotifier, HRASCONN* phConnection);
DWORD RasHangUp(HRASCONN hConnection);
/* *pcb in: the array's size in bytes (its first record's dwSize set). */
DWORD RasEnumConnections(RASCONN* pConnections, DWORD* pcb, DWORD* pcConnections);
DWORD RasGetConnectStatus(HRASCONN hConnection, RASCONNSTATUS* pStatus);
DWORD RasGetProjectionInfo(HRASCONN hConnection, RASPROJECTION projection, void* pInfo, DWORD* pcb);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string_view>
#include <vector>

/* The modem mini-configuration of a packet-data entry: version 0x0030, a
 * 120 s set-up timer, hardware flow control, 19200 baud, 8 data bits, no
 * parity, one stop bit, then the dial modifier (cut to fit the block). */
std::vector<BYTE> RasModemConfig(std::wstring_view dialModifier);
#endif
