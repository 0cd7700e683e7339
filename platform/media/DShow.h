// The capture graph's interfaces, records, identifiers and codes: the part of
// the platform's streaming architecture the camera pipeline builds on (filter
// graph, capture graph builder, filters and pins, media types, allocators and
// samples, the graph's control, event, seeking, window and video interfaces,
// property bags and the camera-control interface).
#pragma once

#include "core/WinTypes.h"
#include "media/Com.h"
#include "media/Variant.h"
#include "ui/WinGdi.h"

// Declares the records, result and event codes, identifiers and abstract interfaces that the
// capture pipeline's graph, capture graph builder, filters, pins, allocators and samples pass
// between them. Filters join a graph, and their pins connect output to input over an agreed
// AM_MEDIA_TYPE. Samples come from allocators and reach filters through memory input pins. The
// graph's control, event, window and video interfaces drive and observe the whole. Every interface
// here has a protected destructor, so objects end through reference counting, never by deleting an
// interface pointer. Records handed out through these interfaces carry references or memory that
// the caller must release.
typedef LONGLONG REFERENCE_TIME;
typedef double REFTIME;
// Window handles travel as pointer-sized integers; the graph turns them back into HWND with
// reinterpret_cast, and a null value means no window.
typedef LONG_PTR OAHWND;
// GetEventHandle hands out the graph's event handle cast to this integer type, so a caller casts
// it back to HANDLE before waiting on it.
typedef LONG_PTR OAEVENT;
// Carries a FILTER_STATE value; the graph's GetState copies its stored state, 0 to 2, into one.
typedef LONG OAFilterState;
typedef const WCHAR* LPCOLESTR;
// True is -1 (all bits set), not 1, so LONG flags of this kind are best tested against OAFALSE
// rather than compared with TRUE.
#define OATRUE (-1)
#define OAFALSE (0)

// Codes of the streaming architecture.
#define VFW_S_NO_MORE_ITEMS MAKE_HRESULT_VALUE(0x00040103)
// The VFW_S_ codes have the high bit clear, so SUCCEEDED passes them, while code that tests for
// S_OK, as PinsOf does with Next, treats them as a stop.
#define VFW_S_STATE_INTERMEDIATE MAKE_HRESULT_VALUE(0x00040237)
#define VFW_E_INVALIDMEDIATYPE MAKE_HRESULT_VALUE(0x80040200)
#define VFW_E_INVALIDSUBTYPE MAKE_HRESULT_VALUE(0x80040201)
#define VFW_E_NEED_OWNER MAKE_HRESULT_VALUE(0x80040202)
#define VFW_E_ALREADY_CONNECTED MAKE_HRESULT_VALUE(0x80040204)
#define VFW_E_FILTER_ACTIVE MAKE_HRESULT_VALUE(0x80040205)
#define VFW_E_NO_ACCEPTABLE_TYPES MAKE_HRESULT_VALUE(0x80040207)
#define VFW_E_INVALID_DIRECTION MAKE_HRESULT_VALUE(0x80040208)
// FindUnconnectedPin counts a pin as free only when ConnectedTo returns exactly this code; any
// other failure leaves the pin unused.
#define VFW_E_NOT_CONNECTED MAKE_HRESULT_VALUE(0x80040209)
#define VFW_E_NO_ALLOCATOR MAKE_HRESULT_VALUE(0x8004020A)
#define VFW_E_RUNTIME_ERROR MAKE_HRESULT_VALUE(0x8004020B)
#define VFW_E_BUFFER_NOTSET MAKE_HRESULT_VALUE(0x8004020C)
#define VFW_E_BUFFER_OVERFLOW MAKE_HRESULT_VALUE(0x8004020D)
#define VFW_E_BADALIGN MAKE_HRESULT_VALUE(0x8004020E)
#define VFW_E_ALREADY_COMMITTED MAKE_HRESULT_VALUE(0x8004020F)
#define VFW_E_BUFFERS_OUTSTANDING MAKE_HRESULT_VALUE(0x80040210)
#define VFW_E_NOT_COMMITTED MAKE_HRESULT_VALUE(0x80040211)
#define VFW_E_SIZENOTSET MAKE_HRESULT_VALUE(0x80040212)
#define VFW_E_NO_INTERFACE MAKE_HRESULT_VALUE(0x80040215)
#define VFW_E_NOT_FOUND MAKE_HRESULT_VALUE(0x80040216)
#define VFW_E_CANNOT_CONNECT MAKE_HRESULT_VALUE(0x80040217)
#define VFW_E_CANNOT_RENDER MAKE_HRESULT_VALUE(0x80040218)
// The graph's ConnectDirect, Connect and Disconnect return this unless the graph is in
// State_Stopped.
#define VFW_E_NOT_STOPPED MAKE_HRESULT_VALUE(0x80040224)
#define VFW_E_WRONG_STATE MAKE_HRESULT_VALUE(0x80040227)
#define VFW_E_TYPE_NOT_ACCEPTED MAKE_HRESULT_VALUE(0x8004022A)
// ConnectDirect returns this when the filter of either pin is not a member of the graph, including
// when QueryPinInfo on that pin fails.
#define VFW_E_NOT_IN_GRAPH MAKE_HRESULT_VALUE(0x8004025F)
#define VFW_E_SAMPLE_TIME_NOT_SET MAKE_HRESULT_VALUE(0x80040249)
#define VFW_S_NO_STOP_TIME MAKE_HRESULT_VALUE(0x00040270)

