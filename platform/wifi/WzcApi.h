// The wireless configuration service's client calls and records, as the
// stand-in "wzcsapi.dll" (libwzcsapi.so) serves them: the interface table,
// the interface entry with its scan and preferred lists, and the network
// configuration record whose bytes callers build and compare.
#pragma once

#include <stddef.h>

#include "core/WinTypes.h"

// Bytes handed over by pointer and length; the service allocates the ones
// it answers with (malloc), WZCDeleteIntfObjEx gives them back.
typedef struct tagWZC_RAW_DATA {
    DWORD cbData;
    BYTE* pData;
} WZC_RAW_DATA;

// One network configuration: 196 bytes, little-endian, the same in the scan
// list, in the preferred list and in the registry where the list is kept.
typedef struct _WZC_WLAN_CONFIG {
    DWORD length;              // the record's size, 196
    DWORD dwCtlFlags;
    BYTE macAddress[6];        // the access point's hardware address
    BYTE reserved[2];
    DWORD ssidLength;          // 0 for a network that hides its name
    BYTE ssid[32];
    DWORD privacy;             // 1 when the network wants a key
    LONG rssi;                 // dBm
    DWORD networkType;
    DWORD infrastructureMode;  // WZC_MODE_*
    DWORD authenticationMode;
    DWORD keyIndex;
    DWORD keyLength;
    BYTE keyMaterial[32];
    BYTE settings[84];         // the rest of the configuration; kept, never read
} WZC_WLAN_CONFIG;

// A list of configurations: a count, an index, then the records.
typedef struct tagWZC_CONFIG_LIST {
    DWORD count;
    DWORD index;
    WZC_WLAN_CONFIG configs[1];
} WZC_CONFIG_LIST;

#define WZC_CONFIG_SIZE 196u
#define WZC_CONFIG_LIST_HEADER_SIZE 8u
#define WZC_MODE_ADHOC 0u
#define WZC_MODE_INFRASTRUCTURE 1u

// A key of the interface table: the card's name.
typedef struct tagWZC_INTF_KEY {
    LPWSTR pszName;
} WZC_INTF_KEY;
// The interfaces WZCEnumInterfaces found; the caller frees pKeys and each
// name with free().
typedef struct tagWZC_INTF_TABLE {
    DWORD count;
    WZC_INTF_KEY* pKeys;
} WZC_INTF_TABLE;

// One wireless interface. The caller names the card; everything else is
// zero before a query and answered by it.
typedef struct tagWZC_INTF_ENTRY {
    LPWSTR pszName;            // the caller's text, never freed by the service
    LPWSTR pszDescription;     // answered
    DWORD mediaState;          // 1 while the link is up
    DWORD infrastructureMode;
    DWORD authenticationMode;
    DWORD dwCtlFlags;
    WZC_RAW_DATA ssid;         // the associated network's name bytes
    WZC_RAW_DATA bssid;        // its access point's 6-byte address
    WZC_RAW_DATA scanList;     // WZC_CONFIG_LIST of the networks in range
    WZC_RAW_DATA preferredList;// WZC_CONFIG_LIST of the preferred networks, none when never written
} WZC_INTF_ENTRY;

// Flags of a query (in) and of its answer (out).
#define WZC_QUERY_ALL 0x7FFFFFFFu
#define WZC_ANSWER_ASSOCIATED 0x01000000u   // associated: ssid and bssid are valid
#define WZC_SET_PREFERRED_LIST 0x00040000u

// The service's timers, in milliseconds.
typedef struct tagWZC_CONTEXT {
    DWORD scanIntervalMs;
    DWORD associateTimeoutMs;
} WZC_CONTEXT;

typedef DWORD (*PFN_WZCEnumInterfaces)(LPWSTR pszServer, WZC_INTF_TABLE* pTable);
typedef DWORD (*PFN_WZCQueryInterfaceEx)(LPWSTR pszServer, DWORD dwInFlags, WZC_INTF_ENTRY* pEntry, DWORD* pdwOutFlags);
typedef DWORD (*PFN_WZCSetInterfaceEx)(LPWSTR pszServer, DWORD dwInFlags, WZC_INTF_ENTRY* pEntry, DWORD* pdwOutFlags);
typedef DWORD (*PFN_WZCRefreshInterfaceEx)(LPWSTR pszServer, DWORD dwInFlags, WZC_INTF_ENTRY* pEntry,
                                           DWORD* pdwOutFlags);
typedef void (*PFN_WZCDeleteIntfObjEx)(WZC_INTF_ENTRY* pEntry);
typedef DWORD (*PFN_WZCEnumEapExtensions)(DWORD* pdwCount, void** ppExtensions);
typedef DWORD (*PFN_WZCQueryContext)(LPWSTR pszServer, DWORD dwInFlags, WZC_CONTEXT* pContext, DWORD* pdwOutFlags);
typedef DWORD (*PFN_WZCSetContext)(LPWSTR pszServer, DWORD dwInFlags, const WZC_CONTEXT* pContext, DWORD* pdwOutFlags);
typedef DWORD (*PFN_WZCPassword2Key)(WZC_WLAN_CONFIG* pConfig, const char* pszPassword);

#ifdef __cplusplus
static_assert(sizeof(WZC_WLAN_CONFIG) == WZC_CONFIG_SIZE);
static_assert(offsetof(WZC_WLAN_CONFIG, ssidLength) == 16);
static_assert(offsetof(WZC_WLAN_CONFIG, ssid) == 20);
static_assert(offsetof(WZC_WLAN_CONFIG, rssi) == 56);
static_assert(offsetof(WZC_CONFIG_LIST, configs) == WZC_CONFIG_LIST_HEADER_SIZE);
#endif
