// The camera demonstration: the calls it needs beyond the common ones, and
// the entry the launcher runs it through.
#pragma once

#include "CamHub.h"
#include "core/WinTypes.h"

class CDemosCalls;
class CWnd;

// The camera manager's calls. The defaults answer as a terminal without
// cameras: nothing opens, nothing is captured.
class CCameraDemoCalls
{
public:
    virtual ~CCameraDemoCalls() = default;
    virtual int CameraInit() { return 0; }
    virtual int CameraExit() { return 0; }
    virtual int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo);
    virtual int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags);
    virtual void CloseCamera() {}
    virtual int Capture(void* pBuffer, int nSize);
    virtual int CaptureImage(void* pBuffer, int nSize, unsigned int uImageCode);
    virtual int DecodeToBmp(const void* pRaw, void* pDecoded);
    virtual int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight);
    virtual int CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                                       CAM_CALIB_PARAM* pParam);
};

// Runs the demonstration of icon nId when it is this group's (the finger
// menu, the face camera); false when it is not.
bool RunCameraDemo(UINT nId, CDemosCalls& calls, CWnd* pParent);
