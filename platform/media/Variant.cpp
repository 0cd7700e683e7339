/*
 * Keeps each string in one malloc block: two UINTs of header, the first holding the character
 * count, then the characters and a terminating null. The returned pointer is the text, so freeing
 * and length reading step back over the header.
 */
#include "media/Variant.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/Checked.h"

BSTR SysAllocStringLen(const WCHAR* pch, UINT nChars)
{
    size_t cbChars = 0, cbAll = 0;
    // For example, with 2-byte WCHAR and 4-byte UINT, 3 characters need (3 + 1) * 2 = 8 bytes plus
    // 8 of header, 16 in all; a size that overflows returns null.
    if (!CheckedMul(size_t(nChars) + 1, sizeof(WCHAR), cbChars) || !CheckedAdd(cbChars, sizeof(UINT) * 2, cbAll))
        return nullptr;
    auto* pBlock = static_cast<BYTE*>(std::malloc(cbAll));
    if (pBlock == nullptr) return nullptr;
    std::memcpy(pBlock, &nChars, sizeof nChars);
    auto* pText = reinterpret_cast<WCHAR*>(pBlock + sizeof(UINT) * 2);
    // A null source yields nChars zero characters instead of copied text.
    if (pch) std::memcpy(pText, pch, size_t(nChars) * sizeof(WCHAR));
    else std::memset(pText, 0, size_t(nChars) * sizeof(WCHAR));
    pText[nChars] = L'\0';
    return pText;
}

BSTR SysAllocString(const WCHAR* psz)
{
    if (psz == nullptr) return nullptr;
    return SysAllocStringLen(psz, UINT(std::wcslen(psz)));
}

void SysFreeString(BSTR bstr)
{
    if (bstr) std::free(reinterpret_cast<BYTE*>(bstr) - sizeof(UINT) * 2);
}

UINT SysStringLen(BSTR bstr)
{
    if (bstr == nullptr) return 0;
    UINT n = 0;
    std::memcpy(&n, reinterpret_cast<BYTE*>(bstr) - sizeof(UINT) * 2, sizeof n);
    return n;
}

void VariantInit(VARIANT* pVar)
{
    if (pVar == nullptr) return;
    std::memset(pVar, 0, sizeof *pVar);
    pVar->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pVar)
{
    if (pVar == nullptr) return E_INVALIDARG;
    // Only strings and interfaces own anything; other types are just zeroed.
    if (pVar->vt == VT_BSTR) SysFreeString(pVar->bstrVal);
    else if (pVar->vt == VT_UNKNOWN && pVar->punkVal) pVar->punkVal->Release();
    VariantInit(pVar);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pDest, const VARIANT* pSource)
{
    if (pDest == nullptr || pSource == nullptr) return E_INVALIDARG;
    if (pDest == pSource) return S_OK;
    VariantClear(pDest);
    *pDest = *pSource;
    if (pSource->vt == VT_BSTR && pSource->bstrVal) {
        pDest->bstrVal = SysAllocStringLen(pSource->bstrVal, SysStringLen(pSource->bstrVal));
        if (pDest->bstrVal == nullptr) {
            VariantInit(pDest);
            return E_OUTOFMEMORY;
        }
    } else if (pSource->vt == VT_UNKNOWN && pSource->punkVal) {
        pSource->punkVal->AddRef();
    }
    return S_OK;
}
