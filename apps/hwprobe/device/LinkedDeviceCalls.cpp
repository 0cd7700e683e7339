// The device calls bound to the linked DevCtl, CamHub and SoftKeys.
#include "DeviceTests.h"

#include "LinkedPcsc.h"
#include "ProbeCalls.h"
#include "SoftKeys.h"
#include "core/Clock.h"
#include "core/Files.h"

namespace {
// Forwards each call to the linked library function. None of the Sc calls, Wait or
// CloseFrequencyDriver is overridden here, so they come from TLinkedPcscCalls or
// CDeviceProbeCalls.
class CLinkedDeviceCalls final : public TLinkedPcscCalls<CDeviceProbeCalls>
{
public:
    int GetModel() override { return DEV_GetModel(); }
    // Uses the same hardware-layer read as every binding, not a library call.
    bool GetBootLoaderVersion(int* pnVersion) override { return ReadBootLoaderVersion(pnVersion); }
    int CardOpen(int nType) override { return CARD_Open(nType); }
    int CardClose(int hPort) override { return CARD_Close(hPort); }
    int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) override
    {
        return CARD_ReadSwapString(hPort, pszText, nCapacity);
    }
    int CardWrite(int hPort, const BYTE* pData, int cbData) override { return CARD_Write(hPort, pData, cbData); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override { return COM_Write(hPort, pData, cbData); }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override { return COM_Read(hPort, pBuffer, cbBuffer); }
    // Uses the shared ForcePowerStateOn helper, so the default binding and this one set power the
    // same way.
    DWORD SetPowerStateOn() override { return ForcePowerStateOn(); }
    HANDLE OpenFrequencyDriver() override
    {
        // Share mode 0 opens the driver exclusively, and OPEN_EXISTING yields INVALID_HANDLE_VALUE
        // when it is absent. The inherited CloseFrequencyDriver closes the handle.
        return CreateFile(L"FRE1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    void KeySetTextFont(CFont* pFont) override { KEY_SetTextFont(pFont); }
    BOOL KeyCreateKeyboard(int nKind, CWnd* pParent, const RECT* pRect, BOOL bPopup) override
    {
        // The library takes a fifth argument, which the interface does not expose; it is always
        // passed as 0.
        return KEY_CreateKeyboard(nKind, pParent, pRect, bPopup, 0);
    }
    void KeySetReceiveWindow(CWnd* pWnd) override { KEY_SetReceiveWindow(pWnd); }
    void KeySetKeyboardMode(int nMode) override { KEY_SetKeyboardMode(nMode); }
    BOOL KeyIsKeyboardVisible() override { return KEY_IsKeyboardVisible(); }
    void KeyShowKeyboard(BOOL bShow) override { KEY_ShowKeyboard(bShow); }
    void KeyCloseKeyboard() override { KEY_CloseKeyboard(); }
    int SybOpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        return SYB_OpenBarcode(pfnCallback, nBaudRate);
    }
    int SybCloseBarcode() override { return SYB_CloseBarcode(); }
    int SybBarcodeTriggerRead(int bPress) override { return SYB_BarcodeTriggerRead(bPress); }
    int SybSetBarcodeTriggerMode(int nMode, int nUnused) override { return SYB_SetBarcodeTriggerMode(nMode, nUnused); }
    // The callback is handed straight to the library, so it is called from outside the dialog's
    // thread.
    int CrxOpen(SYB_DATA_CALLBACK pfnCallback) override { return CRX_Open(pfnCallback); }
    int CrxClose() override { return CRX_Close(); }
    int CameraInit() override { return CAM_CameraInit(); }
    int CameraExit() override { return CAM_CameraExit(); }
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override
    {
        return CAM_CalibrateFingerCamera(hWnd, nLeft, nTop, nWidth, nHeight);
    }
    int CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                               CAM_CALIB_PARAM* pParam) override
    {
        return CAM_CalibrateFingerCamera2(hWnd, nLeft, nTop, nWidth, nHeight, pParam);
    }
    int EpSetRFReaderCmdFun(EP_RF_READER_CMD_FUN pfnTransport) override { return EP_SetRFReaderCmdFun(pfnTransport); }
    int EpSetReadMsgNotify(EP_READ_MSG_NOTIFY pfnNotify) override { return EP_SetReadMsgNotify(pfnNotify); }
    int EpSetImageReadNotify(EP_IMAGE_READ_NOTIFY pfnNotify) override { return EP_SetImageReadNotify(pfnNotify); }
    int EpDecodeMrz(const char* pszMrz, int nLength, EP_MRZ_FIELDS* pFields) override
    {
        return EP_DecodeMrz(pszMrz, nLength, pFields);
    }
    int EpReadImage(unsigned nMode, const char* pszLine2, void* pBuffer, unsigned* pcbLength,
                    unsigned* pnImageType) override
    {
        // Buffer, length and image-type pointers pass through untouched; EP_ReadImage fills them.
        return EP_ReadImage(nMode, pszLine2, pBuffer, pcbLength, pnImageType);
    }
};
}

CDeviceProbeCalls& CLinkedCalls::Device()
{
    // One instance serves the whole program, created on the first call.
    static CLinkedDeviceCalls s_calls;
    return s_calls;
}
