/*
 * Implements the singly linked property bag. Write prepends a copied name and variant, Read walks
 * from the newest entry and copies out the first case-sensitive match, and the destructor frees
 * the names and clears the variants entry by entry.
 */
#include "PropertyBag.h"

#include <cwchar>

CPropertyBag::~CPropertyBag()
{
    // Entries go one by one, so a long list does not recurse.
    while (m_pFirst) {
        std::unique_ptr<Entry> pNext = std::move(m_pFirst->pNext);
        SysFreeString(m_pFirst->name);
        VariantClear(&m_pFirst->value);
        m_pFirst = std::move(pNext);
    }
}

HRESULT CPropertyBag::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    // Only the bag itself: not even the base interface answers.
    if (riid == IID_IPropertyBag) {
        *ppv = static_cast<IPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CPropertyBag::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*)
{
    if (pszPropName == nullptr || pVar == nullptr) return E_POINTER;
    for (Entry* p = m_pFirst.get(); p; p = p->pNext.get()) {
        if (std::wcscmp(p->name, pszPropName) == 0) return VariantCopy(pVar, &p->value);
    }
    return S_OK;
}

HRESULT CPropertyBag::Write(LPCOLESTR pszPropName, VARIANT* pVar)
{
    if (pszPropName == nullptr || pVar == nullptr) return E_POINTER;
    auto pEntry = std::make_unique<Entry>();
    pEntry->name = SysAllocString(pszPropName);
    VariantInit(&pEntry->value);
    // The value is initialised before the name check, so the entry dropped on E_OUTOFMEMORY holds
    // nothing to clear.
    if (pEntry->name == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = VariantCopy(&pEntry->value, pVar);
    if (FAILED(hr)) {
        // On a failed copy, only the name needs freeing, and the entry is discarded.
        SysFreeString(pEntry->name);
        return hr;
    }
    pEntry->pNext = std::move(m_pFirst);
    m_pFirst = std::move(pEntry);
    return S_OK;
}
