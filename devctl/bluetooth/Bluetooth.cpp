// Bluetooth through the stack's client library "btdrt.dll": the binding,
// the device scan with its service search, and the scan mode.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "BtServiceKinds.h"
#include "BtStack.h"
#include "UtilBase.h"
#include "core/Library.h"
#include "core/Clock.h"
#include "core/LastError.h"
#include "core/Sync.h"

namespace {
// Event codes passed to the sink's Report: 1001 when the device lookup cannot begin, 1002 and 1004
// around each device, 1003 for each service found on it, and 1005 once the device lookup has
// ended.
constexpr int SCAN_NOT_STARTED = 1001;
constexpr int SCAN_DEVICE_FOUND = 1002;
constexpr int SCAN_SERVICE_FOUND = 1003;
constexpr int SCAN_DEVICE_DONE = 1004;
constexpr int SCAN_ENDED = 1005;
// Bytes for one lookup result. The device lookup and the channel lookup each put a buffer of this
// size on their own stack frame.
constexpr DWORD RESULT_BUFFER_SIZE = 5000;
// Most name characters copied into a device record. The record is zeroed first, so whatever
// follows the copied characters stays zero.
constexpr size_t MAX_NAME = 248;
// Most service slots filled per device. SearchServices stops probing further kinds once this many
// are found.
constexpr size_t MAX_SERVICES = 10;

// Guards s_hBtdrt and s_entries together, so BtStack never sees a handle paired with half-set
// entries.
std::mutex s_lock;
HMODULE s_hBtdrt = nullptr;
// The bound entry points. They are meaningful only while s_hBtdrt is non-null; an unbinding zeroes
// them.
BtStackEntries s_entries{};

// Looks up one export and casts it to the entry's exact pointer type. A missing export leaves pfn
// null and yields false.
template <typename T>
bool Bind(HMODULE hModule, const char* pszName, T*& pfn)
{
    pfn = reinterpret_cast<T*>(GetProcAddress(hModule, pszName));
    return pfn != nullptr;
}

// The kind's channel on the device: 0 none, nullopt when the lookup failed.
std::optional<BYTE> LookUpKind(const BtStackEntries& stack, BT_ADDR address, int nKind)
{
    // Each request LookUpServiceKind makes is answered by one SDP channel lookup. A nonzero 16-bit
    // UUID is searched as such; 0 makes the request's 128-bit UUID the search key.
    return LookUpServiceKind(nKind, [&](const BtKindRequest& request, const GUID* pClassFilter) {
        return LookUpChannel(stack, address, request.nUuid16, request.nUuid16 ? nullptr : &request.uuid128,
                             request.nMinAttribute, request.nMaxAttribute, pClassFilter);
    });
}

// A caller's record, read where the caller keeps it.
class CCallerScan final : public CBtScanSink
{
public:
    // Keeps a reference to the caller's record, not a copy, so the record must outlive the scan
    // thread.
    explicit CCallerScan(const BT_SCAN_PARAM& param) : m_param(param) {}
    void Report(int nEvent, BT_DEVICE_INFO* pDevice, int nError, void* pData) override
    {
        // Runs on the scan thread and forwards all four arguments unchanged to the caller's
        // callback.
        m_param.callback(nEvent, pDevice, nError, pData);
    }
    bool Stopped() const override
    {
        // The flag is read through atomic_ref because the caller writes it from another thread. A
        // null pStop means the scan never stops early.
        return m_param.pStop != nullptr && std::atomic_ref<int>(*m_param.pStop).load() != 0;
    }

private:
    const BT_SCAN_PARAM& m_param;
};

// Probes kinds in ascending order and fills device.services in the order found, reporting each one
// as 1003 while the device record is still current.
void SearchServices(const BtStackEntries& stack, CBtScanSink& scan, BT_DEVICE_INFO& device)
{
    size_t nFound = 0;
    for (int nKind = 0; nKind < BT_KIND_COUNT && nFound < MAX_SERVICES; ++nKind) {
        if (scan.Stopped()) return;
        auto channel = LookUpKind(stack, device.address, nKind);
        if (!channel) return;  // the stack refused: the device's other kinds are skipped
        // Channel 0 means the device has no service of this kind; no slot is used for it.
        if (*channel == 0) continue;
        // nFound counts the slots used. For example, if kinds 2 and 5 answer, they fill
        // services[0] and services[1].
        BT_SERVICE_INFO& service = device.services[nFound++];
        service.kind = BYTE(nKind);
        service.channel = *channel;
        const GUID uuid = ServiceKindUuid(nKind);
        std::memcpy(&service.uuid, &uuid, sizeof uuid);
        // The service is passed as pData; the dialog's sink reads pData as a service only for
        // event 1003.
        scan.Report(SCAN_SERVICE_FOUND, &device, 0, &service);
    }
}

// The high text holds bits 32 to 47 as four hex digits; the low text holds the lower 32 bits,
// padded to at least four digits. Example: 0x0012345678AB gives "0012" and "345678ab". The counts
// 5 and 10 are the buffer sizes, terminator included.
void FormatAddressTexts(BT_DEVICE_INFO& device)
{
    swprintf(device.szAddressHigh, 5, L"%04x", unsigned(device.address >> 32 & 0xFFFF));
    swprintf(device.szAddressLow, 10, L"%04x", unsigned(device.address & 0xFFFFFFFF));
}

// Takes ownership of the heap-held shared_ptr from StartBtScan and frees it on return. That may
// drop the last reference to the sink.
DWORD ScanThread(void* pParameter)
{
    const std::unique_ptr<std::shared_ptr<CBtScanSink>> pHeld(static_cast<std::shared_ptr<CBtScanSink>*>(pParameter));
    CBtScanSink& scan = **pHeld;
    // Named so that a scan still running can be told apart from outside.
    pthread_setname_np(pthread_self(), "BtScan");
    // The scan holds its own reference: an unbinding meanwhile must not pull
    // the library from under it.
    HMODULE hHold = LoadLibrary(L"btdrt.dll");
    // The entries are copied once under the lock, and the thread calls through this copy even
    // after an unbinding. That is why hHold keeps the library loaded.
    auto stack = BtStack();
    BT_DEVICE_INFO device{};
    WSAQUERYSET query{};
    query.dwSize = sizeof query;
    query.dwNameSpace = NS_BTH;
    HANDLE hLookup = nullptr;
    // Any of the three failures ends the scan with 1001 and the last error code. In that case 1005
    // is never reported.
    if (!stack || hHold == nullptr || stack->BthNsLookupServiceBegin(&query, LUP_CONTAINERS, &hLookup) != 0) {
        scan.Report(SCAN_NOT_STARTED, nullptr, int(GetLastError()), nullptr);
        if (hHold) FreeLibrary(hHold);
        return 0;
    }
    alignas(8) BYTE buffer[RESULT_BUFFER_SIZE];
    auto* pResult = reinterpret_cast<WSAQUERYSET*>(buffer);
    for (;;) {
        // Reset on every round, because the lookup rewrites the size it was given.
        DWORD cbBuffer = sizeof buffer;
        // Any nonzero return, the end of the list included, ends the loop. The stop flag is
        // checked only after a device has been read, so that device is dropped.
        if (stack->BthNsLookupServiceNext(hLookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &cbBuffer, pResult) != 0) break;
        if (scan.Stopped()) break;
        // The record is reset per device, so no name, address or service slot carries over from
        // the previous one.
        device = BT_DEVICE_INFO{};
        if (pResult->lpcsaBuffer && pResult->lpcsaBuffer->RemoteAddr.lpSockaddr)
            device.address = pResult->lpcsaBuffer->RemoteAddr.lpSockaddr->btAddr;
        FormatAddressTexts(device);
        if (pResult->lpszServiceInstanceName && pResult->lpszServiceInstanceName[0]) {
            // Capped at MAX_NAME, so a longer or unterminated name is cut to 248 characters.
            const size_t nLength = wcsnlen(pResult->lpszServiceInstanceName, MAX_NAME);
            std::copy_n(pResult->lpszServiceInstanceName, nLength, device.szName);
        }
        // pDevice and pData both point at the one reused record. A sink must finish with it before
        // Report returns.
        scan.Report(SCAN_DEVICE_FOUND, &device, 0, &device);
        SearchServices(*stack, scan, device);
        scan.Report(SCAN_DEVICE_DONE, &device, 0, &device);
    }
    // Reached on end, error or stop alike, so 1005 is the last event of every scan whose lookup
    // began.
    stack->BthNsLookupServiceEnd(hLookup);
    scan.Report(SCAN_ENDED, nullptr, 0, nullptr);
    // Drops the thread's own library reference taken at its start.
    FreeLibrary(hHold);
    return 0;
}
}

