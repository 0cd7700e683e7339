/*
 * Checks CPropertyBag through its COM methods. QueryInterface answers only IPropertyBag and nulls
 * the out pointer when it refuses. Read returns the latest value written under a name, comparing
 * names with case, and leaves the output VARIANT as it was when no name matches.
 */
#include <gtest/gtest.h>

#include "PropertyBag.h"

TEST(PipePropertyBag, AnswersOnlyItsOwnInterface)
{
    auto pBag = CComPtr<CPropertyBag>::Adopt(new CPropertyBag());
    // A non-null sentinel, so the next check shows that a refused query writes nullptr instead of
    // leaving pv alone.
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(pBag->QueryInterface(IID_IUnknown, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(pBag->QueryInterface(IID_IPropertyBag, &pv), S_OK);
    // The successful query took a reference, and the test gives it back here.
    static_cast<IPropertyBag*>(pv)->Release();
}

TEST(PipePropertyBag, NewestEntryOfAnExactNameWins)
{
    auto pBag = CComPtr<CPropertyBag>::Adopt(new CPropertyBag());
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 77;
    VARIANT out;
    VariantInit(&out);
    out.vt = VT_I4;
    out.lVal = -1;
    // Read still returns S_OK when nothing was written; only the unchanged lVal shows that no
    // value was found.
    EXPECT_EQ(pBag->Read(L"VCapName", &out, nullptr), S_OK);  // none written: untouched
    EXPECT_EQ(out.lVal, -1);

    for (const wchar_t* pszName : {L"CAM1:", L"CAM2:"}) {
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = SysAllocString(pszName);
        ASSERT_EQ(pBag->Write(L"VCapName", &name), S_OK);
        VariantClear(&name);
    }
    pBag->Write(L"Other", &value);
    ASSERT_EQ(pBag->Read(L"VCapName", &out, nullptr), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_STREQ(out.bstrVal, L"CAM2:");
    VariantClear(&out);
    out.vt = VT_I4;
    out.lVal = -1;
    pBag->Read(L"vcapname", &out, nullptr);  // names match with case
    EXPECT_EQ(out.lVal, -1);
}
