#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "Bilevel.h"
#include "SlapSplit.h"
#include "SlapState.h"

TEST(Bilevel, ReductionSamplesWithoutAveraging)
{
    SlapSplitParameter param;
    ResetSlapSplitParameter(param);
    const WorkScale scale = WorkScaleFor(param, 250, 500);
    EXPECT_FLOAT_EQ(scale.fColFactor, 250.0f / 62.0f);   // 4.032...
    EXPECT_FLOAT_EQ(scale.fRowFactor, 500.0f / 62.0f);

    const int nWidth = 300, nHeight = 200;
    std::vector<uint8_t> image(size_t(nWidth) * nHeight);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            image[size_t(y) * nWidth + size_t(x)] = uint8_t((x * 7 + y * 13) & 0xFF);
    Result<ReducedImage> reduced = ReduceImage(image.data(), nHeight, nWidth, scale.fColFactor, scale.fRowFactor);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->nCols, 74);   // trunc(300 / 4.0322) = trunc(74.4)
    EXPECT_EQ(reduced->nRows, 24);   // trunc(200 / 8.0645) = trunc(24.8)
    // Reduced column 10 is input column trunc(10 x 4.0322) = 40, row 5 is trunc(5 x 8.0645) = 40.
    EXPECT_EQ(reduced->pixels[size_t(5) * 74 + 10], image[size_t(40) * nWidth + 40]);
    EXPECT_EQ(reduced->pixels[size_t(23) * 74 + 73], image[size_t(185) * nWidth + 294]);
}

TEST(Bilevel, BoxMeanMatchesAPlainTwoPassSum)
{
    // Vertical means of the 16 rows r - 8 .. r + 7, the window moved inside
    // the image at its borders (a side of 16 or fewer has none and is copied),
    // then horizontal means of those the same way, each truncated.
    const struct { int nRows, nCols; } sizes[] = {{41, 37}, {17, 17}, {16, 30}, {30, 16}};
    std::mt19937 random(7);
    for (const auto& size : sizes) {
        const int nRows = size.nRows, nCols = size.nCols;
        std::vector<uint8_t> source(size_t(nRows) * nCols);
        for (uint8_t& pixel : source)
            pixel = uint8_t(random() & 0xFF);
        std::vector<uint8_t> smoothed(source.size());
        SmoothBox16(nRows, nCols, source, smoothed);

        std::vector<uint8_t> vertical = source;
        if (nRows > 16)
            for (int r = 0; r < nRows; ++r)
                for (int c = 0; c < nCols; ++c) {
                    const int nCentre = std::clamp(r, 8, nRows - 9);
                    int nSum = 0;
                    for (int k = nCentre - 8; k <= nCentre + 7; ++k)
                        nSum += source[size_t(k) * nCols + size_t(c)];
                    vertical[size_t(r) * nCols + size_t(c)] = uint8_t(nSum / 16);
                }
        std::vector<uint8_t> expected = vertical;
        if (nCols > 16)
            for (int r = 0; r < nRows; ++r)
                for (int c = 0; c < nCols; ++c) {
                    const int nCentre = std::clamp(c, 8, nCols - 9);
                    int nSum = 0;
                    for (int k = nCentre - 8; k <= nCentre + 7; ++k)
                        nSum += vertical[size_t(r) * nCols + size_t(k)];
                    expected[size_t(r) * nCols + size_t(c)] = uint8_t(nSum / 16);
                }
        EXPECT_EQ(smoothed, expected) << nRows << "x" << nCols;
    }
}

TEST(Bilevel, ABorderLineDoesNotSurviveTheSmoothing)
{
    // A scanned card: light paper with a black frame line along the top row
    // and down the left column. Left raw, the line would join every dark
    // blob that reaches the border; smoothed, it is one pixel in sixteen.
    const int nRows = 40, nCols = 60;
    std::vector<uint8_t> source(size_t(nRows) * nCols, 240);
    for (int c = 0; c < nCols; ++c)
        source[size_t(c)] = 0;
    for (int r = 0; r < nRows; ++r)
        source[size_t(r) * nCols] = 0;
    std::vector<uint8_t> smoothed(source.size());
    SmoothBox16(nRows, nCols, source, smoothed);
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nCols; ++c)
            ASSERT_GE(smoothed[size_t(r) * nCols + size_t(c)], 240 * 15 / 16 * 15 / 16 - 1) << r << "," << c;
}

