// The enumerators of pins, media types and filters share one cursor over a
// copy of their items: batches, skipping past the end, reset and clone.
#include <gtest/gtest.h>

#include "media/MediaType.h"
#include "media/VectorEnum.h"

namespace {
AM_MEDIA_TYPE* CopyType(CMediaType& type) { return CreateMediaType(&type); }
using CTypeEnum = CVectorEnum<IEnumMediaTypes, CMediaType, CopyType, IID_IEnumMediaTypes>;

std::vector<CMediaType> ThreeTypes()
{
    std::vector<CMediaType> types(3);
    for (size_t i = 0; i < types.size(); ++i) types[i].SetSampleSize(ULONG(100 + i));
    return types;
}

// The sample sizes of the next nCount types, with what Next answered.
std::vector<ULONG> Fetch(IEnumMediaTypes* pEnum, ULONG nCount, HRESULT* phr)
{
    std::vector<AM_MEDIA_TYPE*> got(nCount, nullptr);
    ULONG nFetched = 99;
    *phr = pEnum->Next(nCount, got.data(), &nFetched);
    std::vector<ULONG> sizes;
    for (ULONG i = 0; i < nFetched; ++i) {
        sizes.push_back(got[i]->lSampleSize);
        DeleteMediaType(got[i]);
    }
    return sizes;
}
}

TEST(VectorEnum, HandsOutBatchesSkipsResetsAndClonesItsCursor)
{
    IEnumMediaTypes* pEnum = new CTypeEnum(ThreeTypes());
    HRESULT hr = E_FAIL;
    EXPECT_EQ(Fetch(pEnum, 2, &hr), (std::vector<ULONG>{100, 101}));
    EXPECT_EQ(hr, S_OK);

    IEnumMediaTypes* pClone = nullptr;
    ASSERT_EQ(pEnum->Clone(&pClone), S_OK);
    EXPECT_EQ(Fetch(pEnum, 2, &hr), (std::vector<ULONG>{102}));
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(Fetch(pClone, 1, &hr), (std::vector<ULONG>{102}));
    EXPECT_EQ(hr, S_OK);

    EXPECT_EQ(pEnum->Reset(), S_OK);
    EXPECT_EQ(pEnum->Skip(2), S_OK);
    EXPECT_EQ(pEnum->Skip(5), S_FALSE);
    EXPECT_TRUE(Fetch(pEnum, 1, &hr).empty());
    EXPECT_EQ(hr, S_FALSE);

    // A batch of more than one needs somewhere to say how many came.
    AM_MEDIA_TYPE* got[2] = {};
    EXPECT_EQ(pEnum->Next(2, got, nullptr), E_INVALIDARG);
    EXPECT_EQ(pEnum->Next(1, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(pEnum->Clone(nullptr), E_POINTER);

    void* pv = nullptr;
    EXPECT_EQ(pEnum->QueryInterface(IID_IEnumPins, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    ASSERT_EQ(pEnum->QueryInterface(IID_IEnumMediaTypes, &pv), S_OK);
    EXPECT_EQ(pv, static_cast<void*>(pEnum));
    static_cast<IEnumMediaTypes*>(pv)->Release();

    pClone->Release();
    EXPECT_EQ(pEnum->Release(), 0u);
}
