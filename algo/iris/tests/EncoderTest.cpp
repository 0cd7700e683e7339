// Iris code encoder: kernels, template layout, rotation, noise mask and
// eyelids.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>
#include <vector>

#include "EyeMatrix.h"
#include "Eyelids.h"
#include "GaborKernels.h"
#include "IrisCode.h"
#include "SyntheticEye.h"

namespace
{
IrisMatrix RandomPolar(uint32_t nSeed)
{
    IrisMatrix polar(IRIS_KIND_BYTE);
    EXPECT_EQ(polar.Resize(POLAR_ROWS, POLAR_COLS), IRIS_OK);
    for (size_t i = 0; i < polar.Count(); ++i) {
        nSeed = nSeed * 1664525u + 1013904223u;
        polar.Bytes()[i] = BYTE(nSeed >> 24);
    }
    return polar;
}

IrisMatrix TurnPolar(const IrisMatrix& polar, int nColumns)
{
    IrisMatrix turned(IRIS_KIND_BYTE);
    EXPECT_EQ(turned.Resize(polar.Rows(), polar.Cols()), IRIS_OK);
    for (int r = 0; r < polar.Rows(); ++r)
        for (int c = 0; c < polar.Cols(); ++c) turned.At8(r, c) = polar.At8(r, (c + nColumns) % polar.Cols());
    return turned;
}

std::array<BYTE, IRIS_CODE_LENGTH> CodeOf(const IrisMatrix& polar)
{
    std::array<BYTE, IRIS_CODE_LENGTH> code{};
    EXPECT_EQ(BuildIrisCode(polar, code), IRIS_OK);
    return code;
}

std::array<BYTE, IRIS_MASK_LENGTH> MaskOf(const IrisCircle& pupil, const IrisCircle& iris, const IrisLidRecord& lids,
                                          int nWidth = 640, int nHeight = 480)
{
    IrisMatrix image(IRIS_KIND_BYTE), noise(IRIS_KIND_BYTE), polar(IRIS_KIND_BYTE), noisePolar(IRIS_KIND_BYTE);
    EXPECT_EQ(image.Resize(nHeight, nWidth), IRIS_OK);
    IrisRect box;
    EXPECT_EQ(BuildNoiseImage(noise, box, nWidth, nHeight, pupil, iris, lids), IRIS_OK);
    EXPECT_EQ(UnwrapIris(polar, noisePolar, image, noise, box, pupil, iris), IRIS_OK);
    std::array<BYTE, IRIS_MASK_LENGTH> mask{};
    BuildIrisMask(noisePolar, mask);
    return mask;
}
}  // namespace

TEST(GaborKernels, SixOddKernelsAtTwoScales)
{
    const auto& kernels = IrisGaborKernels();
    for (int k = 0; k < GABOR_KERNEL_COUNT; ++k) {
        const GaborKernel& kernel = kernels[size_t(k)];
        EXPECT_EQ(kernel.nHalf, k < 3 ? 11 : 16) << k;
        // Odd: any flat patch gives a zero response.
        for (int i = -kernel.nHalf; i <= kernel.nHalf; ++i)
            for (int j = -kernel.nHalf; j <= kernel.nHalf; ++j)
                ASSERT_EQ(kernel.At(i, j), -kernel.At(-i, -j)) << k << " " << i << "," << j;
    }
    // The 0-degree kernels vary along the angle only; +45 and -45 degrees are
    // mirror images across the angular axis.
    for (int k : {0, 3}) {
        const GaborKernel& kernel = kernels[size_t(k)];
        for (int i = -kernel.nHalf; i <= kernel.nHalf; ++i) EXPECT_EQ(kernel.At(i, 0), 0);
        EXPECT_GT(kernel.At(0, 2), 600);  // the carrier's first crest, about a quarter wavelength out
        const GaborKernel& up = kernels[size_t(k + 1)];
        const GaborKernel& down = kernels[size_t(k + 2)];
        for (int i = -up.nHalf; i <= up.nHalf; ++i)
            for (int j = -up.nHalf; j <= up.nHalf; ++j) ASSERT_EQ(up.At(i, j), down.At(-i, j)) << k;
    }
    EXPECT_FALSE(BuildGaborKernel(5.5, 0.9, 0));
    EXPECT_FALSE(BuildGaborKernel(0.2, 9.9, 0));
    EXPECT_TRUE(BuildGaborKernel(0.25, 1.0, 0));
}

