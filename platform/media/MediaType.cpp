/*
 * Gives media types an owner. The free functions copy, free and allocate AM_MEDIA_TYPE values on
 * the task allocator, and CMediaType wraps one so that its format block and its pUnk reference
 * live and die with the object. Every copy goes through CopyMediaType and every release goes
 * through FreeMediaType.
 */
#include "media/MediaType.h"

#include <cstdlib>
#include <cstring>

// A zero-byte request still allocates one byte, so a null result only ever means the allocation
// failed.
void* CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }
void CoTaskMemFree(void* pv) { std::free(pv); }

void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0 || type.pbFormat) CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* pType)
{
    if (pType == nullptr) return;
    FreeMediaType(*pType);
    CoTaskMemFree(pType);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSource)
{
    if (pDest == nullptr || pSource == nullptr) return E_POINTER;
    *pDest = *pSource;
    // The block is copied only when both its size and its pointer are set; otherwise the copy gets
    // neither, so it never shares the source's block.
    if (pSource->cbFormat != 0 && pSource->pbFormat) {
        pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSource->cbFormat));
        if (pDest->pbFormat == nullptr) {
            pDest->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pDest->pbFormat, pSource->pbFormat, pSource->cbFormat);
    } else {
        pDest->pbFormat = nullptr;
        pDest->cbFormat = 0;
    }
    if (pDest->pUnk) pDest->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource)
{
    auto* pType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pType == nullptr) return nullptr;
    if (FAILED(CopyMediaType(pType, pSource))) {
        CoTaskMemFree(pType);
        return nullptr;
    }
    return pType;
}

CMediaType::CMediaType()
{
    // Starting zeroed lets the copy constructors' assignment call Reset without freeing garbage.
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : CMediaType() { *this = other; }
CMediaType::CMediaType(const CMediaType& other) : CMediaType() { *this = static_cast<const AM_MEDIA_TYPE&>(other); }
CMediaType& CMediaType::operator=(const CMediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other)
{
    // Without this check, Reset would free the very block that is about to be copied.
    if (&other == this) return *this;
    Reset();
    if (FAILED(CopyMediaType(this, &other))) Reset();
    return *this;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

void CMediaType::Reset()
{
    FreeMediaType(*this);
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
}

BYTE* CMediaType::AllocFormatBuffer(ULONG cbNew)
{
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cbNew));
    // A zero size still yields a one-byte block, which is recorded with cbFormat 0.
    cbFormat = pbFormat ? cbNew : 0;
    if (pbFormat) std::memset(pbFormat, 0, cbNew);
    return pbFormat;
}

const VIDEOINFOHEADER* CMediaType::VideoInfo() const
{
    // The size check keeps a short block, say 10 bytes, from being read as a whole header.
    if (!IsEqualGUID(formattype, FORMAT_VideoInfo) || pbFormat == nullptr || cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(pbFormat);
}
