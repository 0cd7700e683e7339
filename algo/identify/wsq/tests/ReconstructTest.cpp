/*
 * Checks the decoder's inverse-transform pieces one at a time. The synthesis filters are built
 * from the analysis taps, one line is synthesised back from a floating-point analysis done here,
 * and samples are turned into clamped pixels. A whole layout of zero coefficients is reconstructed
 * to a flat image of the mean, and mismatched filter lengths are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "BandLayout.h"
#include "Reconstruct.h"
#include "SymmetricExtension.h"

TEST(WsqReconstruct, SynthesisFiltersComeFromTheAnalysisTaps)
{
    const WsqSynthesisFilters filters = WsqBuildSynthesisFilters();
    EXPECT_EQ(filters.f0, (std::array<int32_t, 7>{-4230, -2667, 27400, 51674, 27400, -2667, -4230}));
    EXPECT_EQ(filters.f1, (std::array<int32_t, 9>{2479, 1563, -7250, -24733, 55882, -24733, -7250, 1563, 2479}));
}

// Lines of every length from 2 up, the short ones shorter than the filters:
// analysing with the standard's filters and synthesising gives the line back.
TEST(WsqReconstruct, SynthesisUndoesAnalysisOnLinesOfAnyLength)
{
    // The taps are symmetric, so low[|t|] spans 9 taps and high[|t|] spans 7. The low half takes
    // even centres 2i and the high half odd centres 2i+1.
    const double low[5] = {0.852698679, 0.377402856, -0.110624404, -0.023849465, 0.037828456};
    const double high[4] = {0.788485616, -0.418092273, -0.040689418, 0.064538883};
    std::mt19937 random(3);
    std::uniform_int_distribution<int> sample(-3000, 3000);
    for (int n = 2; n <= 41; ++n) {
        std::vector<int32_t> x(static_cast<size_t>(n));
        for (auto& v : x) v = sample(random);
        // WsqReflect folds out-of-range indices back into the line, so even n = 2 has a value
        // under every tap.
        auto at = [&](int i) { return double(x[size_t(WsqReflect(i, n, true, true))]); };
        std::vector<int32_t> lowHalf, highHalf;
        // There are (n + 1) / 2 low and n / 2 high outputs; n = 5 gives 3 + 2, together n samples.
        for (int i = 0; i < (n + 1) / 2; ++i) {
            double s = 0;
            for (int t = -4; t <= 4; ++t) s += low[std::abs(t)] * at(2 * i + t);
            lowHalf.push_back(int32_t(std::lround(s)));
        }
        for (int i = 0; i < n / 2; ++i) {
            double s = 0;
            for (int t = -3; t <= 3; ++t) s += high[std::abs(t)] * at(2 * i + 1 + t);
            highHalf.push_back(int32_t(std::lround(s)));
        }
        std::vector<int32_t> out(static_cast<size_t>(n));
        WsqSynthesizeLine(lowHalf, highHalf, out);
        // A tolerance of 3 allows for rounding each analysed sample to an integer.
        for (int i = 0; i < n; ++i) EXPECT_NEAR(out[size_t(i)], x[size_t(i)], 3) << "sample " << i << " of " << n;
    }
}

TEST(WsqReconstruct, SamplesBecomeClampedPixels)
{
    // With mean 12800 and scale 128, each 128 of sample moves the pixel one grey level from 100.
    // Sample -1 gives 99, so results round down, and out-of-range results clamp to 0 or 255.
    const struct { int32_t nSample, nMean7, nScale7; int nPixel; } cases[] = {
        {0, 12800, 128, 100},  {128, 12800, 128, 101}, {-1, 12800, 128, 99}, {-3 * 128, 0, 128, 0},
        {300 * 128, 0, 128, 255}, {INT32_MAX, 12800, 65535 * 128, 255}, {INT32_MIN, 12800, 65535 * 128, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WsqPixelFromSample(c.nSample, c.nMean7, c.nScale7), c.nPixel) << c.nSample;
}

TEST(WsqReconstruct, ZeroCoefficientsGiveTheMean)
{
    for (auto [nHeight, nWidth] : {std::pair{64, 64}, {81, 81}, {80, 200}}) {
        WsqLayout layout = WsqBuildLayout(nHeight, nWidth);
        // Marks the first three quarters of every node present and the fourth absent.
        for (auto& node : layout.nodes) node.quarterPresent = {true, true, true, false};
        WsqFrame frame;
        frame.nLowpassLength = 9;
        frame.nHighpassLength = 7;
        frame.nMean7 = 12800;
        frame.nScale7 = 128;
        std::vector<int32_t> coefficients(size_t(nHeight * nWidth) + 16, 0);
        std::vector<uint8_t> pixels(size_t(nHeight * nWidth), 0);
        ASSERT_EQ(WsqReconstruct(coefficients, layout, frame, pixels), 0);
        // All-zero coefficients leave only the mean: 12800 / 128 = 100.
        for (uint8_t p : pixels) ASSERT_EQ(p, 100);
        // Filter lengths must be 9 and 7; a high-pass of 9 is rejected.
        frame.nHighpassLength = 9;
        EXPECT_EQ(WsqReconstruct(coefficients, layout, frame, pixels), WSQ_E_BAD_FILTER_LENGTHS);
    }
}
