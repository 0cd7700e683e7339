// The Bluetooth tests of the menu and the device name dialog: the calls
// they need beyond the common ones, and the entries they are run through.
#pragma once

#include "DevCtl.h"
#include "core/WinTypes.h"

class CProbeCalls;
class CWnd;
class CFont;

// DevCtl's BT_ and COM_ calls and the on-screen keyboard; by default those
// of a terminal without a Bluetooth stack or keyboard.
class CBluetoothProbeCalls
{
public:
    virtual ~CBluetoothProbeCalls() = default;

    virtual int InitService() { return 0; }
    virtual int ExitService() { return 1; }
    virtual int StartScanDevice(BT_SCAN_PARAM* pParam)
    {
        (void)pParam;
        return 0;
    }
    virtual HANDLE CreateServerVirtualCOMPort(int nPort, int nChannel)
    {
        (void)nPort, (void)nChannel;
        return nullptr;
    }
    virtual HANDLE CreateClientVirtualCOMPort(int nPort, BT_ADDR address, int nChannel)
    {
        (void)nPort, (void)address, (void)nChannel;
        return nullptr;
    }
    virtual int RegisterComService(HANDLE hPort, ULONG* pnRecord)
    {
        (void)hPort;
        if (pnRecord) *pnRecord = 0;
        return 0;
    }
    virtual int DeregisterComService(ULONG nRecord) { return nRecord == 0 ? 1 : 0; }
    virtual int CloseVirtualComPort(HANDLE hDevice)
    {
        (void)hDevice;
        return 0;
    }
    virtual int ComWrite(int hPort, const BYTE* pData, int cbData)
    {
        (void)hPort, (void)pData, (void)cbData;
        return 0;
    }
    virtual int ComRead(int hPort, BYTE* pBuffer, int cbBuffer)
    {
        (void)hPort, (void)pBuffer, (void)cbBuffer;
        return -1;
    }
    virtual int ComClose(int hPort)
    {
        (void)hPort;
        return 0;
    }

    // The on-screen keyboard.
    virtual void KeySetTextFont(CFont* pFont) { (void)pFont; }
    virtual BOOL KeyCreateKeyboard(int nKind, CWnd* pParent, const RECT* pRect, BOOL bPopup)
    {
        (void)nKind, (void)pParent, (void)pRect, (void)bPopup;
        return FALSE;
    }
    virtual void KeySetReceiveWindow(CWnd* pWnd) { (void)pWnd; }
    virtual BOOL KeyAddCharsFilter(const char* pszChars, unsigned char nCount, BOOL bAllow)
    {
        (void)pszChars, (void)nCount, (void)bAllow;
        return FALSE;
    }
    virtual void KeySetKeyboardMode(int nMode) { (void)nMode; }
    virtual BOOL KeyIsKeyboardVisible() { return FALSE; }
    virtual void KeyShowKeyboard(BOOL bShow) { (void)bShow; }
    virtual void KeyCloseKeyboard() {}
};

// Runs the test of button nId when it is one of this group's; false when
// it is not.
bool RunBluetoothTest(UINT nId, CProbeCalls& calls, CWnd* pParent);

// Runs the device name and Bluetooth address dialog modally (the system
// settings dialog's "Device ID"); answers IDOK when the identity was saved.
INT_PTR RunDeviceIdDialog(CBluetoothProbeCalls& calls, CWnd* pParent);
