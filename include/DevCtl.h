/* DevCtl: the terminal's device control library. Families by prefix:
 * BT_ Bluetooth, CARD_ card readers, COM_ serial ports, CRX_ CRX reader,
 * DEV_ model identity, DISP_ screen orientation, GPRS_ dial-up and link
 * keeping, GPS_ GPS receiver, MTC_ second names of GPRS calls, PHONE_ phone
 * module, PW_ module power and battery, SYB_ barcode engine, USB_ USB link
 * state, VIBRA_ vibrator, WIFI_ Wi-Fi.
 * Results: 1 success / 0 failure unless an export says otherwise.
 * Records keep the field order of the terminal; a WCHAR here is a wchar_t,
 * so text slots hold the same number of characters in more bytes. */
#ifndef TVR_DEVCTL_H
#define TVR_DEVCTL_H

#include "core/WinTypes.h"

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shared types ---- */

/* Terminal model numbers of DEV_GetModel. */
typedef int MODEL_CODE;

/* Module numbers of the power calls: 1 GPS, 2 GPRS modem, 3 Wi-Fi,
 * 4 Bluetooth, 5 fingerprint camera, 6 face camera, 9 extra module,
 * 10 barcode engine. */
typedef int PW_MODULE_ID;

/* One byte per wireless module, 1 when powered. */
typedef struct tagMODULE_POWER_STATE {
    BYTE gps;
    BYTE bluetooth;
    BYTE wifi;
    BYTE gprs;
} MODULE_POWER_STATE;

/* Three terminated wide texts of 32 characters: hardware version, system
 * build, application version (192 bytes on the terminal, where a wide
 * character is two bytes; here each slot holds 32 wide characters). */
typedef struct tagDEV_SOFTWARE_VERSION {
    WCHAR szHardware[32];
    WCHAR szSystem[32];
    WCHAR szApplication[32];
} DEV_SOFTWARE_VERSION;

/* Card reader kinds of CARD_Open: 1 magnetic stripe ("SWC1:"), 2 contact
 * chip card ("ICC1:"), 3 contactless ("RFC1:"). */
typedef int CARD_TYPE;

/* Track 3 alphabet of a swipe: 1 six-bit, 2 four-bit. */
#define SWAP_DATA_MODE1 1
#define SWAP_DATA_MODE2 2

/* Received bytes of the barcode engine and the CRX reader, handed over on
 * the reader thread; the bytes are valid only during the call. */
typedef void (*SYB_DATA_CALLBACK)(const BYTE* pData, int cbData);

/* One satellite in view (6 bytes; the caller's array holds 12). */
typedef struct tagGPS_SATELLITE_INFO {
    BYTE prn;        /* 0 when empty */
    BYTE elevation;  /* degrees; 91 when empty */
    SHORT azimuth;   /* degrees; 361 when empty */
    BYTE snr;        /* dB; 0 when empty */
    BYTE reserved;   /* not written */
} GPS_SATELLITE_INFO;

/* Latitude or longitude (8 bytes). */
typedef struct tagGPS_COORDINATE {
    char hemisphere;  /* 'N', 'S', 'E' or 'W' as sent */
    BYTE degrees;
    BYTE minutes;
    BYTE reserved;    /* not written */
    float seconds;
} GPS_COORDINATE;

/* SIM state of PHONE_GetPhonePinState: 0 no usable answer, 1 a PIN or other
 * code required, 2 ready, 3 SIM failure. */
typedef int PHONE_PIN_STATE;
/* Signal classes 0 "NOSIGNAL" to 5 "EXCELLENT". */
typedef int PHONE_SIGNAL_CLASS;

/* What PHONE_GetPhoneInfo reads from the phone module. */
typedef struct tagPHONE_INFO {
    int signal;             /* AT+CSQ value 0-31, 99 none, -1 query failed */
    WCHAR szOperator[32];
    WCHAR szNetType[32];
    WCHAR szMsgCenter[32];  /* without its "+" */
} PHONE_INFO;

/* Link-keeping state of the device management service: 0 off, 1-11 its
 * states, 255 when the service cannot be reached. */
typedef int GPRS_KEEP_STATE;

/* Platform records of the remote access service and of the wireless
 * configuration service, passed through by pointer; their layouts belong to
 * those services. */
