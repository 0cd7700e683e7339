// Ridge period, period classes and the block stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FixedPoint.h"
#include "StageFixtures.h"

namespace {

// The score straight from its definition: pixels k steps either side of the
// sample across the ridges, rounded to the nearest pixel.
int64_t SlowPeriodScore(const MntState& state, int y, int x, int R, int k)
{
    // Samples every third row and column of the window of radius R around (y, x).
    int64_t nScore = 0;
    for (int s = y - R; s <= y + R; s += 3) {
        for (int t = x - R; t <= x + R; t += 3) {
            // A sample is skipped unless k pixels fit on every side along both axes, whatever the
            // direction. This is stricter than the actual offset needs.
            if (s - k < 0 || t - k < 0 || s + k >= state.H || t + k >= state.W) continue;
            const int blk = state.BlockIndexOf(s, t);
            const int nIncoherence = state.blockIncoherence[size_t(blk)];
            // Blocks with incoherence 0 or above 230 contribute nothing.
            if (nIncoherence < 1 || nIncoherence > 230) continue;
            // Adding 126 to a direction in 0..251 turns it a quarter turn, across the ridges. A
            // no-direction value of 255 becomes (255 + 126) % 252 = 129 and is still sampled.
            const int d = (state.blockDirection[size_t(blk)] + 126) % 252;
            // lround rounds half away from zero, so the two sides are symmetric about the sample.
            const long dy = std::lround(k * MntSin(d) / 1024.0);
            const long dx = std::lround(k * MntCos(d) / 1024.0);
            const int a = state.Pixel(s + int(dy), t + int(dx));
            const int b = state.Pixel(s - int(dy), t - int(dx));
            // The squared difference of the pixels on either side. It is largest when k is half a
            // period, with one side on a ridge and the other in a valley.
            nScore += (a - b) * (a - b);
        }
    }
    return nScore;
}

}  // namespace

TEST(BlockAnalysis, PeriodScoreSamplesAcrossTheRidges)
{
    const int W = 150;
    const int H = 131;
    MntState state = StateFor(RidgeImage(W, H, 11.0, 35.0, 20), W, H);
    ASSERT_EQ(MntPreprocess(state, 1), 0);
    ASSERT_EQ(MntOrientation(state), 0);
    // Vary the directions so that every offset is used, and shut some blocks out.
    for (int blk = 0; blk < state.BlockCount(); ++blk) {
        // Multiplying by 37 modulo 252 spreads the directions so that every precomputed offset
        // gets used.
        state.blockDirection[size_t(blk)] = BYTE(blk * 37 % 252);
        // Every seventh block is pushed above the 230 limit and must drop out of the score.
        if (blk % 7 == 0) state.blockIncoherence[size_t(blk)] = 240;
    }
    // Block 3 has no direction but passes the incoherence check, so the fast score must treat 255
    // the way the slow one does.
    state.blockDirection[3] = MNT_NO_DIRECTION;
    state.blockIncoherence[3] = 100;
    const std::vector<int> offsets = MntPeriodOffsets(state);
    // The rows and columns include pixels next to the edges (3, 129, 148), so border skipping is
    // exercised as well.
    for (int y : { 24, 70, 110, 129 })
        for (int x : { 3, 50, 120, 148 })
            for (int k = 3; k <= 8; ++k)
                EXPECT_EQ(MntPeriodScore(state, y, x, 20, k, offsets), SlowPeriodScore(state, y, x, 20, k))
                    << y << "," << x << " k " << k;
}

TEST(BlockAnalysis, FindsThePeriodOfRegularRidges)
{
    const int W = 240;
    const int H = 240;
    // Each pair is a ridge period in pixels and the class expected in the middle block.
    const struct { int nPeriod, nClass; } cases[] = { { 8, 6 }, { 10, 7 }, { 12, 7 }, { 14, 8 }, { 16, 9 } };
    for (const auto& c : cases) {
        MntState state = StateFor(RidgeImage(W, H, c.nPeriod, 70.0, 6), W, H);
        ASSERT_EQ(MntPreprocess(state, 1), 0);
        ASSERT_EQ(MntOrientation(state), 0);
        const MntPeriodGrid cells = MntRidgePeriod(state);
        // A 240-pixel image gives 5 rows of cells. Only the inner cells are checked, since the
        // edge ones see partial windows.
        ASSERT_EQ(cells.nRows, 5);
        for (int i = 1; i < cells.nRows - 1; ++i)
            for (int j = 1; j < cells.nCols - 1; ++j)
                EXPECT_EQ(cells.p1[size_t(i * cells.nCols + j)], c.nPeriod) << "period " << c.nPeriod;
        MntBlockAnalysis(state, 1);
        // Index of the block at the middle row and middle column of the grid.
        const int nMiddle = (state.grid.blockRows / 2) * state.grid.blockCols + state.grid.blockCols / 2;
        EXPECT_EQ(state.blockPeriod[size_t(nMiddle)], c.nClass) << "period " << c.nPeriod;
    }
}

