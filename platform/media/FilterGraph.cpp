/*
 * Implements the graph and the capture graph builder over the filter and pin interfaces. The graph
 * keeps its member filters with unique names under m_lock. It connects pins only while stopped and
 * only between members, and it moves every member through Stop, Pause or Run in an order derived
 * from the pin connections. Events reported through Notify go into a queue guarded by m_eventLock,
 * and a manual-reset event and an optional posted window message tell GetEvent callers. Window and
 * video calls go to the first member exposing the interface, and the builder links a source
 * through an optional intermediate to a sink or a renderer.
 */
#include "media/FilterGraph.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/Sync.h"
#include "media/VectorEnum.h"
#include "media/VideoRenderer.h"
#include "media/WindowLink.h"

namespace {
// Asked for no interface but IUnknown.
using CEnumFilters = CVectorEnum<IEnumFilters, CComPtr<IBaseFilter>, AddRefHandOut<IBaseFilter>, IID_IUnknown>;

// The pins of a filter, in its own order.
std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* pFilter)
{
    // Each handed-out pin reference is adopted by its CComPtr; a filter whose EnumPins fails
    // yields no pins.
    std::vector<CComPtr<IPin>> pins;
    CComPtr<IEnumPins> pEnum;
    if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return pins;
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) pins.push_back(CComPtr<IPin>::Adopt(pPin));
    return pins;
}

CComPtr<IBaseFilter> FilterOf(IPin* pPin)
{
    // QueryPinInfo hands out a referenced filter, and adopting it ties that reference to the
    // returned pointer; an empty pointer means the query failed.
    PIN_INFO info{};
    if (FAILED(pPin->QueryPinInfo(&info))) return {};
    return CComPtr<IBaseFilter>::Adopt(info.pFilter);
}
}

CComPtr<IPin> FindUnconnectedPin(IBaseFilter* pFilter, PIN_DIRECTION direction)
{
    // The first match in the filter's pin order wins, so a filter with two free inputs is always
    // fed through the earlier one.
    for (auto& pPin : PinsOf(pFilter)) {
        PIN_DIRECTION dir;
        CComPtr<IPin> pOther;
        if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == direction && pPin->ConnectedTo(&pOther) == VFW_E_NOT_CONNECTED)
            return pPin;
    }
    return {};
}

// -- CFilterGraph ----------------------------------------------------------

CFilterGraph::CFilterGraph() { m_hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr); }

CFilterGraph::~CFilterGraph()
{
    // A filter may still reach the graph while it stops (an event from the
    // streaming thread): that reference must not bring the count to zero again.
    m_refs.AddRefCount();
    // Every member stops, sources first, before any connection is taken apart.
    ChangeState(State_Stopped);
    // Pins hold their peers: undo every connection so the filters can go.
    for (auto& member : m_filters) {
        // Each member's pins are disconnected from its own side; a connection between two members
        // is undone from both ends, since both members are visited.
        for (auto& pPin : PinsOf(member.pFilter)) pPin->Disconnect();
        member.pFilter->JoinFilterGraph(nullptr, nullptr);
    }
    m_filters.clear();
    if (m_hEvent) CloseHandle(m_hEvent);
}