// The shared_ptr is moved to the heap so a raw pointer can cross CreateThread. If the thread
// cannot be created, pHeld frees it here and the sink never hears an event.
bool StartBtScan(std::shared_ptr<CBtScanSink> pSink)
{
    auto pHeld = std::make_unique<std::shared_ptr<CBtScanSink>>(std::move(pSink));
    HANDLE hThread = CreateThread(nullptr, 0, ScanThread, pHeld.get(), 0, nullptr);
    if (hThread == nullptr) return false;
    pHeld.release();  // the thread owns it now
    // Closing the handle detaches the thread; nothing waits for it to finish.
    CloseHandle(hThread);
    return true;
}

// Returns true at once when already bound and takes no further reference. One UnbindBtStack
// therefore undoes any number of successful binds.
bool BindBtStack()
{
    std::lock_guard lock(s_lock);
    if (s_hBtdrt) return true;
    HMODULE hModule = LoadLibrary(L"btdrt.dll");
    if (hModule == nullptr) return false;
    // Binding into a local leaves s_entries untouched when any export is missing.
    BtStackEntries e{};
    // All seventeen, in this order, or none.
    const bool bAll = Bind(hModule, "BthNsLookupServiceEnd", e.BthNsLookupServiceEnd) &&
                      Bind(hModule, "BthGetLinkKey", e.BthGetLinkKey) &&
                      Bind(hModule, "BthNsLookupServiceNext", e.BthNsLookupServiceNext) &&
                      Bind(hModule, "BthNsLookupServiceBegin", e.BthNsLookupServiceBegin) &&
                      Bind(hModule, "BthAuthenticate", e.BthAuthenticate) && Bind(hModule, "BthSetPIN", e.BthSetPIN) &&
                      Bind(hModule, "BthRevokeLinkKey", e.BthRevokeLinkKey) &&
                      Bind(hModule, "BthRevokePIN", e.BthRevokePIN) &&
                      Bind(hModule, "BthCreateACLConnection", e.BthCreateACLConnection) &&
                      Bind(hModule, "BthCloseConnection", e.BthCloseConnection) &&
                      Bind(hModule, "BthSetSecurityUI", e.BthSetSecurityUI) &&
                      Bind(hModule, "BthReadLocalAddr", e.BthReadLocalAddr) &&
                      Bind(hModule, "BthPairRequest", e.BthPairRequest) &&
                      Bind(hModule, "BthSetEncryption", e.BthSetEncryption) &&
                      Bind(hModule, "BthNsSetService", e.BthNsSetService) &&
                      Bind(hModule, "BthWriteScanEnableMask", e.BthWriteScanEnableMask) &&
                      Bind(hModule, "BthWriteAuthenticationEnable", e.BthWriteAuthenticationEnable);
    if (!bAll) {
        RetailMsg(L"InitBtService : init functions pointer failed ..............");
        // A partial bind keeps no library reference.
        FreeLibrary(hModule);
        return false;
    }
    s_hBtdrt = hModule;
    s_entries = e;
    return true;
}

