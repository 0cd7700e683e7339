#include <gtest/gtest.h>

#include <vector>

#include "ImageMeasure.h"

TEST(ImageMeasure, StretchCutsAtSixtyPercentOfTheMean)
{
    // mean 175: low cut 105 + 0.5 rounded up again to 106, high cut
    // (int)(255 - 80 * 0.6) = 207, top level 250.
    std::vector<BYTE> image = {0, 50, 100, 150, 200, 250, 250, 250, 250, 250};
    ASSERT_EQ(StretchContrast(2, 5, image.data(), 60), 0);
    EXPECT_EQ(image, (std::vector<BYTE>{0, 0, 0, 108, 232, 250, 250, 250, 250, 250}));

    std::vector<BYTE> negative = {0, 50, 100, 150, 200, 250, 250, 250, 250, 250};
    StretchContrast(5, 2, negative.data(), -60);
    EXPECT_EQ(negative, image);
}

TEST(ImageMeasure, StretchOfFlatImages)
{
    std::vector<BYTE> white(712 * 480, 255), black(64, 0);
    StretchContrast(480, 712, white.data(), 60);
    EXPECT_EQ(white, std::vector<BYTE>(712 * 480, 255));
    StretchContrast(8, 8, black.data(), 60);  // top level 0: the whole table is 0
    EXPECT_EQ(black, std::vector<BYTE>(64, 0));
    // p = 100 puts both cuts on the mean: no division by zero, levels above go to the top.
    std::vector<BYTE> tight = {10, 10, 10, 10};
    EXPECT_EQ(StretchContrast(2, 2, tight.data(), 100), 0);
    EXPECT_EQ(StretchContrast(0, 5, white.data(), 60), -4);
    EXPECT_EQ(StretchContrast(5, 0, white.data(), 60), -3);
}

TEST(ImageMeasure, ResampleInTenBitFixedPoint)
{
    const BYTE source[4] = {0, 100, 200, 255};
    BYTE dest[9] = {};
    ASSERT_EQ(ResampleBilinear(source, 2, 2, dest, 3, 3), 0);
    // Steps 682: the middle pixel weighs all four by 342/1024 and 682/1024;
    // the last row and column fall past the source and repeat its edge.
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(dest[1], 66);
    EXPECT_EQ(dest[4], 179);
    EXPECT_EQ(dest[6], 200);
    EXPECT_EQ(dest[8], 255);

    std::vector<BYTE> flat(712 * 480, 77), out(500 * 500, 0);
    ResampleBilinear(flat.data(), 480, 712, out.data(), 500, 500);
    EXPECT_EQ(out, std::vector<BYTE>(500 * 500, 77));
}

TEST(ImageMeasure, HistogramStatistics)
{
    const BYTE image[4] = {10, 20, 10, 20};
    Histogram histogram;
    ASSERT_EQ(ComputeHistogram(2, 2, image, histogram), 0);
    EXPECT_EQ(histogram[10].nCount, 2);
    EXPECT_EQ(histogram[20].nLevel, 20);
    HistogramStats stats;
    ASSERT_EQ(ComputeHistogramStats(histogram, &stats), 0);
    EXPECT_EQ(stats.nMin, 10);
    EXPECT_EQ(stats.nMax, 20);
    EXPECT_FLOAT_EQ(stats.fMean, 15.0f);
    EXPECT_FLOAT_EQ(stats.fVariance, 25.0f);

    EXPECT_EQ(ComputeHistogram(0, 2, image, histogram), -5);
    EXPECT_EQ(ComputeHistogramStats(histogram, &stats), 0);  // empty: all 0
    EXPECT_EQ(stats.fMean, 0.0f);
    EXPECT_EQ(ComputeHistogramStats(nullptr, &stats), -5);
}

