// Pupil and limbus location of the 500-dpi build on synthetic eyes with
// known circles, and the bounds and refusals of each stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "CoarsePupil.h"
#include "EyeMatrix.h"
#include "FineLocation.h"
#include "IrisBounds.h"
#include "Limbus.h"
#include "SyntheticEye.h"

namespace
{
struct Located {
    int nResult;
    IrisCircle pupil;
    IrisCircle iris;
};

Located Locate(const GreyImage& grey)
{
    Located out{};
    int64_t nMeasure = 0;
    out.nResult = LocateCoarsePupil(grey.pixels.data(), grey.nWidth, grey.nHeight, false,
                                    PupilBoundsForLocation(grey.nHeight), out.pupil, nMeasure);
    if (out.nResult != 0) return out;
    out.nResult = LocateFine(ToMatrix(grey), out.pupil, {0, IRIS_RADIUS_LIMIT}, out.iris);
    return out;
}

void ExpectCircleNear(const IrisCircle& found, double dX, double dY, double dR, double dTolerance, const char* pszWhat)
{
    EXPECT_LE(std::abs(found.nX - dX), dTolerance) << pszWhat << " x " << found.nX << " vs " << dX;
    EXPECT_LE(std::abs(found.nY - dY), dTolerance) << pszWhat << " y " << found.nY << " vs " << dY;
    EXPECT_LE(std::abs(found.nR - dR), dTolerance) << pszWhat << " r " << found.nR << " vs " << dR;
}
}  // namespace

TEST(IrisBounds, PupilRadiusBoundsFollowTheImageHeight)
{
    const struct { int nHeight, nMin, nMax; } cases[] = {
        {280, 22, 72}, {480, 22, 72}, {481, 22, 96}, {960, 44, 192}, {1500, 68, 300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PupilBoundsForLocation(c.nHeight).nMin, c.nMin) << c.nHeight;
        EXPECT_EQ(PupilBoundsForLocation(c.nHeight).nMax, c.nMax) << c.nHeight;
        EXPECT_EQ(PupilBoundsForQuality(c.nHeight).nMax, c.nMax) << c.nHeight;
    }
    EXPECT_EQ(IRIS_RADIUS_LIMIT, 160);
}

TEST(CoarsePupil, UniformImageTiesEverywhereAndTakesTheLastCandidate)
{
    // 160 x 120 quarter cells, radii 5..17: the last interior cell of the
    // window around the last interior cell of the image, at radius 17.
    const std::vector<BYTE> image(640 * 480, 128);
    IrisCircle pupil;
    int64_t nMeasure = -1;
    ASSERT_EQ(LocateCoarsePupil(image.data(), 640, 480, false, {22, 72}, pupil, nMeasure), 0);
    EXPECT_EQ(pupil.nX, 4 * 155 + 2);
    EXPECT_EQ(pupil.nY, 4 * 115 + 2);
    EXPECT_EQ(pupil.nR, 68);
    EXPECT_EQ(nMeasure, 0);
}

TEST(CoarsePupil, RefusesNullAndTooSmallImages)
{
    const std::vector<BYTE> image(64 * 64, 90);
    IrisCircle pupil;
    int64_t nMeasure = 0;
    EXPECT_EQ(LocateCoarsePupil(nullptr, 640, 480, false, {22, 72}, pupil, nMeasure), 1);
    EXPECT_EQ(LocateCoarsePupil(image.data(), 35, 64, false, {22, 72}, pupil, nMeasure), -1);
    EXPECT_EQ(LocateCoarsePupil(image.data(), 0, 64, false, {22, 72}, pupil, nMeasure), -1);
}

