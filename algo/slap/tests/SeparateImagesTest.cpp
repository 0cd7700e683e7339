#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SlapSplitFixture.h"
#include "SyntheticSlap.h"

TEST_F(SlapSplitTest, SeparateImagesNumbersStripsAndCutsAlongTheirAngle)
{
    for (const double dTilt : {0.0, 12.0, -12.0}) {
        SCOPED_TRACE(dTilt);
        const HandSlap slap = MakeHandSlap(500, {30, 25, 25, 35}, dTilt, 0.22);
        CHeldResult result;
        ASSERT_EQ(SeparateImages(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_OK);
        ASSERT_EQ(result->nFingerCount, 4);
        EXPECT_EQ(result->nSlapType, 0);
        for (int i = 0; i < 4; ++i) {
            const SlapFingerRecord& record = result->pFingers[i];
            EXPECT_EQ(record.nPosition, i);   // numbered, not named
            EXPECT_EQ(record.fFixed, 0.0f);
            EXPECT_EQ(record.nTop, 0);
            EXPECT_EQ(record.nRight, 0);
            // The strip lies around its finger, leaning with it. Angle 0 is upright
            // on this road, and a top leaning right is a negative angle. The
            // slant search keeps the first slant whose lines pass between the
            // fingers and the refiner turns in 5-degree steps: a coarse angle.
            EXPECT_NEAR(record.nCenterX, slap.fingers[size_t(i)].dCenterX, 0.25 * 500);
            EXPECT_NEAR(record.fAngle * 180.0 / 3.14159265, -dTilt, 7.5);
            ASSERT_GT(record.nWidth, 0);
            ASSERT_GT(record.nHeight, 0);
            ASSERT_NE(record.pImage, nullptr);
            // The cut-out's centre is on the finger.
            const size_t nMiddle = size_t(record.nHeight / 2) * size_t(record.nWidth) + size_t(record.nWidth / 2);
            EXPECT_EQ(record.pImage[nMiddle], SYNTHETIC_FINGER);
        }
    }
}

TEST_F(SlapSplitTest, SeparateImagesFillsWhatLiesOutsideTheInput)
{
    // A finger against the left border, leaning: its rotated cut-out reaches out of the image.
    const HandSlap slap = MakeHandSlap(500, {30, 25, 25, 35}, 12.0, 0.22);
    std::vector<uint8_t> shifted(slap.pixels.size(), SYNTHETIC_GROUND);
    const int nShift = 200;   // move everything left so the first finger is cut by the border
    for (int y = 0; y < slap.nHeight; ++y)
        for (int x = 0; x + nShift < slap.nWidth; ++x)
            shifted[size_t(y) * slap.nWidth + size_t(x)] = slap.pixels[size_t(y) * slap.nWidth + size_t(x + nShift)];
    CHeldResult result;
    ASSERT_EQ(SeparateImages(500, 500, shifted.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_OK);
    ASSERT_GE(result->nFingerCount, 1);
    const SlapFingerRecord& first = result->pFingers[0];
    ASSERT_NE(first.pImage, nullptr);
    // Every pixel of the cut-out is either copied (ground or finger) or the fill.
    int nFilled = 0;
    for (int i = 0; i < first.nWidth * first.nHeight; ++i) {
        const uint8_t pixel = first.pImage[i];
        ASSERT_TRUE(pixel == 255 || pixel == SYNTHETIC_GROUND || pixel == SYNTHETIC_FINGER) << i;
        nFilled += pixel == 255;
    }
    EXPECT_GT(nFilled, 0);
}

TEST_F(SlapSplitTest, SeparateImagesCutsTwoThumbsAtMost)
{
    const SyntheticFinger thumbs[] = {{400, 500, 300, 150, 5}, {1100, 500, 300, 150, -5}};
    const int nWidth = 1500, nHeight = 1000;
    const std::vector<uint8_t> image = DrawSlap(nWidth, nHeight, thumbs);
    for (const int nCount : {1, 4}) {
        CHeldResult result;
        ASSERT_EQ(SeparateImages(500, 500, image.data(), nHeight, nWidth, nCount, SLAP_TYPE_THUMBS, &result), SLAP_OK);
        ASSERT_EQ(result->nFingerCount, 2);
        for (int i = 0; i < 2; ++i) {
            const SlapFingerRecord& record = result->pFingers[i];
            EXPECT_EQ(record.nPosition, i);
            EXPECT_NEAR(record.nCenterX, thumbs[i].dCenterX, 100);
            ASSERT_NE(record.pImage, nullptr);
            const size_t nMiddle = size_t(record.nHeight / 2) * size_t(record.nWidth) + size_t(record.nWidth / 2);
            EXPECT_EQ(record.pImage[nMiddle], SYNTHETIC_FINGER);
        }
    }
}
