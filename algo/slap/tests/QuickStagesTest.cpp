#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Candidate.h"
#include "QuickSplit.h"
#include "SlapSplit.h"
#include "SlapState.h"

namespace {

FingerCandidate CandidateAt(int nTop, int nCenterX, int nTag)
{
    FingerCandidate candidate;
    candidate.nTop = nTop;
    candidate.nCenterX = nCenterX;
    candidate.nRegionIndex = nTag;
    return candidate;
}

std::vector<int> Tags(const std::vector<FingerCandidate>& candidates)
{
    std::vector<int> tags;
    for (const FingerCandidate& candidate : candidates)
        tags.push_back(candidate.nRegionIndex);
    return tags;
}

std::vector<PixelPos> RasterPixels(int nLeft, int nTop, int nRight, int nBottom)
{
    std::vector<PixelPos> pixels;
    for (int y = nTop; y <= nBottom; ++y)
        for (int x = nLeft; x <= nRight; ++x)
            pixels.push_back({x, y});
    return pixels;
}

}  // namespace

TEST(SlapParameter, DefaultsAndTheirWorkingResolutionSizes)
{
    SlapSplitParameter param;
    ResetSlapSplitParameter(param);
    EXPECT_STREQ(param.szImageFileName, "");
    EXPECT_EQ(param.nCutImages, 1);
    EXPECT_EQ(param.nWorkDpi, 62);
    EXPECT_EQ(param.pLatestResult, nullptr);
    EXPECT_EQ(param.nProfileHalfWidth, 1);
    // Sizes at 500 dpi, scaled by 62/500 truncating (an area twice).
    EXPECT_EQ(ScaleAreaToWork(param, param.nMinFingerArea), 295);
    EXPECT_EQ(ScaleToWork(param, param.nMinCenterDistance), 18);
    EXPECT_EQ(ScaleToWork(param, param.nMaxFingerLength), 93);
    EXPECT_EQ(ScaleToWork(param, param.nMinFingerWidth), 18);
    EXPECT_EQ(ScaleToWork(param, param.nMinFingerHeight), 37);
}

TEST(QuickStages, RegionsBelowTheMinimumAreaAreDropped)
{
    const std::vector<LabelRegion> regions = {{294, 256, 0, 0}, {295, 257, 0, 0}, {5000, 258, 0, 0}, {1, 259, 0, 0}};
    const std::vector<LabelRegion> kept = KeepLargeRegions(regions, 295);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].nLabel, 257);
    EXPECT_EQ(kept[1].nLabel, 258);
}

TEST(QuickStages, OrderingIsStableAndDescendingReversesTies)
{
    std::vector<FingerCandidate> candidates = {CandidateAt(5, 0, 0), CandidateAt(3, 0, 1), CandidateAt(5, 0, 2),
                                               CandidateAt(1, 0, 3)};
    std::vector<FingerCandidate> ascending = candidates;
    OrderRecords(ascending, [](const FingerCandidate& c) { return c.nTop; }, true);
    EXPECT_EQ(Tags(ascending), (std::vector<int>{3, 1, 0, 2}));
    std::vector<FingerCandidate> descending = candidates;
    OrderRecords(descending, [](const FingerCandidate& c) { return c.nTop; }, false);
    EXPECT_EQ(Tags(descending), (std::vector<int>{2, 0, 1, 3}));
}

TEST(QuickStages, PicksTheHigherOfTwoFingersCloserThanTheMinimumGap)
{
    const struct { int nSecondCenterX; std::vector<int> expected; } cases[] = {
        {117, {0}}, {83, {0}}, {118, {0, 1}}, {82, {0, 1}},
    };
    for (const auto& c : cases) {
        const std::vector<FingerCandidate> ordered = {CandidateAt(10, 100, 0), CandidateAt(12, c.nSecondCenterX, 1)};
        EXPECT_EQ(Tags(PickSeparated(ordered, 4, 18)), c.expected) << c.nSecondCenterX;
    }
    // A candidate is compared with every finger taken, and the scan stops at the count.
    const std::vector<FingerCandidate> ordered = {CandidateAt(0, 100, 0), CandidateAt(1, 150, 1),
                                                  CandidateAt(2, 135, 2), CandidateAt(3, 40, 3),
                                                  CandidateAt(4, 200, 4)};
    EXPECT_EQ(Tags(PickSeparated(ordered, 3, 18)), (std::vector<int>{0, 1, 3}));
}