TEST(CoarsePupil, FindsThePupilWithinAQuarterCell)
{
    struct Case {
        int nWidth, nHeight;
        double dX, dY, dR;
        bool bFlip;
    };
    const Case cases[] = {
        {640, 480, 320, 240, 40, false},
        {640, 480, 250, 200, 28, false},
        {640, 480, 250, 200, 28, true},   // searched upside down, reported the right way up
        {320, 280, 165, 135, 36, false},  // the database's frame size
        {2000, 1500, 1030, 730, 90, false},  // cropped to the middle, reported uncropped
    };
    for (const Case& c : cases) {
        SyntheticEyeSpec spec;
        spec.nWidth = c.nWidth;
        spec.nHeight = c.nHeight;
        spec.dPupilX = spec.dIrisX = c.dX;
        spec.dPupilY = spec.dIrisY = c.dY;
        spec.dPupilR = c.dR;
        spec.dIrisR = c.dR * 2.6;
        spec.highlights = {{c.dX + c.dR / 3, c.dY - c.dR / 4, 4}};
        const GreyImage grey = RenderSyntheticEye(spec);
        IrisCircle pupil;
        int64_t nMeasure = 0;
        ASSERT_EQ(LocateCoarsePupil(grey.pixels.data(), grey.nWidth, grey.nHeight, c.bFlip,
                                    PupilBoundsForLocation(grey.nHeight), pupil, nMeasure),
                  0);
        // Centres are quarter cells (4 pixels), radii even quarter steps (8).
        EXPECT_LE(std::abs(pupil.nX - c.dX), 4) << c.nWidth << " " << c.dX;
        EXPECT_LE(std::abs(pupil.nY - c.dY), 4) << c.nWidth << " " << c.dY << (c.bFlip ? " flipped" : "");
        EXPECT_LE(std::abs(pupil.nR - c.dR), 8) << c.nWidth << " " << c.dR;
        EXPECT_GT(nMeasure, 0);
    }
}

TEST(FineLocation, FindsPupilAndLimbusOfSyntheticEyes)
{
    struct Case {
        const char* pszName;
        SyntheticEyeSpec spec;
    };
    std::vector<Case> cases;
    cases.push_back({"centred, no lids", SyntheticEyeSpec{}});
    SyntheticEyeSpec offCentre;
    offCentre.dIrisX = 290;
    offCentre.dIrisY = 250;
    offCentre.dIrisR = 120;
    offCentre.dPupilX = 296;
    offCentre.dPupilY = 253;
    offCentre.dPupilR = 34;
    offCentre.dUpperLidApexY = 160;
    offCentre.dLowerLidApexY = 345;
    offCentre.highlights = {{300, 245, 5}, {285, 262, 3}};
    cases.push_back({"off-centre pupil, both lids", offCentre});
    SyntheticEyeSpec dark;  // a dark iris in bright surroundings: the pupil search brightens it
    dark.nPupilGrey = 15;
    dark.nIrisGrey = 40;
    dark.nTextureAmplitude = 8;
    dark.nScleraGrey = 200;
    dark.nSkinGrey = 190;
    dark.dPupilR = 30;
    dark.dIrisR = 100;
    dark.dUpperLidApexY = 150;
    cases.push_back({"dark iris", dark});
    SyntheticEyeSpec small;
    small.nWidth = 320;
    small.nHeight = 280;
    small.dPupilX = small.dIrisX = 160;
    small.dPupilY = small.dIrisY = 140;
    small.dPupilR = 32;
    small.dIrisR = 95;
    small.dUpperLidApexY = 60;
    small.highlights = {{170, 130, 3}, {150, 150, 3}};
    cases.push_back({"320 x 280", small});

    for (const Case& c : cases) {
        const Located found = Locate(RenderSyntheticEye(c.spec));
        ASSERT_EQ(found.nResult, 0) << c.pszName;
        SCOPED_TRACE(c.pszName);
        ExpectCircleNear(found.pupil, c.spec.dPupilX, c.spec.dPupilY, c.spec.dPupilR, 2, "pupil");
        ExpectCircleNear(found.iris, c.spec.dIrisX, c.spec.dIrisY, c.spec.dIrisR, 3, "iris");
    }
}