// Graph events.
#define EC_COMPLETE 0x01
// WaitForCompletion stops on EC_COMPLETE, EC_USERABORT or EC_ERRORABORT; it takes any other event
// off the queue and passes over it.
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_DEVICE_LOST 0x1F
#define EC_STREAM_ERROR_STOPPED 0x06

// Window styles the pipeline gives the video window.
#ifndef WS_CHILD
#define WS_CHILD 0x40000000L
#endif
#ifndef WS_CLIPSIBLINGS
// Each style is defined only if the window headers have not done so already, so their values take
// precedence.
#define WS_CLIPSIBLINGS 0x04000000L
#endif
#ifndef WS_CLIPCHILDREN
#define WS_CLIPCHILDREN 0x02000000L
#endif

extern const GUID MEDIATYPE_Video;
extern const GUID MEDIASUBTYPE_RGB8;
extern const GUID MEDIASUBTYPE_RGB565;
extern const GUID MEDIASUBTYPE_RGB555;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID FORMAT_VideoInfo;
extern const GUID GUID_NULL;

extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_CaptureGraphBuilder2;
extern const CLSID CLSID_VideoCapture;
extern const CLSID CLSID_VideoRenderer;
extern const CLSID CLSID_MemoryAllocator;

// Each QueryInterface compares the requested IID with these; the graph answers IUnknown,
// IFilterGraph and IGraphBuilder with the same pointer.
extern const IID IID_IBaseFilter;
extern const IID IID_IMediaFilter;
extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IEnumMediaTypes;
extern const IID IID_IMemInputPin;
extern const IID IID_IMemAllocator;
extern const IID IID_IMediaSample;
extern const IID IID_IFilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_ICaptureGraphBuilder2;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaEventEx;
extern const IID IID_IMediaSeeking;
extern const IID IID_IMediaPosition;
extern const IID IID_IVideoWindow;
extern const IID IID_IBasicVideo;
extern const IID IID_IBasicAudio;
extern const IID IID_IPropertyBag;
extern const IID IID_IPersistPropertyBag;
extern const IID IID_IAMCameraControl;

// Stopped, Paused and Running are 0, 1 and 2; the graph stores one as its state and hands it out
// unchanged through GetState.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;
// FindUnconnectedPin, StreamOrder and FindInterface compare QueryDirection results with these to
// tell a filter's inputs from its outputs.
typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// Declared ahead so the records below can hold pointers to them before the interfaces are defined.
struct IBaseFilter;
struct IFilterGraph;
struct IPin;
struct IErrorLog;

// QueryPinInfo fills this record; the caller owns the pFilter reference and must release it, which
// FilterOf in the graph does by adopting it into a CComPtr.
typedef struct _PinInfo {
    IBaseFilter* pFilter;  // holds a reference
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

// The caller of QueryFilterInfo releases pGraph when it isn't null.
typedef struct _FilterInfo {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;  // holds a reference, or null
} FILTER_INFO;

// A media type owns pUnk and the cbFormat bytes at pbFormat, whose layout formattype names;
// because a plain struct copy would share those pointers, records are copied with CopyMediaType
// and emptied with FreeMediaType.
typedef struct _AMMediaType {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
} AM_MEDIA_TYPE;

typedef struct tagVIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

// SetProperties takes a request and reports the values actually used through pActual, so a caller
// reads pActual rather than relying on its request.
typedef struct _AllocatorProperties {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

// Media types handed out by an interface belong to the caller.
void FreeMediaType(AM_MEDIA_TYPE& type);
// DeleteMediaType is for records from CreateMediaType, such as those IEnumMediaTypes::Next hands
// out; FreeMediaType empties a record the caller holds itself, such as one ConnectionMediaType
// filled.
void DeleteMediaType(AM_MEDIA_TYPE* pType);
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSource);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource);

// Next hands out up to cPins referenced pins; PinsOf in the graph asks for one at a time and takes
// any result other than S_OK as the end.
struct IEnumPins : IUnknown {
    virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cPins) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** ppEnum) = 0;

protected:
    ~IEnumPins() = default;
};

