// The property bag that hands the camera's driver name to the capture
// source: entries newest first, a write never replaces an earlier entry,
// a read takes the first entry of that exact name.
#pragma once

#include <memory>
#include <string>

#include "media/DShow.h"

class CPropertyBag final : public IPropertyBag
{
public:
    CPropertyBag() = default;
    virtual ~CPropertyBag();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    DECLARE_COM_REFCOUNT()

    // 0 and the value untouched when no entry has the name.
    HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
    HRESULT Write(LPCOLESTR pszPropName, VARIANT* pVar) override;

private:
    struct Entry {
        BSTR name = nullptr;
        VARIANT value{};
        std::unique_ptr<Entry> pNext;
    };
    std::unique_ptr<Entry> m_pFirst;
};
