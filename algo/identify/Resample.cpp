// Bringing an image to the working resolution and size: nearest-neighbour
// resampling, and a crop that keeps the window of strongest ridge texture.
#include <algorithm>
#include <vector>

#include "Extraction.h"

namespace {

// Side in pixels of the square cells whose variance scores texture; a kept side below one cell
// makes the crop fail.
constexpr int CELL = 12;

// Start of the window of nCells cells whose mean texture is strongest: the
// starts within 10 % of the best weigh by how far they pass that mark.
int64_t BestWindowStart(const std::vector<int64_t>& sums, int nCells)
{
    // Window positions, in cells; with fewer cells than the window, or an empty window, the start
    // is 0.
    const int nStarts = static_cast<int>(sums.size()) - nCells + 1;
    if (nStarts <= 0 || nCells <= 0) return 0;
    std::vector<int64_t> means(static_cast<size_t>(nStarts));
    int64_t nMax = 0;
    for (int k = 0; k < nStarts; ++k) {
        int64_t nSum = 0;
        for (int n = 0; n < nCells; ++n) nSum += sums[size_t(k + n)];
        means[size_t(k)] = nSum / nCells;
        nMax = std::max(nMax, means[size_t(k)]);
    }
    // Example: means of 100 and 95 at starts 2 and 3, with all others under 90. T is 90, the
    // weights are 10 and 5, and the start is 12 * (20 + 15) / 15 = 28 pixels.
    const int64_t T = 90 * nMax / 100;
    int64_t nWeighted = 0;
    int64_t nWeight = 0;
    for (int k = 0; k < nStarts; ++k) {
        if (means[size_t(k)] < T) continue;
        nWeighted += (means[size_t(k)] - T) * k;
        nWeight += means[size_t(k)] - T;
    }
    // With all means 0, no start carries any weight and 0 is returned.
    return nWeight > 0 ? CELL * nWeighted / nWeight : 0;
}

}  // namespace

int MntResample(MntGreyImage& image, int nTargetDpi)
{
    const int r0 = image.nDpi;
    const int r1 = nTargetDpi;
    // An image already at the target resolution is left untouched and counts as success.
    if (r0 == r1) return 1;
    if (r0 <= 0 || r1 <= 0) return -1;
    // Sizes go through 64 bits so that size times resolution cannot overflow. Each output pixel
    // takes the source pixel at the truncated scaled position: going from 1000 to 500 dpi maps x =
    // 3 to 6.
    const int nWidth = static_cast<int>(int64_t(image.nWidth) * r1 / r0);
    const int nHeight = static_cast<int>(int64_t(image.nHeight) * r1 / r0);
    std::vector<int> columnMap(size_t(std::max(nWidth, 0)));
    for (int x = 0; x < nWidth; ++x) columnMap[size_t(x)] = static_cast<int>(int64_t(x) * r0 / r1);
    std::vector<BYTE> pixels(size_t(std::max(nWidth, 0)) * size_t(std::max(nHeight, 0)));
    for (int y = 0; y < nHeight; ++y) {
        const size_t nSourceRow = size_t(int64_t(y) * r0 / r1) * size_t(image.nWidth);
        for (int x = 0; x < nWidth; ++x)
            pixels[size_t(y) * size_t(nWidth) + size_t(x)] = image.pixels[nSourceRow + size_t(columnMap[size_t(x)])];
    }
    image.pixels.swap(pixels);
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    image.nDpi = r1;
    return 1;
}

int MntFitSize(MntGreyImage& image, int nTargetWidth, int nTargetHeight)
{
    const int nWidth = image.nWidth;
    const int nHeight = image.nHeight;
    // A target larger than the image keeps that dimension whole.
    const int nKeptWidth = std::min(nTargetWidth, nWidth);
    const int nKeptHeight = std::min(nTargetHeight, nHeight);
    if (nKeptWidth < CELL || nKeptHeight < CELL) return -1;
    if (nKeptWidth == nWidth && nKeptHeight == nHeight) return 1;

    // Only whole cells are scored; leftover pixels at the right and bottom edges add nothing.
    const int nCellCols = nWidth / CELL;
    const int nCellRows = nHeight / CELL;
    std::vector<int64_t> rowSums(size_t(nCellRows), 0);
    std::vector<int64_t> colSums(size_t(nCellCols), 0);
    for (int i = 0; i < nCellRows; ++i) {
        for (int j = 0; j < nCellCols; ++j) {
            int64_t nSum = 0;
            int64_t nSquares = 0;
            for (int y = CELL * i; y < CELL * i + CELL; ++y) {
                for (int x = CELL * j; x < CELL * j + CELL; ++x) {
                    const int v = image.pixels[size_t(y) * size_t(nWidth) + size_t(x)];
                    nSum += v;
                    nSquares += v * v;
                }
            }
            const int64_t nMean = nSum / (CELL * CELL);
            // Cell variance is the mean of squares less the squared mean, both truncated. Adding
            // it to its cell row's and cell column's sums gives a texture profile along each axis.
            const int64_t nVariance = nSquares / (CELL * CELL) - nMean * nMean;
            rowSums[size_t(i)] += nVariance;
            colSums[size_t(j)] += nVariance;
        }
    }
    int64_t nTop = BestWindowStart(rowSums, nKeptHeight / CELL);
    // The start is clamped so that the kept window ends inside the image.
    if (nTop + nKeptHeight - 1 >= nHeight) nTop = nHeight - nKeptHeight;
    int64_t nLeft = BestWindowStart(colSums, nKeptWidth / CELL);
    if (nLeft + nKeptWidth - 1 >= nWidth) nLeft = nWidth - nKeptWidth;

    std::vector<BYTE> pixels(size_t(nKeptWidth) * size_t(nKeptHeight));
    for (int y = 0; y < nKeptHeight; ++y) {
        const auto from = image.pixels.begin() + ptrdiff_t((size_t(nTop) + size_t(y)) * size_t(nWidth) + size_t(nLeft));
        std::copy_n(from, nKeptWidth, pixels.begin() + ptrdiff_t(size_t(y) * size_t(nKeptWidth)));
    }
    // The crop leaves the resolution unchanged.
    image.pixels.swap(pixels);
    image.nWidth = nKeptWidth;
    image.nHeight = nKeptHeight;
    return 1;
}

int MntResampleAndFit(MntGreyImage& image, int nDpi, int nTargetHeight, int nTargetWidth)
{
    // Resampling comes first, so the target size is measured at the working resolution; -1 and -2
    // tell the failing step apart.
    if (MntResample(image, nDpi) < 0) return -1;
    if (MntFitSize(image, nTargetWidth, nTargetHeight) < 0) return -2;
    return 1;
}
