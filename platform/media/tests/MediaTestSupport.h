// Pieces the media tests build graphs with: a property bag and a waiting helper.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "media/DShow.h"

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
// condition holds or two seconds have gone.
inline bool AdvanceUntil(const std::function<bool()>& condition, uint64_t nStepMs = 66)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        TerminalClock::Advance(nStepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
