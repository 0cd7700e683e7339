/*
 * Checks the subband storage layout. WsqBandSlot must be a permutation that keeps every subband in
 * its block, and odd sides must give their extra sample to the low quarters. The smallest image
 * must have the expected band sizes, and for several sizes the slots and nodes must tile the image
 * in storage order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "BandLayout.h"
#include "WsqTables.h"

TEST(WsqBandLayout, BandSlotIsAPermutationThatKeepsTheBlocks)
{
    std::array<int, WSQ_SUBBANDS> seen{};
    for (int k = 0; k < WSQ_SUBBANDS; ++k) {
        const int nSlot = WsqBandSlot[size_t(k)];
        ++seen[size_t(nSlot)];
        // Blocks end at subbands 18 and 51, the same limits as WSQ_BLOCK1_LAST_SUBBAND and
        // WSQ_BLOCK2_LAST_SUBBAND.
        const int nBlock = k <= 18 ? 0 : k <= 51 ? 1 : 2;
        const int nSlotBlock = nSlot <= 18 ? 0 : nSlot <= 51 ? 1 : 2;
        EXPECT_EQ(nBlock, nSlotBlock) << "subband " << k;
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
}

TEST(WsqBandLayout, OddSidesPutTheExtraSampleIntoTheLowQuarters)
{
    const auto quarters = WsqQuarterGeometry({0, 0, 65, 65});
    // Each row is row, column, height and width; a side of 65 splits into 33 low and 32 high
    // samples.
    const int expected[4][4] = {{0, 0, 33, 33}, {0, 33, 33, 32}, {33, 0, 32, 33}, {33, 33, 32, 32}};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(quarters[size_t(q)].nRow, expected[q][0]);
        EXPECT_EQ(quarters[size_t(q)].nCol, expected[q][1]);
        EXPECT_EQ(quarters[size_t(q)].nHeight, expected[q][2]);
        EXPECT_EQ(quarters[size_t(q)].nWidth, expected[q][3]);
    }
}

TEST(WsqBandLayout, SmallestImageHasTwoByTwoDeepestBands)
{
    // 64 halves five times to 2 for slots 0-3 and twice to 16 for slots 60-63; node 19, whose
    // quarters are slots 0-3, is 4 high.
    const WsqLayout layout = WsqBuildLayout(64, 64);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(layout.slots[size_t(s)].nHeight, 2);
        EXPECT_EQ(layout.slots[size_t(s)].nWidth, 2);
    }
    for (int s = 60; s < 64; ++s) {
        EXPECT_EQ(layout.slots[size_t(s)].nHeight, 16);
        EXPECT_EQ(layout.slots[size_t(s)].nWidth, 16);
    }
    EXPECT_EQ(layout.nodes[19].band.nHeight, 4);
}

// Slots tile the image in storage order, and every node starts where the
// synthesis order says: at 0 when its origin is the corner, else where the
// node synthesised before it ended.
TEST(WsqBandLayout, SlotsAndNodesTileTheImageInStorageOrder)
{
    for (auto [nHeight, nWidth] : {std::pair{64, 64}, {81, 97}, {500, 500}, {752, 804}, {1000, 1572}}) {
        const WsqLayout layout = WsqBuildLayout(nHeight, nWidth);
        // slotStart[64] marks the end of the last slot and must equal the pixel count.
        EXPECT_EQ(layout.slotStart[64], size_t(nHeight) * size_t(nWidth));
        size_t nArea = 0;
        for (const WsqBand& band : layout.slots) nArea += band.Size();
        EXPECT_EQ(nArea, size_t(nHeight) * size_t(nWidth));
        for (int s = 0; s < 64; ++s)
            EXPECT_EQ(layout.slotStart[size_t(s) + 1] - layout.slotStart[size_t(s)], layout.slots[size_t(s)].Size());
        size_t nPreviousEnd = 0;
        for (int n = WSQ_NODES - 1; n >= 0; --n) {
            const WsqNode& node = layout.nodes[size_t(n)];
            const bool bCorner = node.band.nRow == 0 && node.band.nCol == 0;
            EXPECT_EQ(node.nOffset, bCorner ? 0 : nPreviousEnd) << "node " << n << " of " << nHeight << "x" << nWidth;
            nPreviousEnd = node.nOffset + node.band.Size();
        }
        // Slots 0-3 are the quarters of the deepest node, 52-55 those of Q1.
        EXPECT_EQ(layout.slotStart[0], layout.nodes[19].nOffset);
        EXPECT_EQ(layout.slotStart[52], layout.nodes[2].nOffset);
        EXPECT_EQ(layout.slotStart[56], layout.nodes[1].nOffset);
    }
    // 500 halves as 250, 125, 63 and 32, with the extra sample of 125 going to the low half.
    EXPECT_EQ(WsqBuildLayout(500, 500).nodes[19].band.nHeight, 32);
}
