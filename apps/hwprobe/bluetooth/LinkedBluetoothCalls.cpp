// The Bluetooth calls bound to the linked DevCtl and SoftKeys.
#include "BluetoothTests.h"

#include "ProbeCalls.h"
#include "SoftKeys.h"

namespace {
// Forwards every CBluetoothProbeCalls method shown here straight to the BT_, COM_ or KEY_ function
// of the same name linked into the program. The class keeps no state of its own, so one instance
// can serve every caller.
class CLinkedBluetoothCalls final : public CBluetoothProbeCalls
{
public:
    int InitService() override { return BT_InitService(); }
    int ExitService() override { return BT_ExitService(); }
    int StartScanDevice(BT_SCAN_PARAM* pParam) override { return BT_StartScanDevice(pParam); }
    HANDLE CreateServerVirtualCOMPort(int nPort, int nChannel) override
    {
        return BT_CreateServerVirtualCOMPort(nPort, nChannel);
    }
    HANDLE CreateClientVirtualCOMPort(int nPort, BT_ADDR address, int nChannel) override
    {
        return BT_CreateClientVirtualCOMPort(nPort, address, nChannel);
    }
    int RegisterComService(HANDLE hPort, ULONG* pnRecord) override { return BT_RegisterComService(hPort, pnRecord); }
    int DeregisterComService(ULONG nRecord) override { return BT_DeregisterComService(nRecord); }
    int CloseVirtualComPort(HANDLE hDevice) override { return BT_CloseVirtualComPort(hDevice); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override { return COM_Write(hPort, pData, cbData); }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override { return COM_Read(hPort, pBuffer, cbBuffer); }
    int ComClose(int hPort) override { return COM_Close(hPort); }
    void KeySetTextFont(CFont* pFont) override { KEY_SetTextFont(pFont); }
    BOOL KeyCreateKeyboard(int nKind, CWnd* pParent, const RECT* pRect, BOOL bPopup) override
    {
        // The interface has no fifth argument, so 0 is always passed for it here.
        return KEY_CreateKeyboard(nKind, pParent, pRect, bPopup, 0);
    }
    void KeySetReceiveWindow(CWnd* pWnd) override { KEY_SetReceiveWindow(pWnd); }
    BOOL KeyAddCharsFilter(const char* pszChars, unsigned char nCount, BOOL bAllow) override
    {
        return KEY_AddCharsFilter(pszChars, nCount, bAllow);
    }
    void KeySetKeyboardMode(int nMode) override { KEY_SetKeyboardMode(nMode); }
    BOOL KeyIsKeyboardVisible() override { return KEY_IsKeyboardVisible(); }
    void KeyShowKeyboard(BOOL bShow) override { KEY_ShowKeyboard(bShow); }
    void KeyCloseKeyboard() override { KEY_CloseKeyboard(); }
};
}

// The function-local static is built on the first call and lives until the program ends. Every
// caller therefore gets the same object, whichever dialog asks for it.
CBluetoothProbeCalls& CLinkedCalls::Bluetooth()
{
    static CLinkedBluetoothCalls s_calls;
    return s_calls;
}
