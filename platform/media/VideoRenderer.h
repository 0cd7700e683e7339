// The video renderer: takes uncompressed RGB video (8, 16 as 5-6-5, 24 or 32
// bits, bottom-up or top-down) and shows each frame in its video window, a
// child of the owner window the application gives, through the presenter.
#pragma once

#include <mutex>
#include <vector>

#include "media/BaseFilter.h"
#include "media/Presenter.h"

class CVideoRenderer;

class CRendererInputPin final : public CBaseInputPin
{
public:
    explicit CRendererInputPin(CVideoRenderer* pRenderer);
    HRESULT CheckMediaType(const CMediaType* pType) override;
    HRESULT Receive(IMediaSample* pSample) override;

private:
    CVideoRenderer* m_pRenderer;
};

class CVideoRenderer final : public CBaseFilter, public IVideoWindow, public IBasicVideo
{
public:
    CVideoRenderer();
    virtual ~CVideoRenderer();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }
    HRESULT Stop() override;

    // IVideoWindow
    HRESULT put_Owner(OAHWND hOwner) override;
    HRESULT get_Owner(OAHWND* phOwner) override;
    HRESULT put_WindowStyle(LONG nStyle) override;
    HRESULT get_WindowStyle(LONG* pnStyle) override;
    HRESULT put_Visible(LONG bVisible) override;
    HRESULT get_Visible(LONG* pbVisible) override;
    HRESULT SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) override;
    HRESULT GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) override;
    HRESULT put_MessageDrain(OAHWND hDrain) override;

    // IBasicVideo
    HRESULT get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) override;
    HRESULT GetVideoSize(LONG* pnWidth, LONG* pnHeight) override;
    HRESULT GetCurrentImage(LONG* pcbSize, LONG* pImage) override;

    // One frame from the input pin.
    HRESULT Render(IMediaSample* pSample);

private:
    // Tells the presenter where the video window is, on the owner's thread.
    void PlaceWindow();

    CRendererInputPin m_input;
    std::mutex m_windowLock;
    HWND m_hOwner = nullptr;
    LONG m_nStyle = 0;
    bool m_bVisible = true;
    bool m_bPlaced = false;
    RECT m_rcPlace{};
    std::vector<BYTE> m_lastImage;  // the last frame as it came, for GetCurrentImage
};
