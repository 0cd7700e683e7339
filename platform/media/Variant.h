// Automation strings and variants, as far as property bags use them.
#pragma once

#include "core/WinTypes.h"
#include "media/Com.h"

typedef WCHAR* BSTR;
typedef unsigned short VARTYPE;

#define VT_EMPTY 0
#define VT_NULL 1
#define VT_I2 2
#define VT_I4 3
#define VT_BSTR 8
#define VT_BOOL 11
#define VT_UNKNOWN 13
#define VT_UI4 19
#define DISP_E_TYPEMISMATCH MAKE_HRESULT_VALUE(0x80020005)
#define DISP_E_BADVARTYPE MAKE_HRESULT_VALUE(0x80020008)

typedef struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        SHORT iVal;
        SHORT boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
    };
} VARIANT;

// A string with its length kept before the characters; null stays null.
BSTR SysAllocString(const WCHAR* psz);
BSTR SysAllocStringLen(const WCHAR* pch, UINT nChars);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);

void VariantInit(VARIANT* pVar);
HRESULT VariantClear(VARIANT* pVar);
// pDest is cleared first; strings are copied, interfaces gain a reference.
HRESULT VariantCopy(VARIANT* pDest, const VARIANT* pSource);
