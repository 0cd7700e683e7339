// The camera and model calls of the program, behind an interface: the
// program binds them to the linked CamHub and DevCtl, the tests to a copy of
// CamHub loaded afresh on their own terminal (the library reads the model
// when it loads).
#pragma once

#include "CamHub.h"

class CCameraCalls
{
public:
    virtual ~CCameraCalls() = default;
    virtual int GetModel() = 0;
    virtual int CameraInit() = 0;
    virtual int CameraExit() = 0;
    virtual int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) = 0;
    virtual int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) = 0;
    virtual void CloseCamera() = 0;
    virtual int Capture(void* pBuffer, int nSize) = 0;
    virtual int DecodeToBmp(const void* pRaw, void* pDecoded) = 0;
};
