// Base classes of filters and pins: state changes, pin enumeration,
// connection with media-type agreement, and the allocator a connected output
// pin agrees on with its input pin. A pin lives as long as its filter: its
// references are the filter's.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "media/Allocator.h"
#include "media/DShow.h"
#include "media/MediaType.h"

extern const IID IID_IMediaEventSink;

// How a filter reports graph events (EC_ codes) to the graph it is in.
struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(LONG nEventCode, LONG_PTR nParam1, LONG_PTR nParam2) = 0;

protected:
    ~IMediaEventSink() = default;
};

class CBaseFilter;

class CBasePin : public IPin
{
public:
    CBasePin(CBaseFilter* pFilter, PIN_DIRECTION direction, const WCHAR* pszId);
    virtual ~CBasePin();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pType) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pType) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** ppPin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pType) override;
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT QueryDirection(PIN_DIRECTION* pDirection) override;
    HRESULT QueryId(WCHAR** ppszId) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pType) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

    // What the pin accepts, and the types it proposes in order of preference.
    virtual HRESULT CheckMediaType(const CMediaType* pType) = 0;
    virtual HRESULT GetMediaType(int nPosition, CMediaType* pType);
    // Called when a connection is agreed; a failure undoes it.
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    virtual HRESULT BreakConnect();
    // Called on the filter's change from stopped to paused and back.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    bool IsConnected() const { return m_pConnected.Get() != nullptr; }
    IPin* GetConnected() const { return m_pConnected.Get(); }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    const std::wstring& Id() const { return m_id; }
    PIN_DIRECTION Direction() const { return m_direction; }
    CBaseFilter* Filter() const { return m_pFilter; }

protected:
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType& type);
    HRESULT TryTypes(IPin* pReceivePin, const AM_MEDIA_TYPE* pPartial, const std::vector<CMediaType>& types);

    CBaseFilter* m_pFilter;
    PIN_DIRECTION m_direction;
    std::wstring m_id;
    CComPtr<IPin> m_pConnected;
    CMediaType m_mt;
};

class CBaseOutputPin : public CBasePin
{
public:
    CBaseOutputPin(CBaseFilter* pFilter, const WCHAR* pszId) : CBasePin(pFilter, PINDIR_OUTPUT, pszId) {}

    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The buffer count and size this pin wants of the agreed allocator.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** ppSample);
    HRESULT Deliver(IMediaSample* pSample);

protected:
    CComPtr<IMemInputPin> m_pInputPin;
    CComPtr<IMemAllocator> m_pAllocator;
};

class CBaseInputPin : public CBasePin, public IMemInputPin
{
public:
    CBaseInputPin(CBaseFilter* pFilter, const WCHAR* pszId) : CBasePin(pFilter, PINDIR_INPUT, pszId) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // Checks that the filter streams; derived pins do the work after it.
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT ReceiveCanBlock() override { return S_OK; }
    HRESULT BreakConnect() override;

protected:
    CComPtr<IMemAllocator> m_pAllocator;
};

class CBaseFilter : public IBaseFilter
{
public:
    CBaseFilter(const WCHAR* pszName, REFCLSID clsid);
    virtual ~CBaseFilter();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    DECLARE_COM_REFCOUNT()

    HRESULT GetClassID(CLSID* pClassId) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    HRESULT FindPin(LPCWSTR pszId, IPin** ppPin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName) override;
    HRESULT QueryVendorInfo(WCHAR** ppszVendorInfo) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    FILTER_STATE State() const { return m_state; }
    IFilterGraph* Graph() const { return m_pGraph; }
    // Reports an event to the graph (nothing outside a graph).
    HRESULT NotifyEvent(LONG nEventCode, LONG_PTR nParam1, LONG_PTR nParam2);

protected:
    friend class CBasePin;
    std::recursive_mutex m_filterLock;
    FILTER_STATE m_state = State_Stopped;
    IFilterGraph* m_pGraph = nullptr;  // the graph holds the filter, not the other way round
    std::wstring m_name;
    CLSID m_clsid;
};

// Fills a video media type for a bottom-up RGB frame of the given size.
void FillVideoType(CMediaType* pType, const GUID& subtype, int nWidth, int nHeight, int nBitsPerPixel);
