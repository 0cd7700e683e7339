#include <gtest/gtest.h>

#include "scan/Margin.h"
#include "tests/TestImages.h"

TEST(Margin, BandAtEitherEdgeIsCroppedToAMultipleOfFour)
{
    const struct {
        int x0, x1, y1;
        int nCode, nKept, nFirst;
    } cases[] = {
        {400, 519, 279, MARGIN_RIGHT, 400, 0},
        {0, 99, 279, MARGIN_LEFT, 424, 96},
        {0, 99, 200, MARGIN_NONE, 520, 0},   // stops at row 200: not a band down the whole frame
        {300, 319, 279, MARGIN_NONE, 520, 0},  // full height but in the middle: ends the search, no crop
    };
    for (const auto& c : cases) {
        TestImage frame(520, 280, 180);
        frame.Fill(c.x0, 0, c.x1, c.y1, 5);
        std::vector<BYTE> output;
        const MarginCrop crop = CropDarkMargin(frame.pixels, 520, 280, output);
        EXPECT_EQ(crop.nCode, c.nCode) << c.x0;
        EXPECT_EQ(crop.nKeptWidth, c.nKept) << c.x0;
        EXPECT_EQ(crop.nFirstColumn, c.nFirst) << c.x0;
        EXPECT_EQ(output.size(), size_t(c.nKept) * 280);
    }
}

TEST(Margin, CroppedRowsKeepTheirColumns)
{
    TestImage frame(520, 280, 180);
    frame.Fill(0, 0, 99, 279, 5);
    frame.At(96, 3) = 77;
    frame.At(519, 279) = 66;
    std::vector<BYTE> output;
    const MarginCrop crop = CropDarkMargin(frame.pixels, 520, 280, output);
    ASSERT_EQ(crop.nCode, MARGIN_LEFT);
    EXPECT_EQ(output[size_t(3) * 424 + 0], 77);
    EXPECT_EQ(output.back(), 66);
}

TEST(Margin, RefusesFramesWithoutTheRowsItSamples)
{
    std::vector<BYTE> output;
    TestImage shortFrame(520, 208, 180);
    EXPECT_EQ(CropDarkMargin(shortFrame.pixels, 520, 208, output).nCode, MARGIN_REFUSED);
    TestImage tiny(1, 209, 0);
    EXPECT_EQ(CropDarkMargin(tiny.pixels, 1, 209, output).nCode, MARGIN_NONE);  // too narrow to search: copied
    EXPECT_EQ(CropDarkMargin(tiny.pixels, 0, 209, output).nCode, MARGIN_REFUSED);
    TestImage black(520, 280, 0);
    // All black: one region touching both edges counts as a band at the left.
    EXPECT_NE(CropDarkMargin(black.pixels, 520, 280, output).nCode, MARGIN_REFUSED);
}
