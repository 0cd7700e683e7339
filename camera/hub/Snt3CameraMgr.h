// The managers of the models built around CamPipe3: model codes 5
// (CamPipe3), 6 (CamPipe3V4) and 7 (CamPipe3V5). They differ only in Init.
#pragma once

#include "CameraMgr.h"

// Manager of the CamPipe3 library; the two subclasses below replace only Init, so they keep every
// other method.
class CSnt3CameraMgr : public CPipelineMgr
{
public:
    CSnt3CameraMgr() = default;
    // Defined in the source file, where it calls Exit.
    ~CSnt3CameraMgr() override;

    int Init() override;
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override;
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override;
    void CloseCamera() override;
    int Capture(void* pBuffer, int nSize, unsigned int uImageCode) override;
    int DecodeToBmp(const void* pRaw, void* pDecoded) override;
    int SetFacialBacklightMode(int nOn) override;
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override;

    int CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam);
    int SetMrzParam(int nValue);

protected:
    bool InitCameraFunctions() override;
};

// The defaulted destructors of both subclasses run the base destructor, which calls Exit.
class CSnt3V4CameraMgr : public CSnt3CameraMgr
{
public:
    ~CSnt3V4CameraMgr() override = default;
    int Init() override;
};

class CSnt3V5CameraMgr : public CSnt3CameraMgr
{
public:
    ~CSnt3V5CameraMgr() override = default;
    int Init() override;
};
