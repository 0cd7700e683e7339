/*
 * Implements the shared behaviour of filters and their pins. A filter moves between stopped,
 * paused and running, activating its connected pins on the change from stopped to paused and
 * deactivating them on the way back. A pin's Connect chooses a media type, calls the other pin's
 * ReceiveConnection and then its own CompleteConnect; for an output pin, CompleteConnect agrees on
 * an allocator with the input pin. Pins take the filter's recursive lock and forward their
 * reference counts to the filter. Derived classes supply the pins, the accepted and proposed
 * types, and the buffer sizes.
 */
#include "media/BaseFilter.h"

#include <cstring>
#include <cwchar>

#include "core/Strings.h"
#include "media/VectorEnum.h"

// Interface id NotifyEvent asks the graph for.
extern const GUID IID_IMediaEventSink = {0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

namespace {
// Each call gives the enumerator's caller a fresh copy from CreateMediaType, freed with
// DeleteMediaType as Connect does.
AM_MEDIA_TYPE* HandOutMediaType(CMediaType& type) { return CreateMediaType(&type); }

using CEnumPins = CVectorEnum<IEnumPins, CComPtr<IPin>, AddRefHandOut<IPin>, IID_IEnumPins>;
using CEnumMediaTypes = CVectorEnum<IEnumMediaTypes, CMediaType, HandOutMediaType, IID_IEnumMediaTypes>;

// A proposed type fits a partial one when every field the partial one names agrees.
bool FitsPartialType(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE* pPartial)
{
    // A null partial type fits everything; within one, GUID_NULL in a field means any value.
    if (pPartial == nullptr) return true;
    if (!IsEqualGUID(pPartial->majortype, GUID_NULL) && !IsEqualGUID(pPartial->majortype, type.majortype)) return false;
    if (!IsEqualGUID(pPartial->subtype, GUID_NULL) && !IsEqualGUID(pPartial->subtype, type.subtype)) return false;
    if (!IsEqualGUID(pPartial->formattype, GUID_NULL) && !IsEqualGUID(pPartial->formattype, type.formattype))
        return false;
    return true;
}

// Complete means all three GUIDs are set; Connect then tries that type alone.
bool IsCompleteType(const AM_MEDIA_TYPE* pType)
{
    return pType && !IsEqualGUID(pType->majortype, GUID_NULL) && !IsEqualGUID(pType->subtype, GUID_NULL) &&
           !IsEqualGUID(pType->formattype, GUID_NULL);
}
}

// -- CBasePin --------------------------------------------------------------

CBasePin::CBasePin(CBaseFilter* pFilter, PIN_DIRECTION direction, const WCHAR* pszId)
    : m_pFilter(pFilter), m_direction(direction), m_id(pszId ? pszId : L"")
{
}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *ppv = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// A pin has no count of its own, so a pin reference keeps the whole filter alive.
ULONG CBasePin::AddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::Release() { return m_pFilter->Release(); }

// Proposes no types unless overridden, so Connect then relies on the other pin's types.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::BreakConnect() { return S_OK; }

// The connection is recorded before ReceiveConnection so CompleteConnect sees it; on failure it is
// rolled back, and if the other pin had already accepted, that pin is disconnected too.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType& type)
{
    if (CheckMediaType(&type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    m_pConnected = pReceivePin;
    m_mt = type;
    HRESULT hr = pReceivePin->ReceiveConnection(this, &type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) return S_OK;
        pReceivePin->Disconnect();
    }
    BreakConnect();
    m_pConnected.Release();
    m_mt.Reset();
    return hr;
}

// Returns at the first type that connects; otherwise the last failure, or
// VFW_E_NO_ACCEPTABLE_TYPES when no type fit the partial one.
HRESULT CBasePin::TryTypes(IPin* pReceivePin, const AM_MEDIA_TYPE* pPartial, const std::vector<CMediaType>& types)
{
    HRESULT hrLast = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const CMediaType& type : types) {
        if (!FitsPartialType(type, pPartial)) continue;
        const HRESULT hr = AttemptConnection(pReceivePin, type);
        if (SUCCEEDED(hr)) return hr;
        hrLast = hr;
    }
    return hrLast;
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pType)
{
    if (pReceivePin == nullptr) return E_POINTER;
    std::lock_guard lock(m_pFilter->m_filterLock);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION other;
    // Pins of the same direction cannot connect, and a failing QueryDirection counts as a
    // mismatch.
    if (FAILED(pReceivePin->QueryDirection(&other)) || other == m_direction) return VFW_E_INVALID_DIRECTION;
    if (IsCompleteType(pType)) return AttemptConnection(pReceivePin, CMediaType(*pType));
    // Our own types first, then those the other pin proposes.
    std::vector<CMediaType> ours;
    // Collects proposals until GetMediaType returns anything but S_OK, such as
    // VFW_S_NO_MORE_ITEMS.
    for (int i = 0;; ++i) {
        CMediaType type;
        if (GetMediaType(i, &type) != S_OK) break;
        ours.push_back(type);
    }
    HRESULT hr = TryTypes(pReceivePin, pType, ours);
    if (SUCCEEDED(hr)) return hr;
    std::vector<CMediaType> theirs;
    CComPtr<IEnumMediaTypes> pEnum;
    // A pin without an enumerator leaves theirs empty; each type is copied and the enumerator's
    // copy freed.
    if (SUCCEEDED(pReceivePin->EnumMediaTypes(&pEnum)) && pEnum) {
        AM_MEDIA_TYPE* pNext = nullptr;
        while (pEnum->Next(1, &pNext, nullptr) == S_OK) {
            theirs.emplace_back(*pNext);
            DeleteMediaType(pNext);
        }
    }
    const HRESULT hrTheirs = TryTypes(pReceivePin, pType, theirs);
    if (SUCCEEDED(hrTheirs)) return hrTheirs;
    // If some of our types were tried and refused, our last error is returned; only when none of
    // ours fit the partial type does the result from their types decide.
    return hr == VFW_E_NO_ACCEPTABLE_TYPES ? hrTheirs : hr;
}

// The passive side takes the type as given, without calling back, and undoes the connection if
// CompleteConnect fails.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pType)
{
    if (pConnector == nullptr || pType == nullptr) return E_POINTER;
    std::lock_guard lock(m_pFilter->m_filterLock);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    const CMediaType type(*pType);
    if (CheckMediaType(&type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    m_pConnected = pConnector;
    m_mt = type;
    const HRESULT hr = CompleteConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        m_pConnected.Release();
        m_mt.Reset();
    }
    return hr;
}

HRESULT CBasePin::Disconnect()
{
    std::lock_guard lock(m_pFilter->m_filterLock);
    // Only this pin's side is undone; S_FALSE when nothing was connected.
    if (!IsConnected()) return S_FALSE;
    BreakConnect();
    m_pConnected.Release();
    m_mt.Reset();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** ppPin)
{
    // The caller receives its own reference.
    if (ppPin == nullptr) return E_POINTER;
    *ppPin = m_pConnected.Get();
    if (*ppPin == nullptr) return VFW_E_NOT_CONNECTED;
    (*ppPin)->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pType)
{
    if (pType == nullptr) return E_POINTER;
    // Zeroed first, so the caller's structure is defined even when not connected.
    std::memset(pType, 0, sizeof *pType);
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(pType, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (pInfo == nullptr) return E_POINTER;
    // The caller gets a filter reference it must release.
    pInfo->pFilter = m_pFilter;
    m_pFilter->AddRef();
    pInfo->dir = m_direction;
    CopyTerminated(std::wstring_view(m_id), pInfo->achName, MAX_PIN_NAME);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pDirection)
{
    if (pDirection == nullptr) return E_POINTER;
    *pDirection = m_direction;
    return S_OK;
}

HRESULT CBasePin::QueryId(WCHAR** ppszId)
{
    if (ppszId == nullptr) return E_POINTER;
    *ppszId = static_cast<WCHAR*>(CoTaskMemAlloc((m_id.size() + 1) * sizeof(WCHAR)));
    if (*ppszId == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(*ppszId, m_id.c_str(), m_id.size() + 1);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pType)
{
    if (pType == nullptr) return E_POINTER;
    const CMediaType type(*pType);
    // Any answer other than S_OK from CheckMediaType becomes S_FALSE, so errors read as a refusal.
    return CheckMediaType(&type) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr) return E_POINTER;
    std::vector<CMediaType> types;
    for (int i = 0;; ++i) {
        CMediaType type;
        if (GetMediaType(i, &type) != S_OK) break;
        types.push_back(type);
    }
    *ppEnum = new CEnumMediaTypes(std::move(types));
    return S_OK;
}

// -- CBaseOutputPin --------------------------------------------------------

HRESULT CBaseOutputPin::CompleteConnect(IPin* pReceivePin)
{
    CComPtr<IMemInputPin> pInput;
    // An output pin can connect only to a pin offering IMemInputPin.
    if (FAILED(pReceivePin->QueryInterface(IID_IMemInputPin, pInput.AsOut())) || !pInput) return VFW_E_NO_INTERFACE;
    // The input pin's allocator when it has one, else our own.
    CComPtr<IMemAllocator> pAllocator;
    // The single reference of a newly created allocator passes to pAllocator.
    if (FAILED(pInput->GetAllocator(&pAllocator)) || !pAllocator) pAllocator = CComPtr<IMemAllocator>::Adopt(CreateMemAllocator());
    ALLOCATOR_PROPERTIES request{};
    // The result is ignored, so a pin that fills nothing, as CBaseInputPin does, leaves request
    // zeroed, and a zero alignment then becomes 1.
    pInput->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) request.cbAlign = 1;
    HRESULT hr = DecideBufferSize(pAllocator, &request);
    if (FAILED(hr)) return hr;
    hr = pInput->NotifyAllocator(pAllocator, FALSE);
    if (FAILED(hr)) return hr;
    // Stored only once both steps succeed, so a failure leaves no allocator behind.
    m_pInputPin = pInput;
    m_pAllocator = pAllocator;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    // Decommit wakes any thread blocked in GetDeliveryBuffer before the allocator is dropped.
    if (m_pAllocator) m_pAllocator->Decommit();
    m_pAllocator.Release();
    m_pInputPin.Release();
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    // Commit builds the buffers and fails with VFW_E_SIZENOTSET if DecideBufferSize left no count
    // or size.
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (m_pAllocator) m_pAllocator->Decommit();
    return S_OK;
}

// Can block until a buffer returns, and fails once Inactive has decommitted the allocator.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample)
{
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(ppSample, nullptr, nullptr, 0);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(pSample);
}

// -- CBaseInputPin ---------------------------------------------------------

HRESULT CBaseInputPin::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IMemInputPin) {
        *ppv = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return CBasePin::QueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr) return E_POINTER;
    // Created on the first request and kept, so repeated calls return the same allocator.
    if (!m_pAllocator) m_pAllocator = CComPtr<IMemAllocator>::Adopt(CreateMemAllocator());
    *ppAllocator = m_pAllocator.Get();
    (*ppAllocator)->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL)
{
    if (pAllocator == nullptr) return E_POINTER;
    // The output pin's choice replaces any allocator that GetAllocator made.
    m_pAllocator = pAllocator;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr) return E_POINTER;
    // Samples are refused while stopped; paused and running both pass.
    if (m_pFilter->State() == State_Stopped) return VFW_E_WRONG_STATE;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    m_pAllocator.Release();
    return S_OK;
}

