// The printer demonstration: the calls it needs beyond the common ones, and
// the entry the launcher runs it through.
#pragma once

#include "DevCtl.h"
#include "core/WinTypes.h"

class CDemosCalls;
class CWnd;

// Module power, serial ports and the Bluetooth stack, as DevCtl gives them.
// By default those of a terminal without them: Bluetooth is on, no port
// opens, the stack does not start.
class CPrinterDemoCalls
{
public:
    virtual ~CPrinterDemoCalls() = default;
    virtual int GetWirelessPowerState(int) { return 1; }
    virtual int OpenWirelessPower(int, int) { return 0; }
    virtual int ComOpen(const WCHAR*, int /*nBaudRate*/, int /*nParity*/, int /*nDataBits*/, int /*nStopBits*/,
                        int /*nReadIntervalMs*/, int /*bFlowControl*/)
    {
        return -1;
    }
    virtual int ComClose(int) { return 0; }
    virtual int ComWrite(int, const BYTE*, int) { return 0; }
    virtual int BtInitService() { return 0; }
    virtual int BtStartScanDevice(BT_SCAN_PARAM*) { return 0; }
    virtual HANDLE BtCreateClientVirtualComPort(int, BT_ADDR, int) { return nullptr; }
    virtual int BtCloseVirtualComPort(HANDLE) { return 0; }
    // Winsock's start-up and clean-up: 0 on success, as WSAStartup and WSACleanup.
    virtual int WsaStartup(WORD /*wVersion*/) { return 0; }
    virtual int WsaCleanup() { return 0; }
};

// Runs the demonstration of icon nId when it is this group's; false when
// it is not.
bool RunPrinterDemo(UINT nId, CDemosCalls& calls, CWnd* pParent);
