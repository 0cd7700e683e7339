#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "DarkRegions.h"
#include "FallbackEyes.h"

namespace {

// An image from rows of characters: '#' = 0, '.' = 255.
std::vector<BYTE> Picture(const std::vector<std::string>& rows)
{
    std::vector<BYTE> image;
    for (const std::string& row : rows)
        for (char c : row) image.push_back(c == '#' ? 0 : 255);
    return image;
}

}  // namespace

TEST(DarkRegions, StripThresholdAndCleanUp)
{
    // All 0 or all 1: the 67 % level is at most 1, so nothing is dark.
    for (BYTE level : {BYTE(0), BYTE(1)}) {
        const std::vector<BYTE> image(40, level);
        const std::vector<BYTE> dark = BinarizeStrip(image.data(), 5, 8);
        EXPECT_EQ(std::count(dark.begin(), dark.end(), 0), 0);
    }
    // Two lone dark pixels go; a 2 x 2 square stays.
    const std::vector<BYTE> lone = Picture({
        "..........",
        "..#.#.....",
        "..........",
        "......##..",
        "......##..",
        "..........",
    });
    std::vector<BYTE> grey = lone;
    for (BYTE& b : grey) b = b == 0 ? 0 : 200;
    const std::vector<BYTE> dark = BinarizeStrip(grey.data(), 6, 10);
    EXPECT_EQ(dark[1 * 10 + 2], 255);
    EXPECT_EQ(dark[1 * 10 + 4], 255);
    EXPECT_EQ(dark[3 * 10 + 6], 0);
    EXPECT_EQ(dark[4 * 10 + 7], 0);
    EXPECT_EQ(std::count(dark.begin(), dark.end(), 0), 4);
}

TEST(DarkRegions, RegionThresholdNeverBelowTheQuarterLevel)
{
    // More than 67 % zeros: every pixel is dark.
    std::vector<BYTE> mostlyBlack(100, 0);
    for (int i = 0; i < 30; ++i) mostlyBlack[size_t(i)] = 240;
    const std::vector<BYTE> all = BinarizeRegion(mostlyBlack.data(), 10, 10);
    EXPECT_EQ(std::count(all.begin(), all.end(), 0), 100);

    // 30 % very dark pixels of two levels and 70 % light: every very dark pixel is dark.
    std::vector<BYTE> image(100, 220);
    for (int i = 0; i < 30; ++i) image[size_t(i * 3 % 100)] = i % 2 ? 5 : 20;
    const std::vector<BYTE> dark = BinarizeRegion(image.data(), 10, 10);
    for (size_t i = 0; i < image.size(); ++i) EXPECT_EQ(dark[i] == 0, image[i] < 100) << i;
}

TEST(DarkRegions, OtsuSplitsTwoLevels)
{
    std::vector<int> histogram(256, 0);
    histogram[10] = 50;
    histogram[200] = 50;
    const int nLevel = OtsuLevel(histogram, 255);
    EXPECT_GE(nLevel, 10);
    EXPECT_LT(nLevel, 200);
    std::vector<int> single(256, 0);
    single[7] = 9;
    EXPECT_EQ(OtsuLevel(single, 255), 0);  // no spread: no level
}

TEST(DarkRegions, LabellingJoinsFourConnectedRegions)
{
    // Dark pixels at (0, 0) and (1, 0): the column-0 run of row 1 opens its own label.
    {
        const std::vector<BYTE> map = Picture({"#...", "#...", "...."});
        int nRegions = 0;
        const std::vector<BYTE> labels = LabelDarkComponents(map.data(), 3, 4, &nRegions);
        EXPECT_EQ(nRegions, 2);
        EXPECT_EQ(labels[0], 1);
        EXPECT_EQ(labels[4], 2);
    }
    // A U whose arms start in the same row: one region, numbered 1.
    {
        const std::vector<BYTE> map = Picture({
            ".......",
            ".#...#.",
            ".#...#.",
            ".#####.",
            "...#...",
        });
        int nRegions = 0;
        const std::vector<BYTE> labels = LabelDarkComponents(map.data(), 5, 7, &nRegions);
        EXPECT_EQ(nRegions, 1);
        for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(labels[i], map[i] == 0 ? 1 : 0);
    }
    // Diagonal neighbours are not joined; numbering follows the smallest label.
    {
        const std::vector<BYTE> map = Picture({"#.#", ".#.", "..."});
        int nRegions = 0;
        const std::vector<BYTE> labels = LabelDarkComponents(map.data(), 3, 3, &nRegions);
        EXPECT_EQ(nRegions, 3);
        EXPECT_EQ(labels[0], 1);
        EXPECT_EQ(labels[2], 2);
        EXPECT_EQ(labels[4], 3);
    }
}

