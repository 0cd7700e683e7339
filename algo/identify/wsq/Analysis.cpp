// Wavelet analysis of the encoder. Every split pre-shifts its band by 7 + 2(d-1)
// bits, filters the rows (divided by 2^17) and the columns (divided by
// 2^(8 - 2(d-1))), which brings each band back to Q14.
//
// Why 32-bit sums cannot overflow: a normalised sample is at most 2^21 in Q14,
// so the pre-shifted depth-1 samples are at most 2^14; the taps of either
// filter add up in magnitude to at most 127932, so a sum stays below
// 16385 * 127932 < 2^31, and the row results below 2^14. Each depth at most
// multiplies a band by 1.952^2 = 3.81 while the pre-shift grows by a factor 4,
// so the same bound holds at every depth for every 8-bit image.
#include "Analysis.h"

#include <cstdio>
#include <new>
#include <vector>

#include "SymmetricExtension.h"

namespace {

constexpr int PAD = 4;  // the half span of the 9-tap filter

constexpr int32_t H0 = WSQ_LOWPASS_TAPS[0], H1 = WSQ_LOWPASS_TAPS[1], H2 = WSQ_LOWPASS_TAPS[2],
                  H3 = WSQ_LOWPASS_TAPS[3], H4 = WSQ_LOWPASS_TAPS[4];
constexpr int32_t G0 = WSQ_HIGHPASS_TAPS[0], G1 = WSQ_HIGHPASS_TAPS[1], G2 = WSQ_HIGHPASS_TAPS[2],
                  G3 = WSQ_HIGHPASS_TAPS[3];

inline int32_t Lowpass(const int32_t* p)  // centred on p[0]
{
    return H0 * p[0] + H1 * (p[-1] + p[1]) + H2 * (p[-2] + p[2]) + H3 * (p[-3] + p[3]) + H4 * (p[-4] + p[4]);
}

inline int32_t Highpass(const int32_t* p)
{
    return G0 * p[0] + G1 * (p[-1] + p[1]) + G2 * (p[-2] + p[2]) + G3 * (p[-3] + p[3]);
}

// Filters every row of the band into the intermediate: low outputs (centred
// on even samples) first, then high outputs (odd samples).
void RowPass(const int32_t* pBand, int nHeight, int nWidth, int32_t* pOut, std::vector<int32_t>& line)
{
    const int nLowWidth = (nWidth + 1) / 2;
    const int nHighWidth = nWidth / 2;
    line.resize(size_t(nWidth) + 2 * PAD);
    int32_t* pLine = line.data() + PAD;
    for (int r = 0; r < nHeight; ++r) {
        const int32_t* pRow = pBand + size_t(r) * size_t(nWidth);
        for (int i = 0; i < nWidth; ++i) pLine[i] = pRow[i];
        for (int k = 1; k <= PAD; ++k) {
            pLine[-k] = pRow[WsqReflect(-k, nWidth, true, true)];
            pLine[nWidth - 1 + k] = pRow[WsqReflect(nWidth - 1 + k, nWidth, true, true)];
        }
        int32_t* pDest = pOut + size_t(r) * size_t(nWidth);
        for (int i = 0; i < nLowWidth; ++i) pDest[i] = Lowpass(pLine + 2 * i) / 131072;
        for (int i = 0; i < nHighWidth; ++i) pDest[nLowWidth + i] = Highpass(pLine + 2 * i + 1) / 131072;
    }
}

// x / 2^k, truncating toward zero like the division it stands for.
inline int32_t DivideByPowerOfTwo(int32_t x, int k) { return (x + ((x >> 31) & ((1 << k) - 1))) >> k; }

// Filters down the columns of the intermediate, one output row at a time so
// that the inner loops run along contiguous memory.
void ColumnPass(const int32_t* pIn, int nHeight, int nWidth, int nShift, int32_t* pBand)
{
    const int nLowHeight = (nHeight + 1) / 2;
    const int nHighHeight = nHeight / 2;
    const int nLowWidth = (nWidth + 1) / 2;
    const int nHighWidth = nWidth / 2;
    const size_t cbRow = size_t(nWidth);
    auto row = [&](int nIndex) { return pIn + size_t(WsqReflect(nIndex, nHeight, true, true)) * cbRow; };

    int32_t* pQuarter0 = pBand;
    int32_t* pQuarter1 = pQuarter0 + size_t(nLowHeight) * size_t(nLowWidth);
    int32_t* pQuarter2 = pQuarter1 + size_t(nLowHeight) * size_t(nHighWidth);
    int32_t* pQuarter3 = pQuarter2 + size_t(nHighHeight) * size_t(nLowWidth);

    // Each output row splits into its low columns (quarter 0 or 2) and its
    // high columns (quarter 1 or 3).
    auto lowRow = [&](int i, int c0, int c1, int32_t* __restrict pOut) {
        const int32_t* __restrict r0 = row(2 * i - 4) + c0;
        const int32_t* __restrict r1 = row(2 * i - 3) + c0;
        const int32_t* __restrict r2 = row(2 * i - 2) + c0;
        const int32_t* __restrict r3 = row(2 * i - 1) + c0;
        const int32_t* __restrict r4 = row(2 * i) + c0;
        const int32_t* __restrict r5 = row(2 * i + 1) + c0;
        const int32_t* __restrict r6 = row(2 * i + 2) + c0;
        const int32_t* __restrict r7 = row(2 * i + 3) + c0;
        const int32_t* __restrict r8 = row(2 * i + 4) + c0;
        for (int c = 0; c < c1 - c0; ++c)
            pOut[c] = DivideByPowerOfTwo(H0 * r4[c] + H1 * (r3[c] + r5[c]) + H2 * (r2[c] + r6[c]) +
                                             H3 * (r1[c] + r7[c]) + H4 * (r0[c] + r8[c]),
                                         nShift);
    };
    auto highRow = [&](int i, int c0, int c1, int32_t* __restrict pOut) {
        const int32_t* __restrict r0 = row(2 * i - 2) + c0;
        const int32_t* __restrict r1 = row(2 * i - 1) + c0;
        const int32_t* __restrict r2 = row(2 * i) + c0;
        const int32_t* __restrict r3 = row(2 * i + 1) + c0;
        const int32_t* __restrict r4 = row(2 * i + 2) + c0;
        const int32_t* __restrict r5 = row(2 * i + 3) + c0;
        const int32_t* __restrict r6 = row(2 * i + 4) + c0;
        for (int c = 0; c < c1 - c0; ++c)
            pOut[c] = DivideByPowerOfTwo(G0 * r3[c] + G1 * (r2[c] + r4[c]) + G2 * (r1[c] + r5[c]) + G3 * (r0[c] + r6[c]),
                                         nShift);
    };
    for (int i = 0; i < nLowHeight; ++i) {
        lowRow(i, 0, nLowWidth, pQuarter0 + size_t(i) * size_t(nLowWidth));
        lowRow(i, nLowWidth, nWidth, pQuarter1 + size_t(i) * size_t(nHighWidth));
    }
    for (int i = 0; i < nHighHeight; ++i) {
        highRow(i, 0, nLowWidth, pQuarter2 + size_t(i) * size_t(nLowWidth));
        highRow(i, nLowWidth, nWidth, pQuarter3 + size_t(i) * size_t(nHighWidth));
    }
}

}  // namespace

