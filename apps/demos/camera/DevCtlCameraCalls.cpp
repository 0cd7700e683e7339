// The camera calls bound to the linked camera manager.
#include "CameraDemo.h"

#include "DemosCalls.h"

namespace {
// Each override passes its arguments unchanged to the camera manager function of the same name.
// Return codes and out-parameters are therefore exactly the manager's, where the base class
// answers as a terminal without cameras.
class CCamHubCalls final : public CCameraDemoCalls
{
public:
    int CameraInit() override { return CAM_CameraInit(); }
    int CameraExit() override { return CAM_CameraExit(); }
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override { return CAM_GetSizeInfo(nKind, pInfo); }
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override
    {
        return CAM_OpenCamera(nKind, hWnd, pRect, uFlags);
    }
    void CloseCamera() override { CAM_CloseCamera(); }
    int Capture(void* pBuffer, int nSize) override { return CAM_Capture(pBuffer, nSize); }
    int CaptureImage(void* pBuffer, int nSize, unsigned int uImageCode) override
    {
        return CAM_CaptureImage(pBuffer, nSize, uImageCode);
    }
    int DecodeToBmp(const void* pRaw, void* pDecoded) override { return CAM_DecodeToBmp(pRaw, pDecoded); }
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override
    {
        return CAM_CalibrateFingerCamera(hWnd, nLeft, nTop, nWidth, nHeight);
    }
    int CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                               CAM_CALIB_PARAM* pParam) override
    {
        return CAM_CalibrateFingerCamera2(hWnd, nLeft, nTop, nWidth, nHeight, pParam);
    }
};
}

// One function-local instance is built on first use and returned to every caller. It holds no
// fields, so the dialogs pair CameraInit with CameraExit themselves.
CCameraDemoCalls& CDevCtlDemosCalls::Camera()
{
    static CCamHubCalls s_calls;
    return s_calls;
}
