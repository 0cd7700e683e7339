// The bilevel working image: a finger is a dark blob of a few hundred pixels.
#include "Bilevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "SlapSplit.h"
#include "SlapState.h"
#include "core/Checked.h"

Result<ReducedImage> ReduceImage(const uint8_t* pImage, int nHeight, int nWidth, float fColFactor,
                                 float fRowFactor)
{
    ReducedImage reduced;
    const float fRows = float(nHeight) / fRowFactor;
    const float fCols = float(nWidth) / fColFactor;
    if (!(fRows >= 0 && fCols >= 0))
        return ErrorCode{SLAP_ERR_NO_FINGER};
    reduced.nRows = int(fRows);
    reduced.nCols = int(fCols);
    size_t nPixels = 0;
    if (!CheckedMul(size_t(reduced.nRows), size_t(reduced.nCols), nPixels))
        return ErrorCode{SLAP_ERR_NO_MEMORY};
    reduced.pixels.resize(nPixels);   // bad_alloc is turned into 19 at the export

    std::vector<size_t> colMap(size_t(reduced.nCols));
    for (int j = 0; j < reduced.nCols; ++j)   // the clamp never bites for sane factors; it keeps reads inside
        colMap[size_t(j)] = size_t(std::min(int(float(j) * fColFactor), nWidth - 1));
    for (int i = 0; i < reduced.nRows; ++i) {
        const size_t nRow = size_t(std::min(int(float(i) * fRowFactor), nHeight - 1));
        const uint8_t* pSource = pImage + nRow * size_t(nWidth);
        uint8_t* pDest = reduced.pixels.data() + size_t(i) * size_t(reduced.nCols);
        for (int j = 0; j < reduced.nCols; ++j)
            pDest[j] = pSource[colMap[size_t(j)]];
    }
    return reduced;
}

void SmoothBox16(int nRows, int nCols, std::span<const uint8_t> source, std::span<uint8_t> dest)
{
    const size_t nStride = size_t(nCols);
    std::copy(source.begin(), source.begin() + ptrdiff_t(size_t(nRows) * nStride), dest.begin());

    // Vertical pass: a running sum per column over rows r - 8 .. r + 7.
    if (nRows > SMOOTH_WINDOW) {
        std::vector<uint32_t> sums(nStride, 0);
        for (int r = 0; r < SMOOTH_WINDOW; ++r)
            for (size_t c = 0; c < nStride; ++c)
                sums[c] += source[size_t(r) * nStride + c];
        for (int r = 8; r <= nRows - 9; ++r) {
            if (r > 8) {
                const uint8_t* pIn = &source[size_t(r + 7) * nStride];
                const uint8_t* pOut = &source[size_t(r - 9) * nStride];
                for (size_t c = 0; c < nStride; ++c)
                    sums[c] = sums[c] + pIn[c] - pOut[c];
            }
            uint8_t* pDest = &dest[size_t(r) * nStride];
            for (size_t c = 0; c < nStride; ++c)
                pDest[c] = uint8_t(sums[c] >> 4);
        }
        // The rows without a full window take the nearest full one. Left raw,
        // a scanned card's printed frame line and caption stay at full
        // contrast along the top and join every fingertip near them into one
        // dark band.
        const uint8_t* pFirst = &dest[size_t(8) * nStride];
        const uint8_t* pLast = &dest[size_t(nRows - 9) * nStride];
        for (int r = 0; r < 8; ++r) {
            std::copy(pFirst, pFirst + nStride, &dest[size_t(r) * nStride]);
            std::copy(pLast, pLast + nStride, &dest[size_t(nRows - 8 + r) * nStride]);
        }
    }

    // Horizontal pass in place, through a copy of each row.
    if (nCols > SMOOTH_WINDOW) {
        std::vector<uint8_t> row(nStride);
        for (int r = 0; r < nRows; ++r) {
            uint8_t* pRow = &dest[size_t(r) * nStride];
            std::copy(pRow, pRow + nStride, row.begin());
            uint32_t nSum = 0;
            for (int c = 0; c < SMOOTH_WINDOW; ++c)
                nSum += row[size_t(c)];
            for (int c = 8; c <= nCols - 9; ++c) {
                if (c > 8)
                    nSum = nSum + row[size_t(c + 7)] - row[size_t(c - 9)];
                pRow[c] = uint8_t(nSum >> 4);
            }
            // Likewise the columns without a full window (the card's side edges).
            std::fill(pRow, pRow + 8, pRow[8]);
            std::fill(pRow + nCols - 8, pRow + nCols, pRow[nCols - 9]);
        }
    }
}

