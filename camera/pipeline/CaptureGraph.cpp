/*
 * Builds, runs and tears down one capture graph per camera kind, keeping every COM object in the
 * caller's CaptureGraph between start and stop. A start goes in a fixed order: find the camera
 * driver, select the sensor through a short-lived source, create the real source, connect its
 * first pin to the transform's "In" pin, render the transform's outputs, fetch seven graph
 * interfaces, run the caller's hook, place the video window and run. bRunning turns true only
 * after Run succeeds, and a failed start keeps its transform filter for the next attempt. The file
 * also holds small helpers for property access, the "\Temp" folder, held frames and grey-to-RGB
 * spreading.
 */
#include "CaptureGraph.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "PreviewWindow.h"
#include "PropertyBag.h"
#include "core/Files.h"
#include "media/DeviceSearch.h"
#include "media/FilterGraph.h"

// Fields are name, sensor number and whether the stop clears the event window. mrz and iris both
// ask for sensor 2, and only finger skips the notify-window reset.
const GraphKind FINGER_GRAPH = {L"finger", 1, false};
const GraphKind FACE_GRAPH = {L"face", 0, true};
const GraphKind MRZ_GRAPH = {L"mrz", 2, true};
const GraphKind IRIS_GRAPH = {L"iris", 2, true};

namespace {
// Compared by name text rather than by address, so any GraphKind named "finger" takes the
// finger-only message paths.
bool IsFinger(const GraphKind& kind) { return std::wstring_view(kind.pszName) == L"finger"; }

// A message of the kind: every "@" stands for the kind's name.
void Report(const GraphKind& kind, const WCHAR* pszPattern, HRESULT hr = 0)
{
    std::wstring text;
    // Only "@" is replaced, so "pMC_@->Run()" for the face kind becomes "pMC_face->Run()".
    // Everything else, including any "%x", is handed on unchanged to ShowPipeMessage together with
    // hr.
    for (const WCHAR* p = pszPattern; *p; ++p) {
        if (*p == L'@') text += kind.pszName;
        else text += *p;
    }
    ShowPipeMessage(text.c_str(), hr);
}

// The capture source on the camera driver, loaded with its name.
HRESULT CreateCaptureSource(const GraphKind& kind, const std::wstring& camera, CaptureGraph& graph)
{
    const bool bFinger = IsFinger(kind);
    // The source lands in graph.pSource even if a later step fails, so ReleaseGraphObjects on the
    // next start or stop drops it.
    HRESULT hr = CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC, IID_IBaseFilter, graph.pSource.AsOut());
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pVideoCapture_@.CoCreateInstance(CLSID_VideoCapture)\n", hr);
        return hr;
    }
    CComPtr<IPersistPropertyBag> pPersist;
    hr = graph.pSource.QueryInterface(IID_IPersistPropertyBag, pPersist);
    if (FAILED(hr)) {
        Report(kind, bFinger ? L"FAILED(hr=0x%x) in pVideoCapture_finger.QueryInterface(&pPropertyBag_finger)\n"
                             : L"FAILED(hr=0x%x) in pVideoCapture_@.QueryInterface(&pPropertyBag)\n",
               hr);
        return hr;
    }
    auto pBag = CComPtr<CPropertyBag>::Adopt(new CPropertyBag());
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    // VariantClear frees the BSTR whether or not Write succeeded, so neither path leaks the copied
    // camera name.
    name.bstrVal = SysAllocString(camera.c_str());
    hr = pBag->Write(L"VCapName", &name);
    VariantClear(&name);
    if (FAILED(hr)) {
        Report(kind, bFinger ? L"FAILED(hr=0x%x) in PropBag_finger.Write(L\"VCapName\", &varCamName_finger)\n"
                             : L"FAILED(hr=0x%x) in PropBag.Write(L\"VCapName\", &varCamName)\n",
               hr);
        return hr;
    }
    // A source that cannot reach the driver shows itself when it is connected.
    pPersist->Load(pBag, nullptr);
    return S_OK;
}

