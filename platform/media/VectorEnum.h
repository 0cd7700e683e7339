// CVectorEnum: an enumerator of the graph objects (IEnumPins,
// IEnumMediaTypes, IEnumFilters) over a copy of the items taken when it was
// made. Next hands out up to the count asked, each item through HandOut (a
// null from it ends the batch), Skip and Reset move the cursor, Clone
// copies the items and the cursor. It answers for IUnknown and riidEnum.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "media/Com.h"

template <class IEnum, class Item, auto HandOut, const IID& riidEnum>
class CVectorEnum final : public IEnum
{
public:
    using Out = decltype(HandOut(std::declval<Item&>()));

    explicit CVectorEnum(std::vector<Item> items, size_t nNext = 0) : m_items(std::move(items)), m_nNext(nNext) {}
    virtual ~CVectorEnum() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == riidEnum) {
            *ppv = static_cast<IEnum*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    DECLARE_COM_REFCOUNT()

    HRESULT Next(ULONG cItems, Out* ppItems, ULONG* pcFetched) override
    {
        if (ppItems == nullptr) return E_POINTER;
        if (cItems != 1 && pcFetched == nullptr) return E_INVALIDARG;
        ULONG n = 0;
        while (n < cItems && m_nNext < m_items.size()) {
            ppItems[n] = HandOut(m_items[m_nNext++]);
            if (ppItems[n] == nullptr) break;
            ++n;
        }
        if (pcFetched) *pcFetched = n;
        return n == cItems ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG cItems) override
    {
        m_nNext = std::min(m_items.size(), m_nNext + cItems);
        return m_nNext < m_items.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_nNext = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** ppEnum) override
    {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = new CVectorEnum(m_items, m_nNext);
        return S_OK;
    }

private:
    std::vector<Item> m_items;
    size_t m_nNext;
};

// An interface pointer handed out with a reference of its own.
template <class T>
T* AddRefHandOut(CComPtr<T>& p)
{
    p->AddRef();
    return p.Get();
}