TEST(FineLocation, LargeImagesAreSearchedAtHalfScaleAndReportedAtFullScale)
{
    SyntheticEyeSpec spec;
    spec.nWidth = 1280;
    spec.nHeight = 960;
    spec.dPupilX = spec.dIrisX = 650;
    spec.dPupilY = spec.dIrisY = 470;
    // The iris radius limit (160) holds in full-resolution pixels at any scale.
    spec.dPupilR = 50;
    spec.dIrisR = 150;
    spec.highlights = {{670, 450, 8}, {630, 490, 6}};
    EXPECT_EQ(WorkingScale(960), 2);
    EXPECT_EQ(WorkingScale(480), 1);
    const Located found = Locate(RenderSyntheticEye(spec));
    ASSERT_EQ(found.nResult, 0);
    // Circles come back doubled: even values, within two working pixels.
    EXPECT_EQ(found.pupil.nX % 2, 0);
    EXPECT_EQ(found.iris.nR % 2, 0);
    ExpectCircleNear(found.pupil, spec.dPupilX, spec.dPupilY, spec.dPupilR, 4, "pupil");
    ExpectCircleNear(found.iris, spec.dIrisX, spec.dIrisY, spec.dIrisR, 6, "iris");
}

TEST(FineLocation, OneReflectionAloneMakesTheCleaningFail)
{
    // Dim sclera and skin, so that only the highlights stretch above the
    // reflection level. A highlight needs one provisional label only when
    // none of its rows reaches further left than the row above, so it is a
    // square here: a round one widens row by row and takes a new provisional
    // label at each step. 20 x 20 pixels pin the stretch's top on it.
    SyntheticEyeSpec spec;
    spec.nScleraGrey = 120;
    spec.nSkinGrey = 110;
    spec.highlights = {};
    GreyImage grey = RenderSyntheticEye(spec);
    auto paintSquare = [&grey](int nLeft, int nTop) {
        for (int y = nTop; y < nTop + 20; ++y)
            for (int x = nLeft; x < nLeft + 20; ++x) grey.pixels[size_t(y) * size_t(grey.nWidth) + size_t(x)] = 250;
    };
    paintSquare(320, 220);
    IrisCircle pupil{320, 240, 40};
    IrisCircle iris;
    EXPECT_EQ(LocateFine(ToMatrix(grey), pupil, {0, 160}, iris), IRIS_ERR_GEOMETRY);
    EXPECT_EQ(pupil.nR, 40);  // untouched on failure

    paintSquare(290, 245);
    EXPECT_EQ(LocateFine(ToMatrix(grey), pupil, {0, 160}, iris), IRIS_OK);

    // One round highlight of the same size is several provisional labels.
    spec.highlights = {{330, 230, 11}};
    IrisCircle roundPupil{320, 240, 40};
    EXPECT_EQ(LocateFine(ToMatrix(RenderSyntheticEye(spec)), roundPupil, {0, 160}, iris), IRIS_OK);
}

TEST(FineLocation, EntryChecksRefuseUnusableCircles)
{
    const IrisMatrix image = ToMatrix(RenderSyntheticEye(SyntheticEyeSpec{}));
    const struct { IrisCircle pupil; int nExpected; } cases[] = {
        {{320, 240, 9}, IRIS_ERR_GEOMETRY},     // too small
        {{320, 240, 241}, IRIS_ERR_GEOMETRY},   // above half the smaller side
        {{640, 240, 40}, IRIS_ERR_GEOMETRY},    // centre outside
        {{320, -1, 40}, IRIS_ERR_GEOMETRY},
    };
    for (const auto& c : cases) {
        IrisCircle pupil = c.pupil, iris;
        EXPECT_EQ(LocateFine(image, pupil, {0, 160}, iris), c.nExpected) << c.pupil.nX << "," << c.pupil.nY << " r" << c.pupil.nR;
    }
    IrisMatrix narrow(IRIS_KIND_BYTE);
    ASSERT_EQ(narrow.Resize(481, 38), IRIS_OK);  // decimated by 2: 19 columns
    std::fill_n(narrow.Bytes(), narrow.Count(), 100);
    IrisCircle pupil{19, 240, 12}, iris;
    EXPECT_EQ(LocateFine(narrow, pupil, {0, 160}, iris), IRIS_ERR_GEOMETRY);
}