typedef struct tagRASENTRYW RASENTRY;
typedef struct tagRASDIALPARAMSW RASDIALPARAMS;
typedef struct HRASCONN__* HRASCONN;
typedef struct _WZC_WLAN_CONFIG WZC_WLAN_CONFIG;

/* Wi-Fi signal classes 0 "NO SIGNAL" to 5 "EXCELLENT". */
typedef int WIFI_SIGNAL_CLASS;

/* One network of a card's scan or preferred list. */
typedef struct tagWIFI_NETWORK_INFO {
    WCHAR szSsid[34];  /* "UNKNOWN" for a hidden network */
    int visible;
    int preferred;
    int rssi;          /* dBm; -200 when no network was copied */
} WIFI_NETWORK_INFO;

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
#endif

/* A 48-bit Bluetooth device address in 64 bits. */
typedef ULONGLONG BT_ADDR;

/* Service kinds of a device scan: 0 MODEM, 1 PRINTER, 2 LAP, 3 OBEX_FTP,
 * 4 OBEX_OPP, 5 HEADSET, 6 ASYNC, 7 HID, 8 PAN, 9 HANDSFREE. */
typedef int BT_SERVICE_KIND;

typedef struct tagBT_SERVICE_INFO {
    BYTE kind;
    BYTE channel;  /* RFCOMM channel, never 0 in a reported record */
    BYTE reserved[2];
    GUID uuid;     /* HEADSET and HANDSFREE only; zero for the others */
} BT_SERVICE_INFO;

typedef struct tagBT_DEVICE_INFO {
    BT_ADDR address;
    BT_SERVICE_INFO services[10];
    WCHAR szName[249];
    WCHAR szAddressHigh[5];  /* top 16 bits, "%04x" */
    WCHAR szAddressLow[10];  /* low 32 bits, "%04x" */
} BT_DEVICE_INFO;

/* Scan events: 1001 inquiry not started, 1002 device found, 1003 service
 * found, 1004 device done, 1005 scan ended. */
typedef void (*BT_SCAN_CALLBACK)(int nEvent, BT_DEVICE_INFO* pDevice, int nError, void* pData);

typedef struct tagBT_SCAN_PARAM {
    BT_SCAN_CALLBACK callback;  /* must not be null */
    int* pStop;                 /* may be null; non-zero ends the scan */
} BT_SCAN_PARAM;

/* ---- DEV_: model identity and device information ---- */

int DEV_GetModel(void) TVR_NOTHROW;
int DEV_GetModulesInfo(int* pnModuleMask) TVR_NOTHROW;
void DEV_GetSoftwareVersion(DEV_SOFTWARE_VERSION* pVersion) TVR_NOTHROW;

/* ---- PW_: module power and battery ---- */

int PW_OpenWirelessPower(int nModuleId, int bOn) TVR_NOTHROW;
int PW_TurnOnWirelessModule(int nModuleId, int bOn) TVR_NOTHROW;
int PW_GetModulePowerState(MODULE_POWER_STATE* pState) TVR_NOTHROW;
int PW_GetWirelessPowerState(int nModuleId) TVR_NOTHROW;
int PW_CanOpenModulePower(int nModuleId) TVR_NOTHROW;
int PW_CanTurnModulePowerOn(int nModuleId) TVR_NOTHROW;
int PW_NeedCloseModulePower(int nModuleId) TVR_NOTHROW;
int PW_OpenBackLight(int bOn) TVR_NOTHROW;
int PW_SwitchBattery(int bBackup) TVR_NOTHROW;
int PW_GetPowerPercent(void) TVR_NOTHROW;
int PW_GetPowerVoltage(void) TVR_NOTHROW;
int PW_IsBatteryCharging(void) TVR_NOTHROW;
int PW_IsDoubleBattery(void) TVR_NOTHROW;
int PW_IsBackupBatteryOn(void) TVR_NOTHROW;
int PW_OpenSymbolBarcode(void) TVR_NOTHROW;
void PW_ShowBatteryInfoDlg(int bTopmost) TVR_NOTHROW;
/* A null message leaves the message empty. */
void PW_ShowBatteryMsg(const WCHAR* pszMessage, int bTopmost, int bOkAtOnce, int nEnablePercent) TVR_NOTHROW;

/* ---- COM_: serial ports by name ---- */

/* Returns the port handle, -1 when the port cannot be opened or set up. */
int COM_Open(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
             int bFlowControl) TVR_NOTHROW;
