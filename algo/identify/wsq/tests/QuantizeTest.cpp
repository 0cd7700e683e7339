#include <gtest/gtest.h>

#include <vector>

#include "Encoder.h"
#include "Quantize.h"
#include "WsqTestSupport.h"
#include <algorithm>
#include "Analysis.h"
#include "WsqTables.h"

TEST(WsqQuantize, LogarithmAndExponentialInUnitsOf1024)
{
    EXPECT_EQ(WsqLnTable[0], 0);
    EXPECT_EQ(WsqLnTable[1], 1);
    EXPECT_EQ(WsqLnTable[512], 415);  // ln 1.5
    EXPECT_EQ(WsqLnTable[1023], 709);
    const struct { int64_t v; int32_t nLn; } logs[] = {
        {0, 0}, {1023, 0}, {1024, 0}, {1536, 415}, {2048, 710}, {3072, 1125}, {int64_t(1) << 40, 710 * 30}};
    for (const auto& c : logs) EXPECT_EQ(WsqLn10(c.v), c.nLn) << c.v;
    const struct { int64_t x; int64_t nExp; } exps[] = {
        {-1, 1}, {-100000, 1}, {0, 1025}, {709, 2048}, {710, 2050}, {1648, 5124}};
    for (const auto& c : exps) EXPECT_EQ(WsqExp10(c.x), c.nExp) << c.x;
}

TEST(WsqQuantize, ScaledDivideKeepsThirtyBitsOfTheQuotient)
{
    const struct { int64_t nNumerator, nDenominator; int64_t nMantissa; int nExponent; } cases[] = {
        {3, 3, 1024, 0},                               // exactly 1.0
        {0, 77, 0, 0},
        {int64_t(1) << 40, 1, int64_t(1) << 40, 10},   // beyond 32 bits: nothing to shift
        {1000000007, 3, 1333333342, 8},                // shifted once before and once after
    };
    for (const auto& c : cases) {
        const WsqScaledValue v = WsqScaledDivide(c.nNumerator, c.nDenominator, 10);
        EXPECT_EQ(v.nMantissa, c.nMantissa) << c.nNumerator;
        EXPECT_EQ(v.nExponent, c.nExponent) << c.nNumerator;
    }
}

namespace {

// A 512 x 512 layout with every subband zero except the ones a test fills.
struct QuantFixture {
    WsqLayout layout = WsqBuildLayout(512, 512);
    std::vector<int32_t> coefficients = std::vector<int32_t>(512 * 512 + 16, 0);
    std::vector<int32_t> indices = std::vector<int32_t>(512 * 512 + 16, 0);
    WsqEncoderState state;
    WsqNormalization normalization;
    WsqQuantTable table;

    int32_t* Subband(int k) { return coefficients.data() + layout.slotStart[WsqBandSlot[size_t(k)]]; }
    const WsqBand& Band(int k) const { return layout.slots[WsqBandSlot[size_t(k)]]; }
    // A checkerboard of +-nUnits normalised units (variance nUnits^2).
    void Checkerboard(int k, int nUnits)
    {
        const WsqBand& band = Band(k);
        for (int r = 0; r < band.nHeight; ++r)
            for (int c = 0; c < band.nWidth; ++c)
                Subband(k)[r * band.nWidth + c] = ((r + c) % 2 == 0 ? nUnits : -nUnits) * 16384;
    }
    int64_t Run(int32_t nRate)
    {
        state.nSubbands = WSQ_CODED_SUBBANDS;
        normalization.nRate = nRate;
        return eta_qua(coefficients, state, normalization, layout, table, indices);
    }
};

}  // namespace

TEST(WsqQuantize, VarianceOfOneIsNotCodedAndJustAboveIs)
{
    QuantFixture f;
    f.Checkerboard(10, 1);  // variance exactly 1.0
    f.Checkerboard(19, 1);
    // Two deviations of 2 that keep the mean: just above 1.0.
    const WsqBand& band = f.Band(19);
    const int r = 9 * band.nHeight / 32 + 1, c = band.nWidth / 8 + 1;
    f.Subband(19)[r * band.nWidth + c] *= 2;
    f.Subband(19)[r * band.nWidth + c + 1] *= 2;
    const int64_t nCount = f.Run(49152);
    EXPECT_EQ(f.table.q[10], 0);
    EXPECT_EQ(f.table.z[10], 0);
    EXPECT_GT(f.table.q[19], 0);
    for (int k = 60; k < 64; ++k) EXPECT_EQ(f.table.q[size_t(k)] | f.table.z[size_t(k)], 0);
    // Only subband 19, in block 2, reaches the stream.
    EXPECT_EQ(nCount, int64_t(band.Size()));
    EXPECT_EQ(f.state.blockEnd[0], 0);
    EXPECT_EQ(f.state.blockEnd[1], int64_t(band.Size()));
    EXPECT_EQ(f.state.blockEnd[2], int64_t(band.Size()));
}