TEST(IrisCode, TemplateGroupsHoldTheThreeOrientationsAtBothScales)
{
    // A polar image that only brightens outward: the 0-degree filters see
    // nothing (their bytes stay 0), and the two diagonal filters see the
    // same ramp with opposite signs.
    IrisMatrix polar(IRIS_KIND_BYTE);
    ASSERT_EQ(polar.Resize(POLAR_ROWS, POLAR_COLS), IRIS_OK);
    for (int r = 0; r < POLAR_ROWS; ++r)
        for (int c = 0; c < POLAR_COLS; ++c) polar.At8(r, c) = BYTE(3 * r);
    const auto code = CodeOf(polar);
    for (int j = 0; j < IRIS_POSITIONS; ++j)
        for (int b = 0; b < 4; ++b) {
            const size_t i = size_t(IRIS_GROUP_BYTES * j + b);
            ASSERT_EQ(code[i], 0) << "position " << j << " byte " << b;
            ASSERT_TRUE(code[i + 4] == 0x00 || code[i + 4] == 0xFF) << j;
            ASSERT_EQ(code[i + 4], BYTE(~code[i + 8])) << "position " << j << " byte " << b;
        }
}

TEST(IrisCode, TurningThePolarImageByFourColumnsShiftsByOnePosition)
{
    const IrisMatrix polar = RandomPolar(11);
    const auto code = CodeOf(polar);
    const auto turned = CodeOf(TurnPolar(polar, 4));
    for (int j = 0; j < IRIS_POSITIONS; ++j)
        for (int b = 0; b < IRIS_GROUP_BYTES; ++b)
            ASSERT_EQ(turned[size_t(IRIS_GROUP_BYTES * j + b)],
                      code[size_t(IRIS_GROUP_BYTES * ((j + 1) % IRIS_POSITIONS) + b)])
                << j << " " << b;

    // The mask follows in the same unit.
    IrisMatrix noise = RandomPolar(5);
    for (size_t i = 0; i < noise.Count(); ++i) noise.Bytes()[i] = noise.Bytes()[i] < 200 ? 0 : 255;
    std::array<BYTE, IRIS_MASK_LENGTH> mask{}, turnedMask{};
    BuildIrisMask(noise, mask);
    BuildIrisMask(TurnPolar(noise, 4), turnedMask);
    for (int j = 0; j < IRIS_POSITIONS; ++j) EXPECT_EQ(turnedMask[size_t(j)], mask[size_t((j + 1) % IRIS_POSITIONS)]);
}

TEST(IrisCode, MaskMarksPupilOutsideAndStrongLidsOnly)
{
    const IrisCircle pupil{320, 240, 40};
    const IrisCircle iris{320, 240, 100};
    // Position 32 is straight up, 96 straight down; radial sample 7 lies at
    // about 85 pixels from the centre, sample 0 at 43.
    IrisLidRecord none{};
    auto mask = MaskOf(pupil, iris, none);
    for (BYTE b : mask) ASSERT_EQ(b, 0xFF);

    struct Case {
        const char* pszWhat;
        IrisLidRecord lids;
        bool bUpperMasked, bLowerMasked;
    };
    const Case cases[] = {
        {"weak lids", {320, 180, 300, 3500, 320, 300, -300, 3500}, false, false},
        {"strong upper lid", {320, 180, 300, 5000, 320, 300, -300, 3500}, true, false},
        {"both lids", {320, 180, 300, 5000, 320, 300, -300, 4000}, true, true},
        {"close apexes: the weaker lower lid is ignored", {320, 180, 300, 5000, 320, 210, -300, 4000}, true, false},
    };
    for (const Case& c : cases) {
        mask = MaskOf(pupil, iris, c.lids);
        EXPECT_EQ((mask[32] & 0x01) == 0, c.bUpperMasked) << c.pszWhat;
        EXPECT_EQ((mask[32] & 0x80) != 0, true) << c.pszWhat;  // just outside the pupil: below the lid
        EXPECT_EQ((mask[96] & 0x01) == 0, c.bLowerMasked) << c.pszWhat;
        EXPECT_EQ(mask[0], 0xFF) << c.pszWhat;  // the sides stay clear
    }

    // Iris reaching past the image's left border: those samples are noise.
    mask = MaskOf({70, 240, 40}, {70, 240, 100}, none);
    EXPECT_EQ(mask[64] & 0x01, 0);     // straight left, 85 pixels out: x = -15
    EXPECT_EQ(mask[64] & 0x80, 0x80);  // 43 pixels out: x = 27
    EXPECT_EQ(mask[0], 0xFF);
}

