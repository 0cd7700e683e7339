// The smart card demonstration's calls bound to DevCtl and pcsc-lite.
#include "SmartCardDemo.h"

#include "DemosCalls.h"
#include "PcscCalls.h"

namespace {
class CDevCtlSmartCardCalls final : public CSmartCardDemoCalls
{
public:
    int OpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        return SYB_OpenBarcode(pfnCallback, nBaudRate);
    }
    int CloseBarcode() override { return SYB_CloseBarcode(); }
    uint32_t EstablishContext(uint64_t* phContext) override { return pcsc::EstablishContext(phContext); }
    uint32_t ReleaseContext(uint64_t hContext) override { return pcsc::ReleaseContext(hContext); }
    uint32_t ListReaders(uint64_t hContext, std::vector<std::string>& readers, uint32_t& rvFree) override
    {
        return pcsc::ListReaders(hContext, readers, rvFree);
    }
    uint32_t Connect(uint64_t hContext, const std::string& reader, uint64_t* phCard, uint32_t* pnProtocol) override
    {
        return pcsc::Connect(hContext, reader, phCard, pnProtocol);
    }
    uint32_t GetAttrib(uint64_t hCard, uint32_t nAttrId, std::vector<BYTE>& value) override
    {
        return pcsc::GetAttrib(hCard, nAttrId, value);
    }
    uint32_t GetStatusAtr(uint64_t hContext, const std::string& reader, uint32_t nTimeoutMs,
                          std::vector<BYTE>& atr) override
    {
        return pcsc::GetStatusAtr(hContext, reader, nTimeoutMs, atr);
    }
    uint32_t Disconnect(uint64_t hCard) override { return pcsc::Disconnect(hCard); }
};
}

CSmartCardDemoCalls& CDevCtlDemosCalls::SmartCard()
{
    static CDevCtlSmartCardCalls s_calls;
    return s_calls;
}
