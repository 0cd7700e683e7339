// The camera calls bound to a copy of libCamHub.so loaded for one test, on
// the test's own terminal root (the library reads the terminal model once,
// when it loads); sounds and the model number come from the fake.
#pragma once

#include <atomic>

#include "BurnCalls.h"
#include "PipeTestSupport.h"

class CLoadedCamHubCalls final : public CBurnCalls
{
public:
    CLoadedCamHubCalls() : m_hub(L"CamHub") { EXPECT_TRUE(m_hub.IsLoaded()); }

    int GetModel() override { return 5; }
    int CameraInit() override { return m_hub.Call<int>("CAM_CameraInit"); }
    int CameraExit() override { return m_hub.Call<int>("CAM_CameraExit"); }
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override { return m_hub.Call<int>("CAM_GetSizeInfo", nKind, pInfo); }
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override
    {
        return m_hub.Call<int>("CAM_OpenCamera", nKind, hWnd, pRect, uFlags);
    }
    void CloseCamera() override { m_hub.Call<void>("CAM_CloseCamera"); }
    int Capture(void* pBuffer, int nSize) override
    {
        ++m_nCaptures;
        m_nLastCapture = m_hub.Call<int>("CAM_Capture", pBuffer, nSize);
        return m_nLastCapture;
    }
    int DecodeToBmp(const void* pRaw, void* pDecoded) override
    {
        return m_hub.Call<int>("CAM_DecodeToBmp", pRaw, pDecoded);
    }
    void PlaySystemSound(const WCHAR*) override {}
    void SetWaveVolume(DWORD) override {}

    std::atomic<int> m_nCaptures{0};
    std::atomic<int> m_nLastCapture{-1};

private:
    CLoadedLibrary m_hub;
};