TEST(IrisCode, UnwrappableGeometryOnly)
{
    const IrisMatrix image = ToMatrix(RenderSyntheticEye(SyntheticEyeSpec{}));
    const struct { IrisCircle pupil, iris; int nExpected; } cases[] = {
        {{320, 240, 40}, {320, 240, 100}, IRIS_OK},
        {{320, 240, 9}, {320, 240, 100}, IRIS_ERR_GEOMETRY},
        {{320, 240, 50}, {320, 240, 54}, IRIS_ERR_GEOMETRY},   // 55 needed
        {{320, 240, 50}, {320, 240, 55}, IRIS_OK},
        {{640, 240, 40}, {600, 240, 100}, IRIS_ERR_GEOMETRY},  // pupil centre outside
        {{320, 240, 40}, {360, 240, 100}, IRIS_ERR_GEOMETRY},  // a pupil radius off the iris centre
        {{320, 240, 40}, {320, 201, 100}, IRIS_OK},
    };
    for (const auto& c : cases) {
        std::array<BYTE, IRIS_TEMPLATE_LENGTH> templ;
        templ.fill(0xA5);
        EXPECT_EQ(EncodeIris(image, c.pupil, c.iris, {}, templ), c.nExpected)
            << c.pupil.nX << "," << c.pupil.nY << " r" << c.pupil.nR << " / " << c.iris.nX << "," << c.iris.nY << " r" << c.iris.nR;
        if (c.nExpected != IRIS_OK) {
            EXPECT_EQ(templ[0], 0xA5);
        }
    }
}

TEST(Eyelids, FindsBothLidsOfASyntheticEye)
{
    SyntheticEyeSpec spec;
    spec.dPupilR = 38;
    spec.dIrisR = 110;
    spec.dUpperLidApexY = 175;
    spec.dLowerLidApexY = 325;
    const IrisMatrix image = ToMatrix(RenderSyntheticEye(spec));
    IrisLidRecord lids;
    ASSERT_EQ(DetectEyelids(image, {320, 240, 38}, {320, 240, 110}, lids), IRIS_OK);
    EXPECT_GT(lids.upperStrength, LID_MIN_STRENGTH);
    EXPECT_GT(lids.lowerStrength, LID_MIN_STRENGTH);
    EXPECT_GT(lids.upperDivisor, 0);
    EXPECT_LT(lids.lowerDivisor, 0);
    EXPECT_NEAR(lids.upperApexY, 175, 3);
    EXPECT_NEAR(lids.lowerApexY, 325, 3);
    EXPECT_NEAR(lids.upperApexX, 320, 15);

    // Wide open with a faint limbus and a faint iris pattern: nothing strong
    // enough to be a lid.
    SyntheticEyeSpec open;
    open.nScleraGrey = 105;
    open.nTextureAmplitude = 12;
    const IrisMatrix openImage = ToMatrix(RenderSyntheticEye(open));
    ASSERT_EQ(DetectEyelids(openImage, {320, 240, 40}, {320, 240, 110}, lids), IRIS_OK);
    EXPECT_LE(lids.upperStrength, LID_MIN_STRENGTH);
    EXPECT_LE(lids.lowerStrength, LID_MIN_STRENGTH);

    // Wide open with bright sclera: the lid walk reaches the limbus, whose
    // arcs above and below the iris are as strong as lids and are taken.
    ASSERT_EQ(DetectEyelids(ToMatrix(RenderSyntheticEye(SyntheticEyeSpec{})), {320, 240, 40}, {320, 240, 110}, lids),
              IRIS_OK);
    EXPECT_GT(lids.upperStrength, LID_MIN_STRENGTH);
    EXPECT_NEAR(lids.upperApexY, 130, 5);
    EXPECT_NEAR(lids.lowerApexY, 350, 5);

    // Refused geometry leaves every field 0.
    lids.upperApexX = 7;
    EXPECT_EQ(DetectEyelids(openImage, {320, 240, 40}, {320, 240, 41}, lids), IRIS_ERR_GEOMETRY);
    EXPECT_EQ(lids.upperApexX, 0);
}

