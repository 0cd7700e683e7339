/*
 * Implements the shared transform filter. Negotiation accepts 8-bit video in and offers a single
 * RGB565 type out at the kind's preview size, and the allocator is asked for one buffer of that
 * size. Transform passes each sample to the kind's TransformFrame, then sets the output's length,
 * times and sync point. CheckInputType also records the input size, which CheckTransform refreshes
 * through it.
 */
#include "PipeFilter.h"

extern const CLSID CLSID_PipeFilter = {0xB3BFB638, 0x5D87, 0x418E, {0xAC, 0x8C, 0xDC, 0xDF, 0x67, 0x61, 0xF0, 0x17}};

CPipeFilter::CPipeFilter(const WCHAR* pszName) : CTransformFilter(pszName, nullptr, CLSID_PipeFilter) {}

// A negative height marks top-down rows, so its absolute value is stored. The size is recorded
// only when the type carries a video header.
HRESULT CPipeFilter::CheckInputType(const CMediaType* pTypeIn)
{
    if (pTypeIn == nullptr) return E_POINTER;
    if (!IsEqualGUID(*pTypeIn->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pTypeIn->Subtype(), MEDIASUBTYPE_RGB8))
        return VFW_E_INVALIDMEDIATYPE;
    if (const VIDEOINFOHEADER* pInfo = pTypeIn->VideoInfo()) {
        m_nInputWidth = pInfo->bmiHeader.biWidth;
        m_nInputHeight = pInfo->bmiHeader.biHeight < 0 ? -pInfo->bmiHeader.biHeight : pInfo->bmiHeader.biHeight;
    }
    return S_OK;
}

HRESULT CPipeFilter::CheckTransform(const CMediaType* pTypeIn, const CMediaType* pTypeOut)
{
    if (pTypeIn == nullptr || pTypeOut == nullptr) return E_POINTER;
    const HRESULT hr = CheckInputType(pTypeIn);
    if (hr != S_OK) return hr;
    // Only the output's format type is checked, not its subtype or size.
    if (!IsEqualGUID(*pTypeOut->FormatType(), FORMAT_VideoInfo)) return E_INVALIDARG;
    return S_OK;
}

// Asks for one buffer of OutputBytes, for example 130 x 70 x 2 = 18200 for the MRZ kind. An
// allocator that grants less fails the connection.
HRESULT CPipeFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProperties)
{
    if (pAllocator == nullptr || pProperties == nullptr) return E_POINTER;
    if (!m_pInput->IsConnected()) return E_UNEXPECTED;
    pProperties->cBuffers = 1;
    pProperties->cbBuffer = OutputBytes();
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pAllocator->SetProperties(pProperties, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cBuffers < 1 || actual.cbBuffer < OutputBytes()) return E_FAIL;
    return S_OK;
}

HRESULT CPipeFilter::GetMediaType(int nPosition, CMediaType* pType)
{
    if (!m_pInput->IsConnected()) return E_UNEXPECTED;
    if (nPosition < 0) return E_INVALIDARG;
    // Only position 0 exists: RGB565 at 16 bits, at the kind's output size.
    if (nPosition > 0) return VFW_S_NO_MORE_ITEMS;
    if (pType == nullptr) return E_POINTER;
    FillVideoType(pType, MEDIASUBTYPE_RGB565, OutputWidth(), OutputHeight(), 16);
    return S_OK;
}

HRESULT CPipeFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    BYTE* pInData = nullptr;
    BYTE* pOutData = nullptr;
    pIn->GetPointer(&pInData);
    pOut->GetPointer(&pOutData);
    // The input length is bounded by the sample's buffer and floored at 0, so TransformFrame never
    // gets a span beyond the sample.
    const LONG cbIn = std::max<LONG>(0, std::min(pIn->GetActualDataLength(), pIn->GetSize()));
    TransformFrame(std::span<const BYTE>(pInData, size_t(cbIn)), std::span<BYTE>(pOutData, size_t(pOut->GetSize())));
    // The output claims what the input held, but never more than its own buffer.
    pOut->SetActualDataLength(std::max<LONG>(0, std::min(OutputLength(cbIn), pOut->GetSize())));
    REFERENCE_TIME tStart = 0, tStop = 0;
    // Times are copied only when the input has them, and every output sample is marked as a sync
    // point.
    if (SUCCEEDED(pIn->GetTime(&tStart, &tStop))) pOut->SetTime(&tStart, &tStop);
    pOut->SetSyncPoint(TRUE);
    return S_OK;
}
