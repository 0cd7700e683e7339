// The Bluetooth finger transfer's entries, and the answers of a terminal
// without Bluetooth.
#include "BtFingerDemo.h"

#include "BtFingerResources.h"
#include "DemosCalls.h"
#include "FingerBTDlg.h"

int CBtFingerDemoCalls::GetWirelessPowerState(int) { return 0; }
int CBtFingerDemoCalls::OpenWirelessPower(int, int) { return 0; }
HANDLE CBtFingerDemoCalls::CreateSerialPortServer(int, int, int* pnStatus)
{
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

CBtFingerDemoCalls& CDemosCalls::BtFinger()
{
    static CBtFingerDemoCalls s_none;
    return s_none;
}

bool RunBtFingerDemo(UINT, CDemosCalls&, CWnd*) { return false; }

void RunFingerBtDialog(CDemosCalls& calls, CWnd* pParent)
{
    RegisterBtFingerResources();
    CFingerBTDlg dlg(calls, pParent);
    dlg.DoModal();
}