HRESULT CFilterGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // IUnknown, IFilterGraph and IGraphBuilder share one pointer, so every IUnknown query on the
    // graph yields the same identity.
    if (riid == IID_IUnknown || riid == IID_IGraphBuilder || riid == IID_IFilterGraph)
        *ppv = static_cast<IGraphBuilder*>(this);
    else if (riid == IID_IMediaControl) *ppv = static_cast<IMediaControl*>(this);
    else if (riid == IID_IMediaEventEx || riid == IID_IMediaEvent) *ppv = static_cast<IMediaEventEx*>(this);
    else if (riid == IID_IMediaSeeking) *ppv = static_cast<IMediaSeeking*>(this);
    else if (riid == IID_IMediaPosition) *ppv = static_cast<IMediaPosition*>(this);
    else if (riid == IID_IVideoWindow) *ppv = static_cast<IVideoWindow*>(this);
    else if (riid == IID_IBasicVideo) *ppv = static_cast<IBasicVideo*>(this);
    else if (riid == IID_IBasicAudio) *ppv = static_cast<IBasicAudio*>(this);
    else if (riid == IID_IMediaEventSink) *ppv = static_cast<IMediaEventSink*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pszName)
{
    if (pFilter == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    // The same filter object added twice is refused with VFW_E_CANNOT_CONNECT; a null name counts
    // as the empty name.
    for (const auto& member : m_filters)
        if (member.pFilter.Get() == pFilter) return VFW_E_CANNOT_CONNECT;
    std::wstring name = pszName ? pszName : L"";
    HRESULT hrName = S_OK;
    // A name already in the graph gets a number after it.
    auto taken = [&](const std::wstring& candidate) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Member& m) { return m.name == candidate; });
    };
    // A taken name gets the first free suffix of a space and four digits: if "Video Renderer" and
    // "Video Renderer 0001" are taken, the new filter becomes "Video Renderer 0002" and the
    // duplicate-name success code is returned. If all 9999 suffixes are taken, the name stays as
    // given and the result is S_OK.
    if (taken(name)) {
        for (int n = 1; n < 10000; ++n) {
            wchar_t szSuffix[8];
            // " %04d" needs at most five characters plus a terminator for n below 10000, so eight
            // fit.
            std::swprintf(szSuffix, 8, L" %04d", n);
            if (!taken(name + szSuffix)) {
                name += szSuffix;
                hrName = MAKE_HRESULT_VALUE(0x0004022D);  // VFW_S_DUPLICATE_NAME
                break;
            }
        }
    }
    // The filter joins before it is recorded, so a refused join leaves the member list unchanged.
    const HRESULT hr = pFilter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), name.c_str());
    if (FAILED(hr)) return hr;
    m_filters.push_back({CComPtr<IBaseFilter>(pFilter), name});
    return hrName;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter)
{
    if (pFilter == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Member& m) { return m.pFilter.Get() == pFilter; });
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    // pKeep holds the filter alive while its pins are taken apart and its entry is erased.
    CComPtr<IBaseFilter> pKeep = it->pFilter;
    pKeep->Stop();
    for (auto& pPin : PinsOf(pKeep)) {
        CComPtr<IPin> pOther;
        // The peer is disconnected first, then this pin, so neither end is left pointing at the
        // other.
        if (SUCCEEDED(pPin->ConnectedTo(&pOther))) pOther->Disconnect();
        pPin->Disconnect();
    }
    pKeep->JoinFilterGraph(nullptr, nullptr);
    m_filters.erase(it);
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum)
{
    if (ppEnum == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    std::vector<CComPtr<IBaseFilter>> filters;
    for (const auto& member : m_filters) filters.push_back(member.pFilter);
    *ppEnum = new CEnumFilters(std::move(filters));
    return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pszName, IBaseFilter** ppFilter)
{
    if (pszName == nullptr || ppFilter == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    *ppFilter = nullptr;
    for (const auto& member : m_filters) {
        // Names compare exactly, case included; the filter comes back referenced for the caller.
        if (member.name == pszName) {
            *ppFilter = member.pFilter.Get();
            (*ppFilter)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pType)
{
    if (pOut == nullptr || pIn == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    // A pin whose QueryPinInfo fails maps to an empty filter, which matches no member, so it is
    // reported as not in the graph.
    auto inGraph = [&](IPin* pPin) {
        CComPtr<IBaseFilter> pFilter = FilterOf(pPin);
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Member& m) { return m.pFilter.Get() == pFilter.Get(); });
    };
    if (!inGraph(pOut) || !inGraph(pIn)) return VFW_E_NOT_IN_GRAPH;
    return pOut->Connect(pIn, pType);
}

HRESULT CFilterGraph::Connect(IPin* pOut, IPin* pIn) { return ConnectDirect(pOut, pIn, nullptr); }

HRESULT CFilterGraph::Disconnect(IPin* pPin)
{
    if (pPin == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    return pPin->Disconnect();
}

HRESULT CFilterGraph::Render(IPin* pOut)
{
    if (pOut == nullptr) return E_POINTER;
    // Render calls AddFilter, ConnectDirect and RemoveFilter while holding m_lock, so those calls
    // depend on m_lock letting the same thread take it again.
    std::lock_guard lock(m_lock);
    PIN_DIRECTION dir;
    if (FAILED(pOut->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    CComPtr<IPin> pConnected;
    if (SUCCEEDED(pOut->ConnectedTo(&pConnected))) return VFW_E_ALREADY_CONNECTED;
    // Each call adds a new renderer even when the graph already has one; the name clash then gives
    // it a numbered name.
    CComPtr<IBaseFilter> pRenderer = CComPtr<IBaseFilter>::Adopt(new CVideoRenderer());
    HRESULT hr = AddFilter(pRenderer, L"Video Renderer");
    if (FAILED(hr)) return hr;
    CComPtr<IPin> pIn = FindUnconnectedPin(pRenderer, PINDIR_INPUT);
    hr = pIn ? ConnectDirect(pOut, pIn, nullptr) : E_FAIL;
    // On any connection failure the renderer added above is removed again, and the caller sees
    // VFW_E_CANNOT_RENDER instead of the connection's own code.
    if (FAILED(hr)) {
        RemoveFilter(pRenderer);
        return VFW_E_CANNOT_RENDER;
    }
    return S_OK;
}

std::vector<CComPtr<IBaseFilter>> CFilterGraph::StreamOrder()
{
    // A filter comes after every filter its output pins feed.
    std::vector<CComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> placed;
    std::vector<CComPtr<IBaseFilter>> pending;
    for (const auto& member : m_filters) pending.push_back(member.pFilter);
    // Each pass places every pending filter whose downstream filters are all placed. With a source
    // S feeding a renderer R, the first pass places R and the second S, giving R, S. A pin
    // connected back to its own filter doesn't hold that filter back.
    while (!pending.empty()) {
        bool bProgress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            bool bReady = true;
            for (auto& pPin : PinsOf(*it)) {
                PIN_DIRECTION dir;
                CComPtr<IPin> pOther;
                if (FAILED(pPin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
                if (FAILED(pPin->ConnectedTo(&pOther))) continue;
                CComPtr<IBaseFilter> pDownstream = FilterOf(pOther);
                if (pDownstream && !placed.contains(pDownstream.Get()) && pDownstream.Get() != it->Get()) bReady = false;
            }
            if (bReady) {
                placed.insert(it->Get());
                order.push_back(*it);
                it = pending.erase(it);
                bProgress = true;
            } else {
                ++it;
            }
        }
        if (!bProgress) {
            // A loop of connections: take the rest as they are.
            order.insert(order.end(), pending.begin(), pending.end());
            break;
        }
    }
    return order;
}

HRESULT CFilterGraph::ChangeState(FILTER_STATE target)
{
    std::lock_guard lock(m_lock);
    // StreamOrder takes no lock itself; it reads m_filters under the lock held here.
    std::vector<CComPtr<IBaseFilter>> order = StreamOrder();
    HRESULT hr = S_OK;
    if (target == State_Stopped) {
        // Sources first, so nothing flows into a stopped filter.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const HRESULT hrOne = (*it)->Stop();
            // Every filter gets Stop even after one fails; the first failure is returned, and the
            // state becomes State_Stopped either way.
            if (FAILED(hrOne) && SUCCEEDED(hr)) hr = hrOne;
        }
        m_state = State_Stopped;
        return hr;
    }
    // Downstream first, so every filter is ready before anything reaches it.
    for (auto& pFilter : order) {
        hr = target == State_Running ? pFilter->Run(0) : pFilter->Pause();
        if (FAILED(hr)) {
            // On the first failure every member is stopped, including ones never started, and the
            // graph goes back to State_Stopped.
            for (auto& pUndo : order) pUndo->Stop();
            m_state = State_Stopped;
            return hr;
        }
    }
    m_state = target;
    return S_OK;
}

HRESULT CFilterGraph::Run() { return ChangeState(State_Running); }
HRESULT CFilterGraph::Pause() { return ChangeState(State_Paused); }
HRESULT CFilterGraph::Stop() { return ChangeState(State_Stopped); }

HRESULT CFilterGraph::GetState(LONG, OAFilterState* pState)
{
    if (pState == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    *pState = m_state;
    return S_OK;
}

HRESULT CFilterGraph::Notify(LONG nEventCode, LONG_PTR nParam1, LONG_PTR nParam2)
{
    HWND hWindow;
    LONG nMessage;
    LONG_PTR nInstance;
    {
        // The notify target is read under m_eventLock, but the message is posted after the lock is
        // released, so the post happens with no lock held.
        std::lock_guard lock(m_eventLock);
        m_events.push_back({nEventCode, nParam1, nParam2});
        SetEvent(m_hEvent);
        // A flag value of 1 suppresses the post, but the event is queued and signalled regardless;
        // the message carries 0 and the instance data as its parameters.
        hWindow = m_nNoNotifyFlags ? nullptr : m_hNotifyWindow;
        nMessage = m_nNotifyMessage;
        nInstance = m_nNotifyInstance;
    }
    if (hWindow) PostWindowMessage(hWindow, UINT(nMessage), 0, nInstance);
    return S_OK;
}

HRESULT CFilterGraph::GetEventHandle(OAEVENT* phEvent)
{
    if (phEvent == nullptr) return E_POINTER;
    *phEvent = reinterpret_cast<OAEVENT>(m_hEvent);
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG msTimeout)
{
    if (!plEventCode || !plParam1 || !plParam2) return E_POINTER;
    // A zero timeout skips the wait and just checks the queue, and a negative one waits without
    // limit. The event is manual-reset, so it stays signalled until the last queued event is
    // taken.
    if (msTimeout != 0 && WaitForSingleObject(m_hEvent, msTimeout < 0 ? INFINITE : DWORD(msTimeout)) != WAIT_OBJECT_0)
        return E_ABORT;
    std::lock_guard lock(m_eventLock);
    // The event can still be signalled with an empty queue if another caller took the last event
    // in between, hence this check.
    if (m_events.empty()) return E_ABORT;
    const Event event = m_events.front();
    m_events.pop_front();
    if (m_events.empty()) ResetEvent(m_hEvent);
    *plEventCode = event.nCode;
    *plParam1 = event.nParam1;
    *plParam2 = event.nParam2;
    return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG msTimeout, LONG* plEventCode)
{
    if (plEventCode == nullptr) return E_POINTER;
    LONG_PTR n1, n2;
    // Each GetEvent gets the full timeout anew, so the total wait can exceed msTimeout when other
    // events arrive first; those events are taken off the queue and no other consumer sees them.
    for (;;) {
        const HRESULT hr = GetEvent(plEventCode, &n1, &n2, msTimeout);
        if (FAILED(hr)) return hr;
        if (*plEventCode == EC_COMPLETE || *plEventCode == EC_ERRORABORT || *plEventCode == EC_USERABORT) return S_OK;
    }
}

HRESULT CFilterGraph::SetNotifyWindow(OAHWND hWnd, LONG lMessage, LONG_PTR lInstanceData)
{
    std::lock_guard lock(m_eventLock);
    m_hNotifyWindow = reinterpret_cast<HWND>(hWnd);
    m_nNotifyMessage = lMessage;
    m_nNotifyInstance = lInstanceData;
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyFlags(LONG lNoNotifyFlags)
{
    if (lNoNotifyFlags != 0 && lNoNotifyFlags != 1) return E_INVALIDARG;
    std::lock_guard lock(m_eventLock);
    m_nNoNotifyFlags = lNoNotifyFlags;
    return S_OK;
}

HRESULT CFilterGraph::GetNotifyFlags(LONG* plNoNotifyFlags)
{
    if (plNoNotifyFlags == nullptr) return E_POINTER;
    std::lock_guard lock(m_eventLock);
    *plNoNotifyFlags = m_nNoNotifyFlags;
    return S_OK;
}

HRESULT CFilterGraph::GetCapabilities(DWORD* pCapabilities)
{
    if (pCapabilities == nullptr) return E_POINTER;
    *pCapabilities = 0;
    return S_OK;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* pDuration)
{
    if (pDuration == nullptr) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* pCurrent)
{
    if (pCurrent == nullptr) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT CFilterGraph::get_Duration(REFTIME* pLength)
{
    if (pLength == nullptr) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT CFilterGraph::get_CurrentPosition(REFTIME* pllTime)
{
    if (pllTime == nullptr) return E_POINTER;
    return E_NOTIMPL;
}

template <typename I>
CComPtr<I> CFilterGraph::RendererInterface(REFIID riid)
{
    // Members are searched in the order they were added, and the first that answers wins; the lock
    // covers only the search, and the returned reference keeps the interface alive afterwards.
    std::lock_guard lock(m_lock);
    for (const auto& member : m_filters) {
        CComPtr<I> p;
        if (SUCCEEDED(member.pFilter->QueryInterface(riid, p.AsOut())) && p) return p;
    }
    return {};
}

// Yields E_NOINTERFACE while no member exposes the interface, for instance before Render has added
// a renderer.
#define FORWARD_TO_RENDERER(Interface, iid, call)          \
    CComPtr<Interface> p = RendererInterface<Interface>(iid); \
    if (!p) return E_NOINTERFACE;                            \
    return p->call

HRESULT CFilterGraph::put_Owner(OAHWND hOwner) { FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, put_Owner(hOwner)); }
HRESULT CFilterGraph::get_Owner(OAHWND* phOwner) { FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, get_Owner(phOwner)); }
HRESULT CFilterGraph::put_WindowStyle(LONG nStyle) { FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, put_WindowStyle(nStyle)); }
HRESULT CFilterGraph::get_WindowStyle(LONG* pnStyle) { FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, get_WindowStyle(pnStyle)); }
HRESULT CFilterGraph::put_Visible(LONG bVisible) { FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, put_Visible(bVisible)); }
HRESULT CFilterGraph::get_Visible(LONG* pbVisible) { FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, get_Visible(pbVisible)); }
HRESULT CFilterGraph::SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight)
{
    FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, SetWindowPosition(nLeft, nTop, nWidth, nHeight));
}
HRESULT CFilterGraph::GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight)
{
    FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, GetWindowPosition(pnLeft, pnTop, pnWidth, pnHeight));
}
HRESULT CFilterGraph::put_MessageDrain(OAHWND hDrain) { FORWARD_TO_RENDERER(IVideoWindow, IID_IVideoWindow, put_MessageDrain(hDrain)); }
HRESULT CFilterGraph::get_AvgTimePerFrame(REFTIME* pAvg) { FORWARD_TO_RENDERER(IBasicVideo, IID_IBasicVideo, get_AvgTimePerFrame(pAvg)); }
HRESULT CFilterGraph::GetVideoSize(LONG* pnWidth, LONG* pnHeight)
{
    FORWARD_TO_RENDERER(IBasicVideo, IID_IBasicVideo, GetVideoSize(pnWidth, pnHeight));
}
HRESULT CFilterGraph::GetCurrentImage(LONG* pcbSize, LONG* pImage)
{
    FORWARD_TO_RENDERER(IBasicVideo, IID_IBasicVideo, GetCurrentImage(pcbSize, pImage));
}