// Does nothing harmful when unbound. Afterwards BtStack yields nullopt, while a running scan keeps
// the library loaded through its own reference.
void UnbindBtStack()
{
    std::lock_guard lock(s_lock);
    if (s_hBtdrt) FreeLibrary(s_hBtdrt);
    s_hBtdrt = nullptr;
    s_entries = BtStackEntries{};
}

// Returns a copy taken under the lock, so callers use the entries without holding s_lock.
std::optional<BtStackEntries> BtStack()
{
    std::lock_guard lock(s_lock);
    if (!s_hBtdrt) return std::nullopt;
    return s_entries;
}

// With a class filter, only records whose attribute 0x0001 sequence holds that UUID count. In each
// record's attribute 0x0004 protocol list, the integer right after the RFCOMM UUID is the channel.
// The first nonzero channel wins; otherwise the result is 0.
BYTE ChannelFromSdpResponse(std::span<const BYTE> response, const GUID* pClassFilter)
{
    auto records = SdpParseResponse(response);
    // An unparseable response gives 0, the same as "no such service", not a failure.
    if (!records) return 0;
    const GUID rfcomm = SdpBaseUuid(0x0003);
    for (const SdpRecord& record : *records) {
        if (pClassFilter) {
            const SdpElement* pClasses = SdpFindAttribute(record, 0x0001);
            if (pClasses == nullptr || pClasses->type != SdpType::Sequence) continue;
            bool bHolds = false;
            for (const auto& element : pClasses->children)
                bHolds |= element.type == SdpType::Uuid && SdpSameUuid(element.uuid, *pClassFilter);
            if (!bHolds) continue;
        }
        const SdpElement* pProtocols = SdpFindAttribute(record, 0x0004);
        if (pProtocols == nullptr || pProtocols->type != SdpType::Sequence) continue;
        for (const auto& protocol : pProtocols->children) {
            if (protocol.type != SdpType::Sequence) continue;
            const auto& items = protocol.children;
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].type != SdpType::Uuid || !SdpSameUuid(items[i].uuid, rfcomm)) continue;
                if (i + 1 >= items.size()) break;  // RFCOMM without its channel
                const SdpElement& next = items[i + 1];
                // Only 1-, 2- or 4-byte integers count. The BYTE cast keeps the low byte, so a
                // 2-byte value 0x0105 yields 5.
                const bool bInteger = (next.type == SdpType::UInt || next.type == SdpType::Int) &&
                                      (next.cbValue == 1 || next.cbValue == 2 || next.cbValue == 4);
                if (bInteger && BYTE(next.nValue) != 0) return BYTE(next.nValue);
                // Once RFCOMM has been seen, the rest of that protocol is skipped and the next
                // protocol is tried.
                break;
            }
        }
    }
    return 0;
}

