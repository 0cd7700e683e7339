// Integer quantiser. Logarithms and exponentials come from one table in units
// of 1/1024; sums and products that can outgrow 32 bits on large or extreme
// images are formed in 64 bits, which gives the same figures wherever 32 bits
// would have held them.
#include "Quantize.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <limits>

namespace {

constexpr int32_t LN2_Q10 = 710;
constexpr int32_t LN5_Q10 = 1648;
constexpr int64_t TOP = int64_t(1) << 30;

// Area of each subband in units of 1/1024 of the image.
constexpr int32_t AreaWeight(int k)
{
    if (k < 4) return 1;
    if (k <= 50) return 4;
    if (k < WSQ_CODED_SUBBANDS) return 64;
    return 0;
}

struct SubbandStats {
    WsqScaledValue variance;
    int32_t nLnVariance = 0;
    int64_t nRelativeWidth = 0;  // q' in Q10; 0 for a subband that is not coded
    int64_t nLogTerm = 0;
    bool bActive = false;
};

// Variance over the standard's central window, in units of 1/1024 of a
// squared normalised sample.
WsqScaledValue SubbandVariance(const int32_t* pBand, const WsqBand& band)
{
    int nRow0 = 9 * band.nHeight / 32;
    int nRows = 7 * band.nHeight / 16;
    int nCol0 = band.nWidth / 8;
    int nCols = 3 * band.nWidth / 4;
    if (nRows == 0 || nCols == 0) {
        // The subbands of images under 81 rows are too short for the window:
        // take the whole subband instead.
        nRow0 = 0;
        nRows = band.nHeight;
        nCol0 = 0;
        nCols = band.nWidth;
    }
    const int64_t nCount = int64_t(nRows) * nCols;
    if (nCount == 0) return {};

    int64_t nSum = 0;
    for (int r = nRow0; r < nRow0 + nRows; ++r) {
        const int32_t* pRow = pBand + size_t(r) * size_t(band.nWidth);
        for (int c = nCol0; c < nCol0 + nCols; ++c) nSum += pRow[c] / 16;
    }
    const int64_t nMean = nSum / nCount;
    int64_t nSquares = 0;
    for (int r = nRow0; r < nRow0 + nRows; ++r) {
        const int32_t* pRow = pBand + size_t(r) * size_t(band.nWidth);
        for (int c = nCol0; c < nCol0 + nCols; ++c) {
            const int64_t d = (pRow[c] / 16 - nMean) >> 10;
            nSquares += d * d;
        }
    }
    return WsqScaledDivide(nSquares, nCount, 10);
}

bool AtMost(const WsqScaledValue& value, int64_t nLimit)
{
    if (value.nMantissa == 0) return true;
    if (value.nExponent >= 31) return false;
    return value.nMantissa <= (nLimit >> value.nExponent) && (value.nMantissa << value.nExponent) <= nLimit;
}

int64_t Value(const WsqScaledValue& value)
{
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    if (value.nMantissa > (nMax >> value.nExponent)) return nMax;
    return value.nMantissa << value.nExponent;
}

}  // namespace

int32_t WsqLn10(int64_t v)
{
    if (v < 1024) return 0;
    int32_t nPower = 0;
    while (v >= 2048) {
        v >>= 1;
        ++nPower;
    }
    return WsqLnTable[size_t(v - 1024)] + LN2_Q10 * nPower;
}

int64_t WsqExp10(int64_t x)
{
    if (x < 0) return 1;
    const int64_t nPower = x / LN2_Q10;
    const int32_t nRest = int32_t(x % LN2_Q10);
    const auto it = std::upper_bound(WsqLnTable.begin(), WsqLnTable.end(), nRest);
    const int64_t nMantissa = 1024 + (it - WsqLnTable.begin());
    // No real image comes near this; the cap keeps the products of the bin
    // widths inside 64 bits for any input.
    return nMantissa << std::min<int64_t>(nPower, 40);
}

WsqScaledValue WsqScaledDivide(int64_t nNumerator, int64_t nDenominator, int nShift)
{
    while (nShift > 0 && nNumerator < TOP) {
        nNumerator <<= 1;
        --nShift;
    }
    int64_t nQuotient = nNumerator / nDenominator;
    while (nShift > 0 && nQuotient < TOP) {
        nQuotient <<= 1;
        --nShift;
    }
    return {nQuotient, nShift};
}

