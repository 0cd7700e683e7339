// The filter graph manager and the capture graph builder. The graph keeps
// its filters by name, connects pins, renders an output with the video
// renderer, runs and stops the filters in stream order, queues the events
// its filters report, and answers the window and video interfaces of the
// renderer it holds.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "media/BaseFilter.h"

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEventEx,
                           public IMediaSeeking,
                           public IMediaPosition,
                           public IVideoWindow,
                           public IBasicVideo,
                           public IBasicAudio,
                           public IMediaEventSink
{
public:
    CFilterGraph();
    virtual ~CFilterGraph();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    DECLARE_COM_REFCOUNT()

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pszName) override;
    HRESULT RemoveFilter(IBaseFilter* pFilter) override;
    HRESULT EnumFilters(IEnumFilters** ppEnum) override;
    HRESULT FindFilterByName(LPCWSTR pszName, IBaseFilter** ppFilter) override;
    HRESULT ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pType) override;
    HRESULT Disconnect(IPin* pPin) override;
    HRESULT Connect(IPin* pOut, IPin* pIn) override;
    HRESULT Render(IPin* pOut) override;
    HRESULT Abort() override { return S_OK; }

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* pState) override;
    HRESULT StopWhenReady() override { return Stop(); }

    // IMediaEvent / IMediaEventEx
    HRESULT GetEventHandle(OAEVENT* phEvent) override;
    HRESULT GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG msTimeout) override;
    HRESULT WaitForCompletion(LONG msTimeout, LONG* plEventCode) override;
    HRESULT CancelDefaultHandling(LONG) override { return S_OK; }
    HRESULT RestoreDefaultHandling(LONG) override { return S_OK; }
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyWindow(OAHWND hWnd, LONG lMessage, LONG_PTR lInstanceData) override;
    HRESULT SetNotifyFlags(LONG lNoNotifyFlags) override;
    HRESULT GetNotifyFlags(LONG* plNoNotifyFlags) override;

    // IMediaSeeking / IMediaPosition: a live source has no duration and cannot seek.
    HRESULT GetCapabilities(DWORD* pCapabilities) override;
    HRESULT GetDuration(LONGLONG* pDuration) override;
    HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    HRESULT get_Duration(REFTIME* pLength) override;
    HRESULT put_CurrentPosition(REFTIME) override { return E_NOTIMPL; }
    HRESULT get_CurrentPosition(REFTIME* pllTime) override;

    // IVideoWindow and IBasicVideo of the renderer in the graph (E_NOINTERFACE without one).
    HRESULT put_Owner(OAHWND hOwner) override;
    HRESULT get_Owner(OAHWND* phOwner) override;
    HRESULT put_WindowStyle(LONG nStyle) override;
    HRESULT get_WindowStyle(LONG* pnStyle) override;
    HRESULT put_Visible(LONG bVisible) override;
    HRESULT get_Visible(LONG* pbVisible) override;
    HRESULT SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) override;
    HRESULT GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) override;
    HRESULT put_MessageDrain(OAHWND hDrain) override;
    HRESULT get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) override;
    HRESULT GetVideoSize(LONG* pnWidth, LONG* pnHeight) override;
    HRESULT GetCurrentImage(LONG* pcbSize, LONG* pImage) override;

    // IBasicAudio: a picture-only graph has no audio renderer.
    HRESULT put_Volume(LONG) override { return E_NOTIMPL; }
    HRESULT get_Volume(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Balance(LONG) override { return E_NOTIMPL; }
    HRESULT get_Balance(LONG*) override { return E_NOTIMPL; }

    // IMediaEventSink
    HRESULT Notify(LONG nEventCode, LONG_PTR nParam1, LONG_PTR nParam2) override;

private:
    struct Member {
        CComPtr<IBaseFilter> pFilter;
        std::wstring name;
    };
    struct Event {
        LONG nCode;
        LONG_PTR nParam1, nParam2;
    };
    // The filters, those furthest downstream first.
    std::vector<CComPtr<IBaseFilter>> StreamOrder();
    template <typename I>
    CComPtr<I> RendererInterface(REFIID riid);
    HRESULT ChangeState(FILTER_STATE target);

    std::recursive_mutex m_lock;
    std::vector<Member> m_filters;
    FILTER_STATE m_state = State_Stopped;
    std::mutex m_eventLock;
    std::deque<Event> m_events;
    HANDLE m_hEvent = nullptr;
    HWND m_hNotifyWindow = nullptr;
    LONG m_nNotifyMessage = 0;
    LONG_PTR m_nNotifyInstance = 0;
    LONG m_nNoNotifyFlags = 0;
};

class CCaptureGraphBuilder final : public ICaptureGraphBuilder2
{
public:
    CCaptureGraphBuilder() = default;
    virtual ~CCaptureGraphBuilder() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    DECLARE_COM_REFCOUNT()

    HRESULT SetFiltergraph(IGraphBuilder* pGraph) override;
    HRESULT GetFiltergraph(IGraphBuilder** ppGraph) override;
    HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                          void** ppv) override;
    HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pIntermediate,
                         IBaseFilter* pSink) override;

private:
    CComPtr<IGraphBuilder> m_pGraph;
};

// The first pin of a filter in a direction that is (or is not) connected.
CComPtr<IPin> FindUnconnectedPin(IBaseFilter* pFilter, PIN_DIRECTION direction);
