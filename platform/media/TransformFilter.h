// The base of a transform filter: one input pin "In" and one output pin
// "Out"; every input sample gets an output sample from the output allocator,
// the derived filter's Transform fills it, and it goes downstream. A filter
// derives from it and supplies the type checks, the output type, the buffer
// size and the transform itself.
#pragma once

#include "media/BaseFilter.h"

class CTransformFilter;

class CTransformInputPin final : public CBaseInputPin
{
public:
    explicit CTransformInputPin(CTransformFilter* pFilter);
    HRESULT CheckMediaType(const CMediaType* pType) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT BreakConnect() override;

private:
    CTransformFilter* m_pTransform;
};

class CTransformOutputPin final : public CBaseOutputPin
{
public:
    explicit CTransformOutputPin(CTransformFilter* pFilter);
    HRESULT CheckMediaType(const CMediaType* pType) override;
    HRESULT GetMediaType(int nPosition, CMediaType* pType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;

private:
    CTransformFilter* m_pTransform;
};

class CTransformFilter : public CBaseFilter
{
public:
    CTransformFilter(const WCHAR* pszName, IUnknown* pOuter, REFCLSID clsid);
    virtual ~CTransformFilter();

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    // What a derived filter supplies.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;
    virtual HRESULT CheckInputType(const CMediaType* pTypeIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* pTypeIn, const CMediaType* pTypeOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProperties) = 0;
    virtual HRESULT GetMediaType(int nPosition, CMediaType* pType) = 0;
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }

    // One input sample: transform it and send the result on. S_FALSE from
    // Transform drops the frame.
    virtual HRESULT Receive(IMediaSample* pSample);

protected:
    CTransformInputPin* m_pInput;
    CTransformOutputPin* m_pOutput;

private:
    CTransformInputPin m_input;
    CTransformOutputPin m_output;
    bool m_bStreaming = false;
};