TEST(DarkRegions, ComponentMeasures)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> rows;
        float fElongation;
        int nArea;
    };
    const Case cases[] = {
        {"single pixel", {"...", ".#.", "..."}, 100.0f, 1},
        {"horizontal line", {".......", ".#####.", "......."}, 0.0f, 5},
        {"vertical line", {"...", ".#.", ".#.", ".#.", ".#.", ".#.", "..."}, 100.0f, 5},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> map = Picture(c.rows);
        const int nWidth = int(c.rows[0].size()), nHeight = int(c.rows.size());
        const std::vector<BYTE> labels = LabelDarkComponents(map.data(), nHeight, nWidth);
        const DarkComponent component = MeasureComponent(labels.data(), nHeight, nWidth, 1);
        EXPECT_EQ(component.nArea, c.nArea) << c.pszName;
        EXPECT_FLOAT_EQ(component.fElongation, c.fElongation) << c.pszName;
    }
    // A filled rectangle of 4 rows and 8 columns: 3 / 7.
    std::vector<BYTE> labels(6 * 10, 0);
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 8; ++x) labels[size_t(y * 10 + x)] = 1;
    const DarkComponent rectangle = MeasureComponent(labels.data(), 6, 10, 1);
    EXPECT_FLOAT_EQ(rectangle.fElongation, 3.0f / 7.0f);
    EXPECT_EQ(rectangle.nTop, 1);
    EXPECT_EQ(rectangle.nRight, 8);
    const DarkComponent absent = MeasureComponent(labels.data(), 6, 10, 2);
    EXPECT_EQ(absent.nArea, 0);
    EXPECT_EQ(absent.nTop, 5);
    EXPECT_EQ(absent.nLeft, 9);
}

TEST(FallbackEyes, RunsBridgeGapsOfTwo)
{
    const int bridged[] = {5, 5, 0, 0, 5};
    const ProfileRuns one = FindRuns(bridged, 5, 5);
    ASSERT_EQ(one.starts.size(), 1u);
    EXPECT_EQ(one.starts[0], 0);
    EXPECT_EQ(one.lengths[0], 5);
    const int apart[] = {5, 0, 0, 0, 5};
    const ProfileRuns two = FindRuns(apart, 5, 5);
    ASSERT_EQ(two.starts.size(), 2u);
    EXPECT_EQ(two.LastIndex(), 1);
    const int none[] = {1, 2, 3};
    EXPECT_EQ(FindRuns(none, 3, 5).LastIndex(), -1);
}

TEST(FallbackEyes, EyeRowIsTheLowerOfTwoValleys)
{
    // Two clear valleys, the upper one darker: the lower one is the eye row.
    std::vector<int> profile(40, 1000);
    for (int i = 8; i <= 12; ++i) profile[size_t(i)] = 100 + 40 * std::abs(i - 10);
    for (int i = 26; i <= 30; ++i) profile[size_t(i)] = 400 + 40 * std::abs(i - 28);
    EXPECT_EQ(FindEyeRow(profile.data(), 40), 28);
    // A flat profile has no extremum: the first smallest value.
    const std::vector<int> flat(20, 5);
    EXPECT_EQ(FindEyeRow(flat.data(), 20), 0);
}

TEST(FallbackEyes, SortIndicesKeepsEqualValuesInOrder)
{
    const float values[] = {3, 1, 3, 0, 1};
    EXPECT_EQ(SortIndices(values, 5), (std::vector<int>{3, 1, 4, 0, 2}));
}

