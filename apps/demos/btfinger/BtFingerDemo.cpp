// The Bluetooth finger transfer's entries, and the answers of a terminal
// without Bluetooth.
#include "BtFingerDemo.h"

#include <cstdint>

#include "BtFingerResources.h"
#include "DemosCalls.h"
#include "FingerBTDlg.h"
#include "core/Files.h"
#include "devices/Serial.h"

namespace {
// Turns the int port id from OpenPort back into the HANDLE it was cast from.
HANDLE HandleOf(int hPort) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(hPort)); }
// With the other timeouts at zero, this interval makes ReadFile return at once with whatever bytes
// have already arrived, even none.
constexpr DWORD READ_WHAT_IS_THERE = 0xFFFFFFFFu;
}

// Each default answers as a port that cannot open: OpenPort gives -1, reads give -1, and a wait
// gives FALSE at once, so a reader loop ends immediately.
int CBtFingerDemoCalls::GetWirelessPowerState(int) { return 0; }
int CBtFingerDemoCalls::OpenWirelessPower(int, int) { return 0; }
HANDLE CBtFingerDemoCalls::CreateSerialPortServer(int, int, int* pnStatus)
{
    // The failure is reported as status 1 with a null handle.
    if (pnStatus) *pnStatus = 1;   // no socket layer to start
    return nullptr;
}
int CBtFingerDemoCalls::CloseVirtualComPort(HANDLE) { return 0; }
int CBtFingerDemoCalls::OpenPort(const WCHAR*) { return -1; }
int CBtFingerDemoCalls::WritePort(int, const BYTE*, int) { return 0; }
int CBtFingerDemoCalls::ClosePort(int) { return 0; }
BOOL CBtFingerDemoCalls::SetPortMask(int, DWORD) { return FALSE; }
BOOL CBtFingerDemoCalls::WaitPortEvent(int, DWORD*) { return FALSE; }
int CBtFingerDemoCalls::ReadPort(int, BYTE*, int) { return -1; }

int CSerialBtFingerCalls::OpenPort(const WCHAR* pszName)
{
    // The port opens exclusively (share mode 0); a failure gives -1, the same answer the defaults
    // give.
    HANDLE hPort = CreateFile(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hPort == INVALID_HANDLE_VALUE) return -1;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = READ_WHAT_IS_THERE;
    // The result of setting the timeouts is not checked.
    SetCommTimeouts(hPort, &timeouts);
    // The port handle as DevCtl's serial calls take it.
    return static_cast<int>(reinterpret_cast<intptr_t>(hPort));
}
BOOL CSerialBtFingerCalls::SetPortMask(int hPort, DWORD dwMask) { return SetCommMask(HandleOf(hPort), dwMask); }
BOOL CSerialBtFingerCalls::WaitPortEvent(int hPort, DWORD* pdwEvent)
{
    return WaitCommEvent(HandleOf(hPort), pdwEvent, nullptr);
}
int CSerialBtFingerCalls::ReadPort(int hPort, BYTE* pBuffer, int cbBuffer)
{
    DWORD cbRead = 0;
    // A null buffer or a negative size fails with -1 before any read; a result of 0 can be a read
    // that found nothing.
    if (pBuffer == nullptr || cbBuffer < 0 || !ReadFile(HandleOf(hPort), pBuffer, DWORD(cbBuffer), &cbRead, nullptr))
        return -1;
    return int(cbRead);
}

CBtFingerDemoCalls& CDemosCalls::BtFinger()
{
    // A single no-Bluetooth instance, built on the first call, serves every caller.
    static CBtFingerDemoCalls s_none;
    return s_none;
}

bool RunBtFingerDemo(UINT, CDemosCalls&, CWnd*) { return false; }

void RunFingerBtDialog(CDemosCalls& calls, CWnd* pParent)
{
    // The template must be registered before the dialog is created from it; repeated calls
    // register it only once.
    RegisterBtFingerResources();
    CFingerBTDlg dlg(calls, pParent);
    dlg.DoModal();
}
