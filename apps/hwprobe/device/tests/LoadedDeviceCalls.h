// The device group's calls bound to copies of libDevCtl.so and
// libChipRead.so loaded for the test's terminal, and to the program's own
// PC/SC calls: the dialogs reach the devices the terminal plays.
#pragma once

#include "DeviceFixture.h"
#include "PipeTestSupport.h"
#include "core/Files.h"
#include "../LinkedPcsc.h"

// PC/SC as the program speaks it, and a copy of ChipRead.
class CLoadedPassportCalls : public TLinkedPcscCalls<CDeviceProbeCalls>
{
public:
    // A failed load only records a test failure; construction goes on. This base is built before
    // the DevCtl library of the derived class.
    CLoadedPassportCalls() : m_chipRead(L"ChipRead") { EXPECT_TRUE(m_chipRead.IsLoaded()); }
    // Each override calls the ChipRead export by its name, passing its arguments unchanged and
    // returning that export's int, so callbacks reach ChipRead exactly as the dialog gave them.
    int EpSetRFReaderCmdFun(EP_RF_READER_CMD_FUN pfn) override { return m_chipRead.Call<int>("EP_SetRFReaderCmdFun", pfn); }
    int EpSetReadMsgNotify(EP_READ_MSG_NOTIFY pfn) override { return m_chipRead.Call<int>("EP_SetReadMsgNotify", pfn); }
    int EpSetImageReadNotify(EP_IMAGE_READ_NOTIFY pfn) override
    {
        return m_chipRead.Call<int>("EP_SetImageReadNotify", pfn);
    }
    int EpDecodeMrz(const char* pszMrz, int nLength, EP_MRZ_FIELDS* pFields) override
    {
        return m_chipRead.Call<int>("EP_DecodeMrz", pszMrz, nLength, pFields);
    }
    int EpReadImage(unsigned nMode, const char* pszLine2, void* pBuffer, unsigned* pcbLength, unsigned* pnType) override
    {
        return m_chipRead.Call<int>("EP_ReadImage", nMode, pszLine2, pBuffer, pcbLength, pnType);
    }

private:
    // Owned by this object, so ChipRead is tied to the calls object's lifetime.
    CLoadedLibrary m_chipRead;
};

// It layers DevCtl's exports over the ChipRead and PC/SC calls it inherits, so one object serves
// every device dialog.
class CLoadedDeviceCalls final : public CLoadedPassportCalls
{
public:
    CLoadedDeviceCalls() : m_devCtl(L"DevCtl") { EXPECT_TRUE(m_devCtl.IsLoaded()); }
    int GetModel() override { return m_devCtl.Call<int>("DEV_GetModel"); }
    // The boot loader version and power state go through the ReadBootLoaderVersion and
    // ForcePowerStateOn helpers rather than a DevCtl export.
    bool GetBootLoaderVersion(int* pnVersion) override { return ReadBootLoaderVersion(pnVersion); }
    DWORD SetPowerStateOn() override { return ForcePowerStateOn(); }
    int CardOpen(int nType) override { return m_devCtl.Call<int>("CARD_Open", nType); }
    int CardClose(int hPort) override { return m_devCtl.Call<int>("CARD_Close", hPort); }
    int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) override
    {
        return m_devCtl.Call<int>("CARD_ReadSwapString", hPort, pszText, nCapacity);
    }
    int CardWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return m_devCtl.Call<int>("CARD_Write", hPort, pData, cbData);
    }
    HANDLE OpenFrequencyDriver() override
    {
        // It opens the "FRE1:" device with no sharing and only if it already exists. On failure
        // the caller receives CreateFile's INVALID_HANDLE_VALUE.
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
    // nUnused is still forwarded so that the export receives both of its arguments, which the fake
    // records as "mode 1 0".
    int SybSetBarcodeTriggerMode(int nMode, int nUnused) override
    {
        return m_devCtl.Call<int>("SYB_SetBarcodeTriggerMode", nMode, nUnused);
    }
    // The MRZ reader delivers its blocks through the same callback type the barcode engine uses.
    int CrxOpen(SYB_DATA_CALLBACK pfnCallback) override { return m_devCtl.Call<int>("CRX_Open", pfnCallback); }
    int CrxClose() override { return m_devCtl.Call<int>("CRX_Close"); }

private:
    CLoadedLibrary m_devCtl;
};
