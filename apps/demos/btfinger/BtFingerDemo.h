// The Bluetooth finger transfer: the calls it needs beyond the common ones,
// and the entries that run it.
#pragma once

#include "core/WinTypes.h"

class CDemosCalls;
class CWnd;

// Module power, the serial-port service and its virtual port. The defaults
// answer as a terminal without Bluetooth: no service, no port.
class CBtFingerDemoCalls
{
public:
    virtual ~CBtFingerDemoCalls() = default;
    virtual int GetWirelessPowerState(int nModuleId);
    virtual int OpenWirelessPower(int nModuleId, int bOn);
    // The published serial-port service on "COMn:"; null with a status on failure.
    virtual HANDLE CreateSerialPortServer(int nPort, int nChannel, int* pnStatus);
    virtual int CloseVirtualComPort(HANDLE hDevice);
    // The virtual port: -1 when it does not open; written and closed as
    // the serial ports of DevCtl are.
    virtual int OpenPort(const WCHAR* pszName);
    virtual int WritePort(int hPort, const BYTE* pData, int cbData);
    virtual int ClosePort(int hPort);
    // The reader's side of the port: the events to wait for, a wait that
    // ends with FALSE once the port is closed, a read of what arrived (the
    // byte count, -1 on failure).
    virtual BOOL SetPortMask(int hPort, DWORD dwMask);
    virtual BOOL WaitPortEvent(int hPort, DWORD* pdwEvent);
    virtual int ReadPort(int hPort, BYTE* pBuffer, int cbBuffer);
};

// The port side over the terminal's serial layer, where the stack's virtual
// ports appear; the service and power calls stay those of a terminal
// without Bluetooth until a binding gives them. A read after a
// received-character event takes what is there and does not wait for more.
class CSerialBtFingerCalls : public CBtFingerDemoCalls
{
public:
    int OpenPort(const WCHAR* pszName) override;
    BOOL SetPortMask(int hPort, DWORD dwMask) override;
    BOOL WaitPortEvent(int hPort, DWORD* pdwEvent) override;
    int ReadPort(int hPort, BYTE* pBuffer, int cbBuffer) override;
};

// No launcher icon opens the transfer itself: false for every icon.
bool RunBtFingerDemo(UINT nId, CDemosCalls& calls, CWnd* pParent);
// The transfer dialog, run modally (from the finger menu).
void RunFingerBtDialog(CDemosCalls& calls, CWnd* pParent);