// -- CCaptureGraphBuilder --------------------------------------------------

HRESULT CCaptureGraphBuilder::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ICaptureGraphBuilder2) {
        *ppv = static_cast<ICaptureGraphBuilder2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CCaptureGraphBuilder::SetFiltergraph(IGraphBuilder* pGraph)
{
    if (pGraph == nullptr) return E_POINTER;
    if (m_pGraph) return E_UNEXPECTED;  // set once
    m_pGraph = pGraph;
    return S_OK;
}

HRESULT CCaptureGraphBuilder::GetFiltergraph(IGraphBuilder** ppGraph)
{
    if (ppGraph == nullptr) return E_POINTER;
    *ppGraph = m_pGraph.Get();
    // Before SetFiltergraph there is no graph to hand out; otherwise the graph comes back
    // referenced.
    if (*ppGraph == nullptr) return E_UNEXPECTED;
    (*ppGraph)->AddRef();
    return S_OK;
}

HRESULT CCaptureGraphBuilder::FindInterface(const GUID*, const GUID*, IBaseFilter* pFilter, REFIID riid, void** ppv)
{
    if (pFilter == nullptr || ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The filter itself, then the filters downstream of it.
    std::vector<CComPtr<IBaseFilter>> visit{CComPtr<IBaseFilter>(pFilter)};
    // The walk is depth first from a stack, and seen keeps a loop of connections from visiting a
    // filter twice. Each filter is asked before its pins, and only output pins lead on to a
    // downstream filter.
    std::set<IBaseFilter*> seen;
    while (!visit.empty()) {
        CComPtr<IBaseFilter> pNext = visit.back();
        visit.pop_back();
        if (!seen.insert(pNext.Get()).second) continue;
        if (SUCCEEDED(pNext->QueryInterface(riid, ppv)) && *ppv) return S_OK;
        for (auto& pPin : PinsOf(pNext)) {
            if (SUCCEEDED(pPin->QueryInterface(riid, ppv)) && *ppv) return S_OK;
            PIN_DIRECTION dir;
            CComPtr<IPin> pOther;
            if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pPin->ConnectedTo(&pOther)))
                if (CComPtr<IBaseFilter> pDown = FilterOf(pOther)) visit.push_back(pDown);
        }
    }
    return E_NOINTERFACE;
}

