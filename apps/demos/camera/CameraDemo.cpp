// The finger and face camera demonstrations, and the answers of a terminal
// without cameras.
#include "CameraDemo.h"

#include "CameraCaptureDlg.h"
#include "CameraResources.h"
#include "DemosCalls.h"
#include "FingerDlg.h"
#include "Resources.h"

int CCameraDemoCalls::GetSizeInfo(int, CAM_SIZE_INFO* pInfo)
{
    if (pInfo) *pInfo = CAM_SIZE_INFO{};
    return 0;
}
int CCameraDemoCalls::OpenCamera(int, HWND, const RECT*, unsigned int) { return 0; }
int CCameraDemoCalls::Capture(void*, int) { return 0; }
int CCameraDemoCalls::CaptureImage(void*, int, unsigned int) { return 0; }
int CCameraDemoCalls::DecodeToBmp(const void*, void*) { return 0; }
// A sensor that cannot be reached reads as a dirty one.
int CCameraDemoCalls::CalibrateFingerCamera(HWND, int, int, int, int) { return CAM_CALIB_DIRTY_WINDOW; }
int CCameraDemoCalls::CalibrateFingerCamera2(HWND, int, int, int, int, CAM_CALIB_PARAM*) { return CAM_CALIB_DIRTY_WINDOW; }

CCameraDemoCalls& CDemosCalls::Camera()
{
    static CCameraDemoCalls s_none;
    return s_none;
}

bool RunCameraDemo(UINT nId, CDemosCalls& calls, CWnd* pParent)
{
    if (nId != IDC_ICON_FINGER && nId != IDC_ICON_CAMERA) return false;
    RegisterCameraResources();
    if (nId == IDC_ICON_FINGER) {
        CFingerDlg dlg(calls, pParent);
        dlg.DoModal();
    } else {
        CFacialCameraDlg dlg(calls, pParent);
        dlg.DoModal();
    }
    return true;
}
