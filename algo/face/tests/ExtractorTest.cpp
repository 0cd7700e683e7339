/*
 * Checks the feature extractor's built tables, its model-file checks and its projection. Tests
 * that need only the kernel bank, face mask and landmark grid share one extractor built by
 * `BuildExtractorTables`. Tests that need the projection matrix write a model file into a fresh
 * `CModelFolder` and load it with `InitFeatureExtractor`. The model-check test builds files with
 * `MakeModelBytes`, putting one field off at a time, and expects every such file to be refused.
 * The projection test recomputes features as the loaded matrix times `LandmarkMagnitudes` of the
 * normalised face.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "FaceNormalize.h"
#include "FeatureExtractor.h"
#include "ModelFiles.h"
#include "RandomImage.h"

namespace {

// Built on the first call and then shared by every test here. A failed build is reported through
// `EXPECT_TRUE`, but the extractor is still returned, so later checks fail on its contents.
const FeatureExtractor& Tables()
{
    static const FeatureExtractor s_extractor = [] {
        FeatureExtractor extractor;
        EXPECT_TRUE(BuildExtractorTables(extractor, FEATURE_DIMENSION));
        return extractor;
    }();
    return s_extractor;
}

}  // namespace

TEST(FeatureExtractor, BankMaskAndGridGeometry)
{
    const FeatureExtractor& extractor = Tables();
    EXPECT_EQ(extractor.bank.kernelSizes, (std::array<int, 3>{13, 17, 25}));
    EXPECT_EQ(extractor.bank.nLargestKernel, 25);
    // 2.828427 is 2 times the square root of 2. Scale 0 has spread 2, as the kernel test below
    // uses.
    EXPECT_FLOAT_EQ(extractor.bank.spreads[1], 2.828427f);
    EXPECT_EQ(extractor.settings.nLandmarkCount, 104);
    // 1872 is 104 landmarks times 18 values each.
    EXPECT_EQ(extractor.settings.nProjectionInput, 1872);

    // The shipped point table is the grid, in raster order.
    std::vector<std::pair<int, int>> grid;
    // Collects the grid's set pixels row by row. `LandmarkPoints` must list exactly these pixels
    // in this order, so entry i matches the i-th set pixel.
    for (int y = 0; y < FACE_HEIGHT; ++y)
        for (int x = 0; x < FACE_WIDTH; ++x)
            if (extractor.settings.landmarkGrid[size_t(y * FACE_WIDTH + x)] == 1) grid.emplace_back(x, y);
    // `ASSERT` stops here, so the loop below never indexes past 104 entries.
    ASSERT_EQ(grid.size(), 104u);
    for (size_t i = 0; i < grid.size(); ++i) {
        EXPECT_EQ(LandmarkPoints()[i].nColumn, grid[i].first) << i;
        EXPECT_EQ(LandmarkPoints()[i].nRow, grid[i].second) << i;
    }

    // The face mask: 2579 pixels, rows 28 to 94, columns 29 to 73 (one column
    // right of the grid's centre).
    int nCount = 0, nTop = 999, nBottom = -1, nLeft = 999, nRight = -1;
    // The sentinels 999 and -1 lie outside every coordinate, so the first mask pixel sets all four
    // bounds.
    for (int y = 0; y < FACE_HEIGHT; ++y)
        for (int x = 0; x < FACE_WIDTH; ++x)
            if (extractor.settings.faceMask[size_t(y * FACE_WIDTH + x)] == 1) {
                ++nCount;
                nTop = std::min(nTop, y);
                nBottom = std::max(nBottom, y);
                nLeft = std::min(nLeft, x);
                nRight = std::max(nRight, x);
            }
    EXPECT_EQ(nCount, 2579);
    EXPECT_EQ(nTop, 28);
    EXPECT_EQ(nBottom, 94);
    EXPECT_EQ(nLeft, 29);
    EXPECT_EQ(nRight, 73);
}

TEST(FeatureExtractor, GaborKernelIsTheSampledFormula)
{
    // Scale 0 orientation 0: lambda 4, sigma 2, size 13, index 0 stands for -7.
    const FeatureExtractor& extractor = Tables();
    // k is 2π/4 = π/2. dc = exp(-π²/2) ≈ 0.0072 is subtracted from the cosine, which removes the
    // real part's response to a constant image.
    const double k = 2 * M_PI / 4, sigma = 2;
    const double dc = std::exp(-0.5 * (k * sigma) * (k * sigma));
    for (int i : {0, 7, 12})
        for (int j : {0, 3, 7, 12}) {
            // x = j - 7, so j = 7 is x = 0. There the sine is 0 and the expected imaginary value
            // is exactly zero.
            const double x = j - 7, y = i - 7;
            const double envelope = std::exp(-(x * x + y * y) / (2 * sigma * sigma)) / (sigma * sigma);
            EXPECT_NEAR(extractor.bank.real[size_t(i * 13 + j)], (std::cos(k * x) - dc) * envelope, 1e-6);
            EXPECT_NEAR(extractor.bank.imag[size_t(i * 13 + j)], std::sin(k * x) * envelope, 1e-6);
        }
    // A call with null output pointers is expected to return false.
    EXPECT_FALSE(MakeGaborKernel(0.0f, 0.0f, 2.0f, 13, nullptr, nullptr));
}

TEST(FeatureExtractor, ProjectionModelChecks)
{
    struct Case {
        const char* pszName;
        ModelFields fields;
        bool bAccepted;
    };
    // Copies the valid projection fields and applies one change, so each failing case differs from
    // "valid" in a single field.
    auto with = [](auto change) {
        ModelFields fields = ProjectionFields();
        change(fields);
        return fields;
    };
    const Case cases[] = {
        {"valid", ProjectionFields(), true},
        {"401 outputs", ProjectionFields(1872, 401), true},
        {"length one more", with([](ModelFields& f) { f.nLengthDelta = 1; }), false},
        {"version 0x01030000", with([](ModelFields& f) { f.dwVersion = 0x01030000u; }), false},
        {"input 1871", ProjectionFields(1871, 400), false},
        {"output 399", ProjectionFields(1872, 399), false},
        {"check byte off by one", with([](ModelFields& f) { f.nCheckDelta = -1; }), false},
        {"matrix cut short", with([](ModelFields& f) { f.nValues -= 1; }), false},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so no file carries over from the previous case.
        CModelFolder folder;
        WriteBytes(folder.File("TavrinData1.dat"), MakeModelBytes(c.fields));
        FeatureExtractor extractor;
        EXPECT_EQ(InitFeatureExtractor(extractor, folder.Prefix(), 400), c.bAccepted ? 0 : EXTRACTOR_SETUP_FAILED)
            << c.pszName;
        if (c.bAccepted) {
            // The extractor records the file's output count, 401 here, even though 400 was asked
            // for.
            EXPECT_EQ(extractor.nModelOutput, c.fields.nField6);
        }
    }
    // One changed matrix byte without a mended check byte.
    CModelFolder folder;
    std::vector<uint8_t> bytes = MakeModelBytes(ProjectionFields());
    // Offset 32 skips the header; 4 × 1000 + 2 lands inside value 1000. Flipping bit 0x10 moves
    // the byte sum by 16, so the unchanged check byte at offset 12 no longer agrees.
    bytes[32 + 4 * 1000 + 2] ^= 0x10;
    WriteBytes(folder.File("TavrinData1.dat"), bytes);
    FeatureExtractor extractor;
    EXPECT_EQ(InitFeatureExtractor(extractor, folder.Prefix(), 400), EXTRACTOR_SETUP_FAILED);
    // 31 bytes is shorter than the 32-byte header.
    bytes.resize(31);
    WriteBytes(folder.File("TavrinData1.dat"), bytes);
    EXPECT_EQ(InitFeatureExtractor(extractor, folder.Prefix(), 400), EXTRACTOR_SETUP_FAILED);
}

TEST(FeatureExtractor, ProjectionIsTheMatrixTimesTheMagnitudes)
{
    CModelFolder folder;
    // A 401-row matrix is loaded, but only the first 400 outputs are asked for and compared.
    WriteBytes(folder.File("TavrinData1.dat"), MakeModelBytes(ProjectionFields(1872, 401)));
    FeatureExtractor extractor;
    ASSERT_EQ(InitFeatureExtractor(extractor, folder.Prefix(), 400), 0);
    const std::vector<BYTE> image = RandomImage(200, 200, 5);
    const EyePositions eyes{120, 90, 80, 92};
    // `second` starts filled with 7.0 so the comparison shows that every output entry is
    // overwritten.
    std::vector<float> first(400), second(400, 7.0f);
    ASSERT_EQ(ExtractFeatures(extractor, image.data(), 200, 200, eyes, first), 0);
    ASSERT_EQ(ExtractFeatures(extractor, image.data(), 200, 200, eyes, second), 0);
    EXPECT_EQ(first, second);  // nothing carried between calls

    const auto face = NormalizeFace(image.data(), 200, 200, eyes, extractor.settings);
    ASSERT_TRUE(face);
    const std::vector<float> magnitudes = LandmarkMagnitudes(extractor, *face);
    for (int j : {0, 199, 399}) {
        double fSum = 0;
        // Row j of the matrix starts at j × 1872. The sum is taken in double, and the tolerance
        // grows with its size.
        for (int i = 0; i < 1872; ++i) fSum += double(extractor.projection[size_t(j) * 1872 + size_t(i)]) * magnitudes[size_t(i)];
        EXPECT_NEAR(first[size_t(j)], fSum, 1e-3 * (1 + std::fabs(fSum))) << j;
    }

    // Exchanged eyes turn the face and change the features.
    std::vector<float> turned(400);
    ASSERT_EQ(ExtractFeatures(extractor, image.data(), 200, 200, EyePositions{80, 92, 120, 90}, turned), 0);
    EXPECT_NE(turned, first);
    // Coinciding eyes have no direction and are refused.
    EXPECT_EQ(ExtractFeatures(extractor, image.data(), 200, 200, EyePositions{100, 90, 100, 90}, turned), EXTRACTION_FAILED);
    // X coordinates at the int extremes, whose difference does not fit in an int, must also be
    // refused.
    EXPECT_EQ(ExtractFeatures(extractor, image.data(), 200, 200, EyePositions{INT32_MAX, 0, INT32_MIN, 0}, turned),
              EXTRACTION_FAILED);
}

TEST(FeatureExtractor, MagnitudeIsTheConvolutionAtTheLandmark)
{
    // Independent of the code's loops: a face that is one bright pixel answers
    // with the kernel value that meets it, turned by 180 degrees.
    const FeatureExtractor& extractor = Tables();
    std::vector<BYTE> face(size_t(FACE_WIDTH) * FACE_HEIGHT, 0);
    const LandmarkPoint point = LandmarkPoints()[50];
    const int nDx = 2, nDy = -3;  // pixel offset from the landmark
    // A single pixel of 100 at 2 columns right of and 3 rows above landmark 50.
    face[size_t((point.nRow + nDy) * FACE_WIDTH + point.nColumn + nDx)] = 100;
    const std::vector<float> magnitudes = LandmarkMagnitudes(extractor, face);
    // Scale 0 (n = 13, h = 6): face[y + h - i][x + h - j] is the pixel when i = h - dy, j = h - dx.
    const size_t nKernel = size_t((6 - nDy) * 13 + (6 - nDx));
    const double fExpected = 100 * std::hypot(double(extractor.bank.real[nKernel]), double(extractor.bank.imag[nKernel]));
    // `magnitudes[50]` is landmark 50's response to the first kernel, so the test expects the
    // first 104 entries to belong to scale 0.
    EXPECT_NEAR(magnitudes[50], fExpected, 1e-4);
}