// A short-lived source tells the driver which sensor the real one streams.
void SelectSensor(const std::wstring& camera, int nSensor)
{
    // Every failure here is reported and swallowed; BuildAndRunGraph goes on to create the real
    // source regardless.
    CComPtr<IBaseFilter> pTemporary;
    HRESULT hr = CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_ALL, IID_IBaseFilter, pTemporary.AsOut());
    if (FAILED(hr)) {
        ShowPipeMessage(L"FAILED(hr=0x%x) in p_InitVideoCapture.CoCreateInstance(CLSID_VideoCapture)\n", hr);
        return;
    }
    CComPtr<IPersistPropertyBag> pPersist;
    hr = pTemporary.QueryInterface(IID_IPersistPropertyBag, pPersist);
    if (FAILED(hr)) {
        ShowPipeMessage(L"FAILED(hr=0x%x) in p_InitVideoCapture.QueryInterface(&p_InitPropertyBag)\n", hr);
        return;
    }
    auto pBag = CComPtr<CPropertyBag>::Adopt(new CPropertyBag());
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(camera.c_str());
    hr = pBag->Write(L"VCapName", &name);
    VariantClear(&name);
    if (FAILED(hr)) {
        ShowPipeMessage(L"FAILED(hr=0x%x) in p_InitPropBag.Write(L\"VCapName\", &CamName)\n", hr);
        return;
    }
    pPersist->Load(pBag, nullptr);
    // A driver without IAMCameraControl is silently skipped.
    if (nSensor <= 2) {
        CComPtr<IAMCameraControl> pControl;
        if (SUCCEEDED(pTemporary.QueryInterface(IID_IAMCameraControl, pControl)))
            pControl->Set(262, nSensor, CameraControl_Flags_Manual);
    }
}

// The driver's name from the first device of the camera class; empty when none.
std::wstring FindCamera(const GraphKind& kind)
{
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    // Only the first device of the camera class is used, and its search handle is closed at once.
    // An empty name on failure is still passed on to SelectSensor and CreateCaptureSource.
    HANDLE hSearch = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
    if (hSearch == INVALID_HANDLE_VALUE) {
        ShowPipeMessage(IsFinger(kind) ? L"HANDLE handle = FindFirstDevice\r\n" : L"handle = NULL\r\n");
        return {};
    }
    CloseHandle(hSearch);
    return info.szLegacyName;
}

