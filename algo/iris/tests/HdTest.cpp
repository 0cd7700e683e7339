// The 1000-dpi build: its fixed bounds and location at its image scale.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "CoarsePupil.h"
#include "IrisBounds.h"
#include "IrisLib.h"
#include "SyntheticEye.h"
#include "core/WinTypes.h"

TEST(IrisBoundsHd, FixedBoundsWhateverTheHeight)
{
    for (int nHeight : {280, 480, 481, 960, 1500}) {
        EXPECT_EQ(PupilBoundsForLocation(nHeight).nMin, 33) << nHeight;
        EXPECT_EQ(PupilBoundsForLocation(nHeight).nMax, 108) << nHeight;
        EXPECT_EQ(PupilBoundsForQuality(nHeight).nMin, 30) << nHeight;
        EXPECT_EQ(PupilBoundsForQuality(nHeight).nMax, 108) << nHeight;
    }
    EXPECT_EQ(IRIS_RADIUS_LIMIT, 240);

    // A uniform 640 x 480 image ends on the largest searched radius: 27
    // quarter cells for the quality bounds (7..27), 26 for the location
    // bounds (8..26).
    const std::vector<BYTE> grey(640 * 480, 128);
    IrisCircle pupil;
    int64_t nMeasure = 0;
    ASSERT_EQ(LocateCoarsePupil(grey.data(), 640, 480, false, PupilBoundsForLocation(480), pupil, nMeasure), 0);
    EXPECT_EQ(pupil.nR, 104);
    int block[IRIS_BLOCK_WORDS] = {};
    EXPECT_EQ(IrisLibQulityCheck(grey.data(), 640, 480, block), 0);
    EXPECT_EQ(block[3], 108);
}

TEST(IrisLocationHd, LocatesAndEncodesA1000DpiEye)
{
    // Twice the 500-dpi eye: searched at half scale (960 rows), reported at
    // full scale.
    SyntheticEyeSpec spec;
    spec.nWidth = 1280;
    spec.nHeight = 960;
    spec.dPupilX = 652;
    spec.dPupilY = 476;
    spec.dIrisX = 648;
    spec.dIrisY = 474;
    spec.dPupilR = 84;
    spec.dIrisR = 224;
    spec.dUpperLidApexY = 300;
    spec.dUpperLidDivisor = 600;
    spec.highlights = {{670, 450, 9}, {620, 500, 7}};
    const GreyImage image = RenderSyntheticEye(spec);
    std::array<int, 6> c{};
    ASSERT_EQ(IrisLibLocationArm(image.pixels.data(), 1280, 960, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]), 0);
    EXPECT_NEAR(c[0], spec.dPupilX, 4);
    EXPECT_NEAR(c[1], spec.dPupilY, 4);
    EXPECT_NEAR(c[2], spec.dPupilR, 4);
    EXPECT_NEAR(c[3], spec.dIrisX, 6);
    EXPECT_NEAR(c[4], spec.dIrisY, 6);
    EXPECT_NEAR(c[5], spec.dIrisR, 6);

    std::array<int, IRIS_BLOCK_WORDS> block{};
    std::vector<BYTE> templ(IRIS_TEMPLATE_LENGTH);
    EXPECT_EQ(IrisLibEncoderArm(image.pixels.data(), 1280, 960, block.data(), templ.data()), IRIS_TEMPLATE_LENGTH);
    EXPECT_EQ(block[6], c[5]);
}
