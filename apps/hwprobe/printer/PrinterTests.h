// The printer tests of the menu: the calls they need beyond the common ones,
// and the entry the menu runs them through.
#pragma once

#include "DevCtl.h"
#include "core/WinTypes.h"

class CProbeCalls;
class CWnd;

// Serial ports and the Bluetooth stack, as DevCtl gives them. By default
// those of a terminal without them: no port opens, the stack does not start.
class CPrinterProbeCalls
{
public:
    virtual ~CPrinterProbeCalls() = default;
    virtual int ComOpen(const WCHAR*, int /*nBaudRate*/, int /*nParity*/, int /*nDataBits*/, int /*nStopBits*/,
                        int /*nReadIntervalMs*/, int /*bFlowControl*/)
    {
        return -1;
    }
    virtual int ComClose(int) { return 0; }
    virtual int ComWrite(int, const BYTE*, int) { return 0; }
    virtual int BtInitService() { return 0; }
    virtual int BtExitService() { return 1; }
    virtual int BtStartScanDevice(BT_SCAN_PARAM*) { return 0; }
    virtual HANDLE BtCreateClientVirtualComPort(int, BT_ADDR, int) { return nullptr; }
    virtual int BtCloseVirtualComPort(HANDLE) { return 0; }
};

// Runs the test of button nId when it is one of this group's; false when
// it is not.
bool RunPrinterTest(UINT nId, CProbeCalls& calls, CWnd* pParent);