// Without room for every coded subband's indices nothing is quantised: a
// missing buffer and one a sample short are refused alike, before any write.
TEST(WsqQuantize, IndexBufferWithoutRoomIsRefused)
{
    QuantFixture f;
    f.Checkerboard(19, 2);
    size_t nMost = 0;
    for (int k = 0; k < WSQ_CODED_SUBBANDS; ++k) nMost += f.Band(k).Size();
    std::vector<int32_t> shortBuffer(nMost - 1, 7);
    const std::span<int32_t> buffers[] = {std::span<int32_t>(), std::span<int32_t>(shortBuffer)};
    for (const std::span<int32_t> indices : buffers) {
        f.state.nSubbands = WSQ_CODED_SUBBANDS;
        f.normalization.nRate = 49152;
        testing::internal::CaptureStdout();
        EXPECT_EQ(eta_qua(f.coefficients, f.state, f.normalization, f.layout, f.table, indices), -141);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "compression subroutin error message:  check buffer pointer (eta_qua()).\n");
    }
    EXPECT_TRUE(std::all_of(shortBuffer.begin(), shortBuffer.end(), [](int32_t n) { return n == 7; }));
    // Exactly enough room quantises.
    std::vector<int32_t> exact(nMost);
    EXPECT_EQ(eta_qua(f.coefficients, f.state, f.normalization, f.layout, f.table, exact), int64_t(f.Band(19).Size()));
}

// A rate so high that the exponent goes negative: g = 1, the bin width is
// clamped up to 1.0 with a zero bin of 1.2, and the clamp flag is set.
TEST(WsqQuantize, ExcessiveRateClampsTheBinWidthToOne)
{
    QuantFixture f;
    f.Checkerboard(19, 2);
    const WsqBand& band = f.Band(19);
    f.Subband(19)[0] = 0;
    f.Subband(19)[1] = 3 * 16384;
    f.Subband(19)[2] = INT32_MAX;   // beyond the largest index: clamped
    f.Subband(19)[3] = -INT32_MAX;
    f.Run(519097);
    EXPECT_EQ(f.table.q[19], 16384);
    EXPECT_EQ(f.table.z[19], 2 * (39321 >> 2));
    EXPECT_TRUE(f.state.bClamped);
    // (c - H) / Q + 1 with H = 0.6: 0 -> 0, 3 -> 3, 2 -> 2, -2 -> -2
    EXPECT_EQ(f.indices[0], 0);
    EXPECT_EQ(f.indices[1], 3);
    EXPECT_EQ(f.indices[2], 65535);
    EXPECT_EQ(f.indices[3], -65534);
    EXPECT_EQ(f.indices[4], 2);                                   // row 0, column 4: +2
    EXPECT_EQ(f.indices[size_t(band.nWidth)], -2);                // row 1, column 0: -2
}

// On a fingerprint-like image: a lower rate widens every coded bin, the zero
// bin stays 1.2 bins wide, and the coarser bins leave more zero indices.
TEST(WsqQuantize, LowerRateWidensTheBins)
{
    const int n = 256;
    const std::vector<uint8_t> pixels = wsqtest::RidgeImage(n, n);
    std::vector<int32_t> samples(size_t(n * n) + 16);
    WsqNormalization normalization;
    ASSERT_EQ(WsqNormalizeImage(pixels, normalization, samples), 0);
    WsqLayout layout;
    ASSERT_EQ(WsqDecompose(n, n, layout, samples), 0);
    auto run = [&](int32_t nRate, WsqQuantTable& table) {
        WsqEncoderState state;
        std::vector<int32_t> indices(size_t(n * n) + 16);
        WsqNormalization record = normalization;
        record.nRate = nRate;
        const int64_t nCount = eta_qua(samples, state, record, layout, table, indices);
        return std::count(indices.begin(), indices.begin() + nCount, 0);
    };
    WsqQuantTable fine;
    WsqQuantTable coarse;
    const auto nZerosFine = run(131072, fine);
    const auto nZerosCoarse = run(34952, coarse);
    EXPECT_GT(nZerosCoarse, nZerosFine);
    EXPECT_GT(coarse.q[0], 0);
    int nCoded = 0;
    for (int k = 0; k < 60; ++k) {
        if (fine.q[size_t(k)] == 0) continue;
        ++nCoded;
        EXPECT_GE(coarse.q[size_t(k)], fine.q[size_t(k)]) << k;
        EXPECT_NEAR(fine.z[size_t(k)], 1.2 * fine.q[size_t(k)], 4.0) << k;
    }
    EXPECT_GT(nCoded, 20);
}
