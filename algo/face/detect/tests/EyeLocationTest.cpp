// The eye-location driver: the choice of the best pairs, the fallback, and
// boxes that do not fit the image.
#include <gtest/gtest.h>

#include <cstring>

#include "DetectFixtures.h"
#include "EyeLocation.h"
#include "FaceDetect.h"
#include "FaceMatch.h"

// Pairs are given as second x, y, first x, y, score. With three or more pairs, the three best by
// score are averaged with integer division, and the score is the best one truncated: 60 drops out,
// leaving 75, 75 and 70.5, so the score is 75. With fewer than three pairs, the best pair is taken
// alone, so 61.7 gives 61.
TEST(EyePairChoice, BestThreeAveragedOrTheBestAlone)
{
    std::vector<EyePair> four = {{10, 20, 50, 22, 60.0f}, {11, 21, 51, 23, 75.0f}, {13, 20, 53, 20, 75.0f},
                                 {14, 23, 55, 24, 70.5f}};
    EyeResult r = ChooseEyePairs(four);
    EXPECT_EQ(r.nScore, 75);
    EXPECT_EQ(r.nSecondX, (11 + 13 + 14) / 3);
    EXPECT_EQ(r.nSecondY, (21 + 20 + 23) / 3);
    EXPECT_EQ(r.nFirstX, (51 + 53 + 55) / 3);
    EXPECT_EQ(r.nFirstY, (23 + 20 + 24) / 3);

    std::vector<EyePair> two = {{10, 20, 50, 22, 60.9f}, {30, 40, 70, 42, 61.7f}};
    r = ChooseEyePairs(two);
    EXPECT_EQ(std::make_tuple(r.nFirstX, r.nFirstY, r.nSecondX, r.nSecondY, r.nScore),
              std::make_tuple(70, 42, 30, 40, 61));
    std::vector<EyePair> one = {{10, 20, 50, 22, 55.2f}};
    r = ChooseEyePairs(one);
    EXPECT_EQ(std::make_tuple(r.nFirstX, r.nSecondX, r.nScore), std::make_tuple(50, 10, 55));
}

// Uses the same replacement rule as the candidate list, but here the count is a member: 9
// overwrites 3 in place, and 1 is dropped.
TEST(EyePairChoice, FullPairListKeepsTheBest)
{
    std::vector<EyePair> store(2);
    EyePairList list{store, 0};
    for (float f : {5.0f, 3.0f, 9.0f, 1.0f})
        list.Add(EyePair{0, 0, 1, 0, f});
    EXPECT_EQ(list.nCount, 2);
    EXPECT_EQ(store[0].fScore, 5.0f);
    EXPECT_EQ(store[1].fScore, 9.0f);
}

TEST(EyeLocationDriver, SmallFaceFallsBackWithScoreFifty)
{
    // 12 x 12 away from the border: margin 1, a 14 x 14 crop the search
    // declines, so the fallback places the eyes.
    const std::vector<BYTE> image = TexturedImage(60, 60, 4);
    const int32_t box[4] = {20, 20, 31, 31};
    // The record is prefilled with 0xA5 so that any byte the driver leaves unwritten would stand
    // out in the checks below.
    BYTE record[24];
    std::memset(record, 0xA5, sizeof record);
    EXPECT_EQ(LocateEyes(image.data(), 60, 60, box, record), 0);
    EyeRecord eyes;
    std::memcpy(&eyes, record, sizeof eyes);
    // The fallback places the eyes with a fixed score of 50 and sets both markers to 255.
    EXPECT_EQ(eyes.nScore, 50);
    EXPECT_EQ(eyes.markers[0], 255);
    EXPECT_EQ(eyes.markers[1], 255);
    EXPECT_EQ(eyes.reserved[0], 0);
    // The first eye is the one with the larger column.
    EXPECT_GE(eyes.nFirstX, eyes.nSecondX);
    for (int32_t v : {eyes.nFirstX, eyes.nSecondX})
        EXPECT_TRUE(v >= 20 && v <= 31) << v;
    // Eye rows may lie up to two rows above the box top of 20.
    for (int32_t v : {eyes.nFirstY, eyes.nSecondY})
        EXPECT_TRUE(v >= 18 && v <= 31) << v;
}

// Boxes that are inverted, partly or wholly outside the image, at the int32 limits or of zero size
// still return 0 and give both eyes inside the 64 x 48 image.
TEST(EyeLocationDriver, BoxesOutsideTheImageAreClampedFirst)
{
    const std::vector<BYTE> image = TexturedImage(64, 48, 9);
    const struct {
        int32_t box[4];
    } cases[] = {
        {{-30, -30, 100, 100}}, {{50, 40, 10, 5}},   {{70, 60, 90, 80}},         {{-100, -100, -50, -50}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}, {{0, 0, 0, 0}}, {{63, 47, 63, 47}}, {{0, 0, 63, 47}},
    };
    for (const auto& c : cases) {
        BYTE record[24];
        std::memset(record, 0xA5, sizeof record);
        EXPECT_EQ(LocateEyes(image.data(), 64, 48, c.box, record), 0);
        EyeRecord eyes;
        std::memcpy(&eyes, record, sizeof eyes);
        EXPECT_EQ(eyes.markers[0], 255);
        for (int32_t x : {eyes.nFirstX, eyes.nSecondX})
            EXPECT_TRUE(x >= 0 && x < 64) << x;
        for (int32_t y : {eyes.nFirstY, eyes.nSecondY})
            EXPECT_TRUE(y >= 0 && y < 48) << y;
    }
    // Tiny and uniform images.
    const BYTE one = 7;
    const int32_t box[4] = {0, 0, 0, 0};
    BYTE record[24];
    // A 1 x 1 image with a zero box still returns 0.
    EXPECT_EQ(LocateEyes(&one, 1, 1, box, record), 0);
    const std::vector<BYTE> flat(100 * 100, 128);
    const int32_t faceBox[4] = {10, 10, 89, 89};
    EXPECT_EQ(LocateEyes(flat.data(), 100, 100, faceBox, record), 0);
    // Byte 20 of the record holds 255 on the uniform image as well.
    EXPECT_EQ(record[20], 255);
}