TEST(Limbus, RadiusRangeAndPupilPositionLimits)
{
    const IrisMatrix image = ToMatrix(RenderSyntheticEye(SyntheticEyeSpec{}));
    IrisCircle iris;
    EXPECT_EQ(LocateLimbus(image, {320, 240, 40}, {0, 20}, iris), IRIS_ERR_GEOMETRY);  // halved span 10

    IrisMatrix half(IRIS_KIND_BYTE);
    ASSERT_EQ(IrisDecimate(half, image, 2), IRIS_OK);
    int nScore = 0;
    EXPECT_EQ(EstimateIrisRadius(half, {9, 120, 20}, {0, 80}, nScore), IRIS_ERR_GEOMETRY);
    EXPECT_EQ(EstimateIrisRadius(half, {160, 230, 20}, {0, 80}, nScore), IRIS_ERR_GEOMETRY);
    EXPECT_EQ(EstimateIrisRadius(half, {160, 120, 20}, {0, 24}, nScore), IRIS_ERR_GEOMETRY);  // start 25 >= 24
    EXPECT_EQ(EstimateIrisRadius(half, {160, 120, 20}, {0, 30}, nScore), 28);  // few radii: middle of 25..30
    EXPECT_EQ(nScore, LIMBUS_START_THRESHOLD);
}

TEST(Limbus, EstimateTrustsTheLongerSideWhenTheOtherLeavesTheImage)
{
    // Pupil near the right border of the half image: the right profile ends
    // after a few radii, the left one finds the limbus alone.
    SyntheticEyeSpec spec;
    spec.nWidth = 320;
    spec.nHeight = 240;
    spec.dPupilX = spec.dIrisX = 290;
    spec.dPupilY = spec.dIrisY = 120;
    spec.dPupilR = 16;
    spec.dIrisR = 55;
    spec.highlights = {};
    const IrisMatrix image = ToMatrix(RenderSyntheticEye(spec));
    int nScore = 0;
    const int nEstimate = EstimateIrisRadius(image, {290, 120, 16}, {0, 80}, nScore);
    EXPECT_NEAR(nEstimate, 55, 2);
    EXPECT_GT(nScore, 0);
}

TEST(Limbus, SharpBrightEdgesAreMaskedAndDoNotAttractTheCircle)
{
    // Iris (80) to sclera (150) at radius 100 around (200, 150); a bright
    // ring 3 pixels wide at radius 94 on both sides (a lens rim, a row of
    // lit lashes) has far sharper edges. It has to follow the arc to compete
    // at all: a straight streak crosses only a few of its points.
    IrisMatrix image(IRIS_KIND_BYTE);
    ASSERT_EQ(image.Resize(300, 400), IRIS_OK);
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 400; ++c) {
            const int dx = c - 200, dy = r - 150;
            image.At8(r, c) = dx * dx + dy * dy < 100 * 100 ? 80 : 150;
            if (std::abs(std::hypot(dx, dy) - 94) <= 1.5 && std::abs(dy) < std::abs(dx)) image.At8(r, c) = 255;
        }
    const struct { int nThreshold; bool bOnLimbus; } cases[] = {{5000, true}, {1 << 30, false}};
    for (const auto& c : cases) {
        IrisCircle iris{200, 150, 96};
        ASSERT_EQ(RefineLimbus(image, 30, c.nThreshold, iris, LimbusScale::Half), IRIS_OK);
        if (c.bOnLimbus)
            EXPECT_NEAR(iris.nR, 100, 1) << "threshold " << c.nThreshold;
        else
            EXPECT_LE(iris.nR, 95) << "threshold " << c.nThreshold;
    }
    IrisCircle inside{200, 150, 30};
    EXPECT_EQ(RefineLimbus(image, 30, 5000, inside, LimbusScale::Half), IRIS_ERR_ARGUMENT);  // pupil not inside
}