// -- CBaseFilter -----------------------------------------------------------

CBaseFilter::CBaseFilter(const WCHAR* pszName, REFCLSID clsid) : m_name(pszName ? pszName : L""), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
        *ppv = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CBaseFilter::GetClassID(CLSID* pClassId)
{
    if (pClassId == nullptr) return E_POINTER;
    *pClassId = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop()
{
    std::lock_guard lock(m_filterLock);
    HRESULT hr = S_OK;
    // Only a change away from paused or running deactivates pins; the first failure is returned,
    // but the filter still ends stopped.
    if (m_state != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin && pPin->IsConnected()) {
                const HRESULT hrPin = pPin->Inactive();
                if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
            }
        }
    }
    m_state = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause()
{
    std::lock_guard lock(m_filterLock);
    // Pins are activated only on the change from stopped to paused; the first failure returns at
    // once and leaves the state unchanged.
    if (m_state == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin && pPin->IsConnected()) {
                const HRESULT hr = pPin->Active();
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_state = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME)
{
    std::lock_guard lock(m_filterLock);
    if (m_state == State_Stopped) {
        // From stopped, Run goes through Pause first; the recursive lock lets Pause take it again.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    m_state = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* pState)
{
    if (pState == nullptr) return E_POINTER;
    *pState = m_state;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (ppEnum == nullptr) return E_POINTER;
    // Null pins from GetPin are skipped.
    std::vector<CComPtr<IPin>> pins;
    for (int i = 0; i < GetPinCount(); ++i)
        if (CBasePin* pPin = GetPin(i)) pins.emplace_back(pPin);
    *ppEnum = new CEnumPins(std::move(pins));
    return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR pszId, IPin** ppPin)
{
    if (pszId == nullptr || ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pPin = GetPin(i);
        // Exact, case-sensitive comparison of the ids.
        if (pPin && pPin->Id() == pszId) {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (pInfo == nullptr) return E_POINTER;
    CopyTerminated(std::wstring_view(m_name), pInfo->achName, MAX_FILTER_NAME);
    // The caller gets its own reference, although the filter itself holds none.
    pInfo->pGraph = m_pGraph;
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName)
{
    std::lock_guard lock(m_filterLock);
    // Not AddRef'd; a null graph means the filter has left it, and a null name keeps the current
    // name.
    m_pGraph = pGraph;
    if (pszName) m_name = pszName;
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(WCHAR** ppszVendorInfo)
{
    if (ppszVendorInfo) *ppszVendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG nEventCode, LONG_PTR nParam1, LONG_PTR nParam2)
{
    // S_FALSE outside a graph, E_NOTIMPL when the graph has no event sink, otherwise the sink's
    // own result.
    IFilterGraph* pGraph = m_pGraph;
    if (pGraph == nullptr) return S_FALSE;
    CComPtr<IMediaEventSink> pSink;
    if (FAILED(pGraph->QueryInterface(IID_IMediaEventSink, pSink.AsOut())) || !pSink) return E_NOTIMPL;
    return pSink->Notify(nEventCode, nParam1, nParam2);
}

// For example, 320 x 240 at 32 bits gives 320 * 240 * 4 = 307200 bytes, used for both the sample
// size and biSizeImage.
void FillVideoType(CMediaType* pType, const GUID& subtype, int nWidth, int nHeight, int nBitsPerPixel)
{
    pType->Reset();
    auto* pInfo = reinterpret_cast<VIDEOINFOHEADER*>(pType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    const ULONG cbImage = ULONG(nWidth) * ULONG(nHeight) * ULONG(nBitsPerPixel / 8);
    pType->SetType(&MEDIATYPE_Video);
    pType->SetSubtype(&subtype);
    pType->SetFormatType(&FORMAT_VideoInfo);
    pType->SetTemporalCompression(FALSE);
    pType->SetSampleSize(cbImage);
    // If the format buffer could not be allocated, the type fields are still set but no format
    // header is filled.
    if (pInfo == nullptr) return;
    pInfo->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    pInfo->bmiHeader.biWidth = nWidth;
    // A positive height marks the bitmap as bottom-up.
    pInfo->bmiHeader.biHeight = nHeight;
    pInfo->bmiHeader.biPlanes = 1;
    pInfo->bmiHeader.biBitCount = WORD(nBitsPerPixel);
    pInfo->bmiHeader.biCompression = BI_RGB;
    pInfo->bmiHeader.biSizeImage = cbImage;
}