// Sends one service-search-attribute request for one UUID and one attribute range. The result is
// nullopt only when the lookup cannot begin; a lookup that begins but finds nothing gives 0.
std::optional<BYTE> LookUpChannel(const BtStackEntries& stack, BT_ADDR address, WORD nUuid16, const GUID* pUuid128,
                                  WORD nMinAttribute, WORD nMaxAttribute, const GUID* pClassFilter)
{
    BTHNS_RESTRICTIONBLOB restriction{};
    restriction.type = SDP_SERVICE_SEARCH_ATTRIBUTE_REQUEST;
    // A 128-bit UUID takes precedence over nUuid16.
    if (pUuid128) {
        restriction.uuids[0].uuidType = SDP_ST_UUID128;
        restriction.uuids[0].u.uuid128 = *pUuid128;
    } else {
        restriction.uuids[0].uuidType = SDP_ST_UUID16;
        restriction.uuids[0].u.uuid16 = nUuid16;
    }
    restriction.numRange = 1;
    restriction.pRange[0] = {nMinAttribute, nMaxAttribute};
    // The blob points at restriction on this frame, so it is valid only during this call.
    BLOB blob{sizeof restriction, reinterpret_cast<BYTE*>(&restriction)};
    SOCKADDR_BTH remote{};
    remote.addressFamily = AF_BTH;
    remote.btAddr = address;
    CSADDR_INFO csAddr{};
    csAddr.RemoteAddr.lpSockaddr = &remote;
    csAddr.RemoteAddr.iSockaddrLength = sizeof remote;
    WSAQUERYSET query{};
    query.dwSize = sizeof query;
    query.dwNameSpace = NS_BTH;
    query.dwNumberOfCsAddrs = 1;
    query.lpcsaBuffer = &csAddr;
    query.lpBlob = &blob;

    HANDLE hLookup = nullptr;
    if (stack.BthNsLookupServiceBegin(&query, 0, &hLookup) != 0) return std::nullopt;
    alignas(8) BYTE buffer[RESULT_BUFFER_SIZE];
    auto* pResult = reinterpret_cast<WSAQUERYSET*>(buffer);
    DWORD cbBuffer = sizeof buffer;
    std::optional<BYTE> channel;
    // Only the first result is read.
    if (stack.BthNsLookupServiceNext(hLookup, 0, &cbBuffer, pResult) == 0) {
        channel = 0;
        // A missing blob, or one larger than the buffer, leaves the channel at 0.
        if (pResult->lpBlob && pResult->lpBlob->pBlobData && pResult->lpBlob->cbSize <= sizeof buffer)
            channel = ChannelFromSdpResponse(std::span(pResult->lpBlob->pBlobData, pResult->lpBlob->cbSize), pClassFilter);
    }
    // Ended whenever Begin succeeded, whether or not a result came.
    stack.BthNsLookupServiceEnd(hLookup);
    return channel;
}

// Returns 1 when bound, whether freshly or already; 0 when the library or any export is missing.
extern "C" int BT_InitService(void) noexcept
{
    return BindBtStack() ? 1 : 0;
}

// Returns 1 whether or not anything was bound.
extern "C" int BT_ExitService(void) noexcept
{
    UnbindBtStack();
    return 1;
}

// The scan reads the caller's record (the callback and the stop flag) on its
// own thread until the callback has returned from its last event, 1005 or
// 1001: the record must stay where it is until then. A caller that may go
// away sooner raises the stop flag and keeps the record alive (or waits for
// that last event) all the same; the flag is only looked at between steps.
// Inside this library the dialog hands over a record the thread co-owns.
extern "C" int BT_StartScanDevice(BT_SCAN_PARAM* pParam) noexcept
{
    // Without a stack, returns 0 before pParam is looked at. Authentication is switched off even
    // when pParam is then refused.
    auto stack = BtStack();
    if (!stack) return 0;
    stack->BthWriteAuthenticationEnable(0);
    if (pParam == nullptr || pParam->callback == nullptr) return 0;
    try {
        // The sink keeps a reference to *pParam. make_shared can throw bad_alloc, which is turned
        // into 0 here.
        return StartBtScan(std::make_shared<CCallerScan>(*pParam)) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" int BT_EnableScanVisible(int bVisible) noexcept
{
    auto stack = BtStack();
    if (!stack) return 0;
    // Any nonzero bVisible writes mask 3, zero writes mask 0. The result is 1 only when the stack
    // returns 0.
    return stack->BthWriteScanEnableMask(bVisible ? 3 : 0) == 0 ? 1 : 0;
}
