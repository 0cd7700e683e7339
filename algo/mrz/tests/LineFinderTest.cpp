#include <gtest/gtest.h>

#include "scan/LineFinder.h"
#include "tests/TestImages.h"

namespace {

// Two lines of solid boxes (w x h pixels, so right - left = w - 1), five
// characters each at a pitch of 50 (no box overlaps its neighbour's column),
// line B nDy rows below line A and nDx columns to the right.
TestImage TwoLines(int w, int h, int nDy, int nDx, int nBoxesB = 5)
{
    TestImage image(400, 200, 230);
    for (int i = 0; i < 5; ++i) image.Fill(60 + 50 * i, 40, 60 + 50 * i + w - 1, 40 + h - 1, 20);
    for (int i = 0; i < nBoxesB; ++i)
        image.Fill(60 + nDx + 50 * i, 40 + nDy, 60 + nDx + 50 * i + w - 1, 40 + nDy + h - 1, 20);
    return image;
}

bool Finds(TestImage image, DeskewResult* pResult = nullptr, int* pWidth = nullptr)
{
    int nWidth = image.nWidth;
    DeskewResult result;
    const bool bFound = FindLinesAndDeskew(image.pixels, nWidth, image.nHeight, result);
    if (pResult != nullptr) *pResult = result;
    if (pWidth != nullptr) *pWidth = nWidth;
    return bFound;
}

}  // namespace

TEST(LineFinder, CharacterBoxLimitsAreInclusive)
{
    const struct {
        int w, h;
        bool bFound;
    } cases[] = {
        {20, 29, true}, {20, 47, true}, {13, 35, true}, {37, 35, true},
        {20, 28, false}, {20, 48, false}, {12, 35, false}, {38, 35, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Finds(TwoLines(c.w, c.h, 70, 0)), c.bFound) << c.w << " x " << c.h;
}

TEST(LineFinder, LinesMustLieFiftyRowsApart)
{
    EXPECT_FALSE(Finds(TwoLines(20, 32, 49, 0)));
    EXPECT_TRUE(Finds(TwoLines(20, 32, 50, 0)));
}

TEST(LineFinder, EachLineNeedsTwoBoxes)
{
    EXPECT_FALSE(Finds(TwoLines(20, 32, 60, 0, 1)));
    EXPECT_TRUE(Finds(TwoLines(20, 32, 60, 0, 2)));
}

TEST(LineFinder, MedianSlantAboveTenColumnsFails)
{
    EXPECT_TRUE(Finds(TwoLines(30, 32, 60, 10)));
    EXPECT_FALSE(Finds(TwoLines(30, 32, 60, 11)));
    DeskewResult result;
    ASSERT_TRUE(Finds(TwoLines(36, 32, 60, -30), &result));
    EXPECT_EQ(result.nShear, -30 * 1024 / 60);
}

TEST(LineFinder, UnslantedFrameKeepsColumnsFromOne)
{
    TestImage image = TwoLines(20, 32, 60, 0);
    image.At(1, 5) = 7;
    DeskewResult result;
    int nWidth = image.nWidth;
    std::vector<BYTE> pixels = image.pixels;
    ASSERT_TRUE(FindLinesAndDeskew(pixels, nWidth, image.nHeight, result));
    EXPECT_EQ(result.nShear, 0);
    EXPECT_EQ(nWidth, 396);  // 399 rounded down to a multiple of 4
    EXPECT_EQ(pixels[size_t(5) * 396 + 0], 7);
    // The line record holds the leftmost boxes, widened by 60 on the right,
    // in coordinates of the frame before the shear.
    EXPECT_EQ(result.lines.lineA.left, 60);
    EXPECT_EQ(result.lines.lineA.right, 79 + 60);
    EXPECT_EQ(result.lines.lineB.top, 100);
}

TEST(LineFinder, ShearMovesRowsByTheirDistanceFromTheBottom)
{
    TestImage image(64, 4, 200);
    for (int y = 0; y < 4; ++y) image.At(40, y) = 0;
    // B = 2048: row y reads x + 2 (y - 4); row 3 is shifted by 2, row 0 by 8.
    const std::vector<BYTE> sheared = ShearRows(image.pixels, 64, 4, 2048);
    EXPECT_EQ(sheared[size_t(3) * 64 + 42], 0);
    EXPECT_EQ(sheared[size_t(0) * 64 + 48], 0);
    EXPECT_EQ(sheared[size_t(0) * 64 + 7], 255);  // reads before column 1: white
    // B = 256: row 2 moves by half a column and mixes two columns equally.
    const std::vector<BYTE> half = ShearRows(image.pixels, 64, 4, 256);
    EXPECT_EQ(half[size_t(2) * 64 + 40], (200 * 512 + 512) >> 10);
    EXPECT_EQ(half[size_t(2) * 64 + 41], (200 * 512 + 512) >> 10);
}

TEST(LineFinder, RefusesFramesItCannotRead)
{
    const struct {
        int w, h;
        BYTE by;
    } cases[] = {{1, 1, 0}, {2, 300, 0}, {520, 280, 0}, {520, 280, 255}, {520, 280, 128}};
    for (const auto& c : cases) {
        TestImage image(c.w, c.h, c.by);
        EXPECT_FALSE(Finds(image)) << c.w << " x " << c.h << " of " << int(c.by);
    }
}