HRESULT CCaptureGraphBuilder::RenderStream(const GUID*, const GUID*, IUnknown* pSource, IBaseFilter* pIntermediate,
                                           IBaseFilter* pSink)
{
    if (pSource == nullptr) return E_POINTER;
    if (!m_pGraph) return E_UNEXPECTED;
    CComPtr<IPin> pOut;
    CComPtr<IBaseFilter> pSourceFilter;
    // pSource may be a pin, used as the output, or a filter, whose first free output pin is used.
    if (FAILED(pSource->QueryInterface(IID_IPin, pOut.AsOut()))) {
        if (FAILED(pSource->QueryInterface(IID_IBaseFilter, pSourceFilter.AsOut()))) return E_NOINTERFACE;
        pOut = FindUnconnectedPin(pSourceFilter, PINDIR_OUTPUT);
        if (!pOut) return VFW_E_NOT_CONNECTED;
    }
    if (pIntermediate) {
        CComPtr<IPin> pIn = FindUnconnectedPin(pIntermediate, PINDIR_INPUT);
        if (!pIn) return VFW_E_CANNOT_CONNECT;
        const HRESULT hr = m_pGraph->Connect(pOut, pIn);
        if (FAILED(hr)) return hr;
        // The stream continues from the intermediate's first free output; with none, the call ends
        // with S_OK and pSink is not connected.
        pOut = FindUnconnectedPin(pIntermediate, PINDIR_OUTPUT);
        if (!pOut) return S_OK;
    }
    if (pSink) {
        CComPtr<IPin> pIn = FindUnconnectedPin(pSink, PINDIR_INPUT);
        if (!pIn) return VFW_E_CANNOT_CONNECT;
        return m_pGraph->Connect(pOut, pIn);
    }
    // With no sink the graph renders the output, which adds a video renderer.
    return m_pGraph->Render(pOut);
}
