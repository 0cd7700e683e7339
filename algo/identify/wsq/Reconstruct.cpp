// Inverse transform of the decoder: every split undone with the synthesis
// filters, a right shift after each pass, then the samples turned into
// pixels with the frame's mean and scale.
//
// The synthesis filters come from the same 16-bit taps as the encoder's
// analysis. Taps rounded to 7 bits would give the synthesis lowpass a gain of
// 183/181 per pass, which over the ten passes of the deepest band stretches
// the low-frequency contrast by about 12% and puts pixels up to 26 grey
// levels away from what the standard reconstructs.
//
// Sums are formed in 64 bits and the samples kept in 32; a hostile stream's
// coefficients may wrap, which is harmless.
#include "Reconstruct.h"

#include <algorithm>
#include <new>
#include <vector>

#include "SymmetricExtension.h"
#include "WsqTables.h"

namespace {

constexpr int PAD = 3;

const WsqSynthesisFilters& Filters()
{
    static const WsqSynthesisFilters s_filters = WsqBuildSynthesisFilters();
    return s_filters;
}

int32_t F0(int m) { return Filters().f0[size_t(m + 3)]; }
int32_t F1(int m) { return Filters().f1[size_t(m + 3)]; }

constexpr int TAP_BITS = 16;

inline int32_t Shift(int64_t nSum) { return int32_t(nSum >> TAP_BITS); }

// Both filters are symmetric, so each output sums pairs of samples before
// multiplying. Output 2j reads L[j-1..j+1] and H[j-2..j+1]; output 2j+1
// reads L[j-1..j+2] and H[j-2..j+2]; the tap of L[k] or H[k] for output i is
// F0[i - 2k] or F1[i - 2k].
struct Taps {
    int64_t evenLow0, evenLow1;              // L[j]; L[j-1] + L[j+1]
    int64_t evenHigh1, evenHigh2;            // H[j-1] + H[j]; H[j-2] + H[j+1]
    int64_t oddLow1, oddLow2;                // L[j] + L[j+1]; L[j-1] + L[j+2]
    int64_t oddHigh0, oddHigh1, oddHigh2;    // H[j]; H[j-1] + H[j+1]; H[j-2] + H[j+2]
};

const Taps& SynthesisTaps()
{
    static const Taps s_taps = {F0(0), F0(2), F1(0), F1(-2), F0(1), F0(3), F1(1), F1(3), F1(5)};
    return s_taps;
}

inline int64_t Pair(int32_t a, int32_t b) { return int64_t(a) + b; }

// The mirrored index of sample k of a half of a line of n samples: the low
// half is whole-sample symmetric at its start, the high half half-sample
// symmetric; at the end each takes the symmetry the line's parity gives it.
int LowIndex(int k, int nLength, int n) { return WsqReflect(k, nLength, true, n % 2 == 1); }
int HighIndex(int k, int nLength, int n) { return WsqReflect(k, nLength, false, n % 2 == 0); }

// One pass over n output rows of nCols columns: low rows first (row stride
// nCols), then high rows, into pOut with the given row stride. A null half is
// absent and counts as zeros.
void SynthesizeRows(const int32_t* pLow, const int32_t* pHigh, int n, size_t nCols, int32_t* pOut, size_t nOutStride)
{
    const int nLow = (n + 1) / 2;
    const int nHigh = n / 2;
    if (nHigh == 0) pHigh = nullptr;
    if (pLow == nullptr && pHigh == nullptr) {
        for (int i = 0; i < n; ++i) std::fill_n(pOut + size_t(i) * nOutStride, nCols, 0);
        return;
    }
    const Taps& t = SynthesisTaps();
    auto low = [&](int k) { return pLow + size_t(LowIndex(k, nLow, n)) * nCols; };
    auto high = [&](int k) { return pHigh + size_t(HighIndex(k, nHigh, n)) * nCols; };
    for (int i = 0; i < n; ++i) {
        const int j = i / 2;
        int32_t* __restrict pRow = pOut + size_t(i) * nOutStride;
        const bool bEven = i % 2 == 0;
        if (pLow != nullptr && pHigh != nullptr) {
            const int32_t* __restrict l0 = low(j - 1);
            const int32_t* __restrict l1 = low(j);
            const int32_t* __restrict l2 = low(j + 1);
            const int32_t* __restrict l3 = low(j + 2);
            const int32_t* __restrict h0 = high(j - 2);
            const int32_t* __restrict h1 = high(j - 1);
            const int32_t* __restrict h2 = high(j);
            const int32_t* __restrict h3 = high(j + 1);
            const int32_t* __restrict h4 = high(j + 2);
            if (bEven)
                for (size_t c = 0; c < nCols; ++c)
                    pRow[c] = Shift(t.evenLow0 * l1[c] + t.evenLow1 * Pair(l0[c], l2[c]) +
                                    t.evenHigh1 * Pair(h1[c], h2[c]) + t.evenHigh2 * Pair(h0[c], h3[c]));
            else
                for (size_t c = 0; c < nCols; ++c)
                    pRow[c] = Shift(t.oddLow1 * Pair(l1[c], l2[c]) + t.oddLow2 * Pair(l0[c], l3[c]) +
                                    t.oddHigh0 * h2[c] + t.oddHigh1 * Pair(h1[c], h3[c]) +
                                    t.oddHigh2 * Pair(h0[c], h4[c]));
        } else if (pLow != nullptr) {
            const int32_t* __restrict l0 = low(j - 1);
            const int32_t* __restrict l1 = low(j);
            const int32_t* __restrict l2 = low(j + 1);
            const int32_t* __restrict l3 = low(j + 2);
            if (bEven)
                for (size_t c = 0; c < nCols; ++c) pRow[c] = Shift(t.evenLow0 * l1[c] + t.evenLow1 * Pair(l0[c], l2[c]));
            else
                for (size_t c = 0; c < nCols; ++c)
                    pRow[c] = Shift(t.oddLow1 * Pair(l1[c], l2[c]) + t.oddLow2 * Pair(l0[c], l3[c]));
        } else {
            const int32_t* __restrict h0 = high(j - 2);
            const int32_t* __restrict h1 = high(j - 1);
            const int32_t* __restrict h2 = high(j);
            const int32_t* __restrict h3 = high(j + 1);
            const int32_t* __restrict h4 = high(j + 2);
            if (bEven)
                for (size_t c = 0; c < nCols; ++c)
                    pRow[c] = Shift(t.evenHigh1 * Pair(h1[c], h2[c]) + t.evenHigh2 * Pair(h0[c], h3[c]));
            else
                for (size_t c = 0; c < nCols; ++c)
                    pRow[c] = Shift(t.oddHigh0 * h2[c] + t.oddHigh1 * Pair(h1[c], h3[c]) + t.oddHigh2 * Pair(h0[c], h4[c]));
        }
    }
}

// The same along one line, on halves padded with their mirror images.
void SynthesizePadded(const int32_t* pLow, const int32_t* pHigh, int n, int32_t* __restrict pOut)
{
    const Taps& t = SynthesisTaps();
    const int32_t* l = pLow;
    const int32_t* h = pHigh;
    int i = 0;
    for (; i + 1 < n; i += 2) {
        const int j = i / 2;
        pOut[i] = Shift(t.evenLow0 * l[j] + t.evenLow1 * Pair(l[j - 1], l[j + 1]) + t.evenHigh1 * Pair(h[j - 1], h[j]) +
                        t.evenHigh2 * Pair(h[j - 2], h[j + 1]));
        pOut[i + 1] = Shift(t.oddLow1 * Pair(l[j], l[j + 1]) + t.oddLow2 * Pair(l[j - 1], l[j + 2]) + t.oddHigh0 * h[j] +
                            t.oddHigh1 * Pair(h[j - 1], h[j + 1]) + t.oddHigh2 * Pair(h[j - 2], h[j + 2]));
    }
    if (i < n) {
        const int j = i / 2;
        pOut[i] = Shift(t.evenLow0 * l[j] + t.evenLow1 * Pair(l[j - 1], l[j + 1]) + t.evenHigh1 * Pair(h[j - 1], h[j]) +
                        t.evenHigh2 * Pair(h[j - 2], h[j + 1]));
    }
}

// Fills ext (PAD samples either side) with the half and its mirror images.
void PadHalf(std::span<const int32_t> half, bool bLow, int n, std::vector<int32_t>& ext)
{
    const int nLength = int(half.size());
    ext.resize(size_t(nLength) + 2 * PAD);
    if (nLength == 0) {
        std::fill(ext.begin(), ext.end(), 0);
        return;
    }
    std::copy(half.begin(), half.end(), ext.begin() + PAD);
    for (int k = 1; k <= PAD; ++k) {
        ext[size_t(PAD - k)] = half[size_t(bLow ? LowIndex(-k, nLength, n) : HighIndex(-k, nLength, n))];
        const int nBeyond = nLength - 1 + k;
        ext[size_t(PAD + nBeyond)] = half[size_t(bLow ? LowIndex(nBeyond, nLength, n) : HighIndex(nBeyond, nLength, n))];
    }
}

void SynthesizeColumnsOfRows(int32_t* pWork, int nHeight, int nWidth, int32_t* pBand, bool bLowPresent,
                             bool bHighPresent)
{
    const int nLowWidth = (nWidth + 1) / 2;
    std::vector<int32_t> extLow;
    std::vector<int32_t> extHigh;
    for (int r = 0; r < nHeight; ++r) {
        const int32_t* pRow = pWork + size_t(r) * size_t(nWidth);
        std::span<const int32_t> low(pRow, size_t(nLowWidth));
        std::span<const int32_t> high(pRow + nLowWidth, size_t(nWidth - nLowWidth));
        if (bLowPresent)
            PadHalf(low, true, nWidth, extLow);
        else
            extLow.assign(low.size() + 2 * PAD, 0);
        if (bHighPresent)
            PadHalf(high, false, nWidth, extHigh);
        else
            extHigh.assign(high.size() + 2 * PAD, 0);
        SynthesizePadded(extLow.data() + PAD, extHigh.data() + PAD, nWidth, pBand + size_t(r) * size_t(nWidth));
    }
}

// Undoes one split: the band's four quarters become the band again.
void SynthesisSplit(int32_t* pBand, const WsqNode& node, int32_t* pWork)
{
    const int h = node.band.nHeight;
    const int w = node.band.nWidth;
    const int nLowHeight = (h + 1) / 2;
    const int nHighHeight = h / 2;
    const int nLowWidth = (w + 1) / 2;
    const int nHighWidth = w / 2;
    const auto& present = node.quarterPresent;
    const int32_t* pQuarter0 = pBand;
    const int32_t* pQuarter1 = pQuarter0 + size_t(nLowHeight) * size_t(nLowWidth);
    const int32_t* pQuarter2 = pQuarter1 + size_t(nLowHeight) * size_t(nHighWidth);
    const int32_t* pQuarter3 = pQuarter2 + size_t(nHighHeight) * size_t(nLowWidth);

    SynthesizeRows(present[0] ? pQuarter0 : nullptr, present[2] ? pQuarter2 : nullptr, h, size_t(nLowWidth), pWork,
                   size_t(w));
    if (nHighWidth > 0)
        SynthesizeRows(present[1] ? pQuarter1 : nullptr, present[3] ? pQuarter3 : nullptr, h, size_t(nHighWidth),
                       pWork + nLowWidth, size_t(w));
    SynthesizeColumnsOfRows(pWork, h, w, pBand, present[0] || present[2], nHighWidth > 0 && (present[1] || present[3]));
}

}  // namespace

