// The device, camera and sound calls of the endurance test, behind one
// interface: the program binds them to DevCtl, CamHub and the sound
// stand-in; tests give the dialogs a terminal of their own making.
#pragma once

#include "CamHub.h"
#include "core/WinTypes.h"

class CBurnCalls
{
public:
    virtual ~CBurnCalls() = default;

    virtual int GetModel() = 0;

    virtual int CameraInit() = 0;
    virtual int CameraExit() = 0;
    virtual int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) = 0;
    virtual int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) = 0;
    virtual void CloseCamera() = 0;
    virtual int Capture(void* pBuffer, int nSize) = 0;
    virtual int DecodeToBmp(const void* pRaw, void* pDecoded) = 0;

    // A system sound by name, played without waiting for it to end.
    virtual void PlaySystemSound(const WCHAR* pszName) = 0;
    // Both halves of the default wave device's volume (right in the high word).
    virtual void SetWaveVolume(DWORD dwVolume) = 0;
};

// The program's own calls.
class CDeviceCalls final : public CBurnCalls
{
public:
    int GetModel() override;
    int CameraInit() override;
    int CameraExit() override;
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override;
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override;
    void CloseCamera() override;
    int Capture(void* pBuffer, int nSize) override;
    int DecodeToBmp(const void* pRaw, void* pDecoded) override;
    void PlaySystemSound(const WCHAR* pszName) override;
    void SetWaveVolume(DWORD dwVolume) override;
};