TEST(ImageMeasure, VariancePresenceAtItsMinimum)
{
    // Levels 0 and 20 in equal numbers: variance exactly 100.
    std::vector<BYTE> image(500 * 500);
    for (size_t i = 0; i < image.size(); ++i) image[i] = i % 2 ? 20 : 0;
    int nFound = -1;
    float fVariance = -1;
    EXPECT_EQ(TestPresenceByVariance(500, 500, image.data(), 100.0f, &nFound, &fVariance), 0);
    EXPECT_EQ(nFound, 1);
    EXPECT_FLOAT_EQ(fVariance, 100.0f);
    EXPECT_EQ(TestPresenceByVariance(500, 500, image.data(), 100.5f, &nFound, &fVariance), 7);
    EXPECT_EQ(nFound, 0);
    const std::vector<BYTE> flat(100, 128);
    EXPECT_EQ(TestPresenceByVariance(10, 10, flat.data(), 1.0f, &nFound, &fVariance), 7);
    EXPECT_EQ(TestPresenceByVariance(0, 10, flat.data(), 1.0f, &nFound, &fVariance), 2);
    EXPECT_EQ(TestPresenceByVariance(10, 0, flat.data(), 1.0f, &nFound, &fVariance), 3);
    EXPECT_EQ(TestPresenceByVariance(10, 10, nullptr, 1.0f, &nFound, &fVariance), 4);
}

namespace {
// Vertical stripes 0,0,v,v: brightness rises by v over two pixels rightward
// at every column x = 0, 1 (mod 4). Each 40-pixel window of the test starts
// at a multiple of 4, so it counts 20 of its 38 columns on 38 rows.
std::vector<BYTE> Stripes(int v)
{
    std::vector<BYTE> image(500 * 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) image[size_t(y) * 500 + size_t(x)] = BYTE(x % 4 >= 2 ? v : 0);
    return image;
}
}

TEST(ImageMeasure, TexturePresenceAtItsThreshold)
{
    // Rises of 10: 20 * 38 * 100 / 1600 = 47 in every window.
    const auto ridges = Stripes(10);
    EXPECT_EQ(TestPresenceByTexture(ridges.data(), 500, 500, 100, 160, 40, 46), 1);
    EXPECT_EQ(TestPresenceByTexture(ridges.data(), 500, 500, 100, 160, 40, 47), 0);
    // A rise of 4 is not an edge; 5 is (20 * 38 * 25 / 1600 = 11).
    EXPECT_EQ(TestPresenceByTexture(Stripes(4).data(), 500, 500, 100, 160, 40, 0), 0);
    EXPECT_EQ(TestPresenceByTexture(Stripes(5).data(), 500, 500, 100, 160, 40, 10), 1);
    EXPECT_EQ(TestPresenceByTexture(Stripes(5).data(), 500, 500, 100, 160, 40, 11), 0);

    // Texture under three corners of every region is not enough.
    auto partial = Stripes(10);
    for (int y = 300; y < 500; ++y)
        for (int x = 0; x < 500; ++x) partial[size_t(y) * 500 + size_t(x)] = 0;
    EXPECT_EQ(TestPresenceByTexture(partial.data(), 500, 500, 100, 160, 40, 0), 0);
    const std::vector<BYTE> flat(500 * 500, 200);
    EXPECT_EQ(TestPresenceByTexture(flat.data(), 500, 500, 100, 160, 40, 0), 0);
}

TEST(ImageMeasure, SharpnessOfAStepEdge)
{
    std::vector<BYTE> image(20 * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) image[size_t(y) * 20 + size_t(x)] = x < 10 ? 50 : 150;
    EXPECT_EQ(MeasureSharpness(image.data(), 20, 10), 400);
    const std::vector<BYTE> flat(200, 9);
    EXPECT_EQ(MeasureSharpness(flat.data(), 20, 10), 0);
    EXPECT_EQ(MeasureSharpness(image.data(), 20, 2), 0);
}

TEST(ImageMeasure, SubsampleTakesEveryFourthPixelOfEveryFourthRow)
{
    std::vector<BYTE> source(9 * 5);
    for (size_t i = 0; i < source.size(); ++i) source[i] = BYTE(i);
    std::vector<BYTE> dest(2 * 4, 0xA5);
    SubsampleBy4(source.data(), 9, 5, dest.data(), 4);
    EXPECT_EQ(dest, (std::vector<BYTE>{0, 4, 8, 0xA5, 36, 40, 44, 0xA5}));
}
