// The program's camera calls bound to a copy of libCamHub.so loaded for one
// test, on the test's own terminal root (the library and the DevCtl it
// brings read the terminal model once, when they load).
#pragma once

#include <memory>

#include "CameraCalls.h"
#include "PipeTestSupport.h"

class CLoadedCamHubCalls final : public CCameraCalls
{
public:
    CLoadedCamHubCalls() : m_hub(L"CamHub"), m_devCtl(L"DevCtl") { EXPECT_TRUE(m_hub.IsLoaded()); }

    int GetModel() override { return m_devCtl.Call<int>("DEV_GetModel"); }
    int CameraInit() override { return m_hub.Call<int>("CAM_CameraInit"); }
    int CameraExit() override { return m_hub.Call<int>("CAM_CameraExit"); }
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override { return m_hub.Call<int>("CAM_GetSizeInfo", nKind, pInfo); }
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override
    {
        ++m_nOpened;
        m_uOpenFlags = uFlags;
        return m_hub.Call<int>("CAM_OpenCamera", nKind, hWnd, pRect, uFlags);
    }
    void CloseCamera() override { m_hub.Call<void>("CAM_CloseCamera"); }
    int Capture(void* pBuffer, int nSize) override { return m_hub.Call<int>("CAM_Capture", pBuffer, nSize); }
    int DecodeToBmp(const void* pRaw, void* pDecoded) override
    {
        return m_hub.Call<int>("CAM_DecodeToBmp", pRaw, pDecoded);
    }

    int m_nOpened = 0;
    unsigned int m_uOpenFlags = ~0u;

private:
    CLoadedLibrary m_hub;
    CLoadedLibrary m_devCtl;
};
