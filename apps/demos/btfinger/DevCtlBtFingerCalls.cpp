// The finger transfer's calls bound to the linked DevCtl and the terminal's ports.
#include "BtFingerDemo.h"

#include <cstdint>

#include "DemosCalls.h"
#include "core/Files.h"
#include "devices/Serial.h"

namespace {
HANDLE HandleOf(int hPort) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(hPort)); }

class CDevCtlBtFingerCalls final : public CBtFingerDemoCalls
{
public:
    int GetWirelessPowerState(int nModuleId) override { return PW_GetWirelessPowerState(nModuleId); }
    int OpenWirelessPower(int nModuleId, int bOn) override { return PW_OpenWirelessPower(nModuleId, bOn); }
    HANDLE CreateSerialPortServer(int nPort, int nChannel, int* pnStatus) override
    {
        return BT_CreateSerialPortServer(nPort, nChannel, pnStatus);
    }
    int CloseVirtualComPort(HANDLE hDevice) override { return BT_CloseVirtualComPort(hDevice); }
    int OpenPort(const WCHAR* pszName) override
    {
        HANDLE hPort = CreateFile(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (hPort == INVALID_HANDLE_VALUE) return -1;
        // A read after a received-character event takes what is there and
        // does not wait for a full buffer.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = 0xFFFFFFFFu;
        SetCommTimeouts(hPort, &timeouts);
        return static_cast<int>(reinterpret_cast<intptr_t>(hPort));
    }
    int WritePort(int hPort, const BYTE* pData, int cbData) override { return COM_Write(hPort, pData, cbData); }
    int ClosePort(int hPort) override { return COM_Close(hPort); }
    BOOL SetPortMask(int hPort, DWORD dwMask) override { return SetCommMask(HandleOf(hPort), dwMask); }
    BOOL WaitPortEvent(int hPort, DWORD* pdwEvent) override { return WaitCommEvent(HandleOf(hPort), pdwEvent, nullptr); }
    int ReadPort(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        DWORD cbRead = 0;
        if (cbBuffer < 0 || !ReadFile(HandleOf(hPort), pBuffer, DWORD(cbBuffer), &cbRead, nullptr)) return -1;
        return int(cbRead);
    }
};
}

CBtFingerDemoCalls& CDevCtlDemosCalls::BtFinger()
{
    static CDevCtlBtFingerCalls s_calls;
    return s_calls;
}
