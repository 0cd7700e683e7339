// The finger transfer's calls bound to the linked DevCtl.
#include "BtFingerDemo.h"

#include "DemosCalls.h"

namespace {
// Each override passes its arguments unchanged to the matching DevCtl function and returns that
// function's result. Members not overridden here come from the base classes.
class CDevCtlBtFingerCalls final : public CSerialBtFingerCalls
{
public:
    int GetWirelessPowerState(int nModuleId) override { return PW_GetWirelessPowerState(nModuleId); }
    int OpenWirelessPower(int nModuleId, int bOn) override { return PW_OpenWirelessPower(nModuleId, bOn); }
    HANDLE CreateSerialPortServer(int nPort, int nChannel, int* pnStatus) override
    {
        return BT_CreateSerialPortServer(nPort, nChannel, pnStatus);
    }
    int CloseVirtualComPort(HANDLE hDevice) override { return BT_CloseVirtualComPort(hDevice); }
    int WritePort(int hPort, const BYTE* pData, int cbData) override { return COM_Write(hPort, pData, cbData); }
    int ClosePort(int hPort) override { return COM_Close(hPort); }
};
}

CBtFingerDemoCalls& CDevCtlDemosCalls::BtFinger()
{
    // This is a function-local static, built on the first call. Every caller shares the one
    // instance, and the dialog's m_bt reference stays valid for the program's life.
    static CDevCtlBtFingerCalls s_calls;
    return s_calls;
}