TEST(Bilevel, ThresholdAtTheMeanMovesWhenTheMeanSeparatesNothing)
{
    const struct {
        const char* pszName;
        int nDark, nLight;        // pixels at level 0 and at level 255
        int nExpectedThreshold;
    } cases[] = {
        {"half and half", 50, 50, 127},      // mean 127.5
        {"all light", 0, 100, 254},          // nothing below 255: +10, limited to 254
        {"all dark", 100, 0, 10},            // mean 0: nothing below it, +10
        {"96 percent dark", 96, 4, 1},       // mean 10.2, 96 below it: -10, limited to 1
        {"95 percent dark", 95, 5, 2},       // mean 12.75, 95 below: 95 >= 95 moves it to 2.75
        {"94 percent dark", 94, 6, 15},      // mean 15.3 stays
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image(size_t(c.nDark), 0);
        image.insert(image.end(), size_t(c.nLight), 255);
        EXPECT_EQ(ThresholdByMean(1, int(image.size()), image), c.nExpectedThreshold) << c.pszName;
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_EQ(image[i], i < size_t(c.nDark) ? 0 : 255) << c.pszName;
    }
}

TEST(Bilevel, InkIsSplitFromPaperNotAtTheMean)
{
    // Levels and their pixel counts, the threshold expected and why.
    const struct {
        const char* pszName;
        std::vector<std::pair<uint8_t, int>> levels;
        int nExpectedSplit;       // the between-class split, 0 for none
        int nExpectedThreshold;
    } cases[] = {
        // Paper at 240 with printed grey at 200: the mean (212) takes the
        // print for ink; the split puts it with the paper.
        {"card with print", {{120, 20}, {200, 10}, {240, 70}}, 121, 121},
        // Two clean levels: any threshold between them splits them alike.
        {"two levels", {{40, 25}, {230, 75}}, 41, 41},
        // One level: no split; the mean's move makes all of it dark.
        {"one level", {{230, 100}}, 0, 240},
        // A faint dip one level deep: the split would take it for ink; the
        // mean (229.9, truncated) does not, and the lower of the two wins.
        {"a faint dip", {{229, 256}, {230, 10000}}, 230, 229},
        // Nearly all dark: the mean's move down by 10 stays below the split.
        {"96 percent dark", {{0, 96}, {255, 4}}, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image;
        for (const auto& [nLevel, nCount] : c.levels)
            image.insert(image.end(), size_t(nCount), nLevel);
        EXPECT_EQ(BetweenClassLevel(1, int(image.size()), image), c.nExpectedSplit) << c.pszName;
        const std::vector<uint8_t> original = image;
        EXPECT_EQ(ThresholdInkFromPaper(1, int(image.size()), image), c.nExpectedThreshold) << c.pszName;
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_EQ(image[i], original[i] < c.nExpectedThreshold ? 0 : 255) << c.pszName;
    }
}

TEST(Bilevel, BinarizeSplitsBelowTheThresholdAndCountsTheLight)
{
    std::vector<uint8_t> image = {0, 99, 100, 101, 255};
    EXPECT_EQ(Binarize(1, 5, image, 100), 3u);
    EXPECT_EQ(image, (std::vector<uint8_t>{0, 0, 255, 255, 255}));
}

TEST(Bilevel, RefusesAReducedImageWithoutOneFullWindow)
{
    // At 248 dpi the factor is exactly 4: 68 input pixels give 17 reduced ones.
    const WorkScale scale{4.0f, 4.0f};
    const struct { int nHeight, nWidth; long nExpected; } cases[] = {
        {67, 200, SLAP_ERR_NO_FINGER}, {200, 67, SLAP_ERR_NO_FINGER}, {68, 68, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image(size_t(c.nHeight) * size_t(c.nWidth), 128);
        Result<ReducedImage> bilevel = MakeBilevel(image.data(), c.nHeight, c.nWidth, scale);
        EXPECT_EQ(bilevel ? 0 : bilevel.Error(), c.nExpected) << c.nHeight << "x" << c.nWidth;
    }
}