int64_t eta_qua(std::span<const int32_t> coefficients, WsqEncoderState& state, const WsqNormalization& normalization,
                const WsqLayout& layout, WsqQuantTable& table, std::span<int32_t> indices)
{
    const int nCoded = std::clamp(state.nSubbands, 0, WSQ_SUBBANDS);
    // Every coded subband may keep all its samples: the index buffer must
    // have room for all of them before the first one is written.
    size_t nMostIndices = 0;
    for (int k = 0; k < nCoded; ++k) nMostIndices += layout.slots[size_t(WsqBandSlot[size_t(k)])].Size();
    if (indices.data() == nullptr || indices.size() < nMostIndices) {
        std::printf("compression subroutin error message: ");
        std::printf(" check buffer pointer (eta_qua()).\n");
        return WSQ_E_NO_INDEX_BUFFER;
    }
    std::array<SubbandStats, WSQ_SUBBANDS> stats{};

    for (int k = 0; k < nCoded; ++k) {
        SubbandStats& s = stats[size_t(k)];
        const int nSlot = WsqBandSlot[size_t(k)];
        s.variance = SubbandVariance(coefficients.data() + layout.slotStart[size_t(nSlot)], layout.slots[size_t(nSlot)]);
        if (AtMost(s.variance, 1024)) continue;  // no more than 1.0: not worth coding
        s.bActive = true;
        s.nLnVariance = WsqLn10(Value(s.variance));
        if (k < 4) {
            s.nRelativeWidth = 1024;
            s.nLogTerm = s.nLnVariance >> 1;
        } else {
            s.nRelativeWidth = 1048576000 / (int64_t(WsqBandWeight[size_t(k)]) * s.nLnVariance);
            s.nLogTerm = (s.nLnVariance - 2 * int64_t(WsqLn10(s.nRelativeWidth))) * (AreaWeight(k) / 2);
        }
    }

    // The global scale g (1/q in Q10): drop every subband whose bin width
    // would reach five standard deviations, until none drops.
    int64_t g = 0;
    bool bAnyActive = false;
    for (;;) {
        int64_t nArea = 0;
        int64_t nLogSum = 0;
        for (int k = 0; k < nCoded; ++k) {
            if (!stats[size_t(k)].bActive) continue;
            nArea += AreaWeight(k);
            nLogSum += stats[size_t(k)].nLogTerm;
        }
        if (nArea == 0) break;
        bAnyActive = true;
        // >> 5, not >> 6: this codec's rate term counts the target twice.
        const int64_t x = (nLogSum - ((int64_t(normalization.nRate) * LN2_Q10) >> 5)) / nArea + LN5_Q10;
        g = WsqExp10(x);
        bool bDropped = false;
        for (int k = 0; k < nCoded; ++k) {
            SubbandStats& s = stats[size_t(k)];
            if (!s.bActive) continue;
            const int64_t v = ((s.nRelativeWidth * g) / 5) >> 15;
            int64_t nSquare = 0;
            if (__builtin_mul_overflow(v >> s.variance.nExponent, v, &nSquare) || nSquare >= s.variance.nMantissa) {
                s.bActive = false;
                bDropped = true;
            }
        }
        if (!bDropped) break;
    }

    table = {};
    std::array<int32_t, WSQ_SUBBANDS> halfZero{};
    for (int k = 0; k < nCoded; ++k) {
        const SubbandStats& s = stats[size_t(k)];
        if (!bAnyActive || !s.bActive) continue;
        int64_t nWidthQ16 = std::min<int64_t>((s.nRelativeWidth * g) >> 4, std::numeric_limits<int32_t>::max());
        int64_t nHalfQ16 = 3 * nWidthQ16 / 5;
        if (nWidthQ16 < 65536) {
            nWidthQ16 = 65536;
            nHalfQ16 = 39321;
            state.bClamped = true;
        }
        table.q[size_t(k)] = int32_t(nWidthQ16 >> 2);
        halfZero[size_t(k)] = int32_t(nHalfQ16 >> 2);
    }

    size_t nCount = 0;
    for (int k = 0; k < nCoded; ++k) {
        const int32_t nWidth = table.q[size_t(k)];
        if (nWidth != 0) {
            const int32_t nHalf = halfZero[size_t(k)];
            const int nSlot = WsqBandSlot[size_t(k)];
            const size_t nStart = layout.slotStart[size_t(nSlot)];
            const size_t nSize = layout.slots[size_t(nSlot)].Size();
            assert(nCount + nSize <= indices.size());
            int32_t* pOut = indices.data() + nCount;
            const int32_t* pIn = coefficients.data() + nStart;
            for (size_t i = 0; i < nSize; ++i) {
                const int32_t c = pIn[i];
                int32_t nIndex = 0;
                if (c > nHalf) {
                    int32_t t = (c - nHalf) / nWidth;
                    if (t >= 65535) {
                        t = 65534;
                        state.bClamped = true;
                    }
                    nIndex = t + 1;
                } else if (c < -nHalf) {
                    int32_t t = (c + nHalf) / nWidth;
                    if (t <= -65534) {
                        t = -65533;
                        state.bClamped = true;
                    }
                    nIndex = t - 1;
                }
                pOut[i] = nIndex;
            }
            nCount += nSize;
        }
        if (k == WSQ_BLOCK1_LAST_SUBBAND) state.blockEnd[0] = int64_t(nCount);
        if (k == WSQ_BLOCK2_LAST_SUBBAND) state.blockEnd[1] = int64_t(nCount);
        if (k == nCoded - 1) state.blockEnd[2] = int64_t(nCount);
    }
    for (int k = 0; k < WSQ_SUBBANDS; ++k) table.z[size_t(k)] = 2 * halfZero[size_t(k)];
    return int64_t(nCount);
}
