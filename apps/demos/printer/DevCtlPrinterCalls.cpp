// The printer demonstration's calls bound to DevCtl.
#include "PrinterDemo.h"

#include "DemosCalls.h"
#include "bluetooth/Bluetooth.h"

namespace {
// Each override passes its arguments unchanged to the DevCtl, Bluetooth or Winsock function for
// the same job and returns that function's result. This replaces the base class's fixed answers,
// which suit a terminal without these parts.
class CDevCtlPrinterCalls final : public CPrinterDemoCalls
{
public:
    int GetWirelessPowerState(int nModuleId) override { return PW_GetWirelessPowerState(nModuleId); }
    int OpenWirelessPower(int nModuleId, int bOn) override { return PW_OpenWirelessPower(nModuleId, bOn); }
    int ComOpen(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
                int bFlowControl) override
    {
        return COM_Open(pszPort, nBaudRate, nParity, nDataBits, nStopBits, nReadIntervalMs, bFlowControl);
    }
    int ComClose(int hPort) override { return COM_Close(hPort); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override { return COM_Write(hPort, pData, cbData); }
    int BtInitService() override { return BT_InitService(); }
    int BtStartScanDevice(BT_SCAN_PARAM* pParam) override { return BT_StartScanDevice(pParam); }
    HANDLE BtCreateClientVirtualComPort(int nPort, BT_ADDR address, int nChannel) override
    {
        return BT_CreateClientVirtualCOMPort(nPort, address, nChannel);
    }
    int BtCloseVirtualComPort(HANDLE hDevice) override { return BT_CloseVirtualComPort(hDevice); }
    int WsaStartup(WORD wVersion) override
    {
        WSADATA data{};
        // WSAStartup fills the WSADATA, but it is dropped on return. Only the error code reaches
        // the caller, and 0 means Winsock started.
        return WSAStartup(wVersion, &data);
    }
    int WsaCleanup() override { return WSACleanup(); }
};
}

// A single function-local static is built on the first call and then serves every caller, so each
// Printer() call in the dialog reaches the same object.
CPrinterDemoCalls& CDevCtlDemosCalls::Printer()
{
    static CDevCtlPrinterCalls s_calls;
    return s_calls;
}
