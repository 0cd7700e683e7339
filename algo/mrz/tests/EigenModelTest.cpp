#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "scan/EigenClassifier.h"
#include "scan/EigenModel.h"

namespace {

using KernelTable = std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS>;

// A small model: every eigenvalue 2.0 (eigenvalue 50 of class k is 1 + k /
// 37 so that delta is known), class k's mean 0.5 x k in every feature, and
// kernels of 100 and 50.
struct ModelParts {
    std::vector<float> eigenvalues = std::vector<float>(size_t(MRZ_CLASSES) * FEATURE_COUNT, 2.0f);
    std::vector<float> means = std::vector<float>(size_t(MRZ_CLASSES) * FEATURE_COUNT, 0.0f);
    std::vector<float> matrices = std::vector<float>(size_t(MRZ_CLASSES) * FEATURE_COUNT * FEATURE_COUNT, 0.0f);
    KernelTable kernelA{};
    KernelTable kernelB{};

    ModelParts()
    {
        for (int k = 0; k < MRZ_CLASSES; ++k)
            for (int i = 0; i < FEATURE_COUNT; ++i) means[size_t(k * FEATURE_COUNT + i)] = 0.5f * float(k);
        for (auto& row : kernelA) row.fill(100);
        for (auto& row : kernelB) row.fill(50);
    }
    std::vector<BYTE> Bytes() const { return SerializeEigenModel(eigenvalues, means, matrices, kernelA, kernelB); }
};

}  // namespace

TEST(EigenModel, FileLayoutAndDerivedTables)
{
    ModelParts parts;
    parts.eigenvalues[size_t(3) * FEATURE_COUNT + 50] = 4.0f;
    parts.kernelA[2][7] = -9;
    const std::vector<BYTE> bytes = parts.Bytes();
    ASSERT_EQ(bytes.size(), size_t(5513856));
    // The kernels follow the 37 class blocks, A and B interleaved.
    const size_t nKernelAt = size_t(37) * (768 + 768 + 147456) + size_t(2 * 36 + 7) * 8;
    EXPECT_EQ(bytes[nKernelAt], BYTE(-9 & 0xFF));
    EXPECT_EQ(bytes[nKernelAt + 4], 50);

    const std::unique_ptr<MrzModel> model = ParseEigenModel(bytes);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->meanInts[size_t(5) * FEATURE_COUNT], 2560);
    EXPECT_EQ(model->kernelA[2][7], -9);
    EXPECT_EQ(model->kernelB[0][0], 50);
    // delta: 131072 x (36 x 2 + 4) / 37.
    EXPECT_EQ(model->nDelta, int64_t(131072.0f * (76.0f * (1.0f / 37.0f))));
    EXPECT_EQ(model->logTerms[0], int64_t(float(50.0 * std::log(2.0)) * 1024.0f));
}

TEST(EigenModel, MalformedFilesAreRefused)
{
    const std::vector<BYTE> good = ModelParts().Bytes();
    ModelError error = ModelError::Missing;
    const std::vector<BYTE> truncated(good.begin(), good.end() - 1);
    EXPECT_FALSE(ParseEigenModel(truncated, &error));
    EXPECT_EQ(error, ModelError::Malformed);
    std::vector<BYTE> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(ParseEigenModel(longer));

    const struct {
        size_t nClass, nIndex;
        float fValue;
    } eigenvalues[] = {{0, 0, 0.0f}, {5, 49, -1.0f}, {36, 50, 0.0f}, {2, 10, NAN}, {2, 10, INFINITY}};
    for (const auto& c : eigenvalues) {
        ModelParts parts;
        parts.eigenvalues[c.nClass * FEATURE_COUNT + c.nIndex] = c.fValue;
        EXPECT_FALSE(ParseEigenModel(parts.Bytes())) << c.nClass << "/" << c.nIndex << " = " << c.fValue;
    }
    ModelParts hugeMean;
    hugeMean.means[7] = 3e6f;  // x 1024 leaves the integer range
    EXPECT_FALSE(ParseEigenModel(hugeMean.Bytes()));
    // An eigenvalue beyond 50 is never used: zero is allowed there.
    ModelParts unused;
    unused.eigenvalues[51] = 0.0f;
    EXPECT_TRUE(ParseEigenModel(unused.Bytes()));
}

TEST(EigenModel, MissingFileIsToldApartFromABadOne)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mrz-eigen-test";
    std::filesystem::create_directories(folder);
    ModelError error = ModelError::Malformed;
    EXPECT_FALSE(LoadEigenModel(folder / "absent.dat", &error));
    EXPECT_EQ(error, ModelError::Missing);
    std::ofstream(folder / "short.dat", std::ios::binary) << "EIGEN";
    EXPECT_FALSE(LoadEigenModel(folder / "short.dat", &error));
    EXPECT_EQ(error, ModelError::Malformed);
    std::filesystem::remove_all(folder);
}

TEST(EigenClassifier, BlankGlyphHasNoFeaturesAndTakesTheNearestMean)
{
    const std::unique_ptr<MrzModel> model = ParseEigenModel(ModelParts().Bytes());
    ASSERT_TRUE(model);
    GlyphImage blank;
    blank.fill(255);
    const FeatureVector features = GlyphFeatures(*model, blank, GLYPH_WIDTH);
    for (int32_t n : features) EXPECT_EQ(n, 0);
    float fConfidence = 0.0f;
    EXPECT_EQ(NearestClass(*model, features, MODE_ALL_CLASSES, fConfidence), '<');  // mean 0
    EXPECT_GT(fConfidence, 0.0f);
}

