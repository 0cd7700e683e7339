/*
 * Measures and reshapes 8-bit grey images held in caller buffers, row after row, keeping no state
 * between calls. StretchContrast and the histogram functions count levels in a 256-entry table.
 * StretchContrast then remaps every pixel through a lookup table in place. TestPresenceByVariance
 * chains ComputeHistogram into ComputeHistogramStats and compares the variance.
 * TestPresenceByTexture scores windows with the file-local WindowEnergy, while ResampleBilinear,
 * SubsampleBy4 and MeasureSharpness each make one pass over their input.
 */
#include "ImageMeasure.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdlib>

// Counts the levels and takes their mean, then derives a low and a high cut point from the mean
// and the percentage. Levels below the low cut map to 0, levels above the high cut map to the
// brightest level above 0 in use, and levels between map linearly onto 0 to that level.
int StretchContrast(int nRows, int nColumns, BYTE* pImage, int nPercent)
{
    if (nRows < 1) return -4;
    if (nColumns < 1) return -3;
    const size_t nPixels = size_t(nRows) * size_t(nColumns);
    uint32_t counts[256] = {};
    for (size_t i = 0; i < nPixels; ++i) ++counts[pImage[i]];
    uint64_t nSum = 0;
    for (int v = 0; v < 256; ++v) nSum += uint64_t(v) * counts[v];
    const float fMean = float(nSum) / float(nPixels);
    const int p = std::abs(nPercent);

    // The low cut rounds twice, as the terminal always has: 0.5 is added
    // and the sum then rounded to the nearest level, halves going up.
    const double dLow = double(float(p) * fMean) * 0.01 + 0.5;
    // With a percentage of 0, dLow is 0.5 and rounds up to 1, so only level 0 goes to black. The
    // mask keeps the cut within 0 to 255, so a result of 301 becomes 45.
    const int nLow = int(int64_t(std::floor(dLow + 0.5)) & 0xFF);
    int nTop = 0;
    // The search stops at level 1, so an image of only level 0 gets a top of 0, and every entry of
    // the table is then 0.
    for (int v = 255; v >= 1; --v) {
        if (counts[v] > 0) {
            nTop = v;
            break;
        }
    }
    // The high cut moves down from 255 by the percentage of the distance from the mean to 255,
    // truncated: a mean of 100 at 10 percent gives 255 - 15.5, so 239.
    const int nHigh = int(255.0 - double((255.0f - fMean) * float(p)) * 0.01);

    BYTE table[256];
    for (int v = 0; v < 256; ++v) {
        if (v < nLow) table[v] = 0;
        else if (v > nHigh) table[v] = BYTE(nTop);
        // A cut so wide that nothing lies between the cut points leaves the
        // levels above the low cut at the top level (never a division by zero).
        else if (nHigh <= nLow) table[v] = BYTE(nTop);
        else table[v] = BYTE((v - nLow) * nTop / (nHigh - nLow));
    }
    for (size_t i = 0; i < nPixels; ++i) pImage[i] = table[pImage[i]];
    return 0;
}

// Walks the destination in steps of 1/1024 source pixel. Each output pixel blends the source pixel
// at its scaled position with its right and lower neighbours, weighted by the fractional parts,
// and the last row and column are repeated at the edges. Invalid arguments also return 0, leaving
// the destination as it was.
int ResampleBilinear(const BYTE* pSource, int nSourceRows, int nSourceColumns, BYTE* pDest, int nDestRows,
                     int nDestColumns)
{
    if (!pSource || !pDest || nSourceRows < 1 || nSourceColumns < 1 || nDestRows < 1 || nDestColumns < 1) return 0;
    // Steps are truncated: 480 source rows to 200 give 2457 per row, so row 100 lands at 245700,
    // which is source row 239 with a fraction of 964.
    const int64_t nRowStep = int64_t(nSourceRows) * 1024 / nDestRows;
    const int64_t nColumnStep = int64_t(nSourceColumns) * 1024 / nDestColumns;
    for (int i = 0; i < nDestRows; ++i) {
        const int64_t nRowPos = i * nRowStep;
        const int yi = int(nRowPos / 1024), fy = int(nRowPos % 1024);
        const int yTop = std::min(yi, nSourceRows - 1);
        const int yNext = std::min(yi + 1, nSourceRows - 1);
        const BYTE* pRow0 = pSource + size_t(yTop) * size_t(nSourceColumns);
        const BYTE* pRow1 = pSource + size_t(yNext) * size_t(nSourceColumns);
        BYTE* pOut = pDest + size_t(i) * size_t(nDestColumns);
        for (int j = 0; j < nDestColumns; ++j) {
            const int64_t nColumnPos = j * nColumnStep;
            const int xj = std::min(int(nColumnPos / 1024), nSourceColumns - 1), fx = int(nColumnPos % 1024);
            const int xNext = std::min(xj + 1, nSourceColumns - 1);
            const int64_t nLeft = int64_t(pRow0[xj]) * (1024 - fy) + int64_t(pRow1[xj]) * fy;
            const int64_t nRight = int64_t(pRow0[xNext]) * (1024 - fy) + int64_t(pRow1[xNext]) * fy;
            // Each weight pair sums to 1024, so the product carries 20 fraction bits, which the
            // shift drops.
            const int64_t nValue = (nLeft * (1024 - fx) + nRight * fx) >> 20;
            pOut[j] = BYTE(nValue > 255 ? 255 : nValue);
        }
    }
    return 0;
}