int COM_Close(int hPort) TVR_NOTHROW;
int COM_Write(int hPort, const BYTE* pData, int cbData) TVR_NOTHROW;
int COM_Read(int hPort, BYTE* pBuffer, int cbBuffer) TVR_NOTHROW;

/* ---- CARD_: card readers and magnetic-stripe swipes ---- */

/* Returns the port handle, -1 for other types or when the port does not open. */
int CARD_Open(CARD_TYPE nType) TVR_NOTHROW;
int CARD_Close(int hPort) TVR_NOTHROW;
int CARD_Read(int hPort, BYTE* pBuffer, int cbBuffer) TVR_NOTHROW;
int CARD_Write(int hPort, const BYTE* pData, int cbData) TVR_NOTHROW;
/* Both write the swipe text without a terminator and return its length. */
int CARD_ReadSwapString(int hPort, WCHAR* pszText, int nCapacity) TVR_NOTHROW;
int CARD_ParseSwapData(const BYTE* pRecord, int cbRecord, WCHAR* pszText, int nCapacity) TVR_NOTHROW;

/* ---- SYB_: barcode engine ---- */

/* Results: 0 success, 2 bad baud rate or trigger driver, 3 not open,
 * 4 already open, 5 port, 6 no acknowledgement, 7 guard not created. */
int SYB_OpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) TVR_NOTHROW;
int SYB_CloseBarcode(void) TVR_NOTHROW;
int SYB_BarcodeTriggerRead(int bPress) TVR_NOTHROW;
int SYB_SetBarcodeTriggerMode(int nMode, int nUnused) TVR_NOTHROW;
int SYB_SetBarcodeBaudRate(int nBaudRate, int bPermanent) TVR_NOTHROW;

/* ---- CRX_: CRX reader ---- */

/* Results: 0 success, 1 guard not created, 4 already open, 5 line, trigger
 * driver or port not obtained. */
int CRX_Open(SYB_DATA_CALLBACK pfnCallback) TVR_NOTHROW;
int CRX_Close(void) TVR_NOTHROW;

/* ---- GPS_: GPS receiver and NMEA sentences ---- */

int GPS_Open(void) TVR_NOTHROW;
int GPS_Close(int hPort) TVR_NOTHROW;
int GPS_Read(int hPort, BYTE* pBuffer, int cbBuffer) TVR_NOTHROW;
/* The parsers take NUL-terminated NMEA text. */
int GPS_GetVisibleSatelliteInfo(const char* pszText, BYTE* pnCount, GPS_SATELLITE_INFO* pSatellites) TVR_NOTHROW;
int GPS_GetDateTime(const char* pszText, SYSTEMTIME* pTime) TVR_NOTHROW;
int GPS_GetPosition(const char* pszText, int* pbValid, GPS_COORDINATE* pLatitude,
                    GPS_COORDINATE* pLongitude) TVR_NOTHROW;
int GPS_GetSpeed(const char* pszText, float* pfSpeed) TVR_NOTHROW;
int GPS_GetHeight(const char* pszText, float* pfHeight) TVR_NOTHROW;
int GPS_GetAvailableSatellite(const char* pszText, BYTE* pnCount) TVR_NOTHROW;
void GPS_ShowInfoDlg(void) TVR_NOTHROW;

/* ---- PHONE_: phone module AT commands ---- */

int PHONE_InitPhoneModule(void) TVR_NOTHROW;
/* nWaitMs -1 waits without limit. */
int PHONE_LOCK_PHONE_COM(int nWaitMs) TVR_NOTHROW;
void PHONE_UNLOCK_PHONE_COM(void) TVR_NOTHROW;
/* Text buffers hold at least 32 characters. */
int PHONE_GetPhoneSignals(int* pnSignal) TVR_NOTHROW;
int PHONE_GetPhoneNetProvider(WCHAR* pszProvider) TVR_NOTHROW;
int PHONE_GetPhoneNetType(WCHAR* pszNetType) TVR_NOTHROW;
int PHONE_GetPhoneMsgCenter(WCHAR* pszMsgCenter) TVR_NOTHROW;
int PHONE_GetPhoneInfo(PHONE_INFO* pInfo) TVR_NOTHROW;
int PHONE_GetPhoneInfo2(int* pnSignal, WCHAR* pszProvider, WCHAR* pszNetType, WCHAR* pszMsgCenter) TVR_NOTHROW;
int PHONE_SetPhoneTimeFormat(void) TVR_NOTHROW;
int PHONE_GetPhoneTime(SYSTEMTIME* pTime, int* pbUtc) TVR_NOTHROW;
PHONE_PIN_STATE PHONE_GetPhonePinState(void) TVR_NOTHROW;
int PHONE_UnlockPhonePinCode(const WCHAR* pszPin) TVR_NOTHROW;
PHONE_SIGNAL_CLASS PHONE_GetSignaleClass(int nValue) TVR_NOTHROW;
int PHONE_GetSignaleClassValue(PHONE_SIGNAL_CLASS nClass) TVR_NOTHROW;
WCHAR* PHONE_GetPhoneSignalDescription(int nValue, WCHAR* pszText) TVR_NOTHROW;

