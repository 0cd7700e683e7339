// Preprocessing and the local stretch, against plain versions written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StageFixtures.h"

namespace {

// Reference smoothing written out: border pixels are copied unchanged; above 350 dpi it is a 3 by
// 3 mean with c extra weights on the centre, c = (500 - dpi) / 25, and at or below 350 dpi the
// mean of the pixel and its three upper-left neighbours with c = (350 - dpi) / 50.
std::vector<BYTE> SlowSmooth(const std::vector<BYTE>& src, int W, int H, int nDpi)
{
    std::vector<BYTE> out(src);
    auto at = [&](int y, int x) { return int(src[size_t(y) * size_t(W) + size_t(x)]); };
    for (int y = 1; y < H - 1; ++y) {
        for (int x = 1; x < W - 1; ++x) {
            int nSum = 0;
            int nDivisor = 0;
            int c = 0;
            if (nDpi > 350) {
                c = (500 - nDpi) / 25;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) nSum += at(y + dy, x + dx);
                // At 400 dpi c is 4, so the nine-pixel sum plus four times the centre is divided
                // by 13; at 500 dpi c is 0 and it is the plain mean.
                nDivisor = 9 + c;
            } else {
                c = (350 - nDpi) / 50;
                nSum = at(y - 1, x - 1) + at(y - 1, x) + at(y, x - 1) + at(y, x);
                // At 200 dpi c is 3 and the divisor 7; at 350 dpi c is 0 and the divisor 4.
                nDivisor = 4 + c;
            }
            out[size_t(y) * size_t(W) + size_t(x)] = BYTE((nSum + c * at(y, x)) / nDivisor);
        }
    }
    return out;
}

}  // namespace

TEST(Preprocess, ClipsMeasuresTheCentreAndSmooths)
{
    const int W = 61;
    const int H = 53;
    const std::vector<BYTE> pixels = RandomImage(W, H, 3);
    MntState state = StateFor(pixels, W, H);
    ASSERT_EQ(MntPreprocess(state, 1), 0);

    // The expected values are taken from the input capped at 250, the level the saturated test
    // shows preprocessing clips to.
    std::vector<BYTE> clipped(pixels);
    for (BYTE& v : clipped) v = std::min<BYTE>(v, 250);
    std::vector<int> central;
    // The centre window is the middle half each way: here columns 15 to 44 and rows 13 to 38, 780
    // pixels.
    for (int y = H / 4; y < 3 * H / 4; ++y)
        for (int x = W / 4; x < 3 * W / 4; ++x) central.push_back(clipped[size_t(y) * W + size_t(x)]);
    std::sort(central.begin(), central.end());
    EXPECT_EQ(state.centralMin, central.front());
    EXPECT_EQ(state.centralMax, central.back());
    // The eighths end with the whole grey level that reaches them.
    const size_t N = size_t((W / 2) * (H / 2) / 8);
    // With 780 central pixels N is 97, so the dark edge is the 97th smallest level and the bright
    // edge the 97th largest, and pixels equal to an edge level all count in that eighth.
    const int nDarkEdge = central[N - 1];
    const int nBrightEdge = central[central.size() - N];
    long nDark = 0, nDarkCount = 0, nBright = 0, nBrightCount = 0;
    for (int v : central) {
        if (v <= nDarkEdge) nDark += v, ++nDarkCount;
        if (v >= nBrightEdge) nBright += v, ++nBrightCount;
    }
    // Contrast is the bright eighth's truncated mean minus the dark eighth's, plus one, so a flat
    // centre gives 1.
    EXPECT_EQ(state.contrast, nBright / nBrightCount - nDark / nDarkCount + 1);
    // The stored image is the clipped input smoothed as at 500 dpi.
    EXPECT_EQ(state.image, SlowSmooth(clipped, W, H, 500));
}