// Every output pin of the filter that is not yet connected goes to the renderer.
HRESULT RenderOutputPins(IGraphBuilder* pGraph, IBaseFilter* pFilter)
{
    CComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(&pEnum);
    if (FAILED(hr)) return hr;
    IPin* pPin = nullptr;
    // Next returns S_FALSE at the end, so any answer but S_OK stops the loop. Input pins and
    // output pins that are already connected are skipped, and the first failing Render ends the
    // whole walk with its HRESULT.
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        // Takes over the reference Next handed out, so a skipped pin or an early return still
        // releases it.
        auto pOwned = CComPtr<IPin>::Adopt(pPin);
        PIN_DIRECTION dir;
        CComPtr<IPin> pConnected;
        if (FAILED(pOwned->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
        if (SUCCEEDED(pOwned->ConnectedTo(&pConnected))) continue;
        hr = pGraph->Render(pOwned);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Everything but the transform filter, which a later start takes again.
void ReleaseGraphObjects(CaptureGraph& graph)
{
    // Dependent interfaces go first and the graph itself last. pFilter is left alone, so a filter
    // from a failed start is reused.
    graph.pAudio.Release();
    graph.pVideo.Release();
    graph.pWindow.Release();
    graph.pPosition.Release();
    graph.pSeeking.Release();
    graph.pEvents.Release();
    graph.pControl.Release();
    graph.pFilterIn.Release();
    graph.pFilterOut.Release();
    graph.pFilterBase.Release();
    graph.pSourceOut.Release();
    graph.pEnumPins.Release();
    graph.pSource.Release();
    graph.pBuilder.Release();
    graph.pGraph.Release();
}

// Reports a failed query with its own pattern and returns hr, so the chain in BuildAndRunGraph
// stops at the first missing interface.
template <typename I>
HRESULT QueryGraph(const GraphKind& kind, CaptureGraph& graph, REFIID riid, CComPtr<I>& out, const WCHAR* pszPattern)
{
    const HRESULT hr = graph.pGraph.QueryInterface(riid, out);
    if (FAILED(hr)) Report(kind, pszPattern, hr);
    return hr;
}
}

HRESULT BuildAndRunGraph(CaptureGraph& graph, const GraphKind& kind, const PreviewPlace& place,
                         const std::function<CComPtr<CPipeFilter>()>& makeFilter,
                         const std::function<void(CaptureGraph&)>& beforeWindow)
{
    const bool bFinger = IsFinger(kind);
    // Objects left over from a failed earlier start are dropped before new ones are made, which is
    // what lets a retry reuse the same CaptureGraph.
    ReleaseGraphObjects(graph);

    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, graph.pGraph.AsOut());
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                              graph.pBuilder.AsOut());
    if (FAILED(hr)) {
        if (!bFinger) Report(kind, L"pGraphBuilder_@\r\n");
        return hr;
    }
    hr = graph.pBuilder->SetFiltergraph(graph.pGraph);
    if (FAILED(hr)) {
        if (!bFinger) Report(kind, L"FAILED(hr=0x%x) in pCaptureGraphBuilder_@->SetFiltergraph(pGraphBuilder_@)\n", hr);
        return hr;
    }

    // A filter surviving a failed start is reused as is; finger and face report it and the build
    // continues.
    if (graph.pFilter) {
        if (bFinger || std::wstring_view(kind.pszName) == L"face") Report(kind, L"Could not create pF_@\r\n");
    } else {
        // A filter whose buffers find no memory is no filter: the start
        // reports it rather than ending the caller.
        try {
            // makeFilter may throw std::bad_alloc; anything else propagates to the caller.
            graph.pFilter = makeFilter();
        } catch (const std::bad_alloc&) {
            graph.pFilter.Release();
        }
        if (!graph.pFilter) {
            if (!bFinger) Report(kind, L"pF_@ == NULL\r\n");
            return E_OUTOFMEMORY;
        }
    }
    hr = graph.pFilter->QueryInterface(IID_IBaseFilter, graph.pFilterBase.AsOut());
    if (FAILED(hr) || !graph.pFilterBase) {
        if (bFinger)
            Report(kind, L"FAILED(hr=0x%x) in pF_finger->QueryInterface(IID_IBaseFilter,reinterpret_cast<void**>(&pFDecode_finger))\n", hr);
        else
            Report(kind, L"pFDecode_@ == NULL\r\n");
        // A successful query that still yields no pointer is turned into E_NOINTERFACE so the
        // caller sees a failure code.
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }

    // The sensor is chosen through a temporary source before the real source exists, on the same
    // driver name.
    const std::wstring camera = FindCamera(kind);
    SelectSensor(camera, kind.nSensor);
    hr = CreateCaptureSource(kind, camera, graph);
    if (FAILED(hr)) return hr;

    hr = graph.pGraph->AddFilter(graph.pSource, L"Video capture source");
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pGraphBuilder_@->AddFilter(pVideoCapture_@, L\"Video capture source\")\n", hr);
        return hr;
    }
    hr = graph.pSource->EnumPins(&graph.pEnumPins);
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pVideoCapture_@->EnumPins(&pEnumPin_@)\n", hr);
        return hr;
    }
    ULONG nFetched = 0;
    // Only the source's first pin is taken, and nFetched is not consulted; a null pin becomes
    // E_POINTER at the Connect below.
    hr = graph.pEnumPins->Next(1, &graph.pSourceOut, &nFetched);
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pEnumPin_@->Next(1L, &pFSrcPinOut_@, &ulFetched)\n", hr);
        return hr;
    }
    hr = graph.pGraph->AddFilter(graph.pFilterBase, L"Transform");
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pGraphBuilder_@->AddFilter(pFDecode_@, L\"Transform\")\n", hr);
        return hr;
    }
    hr = graph.pFilterBase->FindPin(L"In", &graph.pFilterIn);
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pFDecode_@->FindPin(L\"In\", &pFDecodePinIn_@)\n", hr);
        return hr;
    }
    hr = graph.pFilterBase->FindPin(L"Out", &graph.pFilterOut);
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pFDecode_@->FindPin(L\"Out\", &pFDecodePinOut_@)\n", hr);
        return hr;
    }
    // The source's pin is wired straight to the transform's "In" pin; the transform's outputs are
    // rendered only after this input is connected.
    hr = graph.pSourceOut ? graph.pGraph->Connect(graph.pSourceOut, graph.pFilterIn) : E_POINTER;
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pGraphBuilder_@->Connect(pFSrcPinOut_@, pFDecodePinIn_@)\n", hr);
        return hr;
    }
    hr = RenderOutputPins(graph.pGraph, graph.pFilterBase);
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in RenderOutputPins(pGraphBuilder_@, pFDecode_@)\n", hr);
        return hr;
    }

    // All seven interfaces are required: a graph lacking any one, IBasicAudio included, fails the
    // start with that query's HRESULT.
    if (FAILED(hr = QueryGraph(kind, graph, IID_IMediaControl, graph.pControl,
                               L"FAILED(hr=0x%x) in pGraphBuilder_@->QueryInterface(IID_IMediaControl, (void **)&pMC_@)\n")) ||
        FAILED(hr = QueryGraph(kind, graph, IID_IMediaEventEx, graph.pEvents,
                               L"FAILED(hr=0x%x) in pGraphBuilder_@->QueryInterface(IID_IMediaEventEx, (void **)&pME_@)\n")) ||
        FAILED(hr = QueryGraph(kind, graph, IID_IMediaSeeking, graph.pSeeking,
                               L"FAILED(hr=0x%x) in pGraphBuilder_@->QueryInterface(IID_IMediaSeeking, (void **)&pMS_@)\n")) ||
        FAILED(hr = QueryGraph(kind, graph, IID_IMediaPosition, graph.pPosition,
                               L"FAILED(hr=0x%x) in pGraphBuilder_@->QueryInterface(IID_IMediaPosition, (void **)&pMP_@)\n")) ||
        FAILED(hr = QueryGraph(kind, graph, IID_IVideoWindow, graph.pWindow,
                               L"FAILED(hr=0x%x) in pGraphBuilder_@->QueryInterface(IID_IVideoWindow, (void **)&pVW_@)\n")) ||
        FAILED(hr = QueryGraph(kind, graph, IID_IBasicVideo, graph.pVideo,
                               L"FAILED(hr=0x%x) in pGraphBuilder_@->QueryInterface(IID_IBasicVideo, (void **)&pBV_@)\n")) ||
        FAILED(hr = QueryGraph(kind, graph, IID_IBasicAudio, graph.pAudio,
                               L"FAILED(hr=0x%x) in pGraphBuilder_@->QueryInterface(IID_IBasicAudio, (void **)&pBA_@)\n")))
        return hr;

    // The hook sees the source and all interfaces in place while the graph is still stopped, so
    // properties written here apply before the first frame.
    if (beforeWindow) beforeWindow(graph);

    hr = graph.pWindow->put_Owner(reinterpret_cast<OAHWND>(place.hWnd));
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pVW_@->put_Owner((OAHWND)ghApp)\n", hr);
        return hr;
    }
    hr = graph.pWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pVW_@->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)\n", hr);
        return hr;
    }
    LONG nVideoWidth = 0, nVideoHeight = 0;
    // The window is moved only when the video size can be read; otherwise it keeps its default
    // place and the start carries on. The size values themselves go unused.
    if (graph.pVideo && SUCCEEDED(graph.pVideo->GetVideoSize(&nVideoWidth, &nVideoHeight))) {
        hr = graph.pWindow->SetWindowPosition(place.nLeft, place.nTop, place.nWidth, place.nHeight);
        if (FAILED(hr)) {
            Report(kind, L"FAILED(hr=0x%x) in pVW_@->SetWindowPosition(left, top, width, high)\n", hr);
            Report(kind, L"FAILED(hr=0x%x) in InitVideoWindow_@(ghApp,1, 1,left,top,width,high)\n", hr);
            return hr;
        }
    }
    ShowPreviewWindow(place.hWnd);

    // A failed Run leaves bRunning false, so StopAndReleaseGraph ignores this graph and the next
    // start clears its objects.
    hr = graph.pControl->Run();
    if (FAILED(hr)) {
        Report(kind, L"FAILED(hr=0x%x) in pMC_@->Run()\n", hr);
        return hr;
    }
    graph.bRunning = true;
    FocusPreviewWindow(place.hWnd);
    return S_OK;
}