/* ---- GPRS_: dial-up entries, connections and link keeping ---- */

/* RAS results are the platform's error numbers (0 success). */
int GPRS_CreateDialEntry(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR* pszPhone,
                         const WCHAR* pszDialModifier, const WCHAR* pszLocalFormat,
                         const WCHAR* pszLongDistanceFormat, const WCHAR* pszInternationalFormat,
                         const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain) TVR_NOTHROW;
int GPRS_SetEntryProperties(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR* pszPhone,
                            const WCHAR* pszDialModifier) TVR_NOTHROW;
/* pConfig: the 684-byte modem configuration block. */
int GPRS_GetEntryProperties(const WCHAR* pszEntry, RASENTRY* pEntry, BYTE* pConfig) TVR_NOTHROW;
int GPRS_SetDialProperties(const WCHAR* pszLocalFormat, const WCHAR* pszLongDistanceFormat,
                           const WCHAR* pszInternationalFormat) TVR_NOTHROW;
int GPRS_SetEntryDialParams(RASDIALPARAMS* pParams) TVR_NOTHROW;
int GPRS_GetEntryDialParams(RASDIALPARAMS* pParams) TVR_NOTHROW;
int GPRS_Dial(HWND hNotify, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszPhone,
              const WCHAR* pszCallback, const WCHAR* pszUser, const WCHAR* pszPassword,
              const WCHAR* pszDomain) TVR_NOTHROW;
int GPRS_IsConnected(HRASCONN hConnection) TVR_NOTHROW;
int GPRS_IsEntryConnected(const WCHAR* pszEntry) TVR_NOTHROW;
HRASCONN GPRS_GetEntryConnection(const WCHAR* pszEntry) TVR_NOTHROW;
int GPRS_HangupEntryConnection(const WCHAR* pszEntry) TVR_NOTHROW;
int GPRS_HangupConnection(HRASCONN hConnection) TVR_NOTHROW;
void GPRS_HangupAllConnections(void) TVR_NOTHROW;
int GPRS_GetConnectionsNum(int* pnCount) TVR_NOTHROW;
/* pszIp holds 16 characters. */
int GPRS_GetConnectionIP(HRASCONN hConnection, WCHAR* pszIp) TVR_NOTHROW;
void GPRS_ShowDetailInfoDlg(void) TVR_NOTHROW;
int GPRS_StartConnMgtSvc(void) TVR_NOTHROW;
int GPRS_StopConnMgtSvc(int bHangUp, int bPowerOff) TVR_NOTHROW;
GPRS_KEEP_STATE GPRS_GetConnMgtState(void) TVR_NOTHROW;
int GPRS_IsConnMgtSvcStarted(void) TVR_NOTHROW;
int GPRS_EnableAdjustTime(int bEnable) TVR_NOTHROW;

/* ---- MTC_: second names of GPRS calls ---- */

int MTC_IsConnected(void) TVR_NOTHROW;
int MTC_StartConnMgtSvc(void) TVR_NOTHROW;
int MTC_StopConnMgtSvc(int bHangUp, int bPowerOff) TVR_NOTHROW;
GPRS_KEEP_STATE MTC_GetConnMgtState(void) TVR_NOTHROW;
int MTC_IsConnMgtSvcStarted(void) TVR_NOTHROW;

/* ---- WIFI_: Wi-Fi ---- */