TEST(Eyelids, UpperLidBandStaysInsideTheBoxAndEndsAtItsRowCount)
{
    // The band's columns stop at the box's row count: a wide box keeps its
    // right-hand columns open, a tall one must not write past its own side
    // (which would spill into the next rows, or past the last one).
    struct Run {
        int x, nFirst, nLast;  // nFirst -1: the column stays clear
    };
    const struct {
        const char* pszWhat;
        int nRows, nCols;
        IrisCircle pupil;
        int nUpperApexY;
        size_t nMasked;
        std::vector<Run> runs;
    } cases[] = {
        {"wider than tall", 12, 30, {15, 8, 3}, 2, 36, {{0, 4, 6}, {11, 4, 6}, {12, -1, -1}, {29, -1, -1}}},
        {"taller than wide, down to the last row", 30, 12, {6, 20, 4}, 27, 24, {{0, 28, 29}, {11, 28, 29}}},
        {"square, cut at the top, curving away from the pupil", 100, 100, {50, 8, 10}, -20, 448,
         {{0, 0, 5}, {18, 0, 4}, {19, 0, 3}, {50, 0, 3}, {81, 0, 3}, {82, 0, 4}, {99, 0, 5}}},
    };
    for (const auto& c : cases) {
        IrisMatrix mask(IRIS_KIND_BYTE);
        ASSERT_EQ(mask.Resize(c.nRows, c.nCols), IRIS_OK);
        std::fill(mask.Bytes(), mask.Bytes() + mask.Count(), BYTE(0));
        MaskUpperLidBand(mask, c.pupil, c.nUpperApexY);
        EXPECT_EQ(size_t(std::count(mask.Bytes(), mask.Bytes() + mask.Count(), BYTE(255))), c.nMasked) << c.pszWhat;
        for (const Run& run : c.runs)
            for (int y = 0; y < c.nRows; ++y)
                EXPECT_EQ(mask.At8(y, run.x), y >= run.nFirst && y <= run.nLast && run.nFirst >= 0 ? 255 : 0)
                    << c.pszWhat << ": column " << run.x << " row " << y;
    }
}

TEST(IrisCode, SameInputGivesTheSameTemplate)
{
    const IrisMatrix image = ToMatrix(RenderSyntheticEye(SyntheticEyeSpec{}));
    std::array<BYTE, IRIS_TEMPLATE_LENGTH> first{}, second{};
    ASSERT_EQ(EncodeIris(image, {320, 240, 40}, {320, 240, 110}, {}, first), IRIS_OK);
    ASSERT_EQ(EncodeIris(image, {320, 240, 40}, {320, 240, 110}, {}, second), IRIS_OK);
    EXPECT_EQ(first, second);
}

TEST(IrisCode, FirstEncodingsOnTwoThreadsAgree)
{
    // Each test runs in its own process under CTest, so these are the first
    // encodings: both threads may reach the kernels before they exist.
    const IrisMatrix image = ToMatrix(RenderSyntheticEye(SyntheticEyeSpec{}));
    std::array<BYTE, IRIS_TEMPLATE_LENGTH> first{}, second{}, later{};
    int nFirst = -9, nSecond = -9;
    std::thread a([&] { nFirst = EncodeIris(image, {320, 240, 40}, {320, 240, 110}, {}, first); });
    std::thread b([&] { nSecond = EncodeIris(image, {320, 240, 40}, {320, 240, 110}, {}, second); });
    a.join();
    b.join();
    ASSERT_EQ(nFirst, IRIS_OK);
    ASSERT_EQ(nSecond, IRIS_OK);
    ASSERT_EQ(EncodeIris(image, {320, 240, 40}, {320, 240, 110}, {}, later), IRIS_OK);
    EXPECT_EQ(first, later);
    EXPECT_EQ(second, later);
}
