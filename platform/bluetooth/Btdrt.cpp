// "btdrt.dll": the stack's client library, bound by name by its users.
#include "bluetooth/Bluetooth.h"

// extern "C" keeps the plain names, and default visibility places them in the library's dynamic
// symbol table, where users that bind by name find them.
#define BTDRT_EXPORT extern "C" __attribute__((visibility("default")))

// Each export forwards its arguments and its result unchanged to the same-named call in BthStack;
// the namespace keeps those C++ functions apart from these unmangled names.
BTDRT_EXPORT int BthNsLookupServiceBegin(WSAQUERYSET* p, DWORD dwFlags, HANDLE* ph)
{
    return BthStack::BthNsLookupServiceBegin(p, dwFlags, ph);
}
BTDRT_EXPORT int BthNsLookupServiceNext(HANDLE h, DWORD dwFlags, DWORD* pcb, WSAQUERYSET* p)
{
    return BthStack::BthNsLookupServiceNext(h, dwFlags, pcb, p);
}
BTDRT_EXPORT int BthNsLookupServiceEnd(HANDLE h) { return BthStack::BthNsLookupServiceEnd(h); }
BTDRT_EXPORT int BthNsSetService(WSAQUERYSET* p, WSAESETSERVICEOP op, DWORD dwFlags)
{
    return BthStack::BthNsSetService(p, op, dwFlags);
}
// Nothing is checked at this layer: null address pointers and PIN lengths reach BthStack exactly
// as the caller gave them.
BTDRT_EXPORT int BthReadLocalAddr(BT_ADDR* pa) { return BthStack::BthReadLocalAddr(pa); }
BTDRT_EXPORT int BthSetPIN(BT_ADDR* pa, int cb, unsigned char* p) { return BthStack::BthSetPIN(pa, cb, p); }
BTDRT_EXPORT int BthRevokePIN(BT_ADDR* pa) { return BthStack::BthRevokePIN(pa); }
BTDRT_EXPORT int BthGetLinkKey(BT_ADDR* pa, unsigned char key[16]) { return BthStack::BthGetLinkKey(pa, key); }
BTDRT_EXPORT int BthRevokeLinkKey(BT_ADDR* pa) { return BthStack::BthRevokeLinkKey(pa); }
BTDRT_EXPORT int BthAuthenticate(BT_ADDR* pa) { return BthStack::BthAuthenticate(pa); }
BTDRT_EXPORT int BthPairRequest(BT_ADDR* pa, int cb, unsigned char* p) { return BthStack::BthPairRequest(pa, cb, p); }
BTDRT_EXPORT int BthCreateACLConnection(BT_ADDR* pa, unsigned short* ph) { return BthStack::BthCreateACLConnection(pa, ph); }
BTDRT_EXPORT int BthCloseConnection(unsigned short h) { return BthStack::BthCloseConnection(h); }
BTDRT_EXPORT int BthSetSecurityUI(HANDLE h, DWORD a, DWORD b) { return BthStack::BthSetSecurityUI(h, a, b); }
BTDRT_EXPORT int BthSetEncryption(BT_ADDR* pa, int bOn) { return BthStack::BthSetEncryption(pa, bOn); }
BTDRT_EXPORT int BthWriteScanEnableMask(unsigned char mask) { return BthStack::BthWriteScanEnableMask(mask); }
BTDRT_EXPORT int BthWriteAuthenticationEnable(unsigned char ae) { return BthStack::BthWriteAuthenticationEnable(ae); }
