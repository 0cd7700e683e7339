// Slap splitting through the SDK: the fingers handed out must be the
// splitter's own, copied, owned by the caller, and narrowed on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "FingerTrim.h"
#include "Identify.h"
#include "SlapSplit.h"
#include "bench/slap/CardSlaps.h"

namespace {

// Checks that MNT_SnipFingerImage hands out the same fingers SlapSplitQuick gives for a card slap,
// as caller-owned copies, cut to a width that is a multiple of 4 when asked. It also checks that
// refused calls write nothing. SplitterFingers runs the splitter directly to get the reference
// pixels. CFingerArray seeds every caller slot with width -7, so any slot the SDK fills can be
// told apart, and releases those slots through MNT_FreeFingerImage when it goes out of scope.
// PixelAt gives each position a value derived from x and y, so trimmed rows can be checked without
// keeping the original.
BYTE PixelAt(int x, int y) { return BYTE((x * 7 + y * 13) & 0xFF); }

// The caller's array of fingers, released with the SDK's own call.
struct CFingerArray {
    explicit CFingerArray(size_t nSize) : fingers(nSize, FingerImage{nullptr, -7, -7}) {}
    ~CFingerArray()
    {
        for (FingerImage& finger : fingers) {
            // Only slots whose width changed were written by the SDK, so only those are freed;
            // untouched slots hold no pixels.
            if (finger.width != -7) MNT_FreeFingerImage(&finger);
        }
    }
    std::vector<FingerImage> fingers;
};

// What the splitter itself hands out for the image as the SDK asks for it.
struct SplitterFinger {
    int nWidth, nHeight;
    std::vector<BYTE> pixels;
};
std::vector<SplitterFinger> SplitterFingers(const CardSlap& slap, int nCount)
{
    SlapSplitResultType* pResult = nullptr;
    std::vector<SplitterFinger> out;
    // The splitter takes height before width, while MNT_SnipFingerImage below takes width first
    // for the same image.
    if (SlapSplitQuick(250, 250, slap.pixels.data(), slap.nHeight, slap.nWidth, nCount, 0, &pResult) == SLAP_OK) {
        for (int i = 0; i < pResult->nFingerCount; ++i) {
            const SlapFingerRecord& f = pResult->pFingers[i];
            // Copies each finger's bytes, rows packed at f.nWidth, so the reference outlives the
            // splitter's result destroyed below.
            out.push_back({f.nWidth, f.nHeight,
                           std::vector<BYTE>(f.pImage, f.pImage + size_t(f.nWidth) * size_t(f.nHeight))});
        }
    }
    DestroySlapSplitResult1(&pResult);
    return out;
}

}  // namespace

TEST(FingerTrim, KeepsTheFirstMultipleOf4PixelsOfEveryRow)
{
    const struct {
        int nWidth, nExpected;
    } cases[] = {{101, 100}, {100, 100}, {103, 100}, {5, 4}, {4, 4}};
    for (const auto& c : cases) {
        const int nHeight = 9;
        std::vector<BYTE> pixels(size_t(c.nWidth) * nHeight);
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < c.nWidth; ++x) pixels[size_t(y) * size_t(c.nWidth) + size_t(x)] = PixelAt(x, y);
        const std::vector<BYTE> original = pixels;
        int nWidth = c.nWidth;
        // Trims in place and updates nWidth. The kept rows are repacked tightly, so row y starts
        // at y * nWidth, not at y times the old width.
        TrimRowsToMultipleOf4(pixels, nWidth, nHeight);
        ASSERT_EQ(nWidth, c.nExpected) << c.nWidth;
        if (c.nWidth == c.nExpected) {
            EXPECT_EQ(pixels, original) << c.nWidth;
            continue;
        }
        // For width 103 cut to 100, pixel (99, 8) of the packed output must still equal
        // PixelAt(99, 8).
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x)
                ASSERT_EQ(pixels[size_t(y) * size_t(nWidth) + size_t(x)], PixelAt(x, y))
                    << c.nWidth << " at " << x << ", " << y;
    }
}