int ComputeHistogram(int nRows, int nColumns, const BYTE* pImage, Histogram& histogram)
{
    // Levels and zero counts are written before the arguments are checked, so the table is filled
    // even when -5 is returned.
    for (int v = 0; v < 256; ++v) histogram[v] = {v, 0};
    if (pImage == nullptr || nRows <= 0 || nColumns <= 0) return -5;
    const size_t nPixels = size_t(nRows) * size_t(nColumns);
    for (size_t i = 0; i < nPixels; ++i) ++histogram[pImage[i]].nCount;
    return 0;
}

// The array index is the level; the entries' own level fields are not read. Only positive counts
// take part, giving the lowest and highest used levels and the population mean and variance.
int ComputeHistogramStats(const HistogramEntry* pHistogram, HistogramStats* pStats)
{
    if (pStats == nullptr) return -5;
    *pStats = HistogramStats{};
    if (pHistogram == nullptr) return -5;
    int64_t nCount = 0;
    double dSum = 0, dSquares = 0;
    bool bAny = false;
    for (int v = 0; v < 256; ++v) {
        const int32_t n = pHistogram[v].nCount;
        if (n <= 0) continue;
        if (!bAny) pStats->nMin = BYTE(v);
        pStats->nMax = BYTE(v);
        bAny = true;
        nCount += n;
        dSum += double(v) * n;
        dSquares += double(v) * double(v) * n;
    }
    if (nCount == 0) return 0;
    const double dMean = dSum / double(nCount);
    pStats->fMean = float(dMean);
    // Mean of squares less the squared mean: levels 200 and 240 in equal numbers give a mean of
    // 220 and a variance of 400.
    pStats->fVariance = float(dSquares / double(nCount) - dMean * dMean);
    return 0;
}

int TestPresenceByVariance(int nWidth, int nHeight, const BYTE* pImage, float fMinVariance, int* pnFound,
                           float* pfVariance)
{
    if (pnFound) *pnFound = 0;
    if (pfVariance) *pfVariance = 0;
    if (nWidth < 1) return 2;
    if (nHeight < 1) return 3;
    if (pImage == nullptr) return 4;
    Histogram histogram;
    ComputeHistogram(nHeight, nWidth, pImage, histogram);
    HistogramStats stats;
    ComputeHistogramStats(histogram, &stats);
    if (pfVariance) *pfVariance = stats.fVariance;
    if (stats.fVariance < fMinVariance) return 7;
    if (pnFound) *pnFound = 1;
    return 0;
}

namespace {
// Energy of brightness rising by more than 4 over two pixels, downward and
// rightward, in a window; -1 when the window leaves the image.
int64_t WindowEnergy(const BYTE* pImage, int nWidth, int nHeight, int nLeft, int nTop, int nSize)
{
    // A window must fit wholly in the image and be at least 3 wide, since each pixel is compared
    // with the ones two steps down and two steps right.
    if (nLeft < 0 || nTop < 0 || nSize < 3 || nLeft + nSize > nWidth || nTop + nSize > nHeight) return -1;
    int64_t nSum = 0;
    for (int y = nTop; y <= nTop + nSize - 3; ++y) {
        for (int x = nLeft; x <= nLeft + nSize - 3; ++x) {
            const int v = pImage[size_t(y) * size_t(nWidth) + size_t(x)];
            const int nDown = pImage[size_t(y + 2) * size_t(nWidth) + size_t(x)] - v;
            const int nRight = pImage[size_t(y) * size_t(nWidth) + size_t(x + 2)] - v;
            if (nDown > 4) nSum += nDown * nDown;
            if (nRight > 4) nSum += nRight * nRight;
        }
    }
    // Divides by the whole window area, not by the number of positions: a 10-pixel window sums 64
    // positions but divides by 100.
    return nSum / (int64_t(nSize) * nSize);
}
}

