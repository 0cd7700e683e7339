#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "FullSplit.h"
#include "RefineFingers.h"
#include "RotatedCut.h"
#include "SlantSearch.h"
#include "SlapSplit.h"
#include "SlapState.h"

namespace {

// A bilevel image with dark strips leaning by nOffset columns over its height:
// strip k covers columns start_k .. start_k + nStripWidth - 1 at the top row.
ReducedImage LeaningStrips(int nRows, int nCols, int nOffset, const std::vector<int>& starts, int nStripWidth)
{
    ReducedImage image{nRows, nCols, std::vector<uint8_t>(size_t(nRows) * size_t(nCols), 255)};
    for (int r = 0; r < nRows; ++r) {
        const int nShift = int(double(nOffset) * r / (nRows - 1));
        for (int nStart : starts)
            for (int c = nStart + nShift; c < nStart + nShift + nStripWidth; ++c)
                if (c >= 0 && c < nCols)
                    image.pixels[size_t(r) * size_t(nCols) + size_t(c)] = 0;
    }
    return image;
}

}  // namespace

TEST(FullStages, LinePointsStepAlongTheLongerAxis)
{
    const struct {
        int x1, y1, x2, y2;
        std::vector<int> xs, ys;
    } cases[] = {
        {0, 0, 3, 1, {0, 1, 2, 3}, {0, 0, 0, 1}},          // y advances by 1/3 in single precision
        {0, 0, 0, 3, {0, 0, 0, 0}, {0, 1, 2, 3}},
        {-2, 0, 0, 4, {-2, -1, -1, 0, 0}, {0, 1, 2, 3, 4}},  // x -2, -1.5, -1, -0.5, 0 truncated toward zero
        {0, 0, -2, 4, {0, 0, -1, -1, -2}, {0, 1, 2, 3, 4}},
        {5, 5, 5, 5, {5}, {5}},
    };
    for (const auto& c : cases) {
        LinePoints points;
        ASSERT_EQ(GetLinePixelBetweenTwoPoints(c.x1, c.y1, c.x2, c.y2, points), SLAP_OK);
        EXPECT_EQ(points.x, c.xs) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_EQ(points.y, c.ys) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(FullStages, SlantRangeBySlapType)
{
    EXPECT_EQ(SlantRange(SLAP_TYPE_RIGHT_FOUR, 100), std::make_pair(0, 100));
    EXPECT_EQ(SlantRange(SLAP_TYPE_LEFT_FOUR, 100), std::make_pair(-100, 0));
    EXPECT_EQ(SlantRange(SLAP_TYPE_THUMBS, 100), std::make_pair(-17, 17));   // trunc(100 x tan 10 degrees)
    EXPECT_EQ(SlantRange(SLAP_TYPE_UNKNOWN, 100), std::make_pair(-200, 200));
}

TEST(FullStages, ProfilesCountFingerAndInsidePixelsPerLine)
{
    // Upright strips two columns wide at columns 3-4 and 9-10 of a 10 x 14 image.
    const ReducedImage image = LeaningStrips(10, 14, 0, {3, 9}, 2);
    LineProfiles profiles;
    ASSERT_EQ(BuildLineProfiles(image, 0, 0, profiles), SLAP_OK);   // no smoothing
    ASSERT_EQ(profiles.nLines, 14);
    EXPECT_EQ(profiles.finger, (std::vector<int>{0, 0, 0, 10, 10, 0, 0, 0, 0, 10, 10, 0, 0, 0}));
    EXPECT_EQ(profiles.inside, std::vector<int>(14, 10));

    // A slant of 4: 18 lines, the first and last four partly outside.
    ASSERT_EQ(BuildLineProfiles(image, 4, 0, profiles), SLAP_OK);
    ASSERT_EQ(profiles.nLines, 18);
    EXPECT_LT(profiles.inside[0], 10);
    EXPECT_EQ(profiles.inside[8], 10);
    EXPECT_LT(profiles.inside[17], 10);

    // Smoothing over three lines divides by three even at the ends.
    ASSERT_EQ(BuildLineProfiles(image, 0, 1, profiles), SLAP_OK);
    EXPECT_EQ(profiles.inside[0], 6);    // (10 + 10) / 3
    EXPECT_EQ(profiles.inside[5], 10);
    EXPECT_EQ(profiles.finger[3], 6);    // (0 + 10 + 10) / 3
}

TEST(FullStages, SlantSearchFindsTheLeanOfTheFingers)
{
    SlapSplitParameter param;
    ResetSlapSplitParameter(param);
    // Slants are tried from upright outwards and only a better score wins, so
    // the first slant whose lines fit inside the strips is kept: with strips 4
    // wide, within 3 columns of the true lean.
    const struct { int nOffset; int nType; } cases[] = {{0, SLAP_TYPE_UNKNOWN}, {20, SLAP_TYPE_UNKNOWN},
                                                        {-20, SLAP_TYPE_UNKNOWN}, {20, SLAP_TYPE_RIGHT_FOUR},
                                                        {-20, SLAP_TYPE_LEFT_FOUR}};
    for (const auto& c : cases) {
        const ReducedImage image = LeaningStrips(80, 220, c.nOffset, {20, 64, 108, 152}, 4);
        Result<SlantChoice> choice = SearchSlant(param, image, c.nType, 4);
        ASSERT_TRUE(choice) << c.nOffset;
        EXPECT_NEAR(choice->nOffset, c.nOffset, 3) << c.nOffset;
        EXPECT_EQ(choice->fingers.nFound, 4) << c.nOffset;
        EXPECT_EQ(choice->gaps.nFound, 5) << c.nOffset;
        // Each finger peak lies between the gaps around it.
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(choice->gaps.entries[size_t(k)].nLine, choice->fingers.entries[size_t(k)].nLine);
            EXPECT_GT(choice->gaps.entries[size_t(k + 1)].nLine, choice->fingers.entries[size_t(k)].nLine);
        }
    }
    // The right hand's range holds no slant to the left.
    const ReducedImage leftLean = LeaningStrips(80, 220, -20, {20, 64, 108, 152}, 4);
    Result<SlantChoice> choice = SearchSlant(param, leftLean, SLAP_TYPE_RIGHT_FOUR, 4);
    if (choice) {
        EXPECT_GE(choice->nOffset, 0);
    }
}

TEST(FullStages, NothingToSeparateIsNoFinger)
{
    SlapSplitParameter param;
    ResetSlapSplitParameter(param);
    const ReducedImage blank{40, 60, std::vector<uint8_t>(2400, 255)};
    Result<SlantChoice> choice = SearchSlant(param, blank, SLAP_TYPE_UNKNOWN, 4);
    ASSERT_FALSE(choice);
    EXPECT_EQ(choice.Error(), SLAP_ERR_NO_FINGER);
}

TEST(FullStages, StripsLieBetweenTheirGapLines)
{
    SlantChoice choice;
    choice.nOffset = 0;
    choice.fingers.nFound = 2;
    choice.gaps.nFound = 3;
    choice.gaps.entries[0].nLine = 10;
    choice.gaps.entries[1].nLine = 40;
    choice.gaps.entries[2].nLine = 70;
    const std::vector<FingerCandidate> strips = StripCandidates(choice, 50, 100, false, 4);
    ASSERT_EQ(strips.size(), 4u);
    EXPECT_EQ(strips[0].nCenterX, 25);
    EXPECT_EQ(strips[0].nCenterY, 24);   // (0 + 49 + 0 + 49) / 4
    EXPECT_EQ(strips[0].nWidth, 30);
    EXPECT_EQ(strips[0].nHeight, 49);
    EXPECT_EQ(strips[1].nCenterX, 55);
    EXPECT_EQ(strips[2].nWidth, 0);      // not found: left for the refiner to refuse
}

TEST(FullStages, RefinedBoxFindsAnUprightFinger)
{
    // One dark 16 x 50 finger in a 60 x 40 strip.
    ReducedImage image{80, 60, std::vector<uint8_t>(80 * 60, 255)};
    for (int r = 15; r < 65; ++r)
        for (int c = 22; c < 38; ++c)
            image.pixels[size_t(r) * 60 + size_t(c)] = 0;
    std::vector<FingerCandidate> candidates(1);
    candidates[0].nCenterX = 30;
    candidates[0].nCenterY = 40;
    candidates[0].nWidth = 40;
    candidates[0].nHeight = 80;
    ASSERT_EQ(RefineFingers(SLAP_TYPE_UNKNOWN, 93, image, candidates), SLAP_OK);
    const FingerCandidate& c = candidates[0];
    EXPECT_EQ(c.nStatus, CANDIDATE_USABLE);
    EXPECT_NEAR(c.nCenterX, 30, 1);
    EXPECT_NEAR(c.nCenterY, 40, 1);
    // The box ends at the first empty smoothed row or column beyond the
    // finger: 2.5 pixels out on each side of 50 x 16.
    EXPECT_EQ(c.nBottom - c.nTop, 55);
    EXPECT_EQ(c.nRight - c.nLeft, 21);
    EXPECT_FLOAT_EQ(c.fAngle, 0.0f);   // upright: no angle step

    // Too thin or too short strips get their status.
    std::vector<FingerCandidate> bad(2);
    bad[0].nWidth = 0;
    bad[0].nHeight = 10;
    bad[1].nWidth = 10;
    bad[1].nHeight = -1;
    ASSERT_EQ(RefineFingers(SLAP_TYPE_UNKNOWN, 93, image, bad), SLAP_OK);
    EXPECT_EQ(bad[0].nStatus, CANDIDATE_NO_WIDTH);
    EXPECT_EQ(bad[1].nStatus, CANDIDATE_NO_HEIGHT);
}

TEST(FullStages, RotatedCutOutFollowsItsAxesAndFillsOutside)
{
    // 4 x 3 image with distinct values.
    const std::vector<uint8_t> image = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
    std::vector<uint8_t> out(6);
    // Upright 3 x 2 around (2, 1.5): the rows start at (0.5, 0.5).
    CutRotated(image, 3, 4, 2.0, 1.5, 0.0, 3, 2, 255, CutSampling::Truncate, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 10, 11, 12}));
    // Positions beyond width - 1.5 keep the fill.
    CutRotated(image, 3, 4, 3.0, 1.5, 0.0, 3, 2, 255, CutSampling::Truncate, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 255, 11, 12, 255}));
    // A quarter turn: columns run upwards, rows to the right.
    std::vector<uint8_t> turned(4);
    CutRotated(image, 3, 4, 1.2, 1.2, std::numbers::pi / 2, 2, 2, 255, CutSampling::Round, turned);
    EXPECT_EQ(turned, (std::vector<uint8_t>{20, 10, 21, 11}));
}