TEST(SnipFingers, HandsOutCopiesOfTheSplittersFingers)
{
    const std::optional<CardSlap> slap = LoadCardImage("fp-13");
    if (!slap) GTEST_SKIP() << "the ten-print card is not in the data folder";
    const std::vector<SplitterFinger> expected = SplitterFingers(*slap, 4);
    ASSERT_FALSE(expected.empty());

    for (int nTrim : {0, 1}) {
        CFingerArray out(4);
        int nCount = 4;
        // A return of 1 means success, and nCount is rewritten with the number of fingers actually
        // found.
        ASSERT_EQ(MNT_SnipFingerImage(slap->pixels.data(), slap->nWidth, slap->nHeight, &nCount, out.fingers.data(),
                                      nTrim),
                  1);
        ASSERT_EQ(nCount, int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const FingerImage& finger = out.fingers[i];
            const SplitterFinger& want = expected[i];
            ASSERT_NE(finger.pixels, nullptr);
            EXPECT_EQ(finger.height, want.nHeight);
            // Trimming keeps the first multiple of 4 pixels of every row;
            // a width already a multiple of 4 is kept whole.
            const int nWidth = nTrim != 0 ? want.nWidth - want.nWidth % 4 : want.nWidth;
            ASSERT_EQ(finger.width, nWidth) << "finger " << i << " of width " << want.nWidth;
            // Rows are compared over the kept width only, stepping the finger by nWidth and the
            // reference by want.nWidth.
            for (int y = 0; y < finger.height; ++y)
                ASSERT_EQ(std::memcmp(finger.pixels + size_t(y) * size_t(nWidth),
                                      want.pixels.data() + size_t(y) * size_t(want.nWidth), size_t(nWidth)),
                          0)
                    << "finger " << i << " row " << y;
        }
        // Past the fingers found, the caller's array is left alone.
        for (size_t i = expected.size(); i < out.fingers.size(); ++i) EXPECT_EQ(out.fingers[i].width, -7);
    }
    // The card's fingers have widths on both sides of the rule, so both
    // branches of the trim ran above.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& f) { return f.nWidth % 4 != 0; }));
}

TEST(SnipFingers, NeverHandsOutMoreFingersThanAskedFor)
{
    const std::optional<CardSlap> slap = LoadCardImage("fp-13");
    if (!slap) GTEST_SKIP() << "the ten-print card is not in the data folder";
    for (int nAsked : {1, 2}) {
        // The array has one slot more than asked for, and that extra slot must keep its -7
        // sentinel.
        CFingerArray out(size_t(nAsked) + 1);
        int nCount = nAsked;
        ASSERT_EQ(MNT_SnipFingerImage(slap->pixels.data(), slap->nWidth, slap->nHeight, &nCount, out.fingers.data(), 0),
                  1);
        EXPECT_GE(nCount, 1);
        EXPECT_LE(nCount, nAsked);
        EXPECT_EQ(out.fingers[size_t(nAsked)].width, -7) << "written past the caller's room";
        // The splitter was asked for the caller's count.
        EXPECT_EQ(nCount, int(SplitterFingers(*slap, nAsked).size()));
    }
}

TEST(SnipFingers, RefusedCallsWriteNothing)
{
    // On an all-white image there is nothing to split, so even a well-formed call is refused.
    std::vector<BYTE> blank(400 * 300, 255);
    const struct {
        const BYTE* pImage;
        int nWidth, nHeight, nCount;
        bool bFingers;
    } cases[] = {
        {nullptr, 400, 300, 4, true}, {blank.data(), 400, 300, 4, false}, {blank.data(), 0, 300, 4, true},
        {blank.data(), 400, 0, 4, true}, {blank.data(), -400, 300, 4, true}, {blank.data(), 400, 300, 0, true},
        {blank.data(), 400, 300, -1, true},
        {blank.data(), 400, 300, 4, true},  // nothing there to find
    };
    for (const auto& c : cases) {
        CFingerArray out(4);
        int nCount = c.nCount;
        // Each call must return 0, leave nCount as passed and leave all four slots at -7. The case
        // with bFingers false passes a null array.
        EXPECT_EQ(MNT_SnipFingerImage(c.pImage, c.nWidth, c.nHeight, &nCount, c.bFingers ? out.fingers.data() : nullptr,
                                      1),
                  0)
            << c.nWidth << " x " << c.nHeight << " count " << c.nCount;
        EXPECT_EQ(nCount, c.nCount);
        for (const FingerImage& finger : out.fingers) EXPECT_EQ(finger.width, -7);
    }
    CFingerArray out(4);
    EXPECT_EQ(MNT_SnipFingerImage(blank.data(), 400, 300, nullptr, out.fingers.data(), 0), 0);

    // Freeing an image with no pixels, or a null pointer, must return without fault.
    FingerImage empty{nullptr, 0, 0};
    MNT_FreeFingerImage(&empty);
    MNT_FreeFingerImage(nullptr);
}
