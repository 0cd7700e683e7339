// The real calls: DevCtl, CamHub and the terminal's sound output.
#include "BurnCalls.h"
#include "DevCtl.h"
#include "sound/Sound.h"

// Each member forwards its arguments to the device library and returns that call's result
// unchanged.
int CDeviceCalls::GetModel() { return DEV_GetModel(); }
int CDeviceCalls::CameraInit() { return CAM_CameraInit(); }
int CDeviceCalls::CameraExit() { return CAM_CameraExit(); }
int CDeviceCalls::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) { return CAM_GetSizeInfo(nKind, pInfo); }
int CDeviceCalls::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    return CAM_OpenCamera(nKind, hWnd, pRect, uFlags);
}
void CDeviceCalls::CloseCamera() { CAM_CloseCamera(); }
int CDeviceCalls::Capture(void* pBuffer, int nSize) { return CAM_Capture(pBuffer, nSize); }
int CDeviceCalls::DecodeToBmp(const void* pRaw, void* pDecoded) { return CAM_DecodeToBmp(pRaw, pDecoded); }
// SND_ALIAS makes the name a system-sound alias, and SND_ASYNC returns without waiting for it to
// finish. The BOOL result is dropped.
void CDeviceCalls::PlaySystemSound(const WCHAR* pszName) { PlaySound(pszName, nullptr, SND_ALIAS | SND_ASYNC); }
// The volume is applied through a null wave-out handle, and the MMRESULT is discarded.
void CDeviceCalls::SetWaveVolume(DWORD dwVolume) { waveOutSetVolume(nullptr, dwVolume); }