TEST(FallbackEyes, UniformRegionGivesTheDefaults)
{
    const int nHeight = 30, nWidth = 40;
    const std::vector<BYTE> region(size_t(nHeight * nWidth), 128);
    EXPECT_EQ(FindSplitColumn(region.data(), nHeight, nWidth), nWidth / 3 + 1);
    EyeRegion left, right;
    EXPECT_FALSE(FindEdgeBands(region.data(), nHeight, nWidth, 14, left, right));
    FindEyeRegions(region.data(), nHeight, nWidth, left, right);
    // Split 14: the strips are 14 and 26 wide, each keeps its middle half; the
    // flat row profile gives row 0 and the band runs to half = 5.
    EXPECT_EQ(left.nX0, 14 / 4);
    EXPECT_EQ(left.nX1, 3 * 14 / 4);
    EXPECT_EQ(right.nX0, 14 + 26 / 4);
    EXPECT_EQ(right.nX1, 14 + 3 * 26 / 4);
    EXPECT_EQ(left.nY0, 0);
    EXPECT_EQ(left.nY1, 5);
    // Each eye is the centre of its rectangle's single dark region.
    const std::array<int, 4> eyes = LocateEyesByRegions(region.data(), nHeight, nWidth);
    EXPECT_EQ(eyes[0], left.nX0 + (left.nX1 - left.nX0 - 1) / 2);
    EXPECT_EQ(eyes[1], 2);
    EXPECT_EQ(eyes[2], right.nX0 + (right.nX1 - right.nX0 - 1) / 2);
}

TEST(FallbackEyes, ThirteenRowsGiveBandsFromZeroToFive)
{
    const std::vector<BYTE> region(13 * 30, 90);
    EyeRegion left, right;
    FindEyeRegions(region.data(), 13, 30, left, right);
    EXPECT_EQ(left.nY0, 0);
    EXPECT_EQ(left.nY1, 5);
    EXPECT_EQ(right.nY1, 5);
}

TEST(FallbackEyes, FindsTwoDarkEyesOnABrightFace)
{
    // A bright face region with two dark eyes in its upper part, darkest in
    // their middles as real pupils are: each eye is found within two pixels.
    const int nHeight = 80, nWidth = 70;
    std::vector<BYTE> region(size_t(nHeight * nWidth));
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) region[size_t(y * nWidth + x)] = BYTE(170 + (x * 7 + y * 13) % 30);
    auto blob = [&](int cx, int cy) {
        for (int y = -3; y <= 3; ++y)
            for (int x = -5; x <= 5; ++x)
                if (x * x * 9 + y * y * 25 <= 225) region[size_t((cy + y) * nWidth + cx + x)] = BYTE(20 + 8 * (std::abs(x) + std::abs(y)));
    };
    blob(20, 22);
    blob(50, 22);
    for (int x = 25; x < 45; ++x) region[size_t(60 * nWidth + x)] = 60;  // a mouth well below
    const std::array<int, 4> eyes = LocateEyesByRegions(region.data(), nHeight, nWidth);
    EXPECT_NEAR(eyes[0], 20, 2);
    EXPECT_NEAR(eyes[1], 22, 2);
    EXPECT_NEAR(eyes[2], 50, 2);
    EXPECT_NEAR(eyes[3], 22, 2);
}

TEST(FallbackEyes, EdgeBandLeftOfTheRegionIsClamped)
{
    // Strong vertical edges near the left border make the left band start
    // before column 0; the locator still answers inside the region.
    const int nHeight = 40, nWidth = 40;
    std::vector<BYTE> region(size_t(nHeight * nWidth), 200);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            if ((x / 3 + y / 5) % 2 == 0) region[size_t(y * nWidth + x)] = 10;
    const std::array<int, 4> eyes = LocateEyesByRegions(region.data(), nHeight, nWidth);
    for (int k = 0; k < 4; k += 2) {
        EXPECT_GE(eyes[size_t(k)], 0);
        EXPECT_LT(eyes[size_t(k)], nWidth);
        EXPECT_GE(eyes[size_t(k + 1)], 0);
        EXPECT_LT(eyes[size_t(k + 1)], nHeight);
    }
}