TEST(Preprocess, SaturatedImageBecomesFlat250)
{
    // Every pixel is brighter than 250, so after clipping the minimum, maximum and whole image are
    // 250 and the contrast is 0 plus 1.
    std::vector<BYTE> pixels = RandomImage(50, 50, 5, 251, 255);
    MntState state = StateFor(pixels, 50, 50);
    ASSERT_EQ(MntPreprocess(state, 1), 0);
    EXPECT_EQ(state.centralMin, 250);
    EXPECT_EQ(state.centralMax, 250);
    EXPECT_EQ(state.contrast, 1);
    EXPECT_TRUE(std::all_of(state.image.begin(), state.image.end(), [](BYTE v) { return v == 250; }));
}

TEST(Preprocess, SmoothingFollowsTheResolution)
{
    const int W = 57;
    const int H = 64;
    const std::vector<BYTE> pixels = RandomImage(W, H, 9);
    // 351 and 350 straddle the switch between the two forms: 351 gives c 5 and divisor 14, 350
    // gives c 0 and divisor 4.
    for (int nDpi : { 500, 475, 400, 351, 350, 300, 250, 200 }) {
        MntState state = StateFor(pixels, W, H, nDpi);
        std::vector<BYTE> out(pixels.size());
        ASSERT_EQ(MntSmooth(state, pixels, out), 0);
        EXPECT_EQ(out, SlowSmooth(pixels, W, H, nDpi)) << nDpi << " dpi";
    }
}

TEST(Preprocess, StretchValueMarksFlatBrightWindows)
{
    const struct { int v, lo, hi, pivot, minRange, expected; } cases[] = {
        { 200, 200, 200, 120, 10, 15 | 0x80 },  // one bright level: background
        { 100, 100, 100, 120, 10, 0 },          // one dark level: v <= lo first
        { 130, 125, 130, 120, 10, 15 | 0x80 },  // flat and bright, lo above the pivot
        { 130, 110, 130, 120, 10, 15 },         // flat, but lo below the pivot: not marked
        { 120, 100, 200, 120, 10, (20 * 15) / 100 },
        { 220, 100, 200, 120, 0, 15 },
        { 130, 125, 130, 120, 0, 15 },          // minRange 0: only a zero range is flat
    };
    // Arguments are the value, window low and high, the pivot, the range at or below which a
    // window counts as flat, and the top level 15; the 0x80 bit marks flat windows whose low end
    // is above the pivot, and the fifth case scales (120 - 100) * 15 / (200 - 100) to 3.
    for (const auto& c : cases)
        EXPECT_EQ(MntStretchValue(c.v, c.lo, c.hi, c.pivot, c.minRange, 15), c.expected) << c.v << " " << c.lo;
}

TEST(Preprocess, LocalStretchMatchesTheWindowPercentiles)
{
    const int W = 73;
    const int H = 41;
    std::vector<BYTE> pixels = RandomImage(W, H, 21, 0, 250);
    // Flat patches give zero ranges and background marks.
    for (int y = 5; y < 20; ++y)
        for (int x = 30; x < 50; ++x) pixels[size_t(y) * W + size_t(x)] = 240;
    for (int nMode : { 0, 1 }) {
        MntState state = StateFor(pixels, W, H, 500, nMode);
        // Centre statistics are set by hand, so the stretch is checked without running
        // preprocessing first.
        state.centralMin = 20;
        state.centralMax = 230;
        state.contrast = 90;
        for (int r : { 2, 5, 7 }) {
            // Centre rows include the first two, the last two and H, one past the last row, so the
            // three-row output is compared at both image edges.
            for (int y : { 0, 1, 10, 20, H - 2, H - 1, H }) {
                std::vector<BYTE> rows(size_t(3 * W));
                std::span<BYTE> all(rows);
                // The 255 goes to the stretch alone; the three W-wide spans receive the rows
                // around y and together must equal the reference's 3 * W bytes.
                MntLocalStretch(state, pixels, r, 255, 15, y, all.subspan(0, W), all.subspan(W, W),
                                all.subspan(2 * W, W));
                EXPECT_EQ(rows, SlowStretchRows(state, pixels, r, 15, y)) << "r " << r << " y " << y;
            }
        }
    }
}