TEST(QuickStages, MeasuresBoxCentreAndDirection)
{
    // An upright bar of 5 x 30 pixels at columns 10..14, rows 0..29.
    {
        const std::vector<PixelPos> pixels = RasterPixels(10, 0, 14, 29);
        const FingerCandidate c = MeasureCandidate(30, 15, pixels);
        EXPECT_EQ(c.nTop, 0);       // widened by one, kept inside
        EXPECT_EQ(c.nLeft, 9);
        EXPECT_EQ(c.nBottom, 29);
        EXPECT_EQ(c.nRight, 14);
        EXPECT_EQ(c.nCenterX, 12);
        EXPECT_EQ(c.nCenterY, 14);  // 14.5 truncated
        EXPECT_EQ(c.nWidth, 5);
        EXPECT_EQ(c.nHeight, 30);
        EXPECT_FLOAT_EQ(c.fAngle, float(std::numbers::pi / 2));
    }
    // A bar leaning right at the top: each row one column further left going down.
    {
        std::vector<PixelPos> pixels;
        for (int y = 0; y < 20; ++y)
            for (int x = 30 - y; x < 34 - y; ++x)
                pixels.push_back({x, y});
        const FingerCandidate c = MeasureCandidate(40, 40, pixels);
        // Upper band rows 0..3 centre (30, 1.5 -> 1), lower band rows 16..19
        // (14, 17.5 -> 17): from upper to lower 16 left and 16 down.
        EXPECT_FLOAT_EQ(c.fAngle, float(std::atan2(16.0, -16.0)));
        EXPECT_EQ(c.nTop, 0);
        EXPECT_EQ(c.nBottom, 20);
        EXPECT_EQ(c.nLeft, 10);
        EXPECT_EQ(c.nRight, 34);
    }
    // Under 12 rows the bands are 30 percent of the height: rows 5..7 here.
    {
        const std::vector<PixelPos> pixels = {{3, 5}, {0, 6}, {9, 7}, {4, 9}, {6, 15}};
        const FingerCandidate c = MeasureCandidate(20, 20, pixels);
        // Upper limit trunc(5 + 3.0) = 8: rows 5, 6, 7 -> centre (4, 6); the
        // lower limit trunc(15 - 3.0) leaves row 15 alone -> (6, 15).
        EXPECT_FLOAT_EQ(c.fAngle, float(std::atan2(9.0, 2.0)));
    }
}

TEST(QuickStages, RescalingUsesEachAxisFactorAndStaysInside)
{
    FingerCandidate candidate;
    candidate.nTop = 10;
    candidate.nLeft = 20;
    candidate.nBottom = 30;
    candidate.nRight = 40;
    candidate.nCenterX = 30;
    candidate.nCenterY = 20;
    FingerCandidate atBorder = candidate;
    atBorder.nRight = 50;
    atBorder.nBottom = 40;
    std::vector<FingerCandidate> candidates = {candidate, atBorder};
    SlapSplitParameter param;
    ResetSlapSplitParameter(param);
    // x at 500 dpi, y at 250 dpi: both column edges take the x factor.
    RescaleCandidates(400, 160, candidates, WorkScaleFor(param, 500, 250));
    const FingerCandidate& c = candidates[0];
    EXPECT_EQ(c.nLeft, 161);    // 20 x 8.0645
    EXPECT_EQ(c.nRight, 322);   // 40 x 8.0645
    EXPECT_EQ(c.nTop, 40);      // 10 x 4.0322
    EXPECT_EQ(c.nBottom, 120);  // 30 x 4.0322
    EXPECT_EQ(c.nCenterX, 241);
    EXPECT_EQ(c.nCenterY, 80);
    EXPECT_EQ(c.nWidth, 162);
    EXPECT_EQ(c.nHeight, 81);
    EXPECT_EQ(candidates[1].nRight, 399);
    EXPECT_EQ(candidates[1].nBottom, 159);
    EXPECT_EQ(candidates[1].nWidth, 399 - 161 + 1);
}

