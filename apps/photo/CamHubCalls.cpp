// The program's camera calls bound to CamHub and DevCtl.
#include "CamHubCalls.h"

#include "DevCtl.h"

// Each method hands its arguments unchanged to one library function and returns that result as is.
// GetModel goes to DevCtl and the others go to CamHub.
int CCamHubCalls::GetModel() { return DEV_GetModel(); }
int CCamHubCalls::CameraInit() { return CAM_CameraInit(); }
int CCamHubCalls::CameraExit() { return CAM_CameraExit(); }
int CCamHubCalls::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) { return CAM_GetSizeInfo(nKind, pInfo); }
int CCamHubCalls::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    return CAM_OpenCamera(nKind, hWnd, pRect, uFlags);
}
void CCamHubCalls::CloseCamera() { CAM_CloseCamera(); }
int CCamHubCalls::Capture(void* pBuffer, int nSize) { return CAM_Capture(pBuffer, nSize); }
// No sizes are passed, so the caller must size pDecoded for a whole decoded picture. CPhotoDlg
// does this from CAM_SIZE_INFO.decodedSize.
int CCamHubCalls::DecodeToBmp(const void* pRaw, void* pDecoded) { return CAM_DecodeToBmp(pRaw, pDecoded); }
