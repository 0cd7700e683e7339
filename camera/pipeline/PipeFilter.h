// The skeleton the pipeline's four transform filters share: 8-bit video in,
// an RGB565 preview out, one output buffer of the kind's preview size.
#pragma once

#include <span>

#include "media/TransformFilter.h"

// The filters' class identifier, and the name and merit of their template.
extern const CLSID CLSID_PipeFilter;
constexpr const WCHAR* PIPE_FILTER_NAME = L"PipeFilter";
constexpr DWORD PIPE_FILTER_MERIT = 0x00200000;

class CPipeFilter : public CTransformFilter
{
public:
    explicit CPipeFilter(const WCHAR* pszName);

    HRESULT CheckInputType(const CMediaType* pTypeIn) override;
    HRESULT CheckTransform(const CMediaType* pTypeIn, const CMediaType* pTypeOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProperties) override;
    HRESULT GetMediaType(int nPosition, CMediaType* pType) override;
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) final;

    LONG InputWidth() const { return m_nInputWidth; }
    LONG InputHeight() const { return m_nInputHeight; }

protected:
    // The kind's preview size (it may depend on the kind's mode).
    virtual int OutputWidth() const = 0;
    virtual int OutputHeight() const = 0;
    LONG OutputBytes() const { return LONG(OutputWidth()) * LONG(OutputHeight()) * 2; }
    // The kind's work on one frame: the input frame as it came, the output
    // buffer as the allocator made it.
    virtual void TransformFrame(std::span<const BYTE> frame, std::span<BYTE> preview) = 0;
    // The length the output sample claims for an input of cbIn bytes (it is
    // cut to the output buffer).
    virtual LONG OutputLength(LONG cbIn) const { return cbIn; }

private:
    LONG m_nInputWidth = 0;
    LONG m_nInputHeight = 0;
};

// An RGB565 pixel of a grey value, low byte first.
inline void PutRgb565(BYTE* pOut, BYTE v)
{
    pOut[0] = BYTE((((v >> 2) & 7) << 5) | (v >> 3));
    pOut[1] = BYTE((v & 0xF8) | (v >> 5));
}