TEST(QuickStages, SlapTypeFromTheTopsAndPositionCodes)
{
    const auto fingersWithTops = [](std::vector<int> tops) {
        std::vector<FingerCandidate> fingers;
        for (int nTop : tops)
            fingers.push_back(CandidateAt(nTop, 0, 0));
        return fingers;
    };
    const struct { std::vector<int> tops; int nCount; int nExpected; } cases[] = {
        {{40, 30, 20, 25}, 4, SLAP_TYPE_LEFT_FOUR},    // rising from the left
        {{40, 30, 20, 10}, 4, SLAP_TYPE_LEFT_FOUR},    // both rules hold: the left hand wins
        {{30, 20, 25, 40}, 4, SLAP_TYPE_RIGHT_FOUR},   // falling after the second
        {{20, 40, 20, 40}, 4, SLAP_TYPE_UNKNOWN},
        {{30, 30, 30, 30}, 4, SLAP_TYPE_UNKNOWN},
        {{40, 30, 20}, 4, SLAP_TYPE_UNKNOWN},          // three found
        {{40, 30}, 2, SLAP_TYPE_THUMBS},
        {{40, 30}, 4, SLAP_TYPE_UNKNOWN},
        {{40}, 2, SLAP_TYPE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InferSlapType(fingersWithTops(c.tops), c.nCount), c.nExpected) << c.tops.size() << " fingers";

    const struct { int nType; std::vector<int> codes; } codeCases[] = {
        {SLAP_TYPE_RIGHT_FOUR, {2, 3, 4, 5}}, {SLAP_TYPE_LEFT_FOUR, {10, 9, 8, 7}},
        {SLAP_TYPE_THUMBS, {6, 1}}, {SLAP_TYPE_UNKNOWN, {2, 3, 4, 5}}, {7, {2, 3, 4, 5}},
    };
    for (const auto& c : codeCases)
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(PositionCode(c.nType, int(i)), c.codes[i]) << "type " << c.nType << " finger " << i;
}

TEST(QuickStages, FingerImagesBlankTheNeighbourOnlyAndStayInsideTheMap)
{
    // Reduced 4 x 6 map at factor 2 over an 8 x 13 input (the last input
    // column maps one past the reduced image). Regions: 256 (left), 257
    // (middle), 258 (right).
    const ReducedImage reduced{4, 6, {}};
    const std::vector<int32_t> labelMap = {
        256, 256, 257, 257, 258, 258,   //
        256, 256, 257, 257, 258, 258,   //
        256, 256, 257, 257, 258, 258,   //
        255, 255, 255, 255, 255, 255,
    };
    const int nWidth = 13, nHeight = 8;
    std::vector<uint8_t> input(size_t(nWidth) * nHeight);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = uint8_t(i % 200);
    SegmentRequest request;
    request.pImage = input.data();
    request.nHeight = nHeight;
    request.nWidth = nWidth;

    // The middle finger's box covers everything: the right finger (next) is
    // blanked, the left one (a third finger) is copied.
    std::vector<SlapFingerRecord> records(3);
    records[0] = {nullptr, 2, 2, 2, 0, 0, 0, 15, 0, 0, 1, 1};
    records[1] = {nullptr, 3, nHeight, nWidth, 0, 0, 0, 15, 0, 0, nHeight - 1, nWidth - 1};
    records[2] = {nullptr, 4, 2, 2, 0, 0, 0, 15, 6, 11, 7, 12};
    const std::vector<int32_t> fingerLabels = {256, 257, 258};
    std::vector<std::vector<uint8_t>> images;
    CutFingerImages(request, reduced, labelMap, fingerLabels, WorkScale{2.0f, 2.0f}, records, images);
    ASSERT_EQ(images.size(), 3u);
    ASSERT_EQ(images[1].size(), size_t(nWidth) * nHeight);
    for (int r = 0; r < nHeight; ++r) {
        for (int c = 0; c < nWidth; ++c) {
            const int nMapRow = std::min(r / 2, 3), nMapCol = std::min(c / 2, 5);
            const bool bNeighbour = labelMap[size_t(nMapRow) * 6 + size_t(nMapCol)] == 258;
            EXPECT_EQ(images[1][size_t(r) * nWidth + size_t(c)], bNeighbour ? 255 : input[size_t(r) * nWidth + size_t(c)])
                << r << "," << c;
        }
    }
    // The last finger blanks the one before it (the middle one), not the left one.
    ASSERT_EQ(images[2].size(), 4u);
    EXPECT_EQ(images[2][0], input[size_t(6) * nWidth + 11]);   // background row of the map
}