void WsqAnalysisSplit(std::span<int32_t> band, int nHeight, int nWidth, std::span<int32_t> intermediate, int nDepth)
{
    const size_t nSamples = size_t(nHeight) * size_t(nWidth);
    const int nPreShift = 7 + 2 * (nDepth - 1);
    for (size_t i = 0; i < nSamples; ++i) band[i] >>= nPreShift;
    std::vector<int32_t> line;
    RowPass(band.data(), nHeight, nWidth, intermediate.data(), line);
    ColumnPass(intermediate.data(), nHeight, nWidth, 8 - 2 * (nDepth - 1), band.data());
}

int WsqDecompose(int nHeight, int nWidth, WsqLayout& layout, std::span<int32_t> coefficients)
{
    layout = WsqBuildLayout(nHeight, nWidth);
    std::vector<int32_t> intermediate;
    try {
        intermediate.resize(size_t(nHeight) * size_t(nWidth) + 16);
    } catch (const std::bad_alloc&) {
        std::printf("wsq_comp_ti(): alloc failed, no enough memory. 3\n");
        return WSQ_E_NO_INTERMEDIATE;
    }
    for (int nNode : WSQ_ANALYSIS_ORDER) {
        const WsqNode& node = layout.nodes[size_t(nNode)];
        WsqAnalysisSplit(coefficients.subspan(node.nOffset, node.band.Size()), node.band.nHeight, node.band.nWidth,
                         intermediate, node.nDepth);
    }
    return 0;
}