// For each of three fixed centres, four windows placed at the corners of a region around the
// centre are scored and the weakest is kept. The first centre whose weakest window beats the
// threshold reports 1. Example: a 100 x 60 region with a 20-pixel window around (250, 250) puts
// the windows' top-left corners at (190, 210), (290, 210), (190, 270) and (290, 270).
int TestPresenceByTexture(const BYTE* pImage, int nWidth, int nHeight, int nRegionWidth, int nRegionHeight,
                          int nWindowSize, int nThreshold)
{
    if (pImage == nullptr || nWidth < 1 || nHeight < 1) return 0;
    const int centres[3][2] = {{250, 250}, {150, 250}, {350, 250}};
    const int nHalfWidth = nRegionWidth / 2, nHalfHeight = nRegionHeight / 2, nHalfWindow = nWindowSize / 2;
    for (const auto& centre : centres) {
        int64_t nSmallest = INT64_MAX;
        for (int dy : {-nHalfHeight, nHalfHeight}) {
            for (int dx : {-nHalfWidth, nHalfWidth}) {
                // A window leaving the image scores -1 and becomes the smallest, so that centre
                // cannot pass any threshold of -1 or more.
                const int64_t nEnergy = WindowEnergy(pImage, nWidth, nHeight, centre[0] + dx - nHalfWindow,
                                                     centre[1] + dy - nHalfWindow, nWindowSize);
                nSmallest = std::min(nSmallest, nEnergy);
            }
        }
        if (nSmallest > nThreshold) return 1;
    }
    return 0;
}

// Keeps the top-left pixel of each 4 x 4 block, rounding the block counts up: 10 rows by 10
// columns give rows 0, 4, 8 and columns 0, 4, 8. nDestRowStep must be at least the output width.
void SubsampleBy4(const BYTE* pSource, int nSourceWidth, int nSourceRows, BYTE* pDest, int nDestRowStep)
{
    if (!pSource || !pDest || nSourceWidth < 1 || nSourceRows < 1) return;
    const int nRows = (nSourceRows + 3) / 4, nColumns = (nSourceWidth + 3) / 4;
    for (int k = 0; k < nRows; ++k) {
        const BYTE* pRow = pSource + size_t(4 * k) * size_t(nSourceWidth);
        BYTE* pOut = pDest + size_t(k) * size_t(nDestRowStep);
        for (int m = 0; m < nColumns; ++m) pOut[m] = pRow[4 * m];
    }
}

// Applies the 3 x 3 Sobel kernels to every pixel off the border, takes |gx| + |gy|, and averages
// only the magnitudes above 5 with integer division. Returns 0 for a null image, one under 3 x 3,
// or one with no such edge.
int MeasureSharpness(const BYTE* pImage, int nWidth, int nHeight)
{
    if (pImage == nullptr || nHeight < 3 || nWidth < 3) return 0;
    int64_t nSum = 0, nCount = 0;
    for (int y = 1; y < nHeight - 1; ++y) {
        const BYTE* a = pImage + size_t(y - 1) * size_t(nWidth);
        const BYTE* b = pImage + size_t(y) * size_t(nWidth);
        const BYTE* c = pImage + size_t(y + 1) * size_t(nWidth);
        for (int x = 1; x < nWidth - 1; ++x) {
            const int gy = 2 * (c[x] - a[x]) + c[x + 1] + c[x - 1] - a[x + 1] - a[x - 1];
            const int gx = 2 * (b[x + 1] - b[x - 1]) + c[x + 1] + a[x + 1] - c[x - 1] - a[x - 1];
            const int nMagnitude = std::abs(gx) + std::abs(gy);
            if (nMagnitude > 5) {
                nSum += nMagnitude;
                ++nCount;
            }
        }
    }
    return nCount == 0 ? 0 : int(nSum / nCount);
}
