// CRX_: the CRX reader on "COM1:", powered through "SYB1:" like the barcode
// engine, so only one of the two is open at a time. On model 30 the shared
// serial line is switched to the reader's channel first. One process at a
// time has the reader: the named mutex marks it as taken.
#include <atomic>
#include <mutex>

#include "DevCtl.h"
#include "SerialReader.h"
#include "SerialSwitch.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/LastError.h"
#include "core/Sync.h"

namespace {
constexpr int CRX_OK = 0;
constexpr int CRX_NO_GUARD = 1;
constexpr int CRX_ALREADY_OPEN = 4;
constexpr int CRX_LINE_FAILED = 5;

constexpr int SWITCHED_MODEL = 30;
constexpr int CRX_CHANNEL = 2;
constexpr int RELEASE_CHANNEL = 0;
constexpr DWORD POWER_SETTLE_MS = 1000;
constexpr size_t RECEIVE_BYTES = 2048;

struct CrxReader {
    std::mutex lock;
    HANDLE hGuard = nullptr;  // "CRXOpenedSign"
    HANDLE hPower = INVALID_HANDLE_VALUE;
    int hPort = -1;
    std::atomic<SYB_DATA_CALLBACK> pfnCallback{nullptr};
    CSerialReader reader;
};
CrxReader s_crx;

const SerialReaderLog CRX_LOG = {nullptr, L"CRX: WaitCommEvent error", nullptr, nullptr, L"CRX: OnRecvData: %d",
                                 L"CRX: "};

void OnCrxData(const BYTE* pData, int cbData)
{
    if (const SYB_DATA_CALLBACK pfnCallback = s_crx.pfnCallback.load()) pfnCallback(pData, cbData);
}

bool IsSwitchedModel() { return DEV_GetModel() == SWITCHED_MODEL; }

void ClosePower(CrxReader& crx)
{
    if (crx.hPower != INVALID_HANDLE_VALUE) CloseHandle(crx.hPower);
    crx.hPower = INVALID_HANDLE_VALUE;
}

// Switches the line, powers the reader and opens its port. On failure it
// gives back what it took, and only that: a line another channel holds
// stays with that channel.
bool TakeLine(CrxReader& crx)
{
    const bool bSwitched = IsSwitchedModel();
    if (bSwitched && SwitchSerialPort(CRX_CHANNEL) != 0) return false;
    bool bOpenedPower = false;
    if (crx.hPower == INVALID_HANDLE_VALUE) {
        crx.hPower = CreateFile(L"SYB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        bOpenedPower = crx.hPower != INVALID_HANDLE_VALUE;
    }
    if (crx.hPower != INVALID_HANDLE_VALUE) {
        Sleep(POWER_SETTLE_MS);
        crx.hPort = COM_Open(L"COM1:", 19200, 0, 8, 0, 50, 0);
        if (crx.hPort != -1) return true;
    }
    if (bOpenedPower) ClosePower(crx);
    if (bSwitched) SwitchSerialPort(RELEASE_CHANNEL);
    return false;
}

void ReleaseGuard(CrxReader& crx)
{
    ReleaseMutex(crx.hGuard);
    CloseHandle(crx.hGuard);
    crx.hGuard = nullptr;
}

int CloseCrx(CrxReader& crx)
{
    if (crx.hGuard == nullptr) return 0;
    WaitForSingleObject(crx.hGuard, INFINITE);
    if (crx.hPort != -1) {
        COM_Close(crx.hPort);  // ends the reader's wait
        crx.hPort = -1;
        if (IsSwitchedModel()) SwitchSerialPort(RELEASE_CHANNEL);
    }
    ClosePower(crx);
    ReleaseMutex(crx.hGuard);
    const BOOL bClosed = CloseHandle(crx.hGuard);
    crx.hGuard = nullptr;
    crx.pfnCallback = nullptr;
    // As for the barcode engine: no reader outlives its port.
    crx.reader.Join();
    return bClosed;
}

struct CCrxUnloader {
    ~CCrxUnloader()
    {
        std::lock_guard lock(s_crx.lock);
        CloseCrx(s_crx);
    }
} s_unloader;
}

extern "C" int CRX_Open(SYB_DATA_CALLBACK pfnCallback) noexcept
{
    CrxReader& crx = s_crx;
    std::lock_guard lock(crx.lock);
    if (crx.hGuard != nullptr) return CRX_ALREADY_OPEN;
    HANDLE hGuard = CreateMutex(nullptr, FALSE, L"CRXOpenedSign");
    if (hGuard == nullptr) return CRX_NO_GUARD;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(hGuard);
        return CRX_ALREADY_OPEN;
    }
    crx.hGuard = hGuard;
    WaitForSingleObject(hGuard, INFINITE);
    if (crx.hPort == -1 && !TakeLine(crx)) {
        ReleaseGuard(crx);
        return CRX_LINE_FAILED;
    }
    crx.pfnCallback = pfnCallback;
    if (!crx.reader.Start(crx.hPort, RECEIVE_BYTES, CRX_LOG, &OnCrxData)) {
        ReleaseMutex(hGuard);
        CloseCrx(crx);
        return CRX_LINE_FAILED;
    }
    ReleaseMutex(hGuard);
    return CRX_OK;
}

extern "C" int CRX_Close(void) noexcept
{
    std::lock_guard lock(s_crx.lock);
    return CloseCrx(s_crx);
}
