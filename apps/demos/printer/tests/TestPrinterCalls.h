// The printer demonstration's calls for its tests: the serial calls of a
// copy of DevCtl, and a Bluetooth stack stood in for by the test or, when
// asked, DevCtl's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Library.h"
#include "printer/PrinterDemo.h"

// Serial calls always go to DevCtl; power, Bluetooth and Winsock calls return the fields below
// unless m_bRealStack is set; each call records its arguments for the tests.
class CTestPrinterCalls final : public CPrinterDemoCalls
{
public:
    // A failed load is counted as a test failure but the object is still built; the destructor
    // frees the library only if it was loaded.
    CTestPrinterCalls() : m_hDevCtl(LoadLibrary(L"DevCtl")) { EXPECT_NE(m_hDevCtl, nullptr); }
    ~CTestPrinterCalls() override
    {
        if (m_hDevCtl) FreeLibrary(m_hDevCtl);
    }

    // Returned as the radio's power state; 0 makes the dialog switch the power on, which is
    // recorded in m_powerSwitches.
    int m_nPower = 1;
    std::vector<std::pair<int, int>> m_powerSwitches;
    // Returned by BtInitService; 0 stands for a failed start.
    int m_nInit = 1;
    // The last scan's parameter, kept so Found and Report can call its callback; not owned here.
    BT_SCAN_PARAM* m_pScan = nullptr;
    bool m_bVirtualFails = false;
    std::vector<std::pair<int, BT_ADDR>> m_virtualPorts;
    std::vector<std::wstring> m_opens;
    std::vector<int> m_openRates, m_openFlows;

    int GetWirelessPowerState(int nModuleId) override
    {
        return m_bRealStack ? Bind<int (*)(int)>("PW_GetWirelessPowerState")(nModuleId) : m_nPower;
    }
    int OpenWirelessPower(int nModuleId, int bOn) override
    {
        m_powerSwitches.emplace_back(nModuleId, bOn);
        return m_bRealStack ? Bind<int (*)(int, int)>("PW_OpenWirelessPower")(nModuleId, bOn) : 1;
    }
    int ComOpen(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
                int bFlowControl) override
    {
        // Arguments are recorded before the call, so they are there even when the open fails.
        m_opens.push_back(pszPort);
        m_openRates.push_back(nBaudRate);
        m_openFlows.push_back(bFlowControl);
        return Bind<int (*)(const WCHAR*, int, int, int, int, int, int)>("COM_Open")(
            pszPort, nBaudRate, nParity, nDataBits, nStopBits, nReadIntervalMs, bFlowControl);
    }
    int ComClose(int hPort) override { return Bind<int (*)(int)>("COM_Close")(hPort); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return Bind<int (*)(int, const BYTE*, int)>("COM_Write")(hPort, pData, cbData);
    }
    std::vector<WORD> m_wsaStartups;
    int m_nWsaCleanups = 0;
    // Records the version asked for and returns 0 without starting Winsock.
    int WsaStartup(WORD wVersion) override
    {
        m_wsaStartups.push_back(wVersion);
        return 0;
    }
    int WsaCleanup() override
    {
        ++m_nWsaCleanups;
        return 0;
    }

    bool m_bRealStack = false;  // the Bluetooth calls and the radio's power go to DevCtl too

    int BtInitService() override { return m_bRealStack ? Bind<int (*)()>("BT_InitService")() : m_nInit; }
    int BtStartScanDevice(BT_SCAN_PARAM* pParam) override
    {
        m_pScan = pParam;
        return m_bRealStack ? Bind<int (*)(BT_SCAN_PARAM*)>("BT_StartScanDevice")(pParam) : 1;
    }
    HANDLE BtCreateClientVirtualComPort(int nPort, BT_ADDR address, int nChannel) override
    {
        if (m_bRealStack)
            return Bind<HANDLE (*)(int, BT_ADDR, int)>("BT_CreateClientVirtualCOMPort")(nPort, address, nChannel);
        if (m_bVirtualFails) return nullptr;
        m_virtualPorts.emplace_back(nPort, address);
        // A non-null handle 0x4000 + port, so port 4 gives 0x4004; null when m_bVirtualFails is
        // set.
        return reinterpret_cast<HANDLE>(intptr_t(0x4000 + nPort));
    }
    int BtCloseVirtualComPort(HANDLE hDevice) override
    {
        return m_bRealStack ? Bind<int (*)(HANDLE)>("BT_CloseVirtualComPort")(hDevice) : 1;
    }

    // What the stack's scan thread reports: a named device or the end.
    void Found(const wchar_t* pszName, BT_ADDR address)
    {
        BT_DEVICE_INFO device{};
        device.address = address;
        // At most 248 characters of the name are copied.
        wcsncpy(device.szName, pszName, 248);
        // The top 16 bits and the low 32 bits as hex: 0x0012AB34CD56 gives "0012" and "ab34cd56".
        swprintf(device.szAddressHigh, 5, L"%04x", unsigned(address >> 32) & 0xFFFF);
        swprintf(device.szAddressLow, 10, L"%04x", unsigned(address & 0xFFFFFFFF));
        // Event 1002 reports one found device.
        Report(1002, &device);
    }
    void Report(int nEvent, BT_DEVICE_INFO* pDevice = nullptr)
    {
        ASSERT_NE(m_pScan, nullptr);
        // The callback runs on its own thread, as the stack's scan thread would, but join makes
        // the test wait until it returns, so the captured references stay valid; the assertion
        // only ends this function, not the test.
        std::thread([&] { m_pScan->callback(nEvent, pDevice, 0, nullptr); }).join();
    }

private:
    template <typename F>
    F Bind(const char* pszName)
    {
        // GetProcAddress gives null for a name DevCtl does not export, and calling that result
        // would crash.
        return reinterpret_cast<F>(GetProcAddress(m_hDevCtl, pszName));
    }
    HMODULE m_hDevCtl;
};