int WIFI_InitService(void) TVR_NOTHROW;
int WIFI_ExitService(void) TVR_NOTHROW;
/* Card names hold 33 characters, SSID buffers 34. */
int WIFI_GetWirelessCardName(WCHAR* pszCard, int nIndex) TVR_NOTHROW;
int WIFI_GetFirstCardMACAddr(WCHAR* pszAddress) TVR_NOTHROW;
WIFI_SIGNAL_CLASS WIFI_GetSignalClass(int nRssi) TVR_NOTHROW;
WCHAR* WIFI_GetSignalDescript(int nRssi, WCHAR* pszText) TVR_NOTHROW;
int WIFI_GetAllNetworkInfo(const WCHAR* pszCard, WIFI_NETWORK_INFO* pNetworks, UINT nCapacity,
                           UINT* pnCount) TVR_NOTHROW;
int WIFI_GetCurrentActiveNetwork(const WCHAR* pszCard, WCHAR* pszSsid) TVR_NOTHROW;
int WIFI_IsPreferredNetwork(const WCHAR* pszCard, const WCHAR* pszSsid) TVR_NOTHROW;
int WIFI_AddToPreferredNetworkList(const WCHAR* pszCard, const WZC_WLAN_CONFIG* pConfig) TVR_NOTHROW;
int WIFI_SetNetworkToPreferred(const WCHAR* pszCard, const WCHAR* pszSsid) TVR_NOTHROW;
int WIFI_SetNetworkPreferredOrder(const WCHAR* pszCard, const WCHAR* pszSsid, UINT nIndex) TVR_NOTHROW;
int WIFI_RemovePreferredNetwork(const WCHAR* pszCard, const WCHAR* pszSsid) TVR_NOTHROW;
int WIFI_IsNetworkConnected(const WCHAR* pszCard, const WCHAR* pszSsid) TVR_NOTHROW;
int WIFI_IsFirstCardConnected(void) TVR_NOTHROW;
/* 0 with the three texts, else a Windows error number. */
int WIFI_GetAdapterIPInfo(const WCHAR* pszCard, WCHAR* pszIp, WCHAR* pszMask, WCHAR* pszGateway) TVR_NOTHROW;
void WIFI_ShowDetailInfoDlg(void) TVR_NOTHROW;

/* ---- BT_: Bluetooth ---- */

int BT_InitService(void) TVR_NOTHROW;
int BT_ExitService(void) TVR_NOTHROW;
int BT_StartScanDevice(BT_SCAN_PARAM* pParam) TVR_NOTHROW;
int BT_EnableScanVisible(int bVisible) TVR_NOTHROW;
/* The port calls return the registered port's device handle, 0 on failure. */
HANDLE BT_CreateServerVirtualCOMPort(int nPort, int nChannel) TVR_NOTHROW;
HANDLE BT_CreateServerVirtualCOMPortEx(int nPort, int nChannel, const WCHAR* pszPin) TVR_NOTHROW;
HANDLE BT_CreateClientVirtualCOMPort(int nPort, BT_ADDR address, int nChannel) TVR_NOTHROW;
int BT_CloseVirtualComPort(HANDLE hDevice) TVR_NOTHROW;
int BT_RegisterComService(HANDLE hPort, ULONG* pnRecordHandle) TVR_NOTHROW;
int BT_DeregisterComService(ULONG nRecordHandle) TVR_NOTHROW;
/* *pnStatus is written only on failure. */
HANDLE BT_CreateSerialPortServer(int nPort, int nChannel, int* pnStatus) TVR_NOTHROW;
/* The stack's revoke result, 0 on success. */
int BT_RevokePIN(BT_ADDR* pAddress) TVR_NOTHROW;
void BT_ShowInfoDlg(void) TVR_NOTHROW;

/* ---- DISP_: screen orientation (codes 0, 1 = 90, 2 = 180, 4 = 270 degrees) ---- */

int DISP_GetCurrScreenAngle(void) TVR_NOTHROW;
void DISP_RotateScreen(int nOrientation) TVR_NOTHROW;
int DISP_GetNarrowScreenAngle(void) TVR_NOTHROW;
int DISP_GetWideScreenAngle(void) TVR_NOTHROW;

/* ---- VIBRA_: vibrator ---- */

int VIBRA_Start(void) TVR_NOTHROW;
int VIBRA_Stop(void) TVR_NOTHROW;

/* ---- USB_: USB link state ---- */

int USB_IsInLANMode(void) TVR_NOTHROW;
int USB_IsInActiveSyncMode(void) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
