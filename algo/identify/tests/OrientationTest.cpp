// The orientation field: stretched rows, directions of known ridge patterns,
// flat and half-empty images.
#include <gtest/gtest.h>

#include <vector>

#include "FixedPoint.h"
#include "StageFixtures.h"

TEST(Orientation, StretchedRowsComeInTriplesAboutTheGridRows)
{
    const int W = 67;
    const int H = 59;  // offsetY 5 at 12-pixel blocks
    MntState state = StateFor(RandomImage(W, H, 31, 0, 250), W, H);
    ASSERT_EQ(MntPreprocess(state, 1), 0);
    ASSERT_EQ(state.grid.offsetY, 5);
    const std::vector<BYTE> stretched = MntStretchedImage(state);
    // Every row from offsetY - 1 down is compared; the stretched image is built in triples, each a
    // centre row with its two neighbours, with centres every third row counted from offsetY.
    for (int y = state.grid.offsetY - 1; y < H; ++y) {
        // the centre congruent to the first grid row, at most one row away
        int c = y;
        while ((c - state.grid.offsetY) % 3 != 0) ++c;
        if (c - y > 1) c -= 3;
        // Radius 5 and top level 15; rows holds three rows of W for centres c - 1, c and c + 1,
        // which k = y - c + 1 picks among.
        const std::vector<BYTE> rows = SlowStretchRows(state, state.image, 5, 15, c);
        const int k = y - c + 1;
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(stretched[size_t(y) * W + size_t(x)], rows[size_t(k * W + x)]) << "row " << y << " col " << x;
    }
}

TEST(Orientation, FindsTheDirectionOfStraightRidges)
{
    const int W = 192;
    const int H = 180;
    for (int nDegrees : { 0, 20, 45, 90, 120, 163 }) {
        MntState state = StateFor(RidgeImage(W, H, 9.0, nDegrees, 10, uint32_t(nDegrees)), W, H);
        ASSERT_EQ(MntPreprocess(state, 1), 0);
        ASSERT_EQ(MntOrientation(state), 0);
        // Directions run 504 units to a full turn and are kept modulo a half turn of 252; 45
        // degrees gives 63 and 163 degrees gives 228 after truncation.
        const int nExpected = (nDegrees * 504 / 360) % 252;
        // Border blocks are left out; every interior block must be foreground, have incoherence
        // below 60 and lie within 4 units of the expected direction, counted across the half-turn
        // wrap.
        for (int i = 1; i < state.grid.blockRows - 1; ++i) {
            for (int j = 1; j < state.grid.blockCols - 1; ++j) {
                const size_t blk = size_t(i * state.grid.blockCols + j);
                ASSERT_LT(state.blockDirection[blk], 252) << nDegrees << " block " << i << "," << j;
                EXPECT_LE(HalfTurnDifference(state.blockDirection[blk], nExpected), 4)
                    << nDegrees << " block " << i << "," << j;
                EXPECT_LT(state.blockIncoherence[blk], 60);
                EXPECT_EQ(state.blockMask[blk], 1);
            }
        }
    }
}

TEST(Orientation, FlatImageHasNoDirectionAnywhere)
{
    MntState state = StateFor(std::vector<BYTE>(100 * 90, 128), 100, 90);
    ASSERT_EQ(MntPreprocess(state, 1), 0);
    ASSERT_EQ(MntOrientation(state), 0);
    // With no grey-level change anywhere, every block, border included, gets MNT_NO_DIRECTION and
    // the largest incoherence, 255.
    for (int blk = 0; blk < state.BlockCount(); ++blk) {
        EXPECT_EQ(state.blockDirection[size_t(blk)], MNT_NO_DIRECTION);
        EXPECT_EQ(state.blockIncoherence[size_t(blk)], 255);
    }
}

TEST(Orientation, EmptyBrightSideIsBackground)
{
    const int W = 240;
    const int H = 120;
    std::vector<BYTE> pixels = RidgeImage(W, H, 9.0, 60.0, 8);
    for (int y = 0; y < H; ++y)
        for (int x = W / 2; x < W; ++x) pixels[size_t(y) * W + size_t(x)] = 245;
    MntState state = StateFor(pixels, W, H);
    ASSERT_EQ(MntPreprocess(state, 1), 0);
    ASSERT_EQ(MntOrientation(state), 0);
    for (int i = 0; i < state.grid.blockRows; ++i) {
        // Column 3 lies in the ridges and must be foreground; column blockCols - 3 lies in the
        // flat half and must be background, on every block row.
        EXPECT_EQ(state.blockMask[size_t(i * state.grid.blockCols + 3)], 1) << i;
        EXPECT_EQ(state.blockMask[size_t(i * state.grid.blockCols + state.grid.blockCols - 3)], 0) << i;
    }
}
