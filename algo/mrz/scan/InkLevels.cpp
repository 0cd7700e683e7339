/*
 * Builds ink statistics for a frame. WithoutBorderShadows thresholds at nDarkLevel, grows dark
 * regions from chosen seed pixels and whitens each one whose bounds reach an image edge.
 * MeanOfDarkestShare averages the darkest share of a grey histogram.
 */
#include "scan/InkLevels.h"

#include "common/RegionGrow.h"

std::vector<BYTE> WithoutBorderShadows(std::span<const BYTE> image, int nWidth, int nHeight, int nDarkLevel,
                                       bool bEdgeColumnsOnly)
{
    const size_t cbImage = size_t(nWidth) * size_t(nHeight);
    std::vector<BYTE> dark(cbImage);
    for (size_t i = 0; i < cbImage; ++i) dark[i] = image[i] < nDarkLevel ? 0 : 255;
    std::vector<BYTE> cleaned(image.begin(), image.begin() + long(cbImage));
    std::vector<BYTE> visited(cbImage, 0);
    CRegionGrower grower;
    auto growFrom = [&](int x, int y) {
        const size_t nAt = size_t(y) * nWidth + x;
        // Light pixels and pixels already in a grown region are not seeds, so each region is grown
        // and judged once even when several seeds reach it.
        if (dark[nAt] != 0 || visited[nAt] != 0) return;
        grower.Grow(dark, visited, nWidth, nHeight, x, y, 0);
        const RegionBounds bounds = grower.Bounds();
        // A region whose bounds stay off all four edges keeps its grey values.
        if (bounds.left > 0 && bounds.top > 0 && bounds.right < nWidth - 1 && bounds.bottom < nHeight - 1) return;
        const auto& xs = grower.Xs();
        const auto& ys = grower.Ys();
        for (size_t i = 0; i < xs.size(); ++i) cleaned[size_t(ys[i]) * nWidth + xs[i]] = 255;
    };
    if (bEdgeColumnsOnly) {
        for (int y = 0; y < nHeight; ++y) {
            for (int x = 0; x < nWidth; ++x) {
                // Jumps over the middle columns: with nWidth 100 the seeds are columns 0..9 and
                // 90..99, and with nWidth 20 or less every column is a seed.
                if (x >= 10 && x < nWidth - 10) x = nWidth - 10;
                growFrom(x, y);
            }
        }
    } else {
        // Only a region with a pixel on the border can touch it: growing
        // from the border pixels finds every region that is painted.
        for (int x = 0; x < nWidth; ++x) {
            growFrom(x, 0);
            growFrom(x, nHeight - 1);
        }
        for (int y = 0; y < nHeight; ++y) {
            growFrom(0, y);
            growFrom(nWidth - 1, y);
        }
    }
    return cleaned;
}

int MeanOfDarkestShare(const GreyHistogram& histogram, int nPercent, int nLastLevel)
{
    int64_t nTotal = 0;
    for (int64_t n : histogram) nTotal += n;
    int64_t nCount = 0;
    int64_t nSum = 0;
    for (int nLevel = 0; nLevel <= nLastLevel; ++nLevel) {
        nCount += histogram[nLevel];
        nSum += histogram[nLevel] * nLevel;
        // The level that crosses the share counts whole: with 1000 pixels and nPercent 15 the walk
        // stops once more than 150 pixels are counted.
        if (nCount * 100 > nTotal * nPercent) break;
    }
    return nCount == 0 ? 0 : int(nSum / nCount);
}
