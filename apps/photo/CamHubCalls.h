// The program's camera calls: straight to the linked libraries.
#pragma once

#include "CameraCalls.h"

// Binds CCameraCalls to the linked libraries. CPhotoApp makes one on its stack before the dialog
// and keeps it until DoModal returns, as the dialog's reference needs.
class CCamHubCalls final : public CCameraCalls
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
};
