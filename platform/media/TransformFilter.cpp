/*
 * Wires the two pins to the filter. Each pin forwards its type checks, buffer sizing and received
 * samples to the filter's virtual methods. The filter starts the derived filter's streaming when
 * it leaves the stopped state with both pins connected, and ends it on Stop.
 */
#include "media/TransformFilter.h"

CTransformInputPin::CTransformInputPin(CTransformFilter* pFilter) : CBaseInputPin(pFilter, L"In"), m_pTransform(pFilter) {}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pType) { return m_pTransform->CheckInputType(pType); }

HRESULT CTransformInputPin::Receive(IMediaSample* pSample)
{
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    // Any result other than S_OK from the base pin, S_FALSE included, is passed back without
    // transforming the sample.
    if (hr != S_OK) return hr;
    return m_pTransform->Receive(pSample);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The output's type depends on the input's: it cannot stay connected alone.
    CBaseInputPin::BreakConnect();
    return S_OK;
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter* pFilter) : CBaseOutputPin(pFilter, L"Out"), m_pTransform(pFilter) {}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pType)
{
    CBasePin* pInput = m_pTransform->GetPin(0);
    // The output type is judged against the input's type, so the input must be connected first.
    if (!pInput->IsConnected()) return E_UNEXPECTED;
    return m_pTransform->CheckTransform(&pInput->CurrentMediaType(), pType);
}

HRESULT CTransformOutputPin::GetMediaType(int nPosition, CMediaType* pType) { return m_pTransform->GetMediaType(nPosition, pType); }

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    return m_pTransform->DecideBufferSize(pAllocator, pRequest);
}

CTransformFilter::CTransformFilter(const WCHAR* pszName, IUnknown*, REFCLSID clsid)
    : CBaseFilter(pszName, clsid), m_pInput(&m_input), m_pOutput(&m_output), m_input(this), m_output(this)
{
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int n)
{
    if (n == 0) return &m_input;
    if (n == 1) return &m_output;
    return nullptr;
}

HRESULT CTransformFilter::Pause()
{
    std::lock_guard lock(m_filterLock);
    // m_bStreaming keeps StartStreaming from running twice; if StartStreaming fails, the filter
    // stays stopped and the error is returned.
    if (m_state == State_Stopped && m_input.IsConnected() && m_output.IsConnected() && !m_bStreaming) {
        const HRESULT hr = StartStreaming();
        if (FAILED(hr)) return hr;
        m_bStreaming = true;
    }
    return CBaseFilter::Pause();
}

HRESULT CTransformFilter::Stop()
{
    std::lock_guard lock(m_filterLock);
    // The base filter is stopped before StopStreaming runs, and the flag is cleared so that the
    // next Pause starts streaming again.
    const HRESULT hr = CBaseFilter::Stop();
    if (m_bStreaming) {
        StopStreaming();
        m_bStreaming = false;
    }
    return hr;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    if (!m_output.IsConnected()) return S_OK;  // nowhere to send it
    CComPtr<IMediaSample> pOut;
    HRESULT hr = m_output.GetDeliveryBuffer(&pOut);
    if (FAILED(hr)) return hr;
    hr = Transform(pSample, pOut);
    // A dropped frame still counts as success for the upstream pin, and the unused output sample
    // is released by the smart pointer.
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;
    return m_output.Deliver(pOut);
}
