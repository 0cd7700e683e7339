/*
 * Checks LabelRegions, which finds the eight-way connected regions of pixels whose grey level lies
 * in a given range. It writes them to a LabelOutput: a count, a list of regions (pixel count,
 * label, centre) and a label map the size of the image. The cases cover connectivity, raster
 * numbering from a label base, truncated centres, argument checks, a capacity limit and reuse of
 * one RegionLabelState across calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegionLabel.h"

namespace {

// '#' is a dark pixel (0), '.' a light one (255).
std::vector<uint8_t> Picture(const std::vector<std::string>& rows)
{
    // Pixels are laid out row after row, so every row must be as wide as the first; the tests take
    // nCols from row 0.
    std::vector<uint8_t> pixels;
    for (const std::string& row : rows)
        for (char ch : row)
            pixels.push_back(ch == '#' ? 0 : 255);
    return pixels;
}

}  // namespace

// Every case uses the grey range 0..0 and base 256, so only '#' pixels form regions. Centres are
// truncated means: the ring's 14 pixels average x 2 and y 21/14 = 1.5, giving (2, 1).
TEST(RegionLabel, CountsCentresAndConnectivity)
{
    const struct {
        const char* pszName;
        std::vector<std::string> rows;
        std::vector<LabelRegion> expected;
    } cases[] = {
        {"single pixel", {"....", "..#.", "...."}, {{1, 256, 2, 1}}},
        {"corner touch joins", {"#..", ".#.", "..#"}, {{3, 256, 1, 1}}},
        {"ring keeps its hole", {"#####", "#...#", "#...#", "#####"}, {{14, 256, 2, 1}}},
        {"all dark", {"###", "###"}, {{6, 256, 1, 0}}},
        {"no dark pixel", {"...", "..."}, {}},
        {"centre truncates", {"##", ".."}, {{2, 256, 0, 0}}},
        {"raster order of seeds", {"#.#", "...", "#.."}, {{1, 256, 0, 0}, {1, 257, 2, 0}, {1, 258, 0, 2}}},
        {"a column gap separates", {"#.#", "#.#"}, {{2, 256, 0, 0}, {2, 257, 2, 0}}},
    };
    for (const auto& c : cases) {
        RegionLabelState state;
        const std::vector<uint8_t> image = Picture(c.rows);
        const int nRows = int(c.rows.size());
        const int nCols = int(c.rows[0].size());
        LabelOutput out;
        // Regions are numbered in the order a row-by-row scan first meets them: in "raster order
        // of seeds", (0,0) gets 256, (2,0) 257 and (0,2) 258.
        ASSERT_EQ(LabelRegions(state, 0, 0, 256, nRows, nCols, image, out), LABEL_OK) << c.pszName;
        ASSERT_EQ(out.nCount, int(c.expected.size())) << c.pszName;
        // The capacity depends only on the image shape, 32 times its longer side: 128 for a 3 x 4
        // picture, however few regions it holds.
        EXPECT_EQ(out.nCapacity, 32 * std::max(nRows, nCols)) << c.pszName;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(out.regions[i].nCount, c.expected[i].nCount) << c.pszName << " region " << i;
            EXPECT_EQ(out.regions[i].nLabel, c.expected[i].nLabel) << c.pszName << " region " << i;
            EXPECT_EQ(out.regions[i].nCenterX, c.expected[i].nCenterX) << c.pszName << " region " << i;
            EXPECT_EQ(out.regions[i].nCenterY, c.expected[i].nCenterY) << c.pszName << " region " << i;
        }
        // The map holds a region's label for its pixels and the grey level elsewhere.
        for (size_t i = 0; i < image.size(); ++i) {
            // Light pixels lie outside the range and keep 255. Every dark pixel gets a label here
            // because no case reaches the capacity.
            if (image[i] == 255)
                EXPECT_EQ(out.labelMap[i], 255) << c.pszName;
            else
                EXPECT_GE(out.labelMap[i], 256) << c.pszName;
        }
    }
}

TEST(RegionLabel, GreyRangeAndLabelBaseAreHonoured)
{
    // The range 15..35 takes 20 and 30 at indices 1 and 2 as one region (label 1000). The 20 at
    // index 4 is cut off by the 200, so it becomes region 1001; both 10s lie outside.
    const std::vector<uint8_t> image = {10, 20, 30, 200, 20, 10};
    RegionLabelState state;
    LabelOutput out;
    ASSERT_EQ(LabelRegions(state, 15, 35, 1000, 1, 6, image, out), LABEL_OK);
    ASSERT_EQ(out.nCount, 2);
    EXPECT_EQ(out.regions[0].nLabel, 1000);
    EXPECT_EQ(out.regions[0].nCount, 2);
    EXPECT_EQ(out.regions[1].nLabel, 1001);
    EXPECT_EQ(out.regions[1].nCount, 1);
    EXPECT_EQ(out.labelMap[0], 10);   // outside the range: its grey level
    EXPECT_EQ(out.labelMap[2], 1000);
}

TEST(RegionLabel, RefusesBadArgumentsWithNoRegions)
{
    const std::vector<uint8_t> image(4, 0);
    // Refused in turn: a base of 255, a high bound of 256, a low bound of -1, zero rows, -1
    // columns, and 3 x 2 = 6 pixels asked of a 4-pixel image.
    const struct { int nLow, nHigh, nBase, nRows, nCols; } cases[] = {
        {0, 0, 255, 2, 2}, {0, 256, 256, 2, 2}, {-1, 0, 256, 2, 2}, {0, 0, 256, 0, 2}, {0, 0, 256, 2, -1},
        {0, 0, 256, 3, 2},   // more pixels than the image holds
    };
    for (const auto& c : cases) {
        RegionLabelState state;
        LabelOutput out;
        // The count is preset so the test shows that a refused call resets it to 0 rather than
        // leaving the old value.
        out.nCount = 99;
        EXPECT_EQ(LabelRegions(state, c.nLow, c.nHigh, c.nBase, c.nRows, c.nCols, image, out), LABEL_BAD_ARGUMENTS)
            << c.nLow << " " << c.nHigh << " " << c.nBase << " " << c.nRows << "x" << c.nCols;
        EXPECT_EQ(out.nCount, 0);
    }
}

TEST(RegionLabel, StopsAtCapacityAndLeavesUnreachedPixelsAlone)
{
    // Isolated dark pixels every second row and column: 100 x 100 regions on a
    // 200 x 200 image, more than the capacity of 32 x 200.
    const int nSide = 200;
    // Each even row holds 100 dark pixels, and regions are numbered row by row. Index 6399 is
    // therefore the 100th pixel of dark row 63, at (198, 126), and index 6400 would be (0, 128).
    std::vector<uint8_t> image(size_t(nSide) * nSide, 255);
    for (int y = 0; y < nSide; y += 2)
        for (int x = 0; x < nSide; x += 2)
            image[size_t(y) * nSide + size_t(x)] = 0;
    RegionLabelState state;
    LabelOutput out;
    ASSERT_EQ(LabelRegions(state, 0, 0, 256, nSide, nSide, image, out), LABEL_OK);
    EXPECT_EQ(out.nCapacity, 6400);
    ASSERT_EQ(out.nCount, 6400);
    EXPECT_EQ(out.regions[6399].nLabel, 256 + 6399);
    // Region 6400 would have been the pixel (0, 128): still its grey level.
    EXPECT_EQ(out.labelMap[size_t(128) * nSide + 0], 0);
    EXPECT_EQ(out.labelMap[size_t(126) * nSide + 198], 256 + 6399);
}

TEST(RegionLabel, ALargeBlobNeedsNoRecursionAndRelabellingStartsAfresh)
{
    // The mean of 0..999 is 499.5, which truncates to 499 on both axes.
    const int nSide = 1000;   // a million-pixel region: deep for any recursive fill
    std::vector<uint8_t> image(size_t(nSide) * nSide, 0);
    RegionLabelState state;
    LabelOutput out;
    ASSERT_EQ(LabelRegions(state, 0, 0, 256, nSide, nSide, image, out), LABEL_OK);
    ASSERT_EQ(out.nCount, 1);
    EXPECT_EQ(out.regions[0].nCount, nSide * nSide);
    EXPECT_EQ(out.regions[0].nCenterX, 499);
    EXPECT_EQ(out.regions[0].nCenterY, 499);

    const std::vector<uint8_t> small = {0, 255, 0};
    // The same state and output are reused. The map shrinks to the 3 new pixels, and labels start
    // again at 256, so the second region is 257.
    ASSERT_EQ(LabelRegions(state, 0, 0, 256, 1, 3, small, out), LABEL_OK);
    EXPECT_EQ(out.nCount, 2);
    EXPECT_EQ(out.labelMap.size(), 3u);
    EXPECT_EQ(out.regions[1].nLabel, 257);
}
