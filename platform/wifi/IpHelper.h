// The adapter list of the platform's IP helper library (libiphlpapi.so):
// the wireless card while it is powered, with its hardware address and the
// addresses its network gave it.
#pragma once

#include "core/WinTypes.h"

#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_NO_DATA 232L

typedef struct tagIP_ADDR_STRING {
    char szAddress[16];   // dotted text, "0.0.0.0" when none
} IP_ADDR_STRING;

typedef struct tagIP_ADAPTER_INFO {
    struct tagIP_ADAPTER_INFO* pNext;
    char szAdapterName[260];   // the name the wireless service gives the card
    char szDescription[132];
    DWORD addressLength;
    BYTE address[8];
    DWORD index;
    IP_ADDR_STRING ipAddress;
    IP_ADDR_STRING ipMask;
    IP_ADDR_STRING gateway;
} IP_ADAPTER_INFO;

#ifdef __cplusplus
extern "C" {
#endif
// Fills the buffer with the adapters, chained by pNext. ERROR_BUFFER_OVERFLOW
// with the size needed in *pcbBuffer when it is too small (or null),
// ERROR_NO_DATA when there is no adapter.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* pInfo, ULONG* pcbBuffer);
#ifdef __cplusplus
}
#endif
