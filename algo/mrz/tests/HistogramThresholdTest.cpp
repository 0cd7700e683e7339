#include <gtest/gtest.h>

#include <vector>

#include "common/HistogramThreshold.h"

namespace {

GreyHistogram Peaks(std::initializer_list<std::pair<int, int>> levels)
{
    GreyHistogram histogram{};
    for (const auto& [nLevel, nCount] : levels)
        for (int d = -4; d <= 4; ++d) histogram[size_t(nLevel + d)] += nCount;
    return histogram;
}

}  // namespace

TEST(ValleyThreshold, NeedsTwoPeaksNotTooFarApart)
{
    EXPECT_FALSE(ValleyThreshold(Peaks({{100, 500}})).has_value());
    EXPECT_FALSE(ValleyThreshold(Peaks({{40, 500}, {210, 500}})).has_value());  // 170 apart, nothing between
    const std::optional<int> near = ValleyThreshold(Peaks({{60, 500}, {180, 500}}));
    ASSERT_TRUE(near.has_value());
    EXPECT_GT(*near, 60);
    EXPECT_LT(*near, 180);
    // Three peaks: the first valley, without the distance test.
    const std::optional<int> three = ValleyThreshold(Peaks({{20, 500}, {120, 500}, {215, 500}}));
    ASSERT_TRUE(three.has_value());
    EXPECT_GT(*three, 20);
    EXPECT_LT(*three, 120);
}

TEST(ValleyThreshold, ShallowValleyMergesItsPeaks)
{
    // A small shoulder next to a big peak is not a second peak.
    EXPECT_FALSE(ValleyThreshold(Peaks({{100, 2000}, {112, 40}})).has_value());
}

TEST(OtsuThreshold, SplitsTwoLevelsAndStartsFromTheMiddle)
{
    GreyHistogram histogram{};
    histogram[30] = 1000;
    histogram[200] = 1000;
    const int nThreshold = OtsuThreshold(histogram);
    EXPECT_GE(nThreshold, 30);
    EXPECT_LT(nThreshold, 200);
    GreyHistogram uniform{};
    uniform[77] = 5000;
    EXPECT_EQ(OtsuThreshold(uniform), 128);  // no split beats the starting candidate
    GreyHistogram empty{};
    EXPECT_EQ(OtsuThreshold(empty), 128);
}

TEST(HistogramBinarise, EqualityGoesToPaperWithAValleyAndToInkWithOtsu)
{
    // Valley rule: a pixel equal to the threshold is paper.
    std::vector<BYTE> pixels;
    for (int i = 0; i < 500; ++i) pixels.push_back(BYTE(56 + i % 9));
    for (int i = 0; i < 500; ++i) pixels.push_back(BYTE(176 + i % 9));
    GreyHistogram histogram = HistogramOf(pixels);
    const std::optional<int> valley = ValleyThreshold(histogram);
    ASSERT_TRUE(valley.has_value());
    pixels.push_back(BYTE(*valley));
    pixels.push_back(BYTE(*valley - 1));
    HistogramBinarise(pixels);
    EXPECT_EQ(pixels[pixels.size() - 2], 255);
    EXPECT_EQ(pixels.back(), 0);
    // Otsu rule: a pixel equal to the level is ink.
    std::vector<BYTE> single(1000, 90);
    single.push_back(128);
    single.push_back(129);
    OtsuBinarise(single);
    EXPECT_EQ(single[1000], 0);
    EXPECT_EQ(single[1001], 255);
}