TEST(EigenClassifier, MeansFarFromTheFeaturesSaturateInsteadOfOverflowing)
{
    // A model can pass its checks with a mean near -2^31 while a feature is
    // clamped at INT32_MAX: one squared difference alone leaves 64 bits.
    std::unique_ptr<MrzModel> model = ParseEigenModel(ModelParts().Bytes());
    ASSERT_TRUE(model);
    for (size_t i = 0; i < FEATURE_COUNT; ++i) model->meanInts[i] = INT32_MIN;  // class 0 only
    FeatureVector features{};
    features.fill(INT32_MAX);
    float fConfidence = 0.0f;
    const char ch = NearestClass(*model, features, MODE_ALL_CLASSES, fConfidence);
    EXPECT_NE(ch, MrzClassChar(0));  // class 0 is the farthest, not a wrapped-round nearest
}

TEST(EigenClassifier, FeaturesSumTheKernelsUnderInk)
{
    const std::unique_ptr<MrzModel> model = ParseEigenModel(ModelParts().Bytes());
    ASSERT_TRUE(model);
    GlyphImage glyph;
    glyph.fill(255);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) glyph[size_t(y * GLYPH_WIDTH + x)] = 0;  // zone 0 fully inked
    glyph[size_t(6 * GLYPH_WIDTH + 6)] = 127;                              // one ink pixel of zone 7
    glyph[size_t(6 * GLYPH_WIDTH + 7)] = 128;                              // not ink
    const FeatureVector features = GlyphFeatures(*model, glyph, GLYPH_WIDTH);
    // Zone 0: SA = 3600, SB = 1800; zone 7: SA = 100, SB = 50.
    EXPECT_EQ(features[0], int32_t(1024.0 * std::sqrt(double(float(1800 * 1800 + 3600 * 3600) * 1e-8f))));
    EXPECT_EQ(features[7], int32_t(1024.0 * std::sqrt(double(float(50 * 50 + 100 * 100) * 1e-8f))));
    EXPECT_EQ(features[48 * 3], features[0]);
    EXPECT_EQ(features[1], 0);
}

TEST(EigenClassifier, LineOneNeverReadsADigitAndTiesGoToTheEarlierClass)
{
    ModelParts parts;
    // Class 3 ('2') sits where the glyph's features are; class 12 ('B') and
    // class 13 ('C') lie at the same distance on either side.
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        parts.means[size_t(2 * FEATURE_COUNT + i)] = 9.0f;  // out of the way
        parts.means[size_t(3 * FEATURE_COUNT + i)] = 1.0f;
        parts.means[size_t(12 * FEATURE_COUNT + i)] = 0.5f;
        parts.means[size_t(13 * FEATURE_COUNT + i)] = 1.5f;
    }
    const std::unique_ptr<MrzModel> model = ParseEigenModel(parts.Bytes());
    ASSERT_TRUE(model);
    FeatureVector features;
    features.fill(1024);
    float fConfidence = 0.0f;
    EXPECT_EQ(NearestClass(*model, features, MODE_ALL_CLASSES, fConfidence), '2');
    EXPECT_EQ(NearestClass(*model, features, MODE_LETTERS, fConfidence), 'B');
    EXPECT_FLOAT_EQ(fConfidence, 0.0f);  // a tie: best and runner-up equal
}

TEST(EigenClassifier, EmptySlotsReadAsUnknownInTheirLineOnly)
{
    const std::unique_ptr<MrzModel> model = ParseEigenModel(ModelParts().Bytes());
    ASSERT_TRUE(model);
    std::vector<MrzGlyphSlot> slots(1);
    slots[0].nLine2Empty = -1;
    slots[0].nLine1Empty = 0;
    slots[0].line1.fill(255);
    char line2[1], line1[1];
    float confidences2[1], confidences1[1];
    ClassifySlots(*model, slots, line2, confidences2, line1, confidences1);
    EXPECT_EQ(line2[0], '?');
    EXPECT_FLOAT_EQ(confidences2[0], -1.0f);
    EXPECT_EQ(line1[0], '<');
}

TEST(EigenModel, CommittedModelLoadsAndReadsItsOwnMeans)
{
    ModelError error = ModelError::Missing;
    const std::unique_ptr<MrzModel> model = LoadEigenModel(TVR_SOURCE_DIR "/models/mrz/EIGEN.DAT", &error);
    ASSERT_TRUE(model) << int(error);
    EXPECT_GT(model->nDelta, 0);
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        // Eigenvalues come largest first.
        EXPECT_GE(model->eigenvalues[size_t(k * FEATURE_COUNT)], model->eigenvalues[size_t(k * FEATURE_COUNT + 50)]);
        // A glyph whose features sit on a class mean reads as that class, in
        // the line that allows it ('O' reads '0' in line 2 as callers expect).
        FeatureVector features;
        for (int i = 0; i < FEATURE_COUNT; ++i) features[size_t(i)] = model->meanInts[size_t(k * FEATURE_COUNT + i)];
        float fConfidence = 0.0f;
        const char ch = NearestClass(*model, features, MODE_ALL_CLASSES, fConfidence);
        EXPECT_EQ(ch, MrzClassChar(k)) << k;
        EXPECT_GT(fConfidence, 0.0f);
    }
}
