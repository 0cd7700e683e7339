// The device tests of the menu: the calls they need beyond the common ones,
// and the entry the menu runs them through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/WinTypes.h"
#include "CamHub.h"
#include "ChipRead.h"
#include "DevCtl.h"

class CProbeCalls;
class CWnd;
class CFont;

// What the system, storage card, card reader, smart card, barcode, MRZ,
// chip reading and finger calibration tests ask of the terminal. The
// defaults answer as a terminal without any of these devices; the program
// binds them to DevCtl, CamHub, SoftKeys, ChipRead and pcsc-lite, the tests
// to fakes or to copies of the libraries.
class CDeviceProbeCalls
{
public:
    virtual ~CDeviceProbeCalls() = default;

    virtual int GetModel() { return 0; }
    // A wait on the terminal's clock.
    virtual void Wait(DWORD dwMilliseconds);

    // The boot loader's version from the hardware layer; false when it
    // does not answer.
    virtual bool GetBootLoaderVersion(int* pnVersion)
    {
        (void)pnVersion;
        return false;
    }

    // Card readers (CARD_TYPE 1 stripe, 2 contact, 3 contactless).
    virtual int CardOpen(int nType)
    {
        (void)nType;
        return -1;
    }
    virtual int CardClose(int hPort)
    {
        (void)hPort;
        return 0;
    }
    virtual int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity)
    {
        (void)hPort, (void)pszText, (void)nCapacity;
        return -1;
    }
    // Bytes written straight to a reader's handle.
    virtual int CardWrite(int hPort, const BYTE* pData, int cbData)
    {
        (void)hPort, (void)pData, (void)cbData;
        return -1;
    }
    virtual int ComWrite(int hPort, const BYTE* pData, int cbData)
    {
        (void)hPort, (void)pData, (void)cbData;
        return -1;
    }
    virtual int ComRead(int hPort, BYTE* pBuffer, int cbBuffer)
    {
        (void)hPort, (void)pBuffer, (void)cbBuffer;
        return -1;
    }
    // Forces the system power state "On"; 0 on success.
    virtual DWORD SetPowerStateOn() { return 0; }
    // The card reader's frequency driver "FRE1:"; INVALID_HANDLE_VALUE when
    // it does not open.
    virtual HANDLE OpenFrequencyDriver();
    virtual void CloseFrequencyDriver(HANDLE hDriver);

    // The on-screen keyboard.
    virtual void KeySetTextFont(CFont* pFont) { (void)pFont; }
    virtual BOOL KeyCreateKeyboard(int nKind, CWnd* pParent, const RECT* pRect, BOOL bPopup)
    {
        (void)nKind, (void)pParent, (void)pRect, (void)bPopup;
        return FALSE;
    }
    virtual void KeySetReceiveWindow(CWnd* pWnd) { (void)pWnd; }
    virtual void KeySetKeyboardMode(int nMode) { (void)nMode; }
    virtual BOOL KeyIsKeyboardVisible() { return FALSE; }
    virtual void KeyShowKeyboard(BOOL bShow) { (void)bShow; }
    virtual void KeyCloseKeyboard() {}

    // The barcode engine and the CRX (MRZ) reader; their callbacks run on
    // the library's reader thread.
    virtual int SybOpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate)
    {
        (void)pfnCallback, (void)nBaudRate;
        return 5;
    }
    virtual int SybCloseBarcode() { return 0; }
    virtual int SybBarcodeTriggerRead(int bPress)
    {
        (void)bPress;
        return 3;
    }
    virtual int SybSetBarcodeTriggerMode(int nMode, int nUnused)
    {
        (void)nMode, (void)nUnused;
        return 3;
    }
    virtual int CrxOpen(SYB_DATA_CALLBACK pfnCallback)
    {
        (void)pfnCallback;
        return 5;
    }
    virtual int CrxClose() { return 0; }

    // The finger camera's calibration.
    virtual int CameraInit() { return 0; }
    virtual int CameraExit() { return 0; }
    virtual int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
    {
        (void)hWnd, (void)nLeft, (void)nTop, (void)nWidth, (void)nHeight;
        return -1;
    }
    virtual int CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                                       CAM_CALIB_PARAM* pParam)
    {
        (void)hWnd, (void)nLeft, (void)nTop, (void)nWidth, (void)nHeight, (void)pParam;
        return -1;
    }

    // PC/SC, in plain types: pcsc-lite's own type names differ from the
    // platform's. Results are PC/SC codes (0 success); handles 0 = none.
    static constexpr int32_t SC_E_NO_SERVICE = int32_t(0x8010001Du);
    static constexpr int32_t SC_E_NO_READERS_AVAILABLE = int32_t(0x8010002Eu);
    virtual int32_t ScEstablishContext(intptr_t* phContext)
    {
        (void)phContext;
        return SC_E_NO_SERVICE;
    }
    virtual void ScReleaseContext(intptr_t hContext) { (void)hContext; }
    // The names of the readers (the list the service allocated is freed).
    virtual int32_t ScListReaders(intptr_t hContext, std::vector<std::string>* pNames)
    {
        (void)hContext, (void)pNames;
        return SC_E_NO_SERVICE;
    }
    virtual int32_t ScConnect(intptr_t hContext, const std::string& reader, uint32_t dwShareMode, uint32_t dwProtocols,
                              intptr_t* phCard, uint32_t* pdwProtocol)
    {
        (void)hContext, (void)reader, (void)dwShareMode, (void)dwProtocols, (void)phCard, (void)pdwProtocol;
        return SC_E_NO_SERVICE;
    }
    // Ends the connection, leaving the card in the reader.
    virtual int32_t ScDisconnect(intptr_t hCard)
    {
        (void)hCard;
        return 0;
    }
    virtual int32_t ScGetAttrib(intptr_t hCard, uint32_t dwAttrId, std::vector<BYTE>* pValue)
    {
        (void)hCard, (void)dwAttrId, (void)pValue;
        return SC_E_NO_SERVICE;
    }
    // The answer to reset from the reader's state, waiting at most dwTimeoutMs.
    virtual int32_t ScReaderAtr(intptr_t hContext, const std::string& reader, uint32_t dwTimeoutMs,
                                std::vector<BYTE>* pAtr)
    {
        (void)hContext, (void)reader, (void)dwTimeoutMs, (void)pAtr;
        return SC_E_NO_SERVICE;
    }
    virtual int32_t ScTransmit(intptr_t hCard, uint32_t dwProtocol, const BYTE* pSend, uint32_t cbSend, BYTE* pReceive,
                               uint32_t* pcbReceive)
    {
        (void)hCard, (void)dwProtocol, (void)pSend, (void)cbSend, (void)pReceive, (void)pcbReceive;
        return SC_E_NO_SERVICE;
    }

    // The chip reader: its transport and progress callbacks, the MRZ split
    // and the face image read.
    virtual int EpSetRFReaderCmdFun(EP_RF_READER_CMD_FUN pfnTransport)
    {
        (void)pfnTransport;
        return 0;
    }
    virtual int EpSetReadMsgNotify(EP_READ_MSG_NOTIFY pfnNotify)
    {
        (void)pfnNotify;
        return 0;
    }
    virtual int EpSetImageReadNotify(EP_IMAGE_READ_NOTIFY pfnNotify)
    {
        (void)pfnNotify;
        return 0;
    }
    virtual int EpDecodeMrz(const char* pszMrz, int nLength, EP_MRZ_FIELDS* pFields)
    {
        (void)pszMrz, (void)nLength, (void)pFields;
        return -1;
    }
    virtual int EpReadImage(unsigned nMode, const char* pszLine2, void* pBuffer, unsigned* pcbLength,
                            unsigned* pnImageType)
    {
        (void)nMode, (void)pszLine2, (void)pBuffer, (void)pcbLength, (void)pnImageType;
        return EP_ERR_NOT_READY;
    }
};

// The terminal's own answers behind two of the calls, for every binding:
// the boot loader's version from the hardware layer (false when it does not
// answer), and the system power state "On" forced (0 on success).
bool ReadBootLoaderVersion(int* pnVersion);
DWORD ForcePowerStateOn();

// Runs the test of button nId when it is one of this group's; false when
// it is not.
bool RunDeviceTest(UINT nId, CProbeCalls& calls, CWnd* pParent);
