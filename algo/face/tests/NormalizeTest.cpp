/*
 * Checks the face-normalisation stages one at a time: bilinear sampling, the eye-driven warp,
 * refusal of coinciding eyes, the 1-D FFT, the frequency mask, equalisation within the face mask,
 * and smoothing with contrast stretch. `Settings` shares the settings of one extractor built from
 * tables only. `At` reads a normalised face in row-major order of width `FACE_WIDTH`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "FaceNormalize.h"
#include "FeatureExtractor.h"
#include "RandomImage.h"

namespace {

const ExtractorSettings& Settings()
{
    // Built once on the first call; a failed build is reported but the settings are still
    // returned.
    static const FeatureExtractor s_extractor = [] {
        FeatureExtractor extractor;
        EXPECT_TRUE(BuildExtractorTables(extractor, FEATURE_DIMENSION));
        return extractor;
    }();
    return s_extractor.settings;
}

BYTE At(const std::vector<BYTE>& face, int nColumn, int nRow) { return face[size_t(nRow * FACE_WIDTH + nColumn)]; }

}  // namespace

TEST(FaceNormalize, BilinearSampling)
{
    const std::vector<BYTE> image = {10, 20, 30, 40};  // 2 x 2
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, 0, 0), 10);
    // The four corners are weighted by (0.01, 0.99) products, giving 40.2. Adding 0.5 and
    // truncating yields 40.
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, 0.99f, 0.99f), 40);  // 40.2 + 0.5
    // The small offset added to every position puts the last row and column outside.
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, 1, 0), 0);
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, 0.5f, 0.5f), 25);  // 25.0 + 0.5 truncates to 25
    // Halfway between 10 and 20 along the top row.
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, 0.5f, 0.0f), 15);
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, -0.1f, 0), 0);     // outside: 0
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, 1.0f, 1.01f), 0);
    // A NaN position is treated as outside and gives 0.
    EXPECT_EQ(SampleBilinear(image.data(), 2, 2, std::nanf(""), 0), 0);
}

TEST(FaceNormalize, GeometryFollowsTheEyes)
{
    const std::vector<BYTE> image = RandomImage(400, 300, 3);
    // Level eyes 50 apart: scale 2, no turn; face pixel (62, 50) reads (199, 100).
    const auto face = SampleFace(image.data(), 400, 300, EyePositions{200, 100, 150, 100}, Settings());
    ASSERT_TRUE(face);
    EXPECT_EQ(At(*face, 62, 50), SampleBilinear(image.data(), 400, 300, 199, 100));
    // Face pixel (q, r) reads image (75 + 2q, 2r): (0, 0) maps to (75, 0), and (62, 50) to (199,
    // 100).
    EXPECT_EQ(At(*face, 0, 0), SampleBilinear(image.data(), 400, 300, 75, 0));

    // Exchanged eyes give the face turned by 180 degrees about (50, 50).
    const auto turned = SampleFace(image.data(), 400, 300, EyePositions{150, 100, 200, 100}, Settings());
    ASSERT_TRUE(turned);
    // Pixel (q, r) of the face must equal pixel (100 - q, 100 - r) of the turned face.
    for (int r = 0; r <= 100; r += 7)
        for (int q = 1; q < 100; q += 9) EXPECT_EQ(At(*turned, 100 - q, 100 - r), At(*face, q, r)) << q << "," << r;
}

TEST(FaceNormalize, TurnedEyeLineComesOutLevel)
{
    // Two bright spots on a dark image at (150, 150) and (100, 100): after
    // normalisation they sit on row 50 at columns 62.5 and 37.5.
    std::vector<BYTE> image(300 * 300, 0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            image[size_t((150 + dy) * 300 + 150 + dx)] = 255;
            image[size_t((100 + dy) * 300 + 100 + dx)] = 255;
        }
    // The eyes are 50√2 ≈ 70.7 apart on a diagonal. Both must land level on row 50, with the dark
    // midpoint (125, 125) between them at column 50.
    const auto face = SampleFace(image.data(), 300, 300, EyePositions{150, 150, 100, 100}, Settings());
    ASSERT_TRUE(face);
    EXPECT_GT(At(*face, 62, 50), 200);
    EXPECT_GT(At(*face, 37, 50), 200);
    EXPECT_EQ(At(*face, 50, 50), 0);
    // Five face rows below an eye is about 14 image pixels away, which is well clear of the 3 × 3
    // spot.
    EXPECT_EQ(At(*face, 62, 55), 0);
}

TEST(FaceNormalize, EqualEyesGiveNoFace)
{
    const std::vector<BYTE> image = RandomImage(100, 100, 1);
    // Coinciding eyes give no direction, so no face is produced.
    EXPECT_FALSE(NormalizeFace(image.data(), 100, 100, EyePositions{40, 40, 40, 40}, Settings()));
}

TEST(FaceNormalize, FftMatchesTheDiscreteTransform)
{
    // A fixed seed keeps the input, and so the tolerances, the same on every run.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<float> real(128), imag(128);
    for (int i = 0; i < 128; ++i) {
        real[size_t(i)] = value(random);
        imag[size_t(i)] = value(random);
    }
    const std::vector<float> inputRe = real, inputIm = imag;
    // Direction 1 is the unscaled forward transform with kernel exp(-2πikn/128), checked against a
    // direct sum at five bins.
    Fft1D(real.data(), imag.data(), 128, 1);
    for (int k : {0, 1, 17, 64, 127}) {
        std::complex<double> sum = 0;
        for (int n = 0; n < 128; ++n)
            sum += std::complex<double>(inputRe[size_t(n)], inputIm[size_t(n)]) * std::polar(1.0, -2 * M_PI * k * n / 128);
        EXPECT_NEAR(real[size_t(k)], sum.real(), 1e-2) << k;
        EXPECT_NEAR(imag[size_t(k)], sum.imag(), 1e-2) << k;
    }
    // Direction -1 brings back the input, so the inverse includes the 1/128 scaling.
    Fft1D(real.data(), imag.data(), 128, -1);
    for (int n = 0; n < 128; ++n) EXPECT_NEAR(real[size_t(n)], inputRe[size_t(n)], 1e-3);
}

TEST(FaceNormalize, ButterworthMaskValues)
{
    const auto& mask = FrequencyMask();
    // The mask is 1 at the centre (63, 63) and falls to 0.5 at 34 pixels across. It is about 0.004
    // at 36 pixels down and practically 0 at the corner.
    EXPECT_FLOAT_EQ(mask[63 * 128 + 63], 1.0f);
    EXPECT_NEAR(mask[63 * 128 + 63 + 34], 0.5f, 1e-6);
    EXPECT_NEAR(mask[(63 + 36) * 128 + 63], 0.0041f, 1e-4);
    EXPECT_NEAR(mask[0], 0.0f, 1e-30);
}

TEST(FaceNormalize, EqualisationByTheMaskLevels)
{
    const ExtractorSettings& settings = Settings();
    // Flat inside the mask: every level at or above it becomes 255.
    std::vector<BYTE> face(size_t(FACE_WIDTH) * FACE_HEIGHT, 0);
    // Inside the mask every pixel is 100; outside, pixels alternate 50 and 200, so only the mask's
    // levels set the mapping.
    for (size_t i = 0; i < face.size(); ++i) face[i] = settings.faceMask[i] == 1 ? 100 : (i % 2 ? 50 : 200);
    // The level counts come from mask pixels only, but the mapping is applied to every pixel, as
    // the changed outside values show.
    EqualizeInMask(face, FACE_WIDTH, FACE_HEIGHT, settings.faceMask);
    for (size_t i = 0; i < face.size(); ++i) {
        if (settings.faceMask[i] == 1) ASSERT_EQ(face[i], 255);
        else ASSERT_EQ(face[i], i % 2 ? 0 : 255);  // 50 has no count below it, 200 takes 100's value
    }
}

TEST(FaceNormalize, SmoothingStretchesToTheFullRange)
{
    std::vector<BYTE> face = RandomImage(FACE_WIDTH, FACE_HEIGHT, 4);
    // Returns 1 on success; the result is stretched so it spans 0 to 255.
    ASSERT_EQ(SmoothInFrequency(face, FACE_HEIGHT, FACE_WIDTH, 48), 1);
    EXPECT_EQ(*std::max_element(face.begin(), face.end()), 255);
    EXPECT_EQ(*std::min_element(face.begin(), face.end()), 0);
    // A flat face has no contrast: it comes out flat instead of dividing by zero.
    std::vector<BYTE> flat(size_t(FACE_WIDTH) * FACE_HEIGHT, 0);
    // A flat input has no range to stretch, so every pixel stays 0.
    ASSERT_EQ(SmoothInFrequency(flat, FACE_HEIGHT, FACE_WIDTH, 48), 1);
    EXPECT_EQ(std::count(flat.begin(), flat.end(), 0), FACE_WIDTH * FACE_HEIGHT);
}
