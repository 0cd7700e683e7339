// The printer tests' serial and Bluetooth calls bound to a copy of DevCtl
// loaded for the test's terminal.
#pragma once

#include "PipeTestSupport.h"
#include "printer/PrinterTests.h"

// Each override forwards to the DevCtl export of the same name with the same arguments. The
// export's return type is given as the template argument.
class CLoadedPrinterCalls : public CPrinterProbeCalls
{
public:
    // A failed load is recorded by EXPECT_TRUE but does not stop the test. Later calls then fail
    // inside the call, not here.
    CLoadedPrinterCalls() : m_devCtl(L"DevCtl") { EXPECT_TRUE(m_devCtl.IsLoaded()); }

    int ComOpen(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
                int bFlowControl) override
    {
        return m_devCtl.Call<int>("COM_Open", pszPort, nBaudRate, nParity, nDataBits, nStopBits, nReadIntervalMs,
                                  bFlowControl);
    }
    int ComClose(int hPort) override { return m_devCtl.Call<int>("COM_Close", hPort); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return m_devCtl.Call<int>("COM_Write", hPort, pData, cbData);
    }
    int BtInitService() override { return m_devCtl.Call<int>("BT_InitService"); }
    int BtExitService() override { return m_devCtl.Call<int>("BT_ExitService"); }
    int BtStartScanDevice(BT_SCAN_PARAM* pParam) override { return m_devCtl.Call<int>("BT_StartScanDevice", pParam); }
    HANDLE BtCreateClientVirtualComPort(int nPort, BT_ADDR address, int nChannel) override
    {
        // This one call returns a handle rather than an int, so it uses Call<HANDLE>.
        return m_devCtl.Call<HANDLE>("BT_CreateClientVirtualCOMPort", nPort, address, nChannel);
    }
    int BtCloseVirtualComPort(HANDLE hDevice) override { return m_devCtl.Call<int>("BT_CloseVirtualComPort", hDevice); }

private:
    CLoadedLibrary m_devCtl;
};
