// Media samples and the memory allocator that hands them out: a fixed set of
// buffers, each lent to one holder at a time and returned when the holder's
// last reference goes.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "media/DShow.h"
#include "media/MediaType.h"

class CMemAllocator;

// A sample whose buffer capacity is fixed at construction; its reference count tracks only the
// current loan, and reaching zero hands it back to the allocator rather than deleting it.
class CMediaSample final : public IMediaSample
{
public:
    CMediaSample(CMemAllocator* pAllocator, LONG cbBuffer);
    virtual ~CMediaSample() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** ppBuffer) override;
    // Capacity of the buffer, not the length of valid data.
    LONG GetSize() override { return LONG(m_buffer.size()); }
    HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT IsSyncPoint() override { return m_bSyncPoint ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL b) override
    {
        m_bSyncPoint = b != FALSE;
        return S_OK;
    }
    HRESULT IsPreroll() override { return m_bPreroll ? S_OK : S_FALSE; }
    HRESULT SetPreroll(BOOL b) override
    {
        m_bPreroll = b != FALSE;
        return S_OK;
    }
    LONG GetActualDataLength() override { return m_nActual; }
    HRESULT SetActualDataLength(LONG nLength) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** ppType) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* pType) override;
    HRESULT IsDiscontinuity() override { return m_bDiscontinuity ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL b) override
    {
        m_bDiscontinuity = b != FALSE;
        return S_OK;
    }

private:
    // Lets the allocator reset a sample and set its count when lending it.
    friend class CMemAllocator;
    void ResetForLoan();

    // Not a counted reference; GetBuffer takes one on the allocator for each loan instead.
    CMemAllocator* m_pAllocator;
    // Zero while the sample sits on the free list.
    std::atomic<long> m_nRefs{0};
    std::vector<BYTE> m_buffer;
    // Valid bytes, kept between 0 and the buffer size by SetActualDataLength.
    LONG m_nActual = 0;
    bool m_bTimeValid = false;
    // Without a stop time, GetTime reports start + 1.
    bool m_bStopValid = false;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    bool m_bSyncPoint = false;
    bool m_bPreroll = false;
    bool m_bDiscontinuity = false;
    // Null when no media type is attached.
    std::unique_ptr<CMediaType> m_pType;
};

class CMemAllocator final : public IMemAllocator
{
public:
    CMemAllocator() = default;
    virtual ~CMemAllocator();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    DECLARE_COM_REFCOUNT()

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD dwFlags) override;
    HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;

    // The most buffers and bytes one allocator grants.
    static constexpr LONG MAX_BUFFERS = 16;
    // 64 MiB; larger requests are clamped to it before alignment rounding.
    static constexpr LONG MAX_BUFFER_BYTES = 64 * 1024 * 1024;

private:
    std::mutex m_lock;
    std::condition_variable m_returned;
    // In order cBuffers, cbBuffer, cbAlign, cbPrefix: no buffers, alignment 1.
    ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
    // Set by SetProperties; Commit refuses until then.
    bool m_bPropsSet = false;
    bool m_bCommitted = false;
    // Owns every sample; m_free holds those not on loan.
    std::vector<std::unique_ptr<CMediaSample>> m_samples;
    std::vector<CMediaSample*> m_free;
    // Samples lent and not yet returned; while above zero, properties cannot change and the pool
    // cannot be rebuilt.
    int m_nOutstanding = 0;
};

// A new allocator object (one reference).
IMemAllocator* CreateMemAllocator();