// Looks the camera up again on every call, so it works with no graph built at all.
void SelectSensorOnce(const GraphKind& kind, int nSensor) { SelectSensor(FindCamera(kind), nSensor); }

bool StopAndReleaseGraph(CaptureGraph& graph, const GraphKind& kind)
{
    // Stops the graph, hides and detaches the window and clears the notify window before any
    // object is released, so none of these calls reaches a released interface.
    if (!graph.bRunning) return false;
    if (graph.pControl) graph.pControl->Stop();
    if (graph.pWindow) {
        graph.pWindow->put_Visible(OAFALSE);
        graph.pWindow->put_Owner(0);
    }
    if (kind.bNotifyWindow && graph.pEvents) graph.pEvents->SetNotifyWindow(0, 0, 0);
    ReleaseGraphObjects(graph);
    // Unlike ReleaseGraphObjects, the stop drops the transform filter, so the next start makes a
    // fresh one.
    graph.pFilter.Release();
    graph.bRunning = false;
    return true;
}

bool WriteCameraProperty(CaptureGraph& graph, LONG nProperty, LONG nValue)
{
    if (!graph.pSource) return false;
    CComPtr<IAMCameraControl> pControl;
    if (FAILED(graph.pSource.QueryInterface(IID_IAMCameraControl, pControl))) return false;
    pControl->Set(nProperty, nValue, CameraControl_Flags_Manual);
    return true;
}