WsqSynthesisFilters WsqBuildSynthesisFilters()
{
    WsqSynthesisFilters filters;
    for (int m = -3; m <= 3; ++m) {
        const int32_t g = WSQ_HIGHPASS_TAPS[size_t(m < 0 ? -m : m)];
        filters.f0[size_t(m + 3)] = (m % 2 != 0) ? -g : g;
    }
    for (int m = -3; m <= 5; ++m) {
        const int nDistance = m - 1 < 0 ? 1 - m : m - 1;
        const int32_t h = WSQ_LOWPASS_TAPS[size_t(nDistance)];
        filters.f1[size_t(m + 3)] = (m % 2 == 0) ? -h : h;
    }
    return filters;
}

void WsqSynthesizeLine(std::span<const int32_t> low, std::span<const int32_t> high, std::span<int32_t> out)
{
    const int n = int(out.size());
    std::vector<int32_t> extLow;
    std::vector<int32_t> extHigh;
    PadHalf(low, true, n, extLow);
    PadHalf(high, false, n, extHigh);
    SynthesizePadded(extLow.data() + PAD, extHigh.data() + PAD, n, out.data());
}

uint8_t WsqPixelFromSample(int32_t nSample, int32_t nMean7, int32_t nScale7)
{
    const int64_t nPixel = (int64_t(nMean7) + ((int64_t(nSample) * nScale7) >> 7)) >> 7;
    return uint8_t(std::clamp<int64_t>(nPixel, 0, 255));
}

int WsqReconstruct(std::span<int32_t> coefficients, const WsqLayout& layout, const WsqFrame& frame,
                   std::span<uint8_t> pixels)
{
    if (frame.nLowpassLength != WSQ_LOWPASS_LENGTH || frame.nHighpassLength != WSQ_HIGHPASS_LENGTH)
        return WSQ_E_BAD_FILTER_LENGTHS;
    const size_t nPixels = layout.nodes[0].band.Size();
    if (pixels.data() == nullptr || pixels.size() < nPixels) return WSQ_E_NO_PIXELS;
    std::vector<int32_t> work;
    try {
        work.resize(nPixels + 16);
    } catch (const std::bad_alloc&) {
        return WSQ_E_NO_WORK;
    }
    for (int nNode = WSQ_NODES - 1; nNode >= 0; --nNode) {
        const WsqNode& node = layout.nodes[size_t(nNode)];
        SynthesisSplit(coefficients.data() + node.nOffset, node, work.data());
    }
    for (size_t i = 0; i < nPixels; ++i) pixels[i] = WsqPixelFromSample(coefficients[i], frame.nMean7, frame.nScale7);
    return 0;
}