struct IEnumMediaTypes : IUnknown {
    // Each type is made with CreateMediaType; the caller deletes it.
    virtual HRESULT Next(ULONG cTypes, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cTypes) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** ppEnum) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

// Connect is called on the output pin with the input pin as its argument, which is how the graph's
// ConnectDirect uses it; a null pType leaves the choice of media type to the two pins.
struct IPin : IUnknown {
    virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT Disconnect() = 0;
    // Fails with VFW_E_NOT_CONNECTED on a free pin; on success the peer comes back referenced, and
    // the graph's callers keep it in a CComPtr so it gets released.
    virtual HRESULT ConnectedTo(IPin** ppPin) = 0;
    // Fills a record the caller supplies; the caller empties it afterwards with FreeMediaType.
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* pDirection) = 0;
    virtual HRESULT QueryId(WCHAR** ppszId) = 0;  // the caller frees the text with CoTaskMemFree
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;

protected:
    ~IPin() = default;
};

// Text handed out by QueryId is allocated this way and goes back through CoTaskMemFree, not delete
// or free.
void* CoTaskMemAlloc(SIZE_T cb);
void CoTaskMemFree(void* pv);

// GetSize is the buffer's capacity and GetActualDataLength the part holding data; the data length
// never exceeds the capacity, since SetActualDataLength refuses larger values.
struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL bIsSyncPoint) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL bIsPreroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    // VFW_E_BUFFER_OVERFLOW (length unchanged) for more than the buffer holds.
    virtual HRESULT SetActualDataLength(LONG nLength) = 0;
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** ppType) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL bDiscontinuity) = 0;

protected:
    ~IMediaSample() = default;
};

struct IMemAllocator : IUnknown {
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    // Waits for a free buffer; VFW_E_NOT_COMMITTED once decommitted.
    virtual HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD dwFlags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* pBuffer) = 0;

protected:
    ~IMemAllocator() = default;
};

// The input side of the sample path: the upstream pin settles a shared allocator through
// GetAllocator and NotifyAllocator, then hands each filled sample to Receive.
struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** ppAllocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) = 0;
    virtual HRESULT Receive(IMediaSample* pSample) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;

protected:
    ~IMemInputPin() = default;
};

// The graph drives these through ChangeState, calling Stop from the sources toward the renderers,
// and Pause or Run(0) from the renderers toward the sources.
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
    virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) = 0;

protected:
    ~IMediaFilter() = default;
};

// AddFilter calls JoinFilterGraph with the graph and the name it settled on; RemoveFilter and the
// graph's destructor call it with two nulls to detach the filter.
struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
    virtual HRESULT FindPin(LPCWSTR pszId, IPin** ppPin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
    // The graph is not referenced by the filter (the graph holds the filter).
    virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName) = 0;
    virtual HRESULT QueryVendorInfo(WCHAR** ppszVendorInfo) = 0;

protected:
    ~IBaseFilter() = default;
};

// The graph's EnumFilters fills one with a copy of the member list taken under its lock, so
// filters added or removed later don't change an enumeration in progress.
struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilters, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cFilters) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** ppEnum) = 0;

protected:
    ~IEnumFilters() = default;
};

struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pszName) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR pszName, IBaseFilter** ppFilter) = 0;
    virtual HRESULT ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT Disconnect(IPin* pPin) = 0;

protected:
    ~IFilterGraph() = default;
};

struct IGraphBuilder : IFilterGraph {
    // Connects directly, with any media type the two pins agree on.
    virtual HRESULT Connect(IPin* pOut, IPin* pIn) = 0;
    // Renders an output pin: a video output gets the video renderer.
    virtual HRESULT Render(IPin* pOut) = 0;
    virtual HRESULT Abort() = 0;

protected:
    ~IGraphBuilder() = default;
};

// SetFiltergraph comes first and only once: RenderStream and GetFiltergraph return E_UNEXPECTED
// until a graph is set, and a second SetFiltergraph returns it too.
struct ICaptureGraphBuilder2 : IUnknown {
    virtual HRESULT SetFiltergraph(IGraphBuilder* pGraph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** ppGraph) = 0;
    // The builder ignores pCategory and pType here and searches the filter, its pins and
    // everything downstream of them for riid.
    virtual HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                                  void** ppv) = 0;
    virtual HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                 IBaseFilter* pIntermediate, IBaseFilter* pSink) = 0;

protected:
    ~ICaptureGraphBuilder2() = default;
};

// The graph's Run, Pause and Stop move every member filter; its GetState ignores msTimeout and
// reports the state last reached, never an intermediate one.
struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pState) = 0;
    virtual HRESULT StopWhenReady() = 0;

protected:
    ~IMediaControl() = default;
};