bool ReadCameraProperty(CaptureGraph& graph, LONG nProperty, LONG* pnValue)
{
    if (!graph.pSource) return false;
    CComPtr<IAMCameraControl> pControl;
    if (FAILED(graph.pSource.QueryInterface(IID_IAMCameraControl, pControl))) return false;
    LONG nFlags = 0;
    // The driver's flags are read and discarded; pnValue is written only by the driver.
    return SUCCEEDED(pControl->Get(nProperty, pnValue, &nFlags));
}

void PruneTempFolder()
{
    WIN32_FIND_DATA data{};
    HANDLE hFind = FindFirstFile(L"\\Temp\\*.*", &data);
    if (hFind == INVALID_HANDLE_VALUE) return;
    // The first FindFirstFile result counts as one, so 52 listed entries make nEntries 52 and the
    // prune goes ahead.
    int nEntries = 1;
    while (FindNextFile(hFind, &data)) ++nEntries;
    FindClose(hFind);
    if (nEntries < 52) return;
    // The first entry listed stays; a sub-folder is not emptied, so its
    // deletion fails and it stays too.
    hFind = FindFirstFile(L"\\Temp\\*.*", &data);
    if (hFind == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> doomed;
    while (FindNextFile(hFind, &data)) doomed.push_back(std::wstring(L"\\Temp\\") + data.cFileName);
    FindClose(hFind);
    for (const auto& path : doomed) DeleteFile(path.c_str());
}

int CopyHeldFrame(std::mutex& frameLock, const std::vector<BYTE>& frame, void* pBuffer, int nSize)
{
    // The lock is held across the check and the copy, so the frame cannot be replaced or emptied
    // halfway.
    std::lock_guard lock(frameLock);
    if (frame.empty()) {
        ShowPipeMessage(L"Could not memcpy(pChar, pInBuffer, zSize)\r\n");
        return 0;
    }
    if (pBuffer == nullptr || nSize <= 0) return 0;
    // Copies the smaller size: a 1000-byte buffer and a 640-byte frame take 640 bytes, and the
    // rest of the buffer is left as it was.
    std::memcpy(pBuffer, frame.data(), std::min<size_t>(size_t(nSize), frame.size()));
    return 1;
}

int GreyToRgb24(const void* pRaw, void* pDecoded, size_t nPixels)
{
    if (pRaw == nullptr || pDecoded == nullptr) return 0;
    const auto* pIn = static_cast<const BYTE*>(pRaw);
    auto* pOut = static_cast<BYTE*>(pDecoded);
    // The output needs 3 * nPixels bytes: pixel i fills bytes 3i to 3i + 2, so 4 pixels write 12
    // bytes. nPixels 0 writes nothing and still returns 1.
    for (size_t i = 0; i < nPixels; ++i) pOut[3 * i] = pOut[3 * i + 1] = pOut[3 * i + 2] = pIn[i];
    return 1;
}
