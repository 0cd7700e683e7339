// Pieces the media tests build graphs with: a property bag and a waiting helper.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "media/DShow.h"
#include "media/TransformFilter.h"

class CTestPropertyBag final : public IPropertyBag
{
public:
    explicit CTestPropertyBag(std::wstring driver) : m_driver(std::move(driver)) {}
    virtual ~CTestPropertyBag() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IPropertyBag || riid == IID_IUnknown) {
            *ppv = static_cast<IPropertyBag*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    DECLARE_COM_REFCOUNT()
    HRESULT Read(LPCOLESTR pszName, VARIANT* pVar, IErrorLog*) override
    {
        if (std::wstring(pszName) != L"VCapName") return E_INVALIDARG;
        pVar->vt = VT_BSTR;
        pVar->bstrVal = SysAllocString(m_driver.c_str());
        return S_OK;
    }
    HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

private:
    std::wstring m_driver;
};

// A capture source loaded on the camera driver.
inline CComPtr<IBaseFilter> LoadedCaptureSource(const wchar_t* pszDriver = L"CAM1:")
{
    CComPtr<IBaseFilter> pSource;
    if (FAILED(CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC, IID_IBaseFilter, pSource.AsOut()))) return {};
    CComPtr<IPersistPropertyBag> pPersist;
    if (FAILED(pSource->QueryInterface(IID_IPersistPropertyBag, pPersist.AsOut()))) return {};
    auto pBag = CComPtr<IPropertyBag>::Adopt(new CTestPropertyBag(pszDriver));
    if (FAILED(pPersist->Load(pBag, nullptr))) return {};
    return pSource;
}

// Real time passes while virtual time is moved on in steps, until the
// condition holds or thirty seconds have gone (a frame can take long on a
// busy host under the sanitizers).
inline bool AdvanceUntil(const std::function<bool()>& condition, uint64_t nStepMs = 66)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        TerminalClock::Advance(nStepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Turns each 8-bit frame into a 4 x 4 RGB565 picture of its pixels at
// columns 178k and rows 120k, bottom-up as DIBs are.
class CSampleFilter final : public CTransformFilter
{
public:
    CSampleFilter() : CTransformFilter(L"Sample", nullptr, GUID_NULL) {}
    HRESULT CheckInputType(const CMediaType* pType) override
    {
        const VIDEOINFOHEADER* pInfo = pType->VideoInfo();
        if (!IsEqualGUID(*pType->Subtype(), MEDIASUBTYPE_RGB8) || !pInfo) return VFW_E_TYPE_NOT_ACCEPTED;
        m_nWidth = pInfo->bmiHeader.biWidth;
        return S_OK;
    }
    HRESULT CheckTransform(const CMediaType* pIn, const CMediaType* pOut) override
    {
        if (CheckInputType(pIn) != S_OK || !IsEqualGUID(*pOut->Subtype(), MEDIASUBTYPE_RGB565)) return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProps) override
    {
        pProps->cBuffers = 1;
        pProps->cbBuffer = 32;
        ALLOCATOR_PROPERTIES actual{};
        return pAllocator->SetProperties(pProps, &actual);
    }
    HRESULT GetMediaType(int nPosition, CMediaType* pType) override
    {
        if (nPosition > 0) return VFW_S_NO_MORE_ITEMS;
        FillVideoType(pType, MEDIASUBTYPE_RGB565, 4, 4, 16);
        return S_OK;
    }
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override
    {
        BYTE *pSource = nullptr, *pDest = nullptr;
        pIn->GetPointer(&pSource);
        pOut->GetPointer(&pDest);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const unsigned v = pSource[size_t(y) * 120 * size_t(m_nWidth) + size_t(x) * 178];
                const size_t i = (size_t(3 - y) * 4 + size_t(x)) * 2;
                pDest[i] = BYTE((((v >> 2) & 7) << 5) | (v >> 3));
                pDest[i + 1] = BYTE((v & 0xF8) | (v >> 5));
            }
        pOut->SetActualDataLength(32);
        return S_OK;
    }

private:
    LONG m_nWidth = 0;
};