// The graph queues events in arrival order; the handle from GetEventHandle stays signalled while
// the queue holds any, so a caller can wait on it and then call GetEvent with a zero timeout.
struct IMediaEvent : IUnknown {
    virtual HRESULT GetEventHandle(OAEVENT* phEvent) = 0;
    // E_ABORT when no event came within the time (milliseconds of the terminal clock).
    virtual HRESULT GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG msTimeout) = 0;
    virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* plEventCode) = 0;
    virtual HRESULT CancelDefaultHandling(LONG lEventCode) = 0;
    virtual HRESULT RestoreDefaultHandling(LONG lEventCode) = 0;
    virtual HRESULT FreeEventParams(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;

protected:
    ~IMediaEvent() = default;
};

struct IMediaEventEx : IMediaEvent {
    // Posts lMessage to the window whenever an event is queued (null window: none).
    virtual HRESULT SetNotifyWindow(OAHWND hWnd, LONG lMessage, LONG_PTR lInstanceData) = 0;
    // The graph accepts only 0 and 1 here; 1 stops the posted messages while events still queue.
    virtual HRESULT SetNotifyFlags(LONG lNoNotifyFlags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* plNoNotifyFlags) = 0;

protected:
    ~IMediaEventEx() = default;
};

// The graph's GetCapabilities reports 0, so it offers neither of these bits.
#define AM_SEEKING_CanGetCurrentPos 0x8
#define AM_SEEKING_AbsolutePositioning 0x1

struct IMediaSeeking : IUnknown {
    virtual HRESULT GetCapabilities(DWORD* pCapabilities) = 0;
    virtual HRESULT GetDuration(LONGLONG* pDuration) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* pCurrent) = 0;
    virtual HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) = 0;

protected:
    ~IMediaSeeking() = default;
};

struct IMediaPosition : IUnknown {
    virtual HRESULT get_Duration(REFTIME* pLength) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME llTime) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* pllTime) = 0;

protected:
    ~IMediaPosition() = default;
};

// The graph serves each of these by forwarding to the first member filter, in the order filters
// were added, that answers IID_IVideoWindow; with none it returns E_NOINTERFACE.
struct IVideoWindow : IUnknown {
    virtual HRESULT put_Owner(OAHWND hOwner) = 0;
    virtual HRESULT get_Owner(OAHWND* phOwner) = 0;
    virtual HRESULT put_WindowStyle(LONG nStyle) = 0;
    virtual HRESULT get_WindowStyle(LONG* pnStyle) = 0;
    virtual HRESULT put_Visible(LONG bVisible) = 0;
    virtual HRESULT get_Visible(LONG* pbVisible) = 0;
    // In the owner's client coordinates.
    virtual HRESULT SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) = 0;
    virtual HRESULT GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) = 0;
    virtual HRESULT put_MessageDrain(OAHWND hDrain) = 0;

protected:
    ~IVideoWindow() = default;
};

// The graph forwards these the same way, to the first member that answers IID_IBasicVideo.
struct IBasicVideo : IUnknown {
    virtual HRESULT get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) = 0;
    virtual HRESULT GetVideoSize(LONG* pnWidth, LONG* pnHeight) = 0;
    // The last frame shown as a packed DIB (header, then pixels); with a null
    // image the size it needs. E_OUTOFMEMORY when *pcbSize is too small.
    virtual HRESULT GetCurrentImage(LONG* pcbSize, LONG* pImage) = 0;

protected:
    ~IBasicVideo() = default;
};

struct IBasicAudio : IUnknown {
    virtual HRESULT put_Volume(LONG nVolume) = 0;
    virtual HRESULT get_Volume(LONG* pnVolume) = 0;
    virtual HRESULT put_Balance(LONG nBalance) = 0;
    virtual HRESULT get_Balance(LONG* pnBalance) = 0;

protected:
    ~IBasicAudio() = default;
};

struct IPropertyBag : IUnknown {
    virtual HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Write(LPCOLESTR pszPropName, VARIANT* pVar) = 0;

protected:
    ~IPropertyBag() = default;
};

struct IPersistPropertyBag : IPersist {
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Save(IPropertyBag* pPropBag, BOOL bClearDirty, BOOL bSaveAllProperties) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

#define CameraControl_Flags_Auto 0x0001
#define CameraControl_Flags_Manual 0x0002

struct IAMCameraControl : IUnknown {
    virtual HRESULT GetRange(LONG nProperty, LONG* pnMin, LONG* pnMax, LONG* pnSteppingDelta, LONG* pnDefault,
                             LONG* pnCapsFlags) = 0;
    virtual HRESULT Set(LONG nProperty, LONG nValue, LONG nFlags) = 0;
    virtual HRESULT Get(LONG nProperty, LONG* pnValue, LONG* pnFlags) = 0;

protected:
    ~IAMCameraControl() = default;
};
