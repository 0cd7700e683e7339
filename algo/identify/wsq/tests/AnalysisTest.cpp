/*
 * Checks the integer wavelet decomposition WsqDecompose against a double-precision reference built
 * here. AnalyseLine filters one line into a lowpass half followed by a highpass half. SplitBand
 * runs it over the rows and then the columns of one band, and stores the four quarters one after
 * another. The second test applies SplitBand to every node of the layout in WSQ_ANALYSIS_ORDER at
 * that node's offset, so both results share one storage order. Each of the first 60 slots is then
 * compared within a bound that grows with the slot's depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Analysis.h"
#include "SymmetricExtension.h"

namespace {

// The standard's analysis in double precision: lowpass outputs on even,
// highpass on odd samples, whole-sample symmetric extension.
const double LOW[5] = {0.852698679, 0.377402856, -0.110624404, -0.023849465, 0.037828456};
const double HIGH[4] = {0.788485616, -0.418092273, -0.040689418, 0.064538883};

std::vector<double> AnalyseLine(const std::vector<double>& x)
{
    const int n = int(x.size());
    std::vector<double> out(x.size());
    const int nLow = (n + 1) / 2;
    // Whole-sample mirroring at both ends: index -2 reads x[2] and index n reads x[n - 2].
    auto at = [&](int i) { return x[size_t(WsqReflect(i, n, true, true))]; };
    // For n = 5 the three lowpass outputs are centred on samples 0, 2 and 4, and the two highpass
    // outputs on samples 1 and 3.
    for (int i = 0; i < nLow; ++i) {
        double s = 0;
        for (int t = -4; t <= 4; ++t) s += LOW[std::abs(t)] * at(2 * i + t);
        out[size_t(i)] = s;
    }
    for (int i = 0; i < n / 2; ++i) {
        double s = 0;
        for (int t = -3; t <= 3; ++t) s += HIGH[std::abs(t)] * at(2 * i + 1 + t);
        out[size_t(nLow + i)] = s;
    }
    return out;
}

void SplitBand(std::vector<double>& buffer, size_t nOffset, int h, int w)
{
    std::vector<double> rows(size_t(h) * size_t(w));
    for (int r = 0; r < h; ++r) {
        std::vector<double> line(buffer.begin() + std::ptrdiff_t(nOffset + size_t(r) * size_t(w)),
                                 buffer.begin() + std::ptrdiff_t(nOffset + size_t(r + 1) * size_t(w)));
        const auto out = AnalyseLine(line);
        std::copy(out.begin(), out.end(), rows.begin() + std::ptrdiff_t(size_t(r) * size_t(w)));
    }
    std::vector<double> full(rows.size());
    for (int c = 0; c < w; ++c) {
        std::vector<double> line(static_cast<size_t>(h));
        for (int r = 0; r < h; ++r) line[size_t(r)] = rows[size_t(r) * size_t(w) + size_t(c)];
        const auto out = AnalyseLine(line);
        for (int r = 0; r < h; ++r) full[size_t(r) * size_t(w) + size_t(c)] = out[size_t(r)];
    }
    // Store the four quarters one after the other, each row-major.
    const int hl = (h + 1) / 2, wl = (w + 1) / 2;
    size_t p = nOffset;
    for (int q = 0; q < 4; ++q) {
        // Quarter 0 is the top-left hl by wl block, 1 the top-right, 2 the bottom-left and 3 the
        // bottom-right; an odd side gives its extra sample to the first half.
        const int r0 = q < 2 ? 0 : hl, r1 = q < 2 ? hl : h;
        const int c0 = q % 2 == 0 ? 0 : wl, c1 = q % 2 == 0 ? wl : w;
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) buffer[p++] = full[size_t(r) * size_t(w) + size_t(c)];
    }
}

}  // namespace

TEST(WsqAnalysis, ConstantZeroImageGivesZeroBands)
{
    std::vector<int32_t> samples(64 * 70 + 16, 0);
    WsqLayout layout;
    ASSERT_EQ(WsqDecompose(70, 64, layout, samples), 0);
    for (int32_t n : samples) EXPECT_EQ(n, 0);
}

// The integer decomposition agrees with the standard's transform computed
// in double precision, slot by slot, within what the pre-shifts discard
// (a few units of 2^(2d - 8) of a sample at depth d).
TEST(WsqAnalysis, MatchesTheFloatingPointTransform)
{
    std::mt19937 random(7);
    for (auto [nHeight, nWidth] : {std::pair{64, 64}, {81, 67}, {200, 130}}) {
        const size_t nPixels = size_t(nHeight) * size_t(nWidth);
        std::vector<int32_t> samples(nPixels + 16);
        std::vector<double> reference(nPixels);
        std::uniform_int_distribution<int> sample(-128, 128);
        for (size_t i = 0; i < nPixels; ++i) {
            // smooth content plus noise, as normalised images are
            const int x = int(i % size_t(nWidth)), y = int(i / size_t(nWidth));
            const double v = 90 * std::sin(x * 0.3) * std::cos(y * 0.2) + sample(random) / 4;
            // Samples go in with 14 fraction bits; the comparison below divides by 16384 to match
            // the plain reference values.
            samples[i] = int32_t(std::lround(v)) * 16384;
            reference[i] = std::lround(v);
        }
        WsqLayout layout;
        ASSERT_EQ(WsqDecompose(nHeight, nWidth, layout, samples), 0);
        for (int nNode : WSQ_ANALYSIS_ORDER) {
            const WsqNode& node = layout.nodes[size_t(nNode)];
            SplitBand(reference, node.nOffset, node.band.nHeight, node.band.nWidth);
        }
        for (int s = 0; s < 60; ++s) {
            // Slots 0-3 sit at depth 5, the rest below 51 at depth 4, and the others at depth 2;
            // the bound 0.05 + 2^(2d - 6) is 16.05 at depth 5 and 0.3 at depth 2.
            const int nDepth = s < 4 ? 5 : s < 51 ? 4 : 2;
            const double tolerance = 0.05 + std::ldexp(1.0, 2 * nDepth - 6);
            double nWorst = 0;
            for (size_t i = layout.slotStart[size_t(s)]; i < layout.slotStart[size_t(s) + 1]; ++i)
                nWorst = std::max(nWorst, std::abs(samples[i] / 16384.0 - reference[i]));
            EXPECT_LT(nWorst, tolerance) << "slot " << s << " of " << nHeight << "x" << nWidth;
        }
    }
}
