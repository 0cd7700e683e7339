// The binding of the Bluetooth stack's client library "btdrt.dll", shared by
// the BT_ families and the Bluetooth dialog, and the service lookups the
// scan and the client ports make.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "DevCtl.h"
#include "bluetooth/Bluetooth.h"

struct BtStackEntries {
    int (*BthNsLookupServiceEnd)(HANDLE);
    int (*BthGetLinkKey)(BT_ADDR*, unsigned char*);
    int (*BthNsLookupServiceNext)(HANDLE, DWORD, DWORD*, WSAQUERYSET*);
    int (*BthNsLookupServiceBegin)(WSAQUERYSET*, DWORD, HANDLE*);
    int (*BthAuthenticate)(BT_ADDR*);
    int (*BthSetPIN)(BT_ADDR*, int, unsigned char*);
    int (*BthRevokeLinkKey)(BT_ADDR*);
    int (*BthRevokePIN)(BT_ADDR*);
    int (*BthCreateACLConnection)(BT_ADDR*, unsigned short*);
    int (*BthCloseConnection)(unsigned short);
    int (*BthSetSecurityUI)(HANDLE, DWORD, DWORD);
    int (*BthReadLocalAddr)(BT_ADDR*);
    int (*BthPairRequest)(BT_ADDR*, int, unsigned char*);
    int (*BthSetEncryption)(BT_ADDR*, int);
    int (*BthNsSetService)(WSAQUERYSET*, WSAESETSERVICEOP, DWORD);
    int (*BthWriteScanEnableMask)(unsigned char);
    int (*BthWriteAuthenticationEnable)(unsigned char);
};

// Binds "btdrt.dll" (true also when it already is) and unbinds it, for the
// whole process.
bool BindBtStack();
void UnbindBtStack();
// The bound entry points; nullopt when the stack is not bound.
std::optional<BtStackEntries> BtStack();

// What a device scan reports to and asks whether to go on, as its thread
// sees it. The thread holds its own reference for as long as it runs.
class CBtScanSink
{
public:
    virtual ~CBtScanSink() = default;
    // The events and arguments of BT_SCAN_CALLBACK, on the scan thread.
    virtual void Report(int nEvent, BT_DEVICE_INFO* pDevice, int nError, void* pData) = 0;
    virtual bool Stopped() const = 0;
};
// Starts a scan on a thread of its own (the stack must be bound); false
// when it cannot start.
bool StartBtScan(std::shared_ptr<CBtScanSink> pSink);

// The RFCOMM channel of the first record of an SDP response that carries
// one (with a class filter, only records whose service class list holds it);
// 0 when none does or the response does not parse.
BYTE ChannelFromSdpResponse(std::span<const BYTE> response, const GUID* pClassFilter);

// One service search on a device: a UUID (16-bit, or 128-bit when pUuid128
// is given) and one attribute range. The response's channel (0 none), or
// nullopt when the stack refused to begin or to answer.
std::optional<BYTE> LookUpChannel(const BtStackEntries& stack, BT_ADDR address, WORD nUuid16, const GUID* pUuid128,
                                  WORD nMinAttribute, WORD nMaxAttribute, const GUID* pClassFilter);
