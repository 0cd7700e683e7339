/*
 * Hands out a fixed pool of equal-size sample buffers: SetProperties fixes the count and size,
 * Commit builds the pool, and GetBuffer lends a free sample, blocking while none is free. A
 * sample's last Release returns it through ReleaseBuffer. One mutex guards the pool, the free list
 * and the outstanding count, and a condition variable wakes borrowers when a sample comes back or
 * the allocator is decommitted.
 */
#include "media/Allocator.h"

#include <algorithm>

CMediaSample::CMediaSample(CMemAllocator* pAllocator, LONG cbBuffer)
    : m_pAllocator(pAllocator), m_buffer(size_t(cbBuffer))
{
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return ULONG(m_nRefs.fetch_add(1) + 1); }

ULONG CMediaSample::Release()
{
    // fetch_sub returns the old value, so n is the count after this release; a count of 1 before
    // gives 0 and sends the sample back.
    const long n = m_nRefs.fetch_sub(1) - 1;
    // The last holder gives the buffer back; the allocator owns the object.
    if (n == 0) m_pAllocator->ReleaseBuffer(this);
    return ULONG(n);
}

// Clears everything a previous holder set, so a re-lent sample starts with no length, times, flags
// or media type; the buffer bytes themselves are kept.
void CMediaSample::ResetForLoan()
{
    m_nActual = 0;
    m_bTimeValid = m_bStopValid = false;
    m_bSyncPoint = m_bPreroll = m_bDiscontinuity = false;
    m_pType.reset();
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = m_buffer.data();
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (pStart == nullptr || pEnd == nullptr) return E_POINTER;
    if (!m_bTimeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_tStart;
    *pEnd = m_bStopValid ? m_tStop : m_tStart + 1;
    return m_bStopValid ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (pStart == nullptr) {
        m_bTimeValid = m_bStopValid = false;
        return S_OK;
    }
    m_bTimeValid = true;
    m_tStart = *pStart;
    m_bStopValid = pEnd != nullptr;
    if (pEnd) m_tStop = *pEnd;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG nLength)
{
    // Anything from 0 to the capacity inclusive is accepted: with a 1008-byte buffer, 1008 passes
    // and 1009 is refused.
    if (nLength < 0 || size_t(nLength) > m_buffer.size()) return VFW_E_BUFFER_OVERFLOW;
    m_nActual = nLength;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppType)
{
    if (ppType == nullptr) return E_POINTER;
    if (!m_pType) {
        *ppType = nullptr;
        return S_FALSE;
    }
    *ppType = CreateMediaType(m_pType.get());
    return *ppType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pType)
{
    // The sample keeps its own copy, so the caller may free its type afterwards.
    if (pType == nullptr) m_pType.reset();
    else m_pType = std::make_unique<CMediaType>(*pType);
    return S_OK;
}

IMemAllocator* CreateMemAllocator() { return new CMemAllocator(); }

CMemAllocator::~CMemAllocator() = default;

HRESULT CMemAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    // Properties change only while decommitted and with nothing on loan, since Commit sizes the
    // pool from them.
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    if (m_nOutstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
    if (pRequest->cbAlign < 0 || pRequest->cbPrefix < 0 || pRequest->cBuffers < 0 || pRequest->cbBuffer < 0)
        return E_INVALIDARG;
    const LONG cbAlign = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
    // Zero means 1; any other alignment must be a power of two: 16 passes (16 & 15 == 0), 24 fails
    // (24 & 23 == 16).
    if ((cbAlign & (cbAlign - 1)) != 0) return VFW_E_BADALIGN;
    // Buffers are granted up to the allocator's limits, rounded up to the alignment.
    m_props.cBuffers = std::min(pRequest->cBuffers, MAX_BUFFERS);
    LONG cb = std::min(pRequest->cbBuffer, MAX_BUFFER_BYTES);
    // Rounds up to the alignment: cbBuffer 1000 with cbAlign 16 gives (1000 + 15) / 16 * 16 =
    // 1008.
    cb = (cb + cbAlign - 1) / cbAlign * cbAlign;
    m_props.cbBuffer = cb;
    m_props.cbAlign = cbAlign;
    m_props.cbPrefix = pRequest->cbPrefix;
    m_bPropsSet = true;
    *pActual = m_props;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (pProps == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    *pProps = m_props;
    return S_OK;
}

HRESULT CMemAllocator::Commit()
{
    std::lock_guard lock(m_lock);
    if (m_bCommitted) return S_OK;
    if (!m_bPropsSet || m_props.cBuffers == 0 || m_props.cbBuffer == 0) return VFW_E_SIZENOTSET;
    // The pool is rebuilt only when the count or size changed, and rebuilding destroys every
    // sample, so none may be on loan; otherwise the earlier samples and free list are reused.
    if (m_samples.empty() || LONG(m_samples.size()) != m_props.cBuffers || m_samples[0]->GetSize() != m_props.cbBuffer) {
        if (m_nOutstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
        m_samples.clear();
        m_free.clear();
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            m_samples.push_back(std::make_unique<CMediaSample>(this, m_props.cbBuffer));
            m_free.push_back(m_samples.back().get());
        }
    }
    m_bCommitted = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    std::lock_guard lock(m_lock);
    // Samples stay allocated; waiting GetBuffer callers wake and return VFW_E_NOT_COMMITTED.
    m_bCommitted = false;
    m_returned.notify_all();
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)
{
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = nullptr;
    std::unique_lock lock(m_lock);
    // Waits until a sample is free or the allocator is decommitted; the time arguments and flags
    // are ignored.
    m_returned.wait(lock, [&] { return !m_bCommitted || !m_free.empty(); });
    if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
    CMediaSample* pSample = m_free.back();
    m_free.pop_back();
    ++m_nOutstanding;
    pSample->ResetForLoan();
    // The borrower gets exactly one reference; its Release brings the count to 0 and returns the
    // sample.
    pSample->m_nRefs = 1;
    AddRef();  // the allocator outlives every sample it has lent
    *ppBuffer = pSample;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (pBuffer == nullptr) return E_POINTER;
    {
        std::lock_guard lock(m_lock);
        m_free.push_back(static_cast<CMediaSample*>(pBuffer));
        --m_nOutstanding;
        m_returned.notify_all();
    }
    // The reference taken in GetBuffer is dropped after the lock scope ends, so the mutex is not
    // held should that be the last one.
    Release();
    return S_OK;
}