TEST(BlockAnalysis, WithoutDirectionsEveryCellIsClassSeven)
{
    MntState state = StateFor(RandomImage(150, 150, 4, 0, 250), 150, 150);
    ASSERT_EQ(MntPreprocess(state, 1), 0);
    // Every block is shut out both by incoherence above 230 and by the mask, so no period can be
    // measured.
    std::fill(state.blockIncoherence.begin(), state.blockIncoherence.end(), BYTE(240));
    std::fill(state.blockMask.begin(), state.blockMask.end(), BYTE(0));
    const MntPeriodGrid cells = MntRidgePeriod(state);
    for (int p : cells.p1) EXPECT_EQ(p, 0);
    // With nothing measured, the class falls back to 7 for every block, and the two limits are set
    // to 10 and 11.
    EXPECT_EQ(MntBlockAnalysis(state, 1), 7);
    for (BYTE c : state.blockPeriod) EXPECT_EQ(c, 7);
    EXPECT_EQ(state.params.limitA, 10);
    EXPECT_EQ(state.params.limitB, 11);
}

TEST(BlockAnalysis, BlockStretchSpreadsTheRobustRangeOfItsWindow)
{
    const int W = 90;
    const int H = 80;
    std::vector<BYTE> pixels = RandomImage(W, H, 8, 40, 200);
    // A bright block and a dark block to hit the two saturating rules.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) pixels[size_t(y) * W + size_t(x)] = 230;
    for (int y = 50; y < H; ++y)
        for (int x = 60; x < W; ++x) pixels[size_t(y) * W + size_t(x)] = 10;
    MntState state = StateFor(pixels, W, H);
    // Window means at or above centralMax saturate to the top level, and means at or below
    // centralMin saturate to 0.
    state.centralMin = 30;
    state.centralMax = 210;
    for (int r : { 3, 5, 10 }) {
        for (auto [cy, cx] : { std::pair{ 6, 6 }, std::pair{ 40, 45 }, std::pair{ 74, 84 }, std::pair{ 30, 7 } }) {
            std::vector<BYTE> out(pixels.size(), 0);
            // Stretches the 12 x 12 block around (cy, cx) into the range 0 to 250, using windows
            // of radius r.
            MntBlockStretch(state, cy, cx, 6, pixels, out, r, 250);
            for (int y = cy - 6; y < cy + 6; ++y) {
                // Each row triple shares the window of its centre row.
                const int nCentre = cy - 5 + 3 * ((y - (cy - 6)) / 3);
                for (int x = cx - 6; x < cx + 6; ++x) {
                    std::vector<int> window;
                    for (int yy = std::max(nCentre - r, 0); yy <= std::min(nCentre + r, H - 1); ++yy)
                        for (int xx = std::max(x - r, 0); xx <= std::min(x + r, W - 1); ++xx)
                            window.push_back(pixels[size_t(yy) * W + size_t(xx)]);
                    std::sort(window.begin(), window.end());
                    const size_t n = window.size();
                    // One sixteenth of the window, but at least one pixel, is cut from each tail.
                    // An inside 7 x 7 window of 49 pixels takes the 3rd smallest and the 3rd
                    // largest.
                    const size_t nTail = std::max<size_t>(n >> 4, 1);
                    const int pLo = window[nTail - 1];
                    const int pHi = window[n - nTail];
                    long nSum = 0;
                    for (int v : window) nSum += v;
                    const long nMean = nSum / long(n);
                    const int v = pixels[size_t(y) * W + size_t(x)];
                    int nExpected = 0;
                    // The mean tests come first, so a saturating window ignores its spread.
                    if (nMean >= 210)
                        nExpected = 250;
                    else if (nMean <= 30)
                        nExpected = 0;
                    else if (pHi - pLo >= 4)
                        nExpected = std::clamp(v - pLo, 0, pHi - pLo) * 250 / (pHi - pLo);
                    else
                        nExpected = v > 120 ? 250 : 0;
                    ASSERT_EQ(out[size_t(y) * W + size_t(x)], nExpected) << "r " << r << " at " << y << "," << x;
                }
            }
        }
    }
}
