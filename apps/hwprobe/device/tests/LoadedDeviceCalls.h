// The device group's calls bound to a copy of libDevCtl.so, loaded for the
// test's terminal: the dialogs reach the devices the terminal plays.
#pragma once

#include "DeviceFixture.h"
#include "PipeTestSupport.h"
#include "core/Files.h"

class CLoadedDeviceCalls final : public CDeviceProbeCalls
{
public:
    CLoadedDeviceCalls() : m_devCtl(L"DevCtl") { EXPECT_TRUE(m_devCtl.IsLoaded()); }
    int GetModel() override { return m_devCtl.Call<int>("DEV_GetModel"); }
    int CardOpen(int nType) override { return m_devCtl.Call<int>("CARD_Open", nType); }
    int CardClose(int hPort) override { return m_devCtl.Call<int>("CARD_Close", hPort); }
    int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) override
    {
        return m_devCtl.Call<int>("CARD_ReadSwapString", hPort, pszText, nCapacity);
    }
    HANDLE OpenFrequencyDriver() override
    {
        return CreateFile(L"FRE1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return m_devCtl.Call<int>("COM_Write", hPort, pData, cbData);
    }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        return m_devCtl.Call<int>("COM_Read", hPort, pBuffer, cbBuffer);
    }
    int SybOpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        return m_devCtl.Call<int>("SYB_OpenBarcode", pfnCallback, nBaudRate);
    }
    int SybCloseBarcode() override { return m_devCtl.Call<int>("SYB_CloseBarcode"); }
    int SybBarcodeTriggerRead(int bPress) override { return m_devCtl.Call<int>("SYB_BarcodeTriggerRead", bPress); }
    int SybSetBarcodeTriggerMode(int nMode, int nUnused) override
    {
        return m_devCtl.Call<int>("SYB_SetBarcodeTriggerMode", nMode, nUnused);
    }
    int CrxOpen(SYB_DATA_CALLBACK pfnCallback) override { return m_devCtl.Call<int>("CRX_Open", pfnCallback); }
    int CrxClose() override { return m_devCtl.Call<int>("CRX_Close"); }

private:
    CLoadedLibrary m_devCtl;
};
