// SYB_: the barcode scan engine on "COM1:", its trigger and power line
// "SYB1:", and the parameter frames of its simple serial interface. One
// process at a time has the engine: the named mutex marks it as taken.
#include <atomic>
#include <mutex>

#include "DevCtl.h"
#include "SerialReader.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/LastError.h"
#include "core/Sync.h"

namespace {
constexpr int SYB_OK = 0;
constexpr int SYB_BAD_BAUD_OR_TRIGGER = 2;
constexpr int SYB_NOT_OPEN = 3;
constexpr int SYB_ALREADY_OPEN = 4;
constexpr int SYB_PORT_FAILED = 5;
constexpr int SYB_NO_ACK = 6;
constexpr int SYB_NO_GUARD = 7;

constexpr DWORD SYB_TRIGGER_RELEASE = 0x501;
constexpr DWORD SYB_TRIGGER_PRESS = 0x502;
constexpr size_t RECEIVE_BYTES = 4096;
constexpr DWORD ACK_WAIT_MS = 300;

enum : BYTE { ACK_IDLE = 0, ACK_WAITING = 1, ACK_SEEN = 2 };

struct BaudCode {
    int nBaudRate;
    BYTE nCode;
};
constexpr BaudCode BAUD_CODES[] = {{9600, 6}, {19200, 7}, {38400, 8}, {57600, 10}, {115200, 11}};

constexpr BYTE PARAM_TRIGGER_MODE = 0x8A;
constexpr BYTE PARAM_BAUD_RATE = 0x9C;

struct BarcodeEngine {
    std::mutex lock;                 // the library's own state, between the caller's threads
    HANDLE hGuard = nullptr;         // "SymbolBarcodeOpenedSign"
    HANDLE hTrigger = INVALID_HANDLE_VALUE;
    int hPort = -1;
    int nBaudRate = 0;
    std::atomic<SYB_DATA_CALLBACK> pfnCallback{nullptr};
    std::atomic<BYTE> nAckState{ACK_IDLE};
    CSerialReader reader;
};
BarcodeEngine s_engine;

const BaudCode* BaudCodeOf(int nBaudRate)
{
    for (const auto& entry : BAUD_CODES)
        if (entry.nBaudRate == nBaudRate) return &entry;
    return nullptr;
}

void OnEngineData(const BYTE* pData, int cbData)
{
    const SYB_DATA_CALLBACK pfnCallback = s_engine.pfnCallback.load();
    if (pfnCallback == nullptr) return;  // nobody listens: dropped
    // The engine's acknowledgement is a reply longer than 5 bytes from the
    // decoder (message source 0); it goes to the caller all the same.
    if (s_engine.nAckState.load() == ACK_WAITING && cbData > 5 && pData[2] == 0) s_engine.nAckState = ACK_SEEN;
    pfnCallback(pData, cbData);
}

const SerialReaderLog ENGINE_LOG = {L"SymbolBarcode: ReadThread started_qen", L"SymbolBarcode: WaitCommEvent error",
                                    L"SymbolBarcode: ReadThread quited",      L"SymbolBarcode: ModemState=: %d",
                                    L"SymbolBarcode: OnRecvData: %d",         L"SymbolBarcode: "};

void ReleaseGuard(BarcodeEngine& engine)
{
    ReleaseMutex(engine.hGuard);
    CloseHandle(engine.hGuard);
    engine.hGuard = nullptr;
}

void CloseTrigger(BarcodeEngine& engine)
{
    if (engine.hTrigger != INVALID_HANDLE_VALUE) CloseHandle(engine.hTrigger);
    engine.hTrigger = INVALID_HANDLE_VALUE;
}

// Sends a parameter frame and waits for the engine's acknowledgement.
int SendParameterFrame(BarcodeEngine& engine, BYTE nStatus, BYTE nParameter, BYTE nValue, const WCHAR* pszLogFormat)
{
    BYTE frame[9] = {0x07, 0xC6, 0x04, nStatus, 0x18, nParameter, nValue, 0, 0};
    WaitForSingleObject(engine.hGuard, INFINITE);
    unsigned nSum = 0;
    for (int i = 0; i < 7; ++i) nSum += frame[i];
    const WORD wChecksum = WORD(0x10000u - (nSum & 0xFFFFu));
    frame[7] = HIBYTE(wChecksum);
    frame[8] = LOBYTE(wChecksum);
    RetailMsg(pszLogFormat, frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7], frame[8]);
    COM_Write(engine.hPort, frame, sizeof frame);
    engine.nAckState = ACK_WAITING;
    Sleep(ACK_WAIT_MS);
    const BYTE nState = engine.nAckState.exchange(ACK_IDLE);
    ReleaseMutex(engine.hGuard);
    return nState == ACK_SEEN ? SYB_OK : SYB_NO_ACK;
}

