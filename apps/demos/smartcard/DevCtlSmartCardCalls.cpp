// The smart card demonstration's calls bound to DevCtl and pcsc-lite.
#include "SmartCardDemo.h"

#include "DemosCalls.h"
#include "PcscCalls.h"

namespace {
// The card calls come from the PC/SC template; only the barcode reader's open and close go to
// DevCtl.
class CDevCtlSmartCardCalls final : public TPcscCardCalls<CSmartCardDemoCalls>
{
public:
    int OpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        return SYB_OpenBarcode(pfnCallback, nBaudRate);
    }
    int CloseBarcode() override { return SYB_CloseBarcode(); }
};
}

CSmartCardDemoCalls& CDevCtlDemosCalls::SmartCard()
{
    // One instance is built on the first call and shared by every later caller.
    static CDevCtlSmartCardCalls s_calls;
    return s_calls;
}
