/*
 * Tests the sample allocator's lending of buffers and its decommit, and the copying of strings in
 * VARIANTs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/testing/HostThread.h"
#include "media/Allocator.h"
#include "media/Variant.h"

namespace {
// Builds an allocator with cBuffers buffers of cbBuffer bytes, alignment 1 and no prefix, and
// commits it so GetBuffer can lend at once.
CComPtr<IMemAllocator> CommittedAllocator(LONG cBuffers, LONG cbBuffer)
{
    auto pAllocator = CComPtr<IMemAllocator>::Adopt(CreateMemAllocator());
    ALLOCATOR_PROPERTIES want{cBuffers, cbBuffer, 1, 0}, actual{};
    EXPECT_EQ(pAllocator->SetProperties(&want, &actual), S_OK);
    EXPECT_EQ(pAllocator->Commit(), S_OK);
    return pAllocator;
}
}

TEST(MediaAllocator, SampleRefusesALengthBeyondItsBuffer)
{
    auto pAllocator = CommittedAllocator(1, 100);
    CComPtr<IMediaSample> pSample;
    ASSERT_EQ(pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(pSample->GetSize(), 100);
    EXPECT_EQ(pSample->SetActualDataLength(100), S_OK);
    // A length past the buffer or below zero is refused, and the refused calls leave the earlier
    // length of 100 in place.
    EXPECT_EQ(pSample->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(pSample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(pSample->GetActualDataLength(), 100);
}

TEST(MediaAllocator, LendsEachBufferOnceAndWaitsForItsReturn)
{
    auto pAllocator = CommittedAllocator(1, 16);
    CComPtr<IMediaSample> pFirst;
    ASSERT_EQ(pAllocator->GetBuffer(&pFirst, nullptr, nullptr, 0), S_OK);
    pFirst->SetActualDataLength(8);
    std::atomic<bool> bGot{false};
    std::atomic<pid_t> nWaiter{0};
    std::thread waiter([&] {
        nWaiter = HostThreadId();
        CComPtr<IMediaSample> pSecond;
        // This second GetBuffer blocks, since the only buffer is still lent out.
        EXPECT_EQ(pAllocator->GetBuffer(&pSecond, nullptr, nullptr, 0), S_OK);
        EXPECT_EQ(pSecond->GetActualDataLength(), 0);  // a returned buffer comes back reset
        bGot = true;
    });
    // Once the waiter is asleep and still has no buffer, it must be waiting in GetBuffer.
    // Releasing the first sample returns the buffer and wakes it.
    WaitUntilHostThreadSleeps(nWaiter, [&] { return bGot.load(); });
    EXPECT_FALSE(bGot);
    pFirst.Release();
    waiter.join();
    EXPECT_TRUE(bGot);
}

TEST(MediaAllocator, DecommitReleasesAWaiterAndRefusesNewLoans)
{
    auto pAllocator = CommittedAllocator(1, 16);
    CComPtr<IMediaSample> pHeld;
    ASSERT_EQ(pAllocator->GetBuffer(&pHeld, nullptr, nullptr, 0), S_OK);
    std::atomic<pid_t> nWaiter{0};
    std::atomic<bool> bReturned{false};
    std::thread waiter([&] {
        nWaiter = HostThreadId();
        CComPtr<IMediaSample> pNone;
        // With the allocator decommitted, a waiter blocked in GetBuffer returns
        // VFW_E_NOT_COMMITTED instead of a sample.
        EXPECT_EQ(pAllocator->GetBuffer(&pNone, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
        bReturned = true;
    });
    WaitUntilHostThreadSleeps(nWaiter, [&] { return bReturned.load(); });
    pAllocator->Decommit();
    waiter.join();
    ALLOCATOR_PROPERTIES want{2, 32, 1, 0}, actual{};
    // New properties are refused while a sample is still out, and accepted once it is released.
    EXPECT_EQ(pAllocator->SetProperties(&want, &actual), VFW_E_BUFFERS_OUTSTANDING);
    pHeld.Release();
    EXPECT_EQ(pAllocator->SetProperties(&want, &actual), S_OK);
}

TEST(MediaVariant, CopiesStringsAndClearsThem)
{
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(L"CAM1:");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // The copy gets its own string of the same five characters, and clearing resets the VARIANT to
    // VT_EMPTY.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_STREQ(b.bstrVal, L"CAM1:");
    EXPECT_EQ(SysStringLen(b.bstrVal), 5u);
    VariantClear(&a);
    VariantClear(&b);
    EXPECT_EQ(b.vt, VT_EMPTY);
}