namespace {

using Histogram = std::array<uint64_t, 256>;

Histogram HistogramOf(int nRows, int nCols, std::span<const uint8_t> image)
{
    const size_t nPixels = size_t(nRows) * size_t(nCols);
    Histogram histogram{};
    for (size_t i = 0; i < nPixels; ++i)
        histogram[image[i]] += 1;
    return histogram;
}

int MeanLevel(const Histogram& histogram, size_t nPixels)
{
    uint64_t nWeighted = 0;
    for (int nLevel = 1; nLevel < 256; ++nLevel)
        nWeighted += uint64_t(nLevel) * histogram[size_t(nLevel)];
    float fMean = float(nWeighted) / float(nPixels);

    // Pixels below the mean: levels 0 .. k - 1, k the smallest level >= 1 not below it.
    uint64_t nBelow = 0;
    if (fMean > 0) {
        const int k = std::max(1, int(std::ceil(fMean)));
        for (int nLevel = 0; nLevel < k && nLevel < 256; ++nLevel)
            nBelow += histogram[size_t(nLevel)];
    }
    // Nearly all dark or nothing dark: the mean is no separator, move it.
    if (float(nBelow) >= float(double(nPixels) * 0.95))
        fMean -= 10.0f;
    if (nBelow == 0)
        fMean += 10.0f;
    return std::clamp(int(fMean), 1, 254);
}

}  // namespace

int ThresholdByMean(int nRows, int nCols, std::span<uint8_t> image)
{
    const int nThreshold = MeanLevel(HistogramOf(nRows, nCols, image), size_t(nRows) * size_t(nCols));
    Binarize(nRows, nCols, image, nThreshold);
    return nThreshold;
}

int BetweenClassLevel(int nRows, int nCols, std::span<const uint8_t> image)
{
    const Histogram histogram = HistogramOf(nRows, nCols, image);
    const uint64_t nPixels = uint64_t(nRows) * uint64_t(nCols);
    uint64_t nTotalSum = 0;
    for (int nLevel = 1; nLevel < 256; ++nLevel)
        nTotalSum += uint64_t(nLevel) * histogram[size_t(nLevel)];

    // Levels below k against the rest: the k whose split leaves the two
    // classes' means furthest apart, weighted by their sizes; the first of
    // equal ones.
    int nBest = 0;
    double dBest = -1.0;
    uint64_t nDark = 0, nDarkSum = 0;
    for (int k = 1; k < 256; ++k) {
        nDark += histogram[size_t(k - 1)];
        nDarkSum += uint64_t(k - 1) * histogram[size_t(k - 1)];
        const uint64_t nLight = nPixels - nDark;
        if (nDark == 0 || nLight == 0)
            continue;
        const double dSpread = double(nDarkSum) * double(nLight) - double(nTotalSum - nDarkSum) * double(nDark);
        const double dBetween = dSpread * dSpread / (double(nDark) * double(nLight));
        if (dBetween > dBest) {
            dBest = dBetween;
            nBest = k;
        }
    }
    return nBest;
}

int ThresholdInkFromPaper(int nRows, int nCols, std::span<uint8_t> image)
{
    const int nMean = MeanLevel(HistogramOf(nRows, nCols, image), size_t(nRows) * size_t(nCols));
    const int nSplit = BetweenClassLevel(nRows, nCols, image);
    const int nThreshold = nSplit > 0 ? std::min(nMean, nSplit) : nMean;
    Binarize(nRows, nCols, image, nThreshold);
    return nThreshold;
}

size_t Binarize(int nRows, int nCols, std::span<uint8_t> image, int nThreshold)
{
    std::array<uint8_t, 256> table{};
    for (int nLevel = 0; nLevel < 256; ++nLevel)
        table[size_t(nLevel)] = nLevel < nThreshold ? 0 : 255;
    const size_t nPixels = size_t(nRows) * size_t(nCols);
    size_t nLight = 0;
    for (size_t i = 0; i < nPixels; ++i) {
        image[i] = table[image[i]];
        nLight += image[i] == 255;
    }
    return nLight;
}

WorkScale WorkScaleFor(const SlapSplitParameter& param, int nXDpi, int nYDpi)
{
    return {float(nXDpi) / float(param.nWorkDpi), float(nYDpi) / float(param.nWorkDpi)};
}

Result<ReducedImage> MakeBilevel(const uint8_t* pImage, int nHeight, int nWidth, const WorkScale& scale,
                                 ReducedImage* pReduced)
{
    Result<ReducedImage> reduced = ReduceImage(pImage, nHeight, nWidth, scale.fColFactor, scale.fRowFactor);
    if (!reduced)
        return reduced;
    // Without one full 16-pixel window the box mean is undefined: refused.
    if (reduced->nRows < MIN_REDUCED_SIDE || reduced->nCols < MIN_REDUCED_SIDE)
        return ErrorCode{SLAP_ERR_NO_FINGER};
    ReducedImage bilevel;
    bilevel.nRows = reduced->nRows;
    bilevel.nCols = reduced->nCols;
    bilevel.pixels.resize(reduced->pixels.size());
    SmoothBox16(bilevel.nRows, bilevel.nCols, reduced->pixels, bilevel.pixels);
    // Not at the plain mean: on a scanned paper card most of the image is
    // paper whose grey wanders (print, handwriting, the scan's shading), so
    // the mean sits just below the paper and takes all of that for ink.
    ThresholdInkFromPaper(bilevel.nRows, bilevel.nCols, bilevel.pixels);
    if (pReduced != nullptr)
        *pReduced = std::move(*reduced);
    return bilevel;
}