int CloseEngine(BarcodeEngine& engine)
{
    if (engine.hGuard == nullptr) return 0;
    WaitForSingleObject(engine.hGuard, INFINITE);
    // Closing the port ends the reader's wait.
    COM_Close(engine.hPort);
    engine.hPort = -1;
    CloseTrigger(engine);
    ReleaseMutex(engine.hGuard);
    const BOOL bClosed = CloseHandle(engine.hGuard);
    engine.hGuard = nullptr;
    engine.pfnCallback = nullptr;
    // The reader must be gone before the port can be opened again: a stale
    // reader would take the next port's bytes, and the library may be
    // unloaded under it.
    engine.reader.Join();
    return bClosed;
}

// An engine left open is closed when the library is unloaded, so that its
// reader does not run on in code that is gone.
struct CEngineUnloader {
    ~CEngineUnloader()
    {
        std::lock_guard lock(s_engine.lock);
        CloseEngine(s_engine);
    }
} s_unloader;
}

extern "C" int SYB_OpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) noexcept
{
    BarcodeEngine& engine = s_engine;
    std::lock_guard lock(engine.lock);
    if (engine.hGuard != nullptr) return SYB_ALREADY_OPEN;
    if (BaudCodeOf(nBaudRate) == nullptr) return SYB_BAD_BAUD_OR_TRIGGER;
    HANDLE hGuard = CreateMutex(nullptr, FALSE, L"SymbolBarcodeOpenedSign");
    if (hGuard == nullptr) return SYB_NO_GUARD;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(hGuard);  // another process has the engine
        return SYB_ALREADY_OPEN;
    }
    engine.hGuard = hGuard;
    WaitForSingleObject(hGuard, INFINITE);

    if (engine.hTrigger == INVALID_HANDLE_VALUE)
        engine.hTrigger = CreateFile(L"SYB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (engine.hTrigger == INVALID_HANDLE_VALUE) {
        ReleaseGuard(engine);
        return SYB_BAD_BAUD_OR_TRIGGER;
    }
    engine.nBaudRate = nBaudRate;
    if (engine.hPort == -1) {
        RetailMsg(L"SymbolBarcode: OpenComm  COM1");
        engine.hPort = COM_Open(L"COM1:", nBaudRate, 0, 8, 0, 50, 0);
        RetailMsg(L"SymbolBarcode: OpenComm  COM1_qen");
    }
    if (engine.hPort == -1) {
        CloseTrigger(engine);
        ReleaseGuard(engine);
        return SYB_PORT_FAILED;
    }
    engine.pfnCallback = pfnCallback;
    if (!engine.reader.Start(engine.hPort, RECEIVE_BYTES, ENGINE_LOG, &OnEngineData)) {
        COM_Close(engine.hPort);
        engine.hPort = -1;
        engine.pfnCallback = nullptr;
        CloseTrigger(engine);
        ReleaseGuard(engine);
        return SYB_PORT_FAILED;
    }
    // The handle stays open: the named object marks the engine as taken.
    ReleaseMutex(hGuard);
    return SYB_OK;
}

extern "C" int SYB_CloseBarcode(void) noexcept
{
    std::lock_guard lock(s_engine.lock);
    return CloseEngine(s_engine);
}

extern "C" int SYB_BarcodeTriggerRead(int bPress) noexcept
{
    BarcodeEngine& engine = s_engine;
    std::lock_guard lock(engine.lock);
    if (engine.hTrigger == INVALID_HANDLE_VALUE) return 0;
    WaitForSingleObject(engine.hGuard, INFINITE);
    DWORD cbReturned = 0;
    const BOOL bSent = DeviceIoControl(engine.hTrigger, bPress ? SYB_TRIGGER_PRESS : SYB_TRIGGER_RELEASE, nullptr, 0,
                                       nullptr, 0, &cbReturned, nullptr);
    ReleaseMutex(engine.hGuard);
    return bSent ? 1 : 0;
}

extern "C" int SYB_SetBarcodeTriggerMode(int nMode, int) noexcept
{
    BarcodeEngine& engine = s_engine;
    std::lock_guard lock(engine.lock);
    if (engine.hGuard == nullptr || engine.hPort == -1) return SYB_NOT_OPEN;
    return SendParameterFrame(engine, 0x00, PARAM_TRIGGER_MODE, nMode ? 0x08 : 0x07,
                              L"SetBarcodeTriggerMode:%0x,%0x,%0x,%0x,%0x,%0x,%0x,%0x,%0x");
}

extern "C" int SYB_SetBarcodeBaudRate(int nBaudRate, int bPermanent) noexcept
{
    BarcodeEngine& engine = s_engine;
    std::lock_guard lock(engine.lock);
    if (engine.hPort == -1) return SYB_NOT_OPEN;
    const BaudCode* pCode = BaudCodeOf(nBaudRate);
    if (pCode == nullptr) return SYB_BAD_BAUD_OR_TRIGGER;
    return SendParameterFrame(engine, bPermanent ? 0x08 : 0x00, PARAM_BAUD_RATE, pCode->nCode,
                              L"SetBarcodeBaudRate:%0x,%0x,%0x,%0x,%0x,%0x,%0x,%0x,%0x");
}
