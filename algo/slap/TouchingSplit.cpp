// Finding the line along which two touching fingers meet in one region.
#include "TouchingSplit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QuickSplit.h"

namespace {

// Slants tried: the fingers' lean from -40 to +40 degrees in steps of 5.
constexpr int SLANT_STEPS = 8;
constexpr double SLANT_STEP_DEGREES = 5.0;
// A valley counts when the ink on its line is at most this share of the
// lower of the two peaks beside it. The side of a single fingertip thins
// too, but only towards the region's edge, never between two peaks.
constexpr float MAX_VALLEY_DEPTH = 0.7f;

struct SlantProfile {
    int nOffset = 0;
    std::vector<int64_t> ink;      // weight per line
    std::vector<int> count;        // pixels per line
};

int LineOf(float fSlant, int nOffset, const PixelPos& pixel)
{
    return int(std::floor(float(pixel.nX) + float(pixel.nY) * fSlant)) + nOffset;
}

SlantProfile ProfileAt(std::span<const PixelPos> pixels, std::span<const uint8_t> weights, int nCols, float fSlant)
{
    int nLow = 0, nHigh = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int nLine = LineOf(fSlant, 0, pixels[i]);
        nLow = i == 0 ? nLine : std::min(nLow, nLine);
        nHigh = i == 0 ? nLine : std::max(nHigh, nLine);
    }
    SlantProfile profile;
    profile.nOffset = -nLow;
    profile.ink.assign(size_t(nHigh - nLow + 1), 0);
    profile.count.assign(size_t(nHigh - nLow + 1), 0);
    for (const PixelPos& pixel : pixels) {
        const size_t nLine = size_t(LineOf(fSlant, profile.nOffset, pixel));
        profile.ink[nLine] += weights[size_t(pixel.nY) * size_t(nCols) + size_t(pixel.nX)];
        profile.count[nLine] += 1;
    }
    // Three lines at a time: one line of a slant holds few pixels.
    std::vector<int64_t> smoothed(profile.ink.size(), 0);
    for (size_t a = 0; a < profile.ink.size(); ++a) {
        int64_t nSum = profile.ink[a];
        if (a > 0) nSum += profile.ink[a - 1];
        if (a + 1 < profile.ink.size()) nSum += profile.ink[a + 1];
        smoothed[a] = nSum;
    }
    profile.ink = std::move(smoothed);
    return profile;
}

}  // namespace

std::vector<uint8_t> InkWeights(const ReducedImage& reduced)
{
    const int nRows = reduced.nRows, nCols = reduced.nCols;
    std::vector<uint8_t> weights(reduced.pixels.size(), 0);
    for (int y = 0; y < nRows; ++y) {
        for (int x = 0; x < nCols; ++x) {
            int nSum = 0, nCount = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || xx < 0 || yy >= nRows || xx >= nCols)
                        continue;
                    nSum += reduced.pixels[size_t(yy) * size_t(nCols) + size_t(xx)];
                    nCount += 1;
                }
            weights[size_t(y) * size_t(nCols) + size_t(x)] = uint8_t(255 - nSum / nCount);
        }
    }
    return weights;
}

bool IsLeftOfCut(const TouchingCut& cut, const PixelPos& pixel)
{
    return LineOf(cut.fSlant, cut.nOffset, pixel) < cut.nLine;
}

std::optional<TouchingCut> FindTouchingCut(std::span<const PixelPos> pixels, std::span<const uint8_t> weights,
                                           int nCols, const TouchingSplitLimits& limits)
{
    if (pixels.size() < size_t(2) * size_t(std::max(limits.nMinArea, 1)))
        return std::nullopt;
    std::optional<TouchingCut> best;
    for (int nStep = -SLANT_STEPS; nStep <= SLANT_STEPS; ++nStep) {
        const double dLean = nStep * SLANT_STEP_DEGREES * std::numbers::pi / 180.0;
        const float fSlant = float(std::tan(dLean));
        // Lines of this slant lie closer together than columns across the fingers.
        const int nMinLines = int(std::ceil(limits.nMinWidth / std::cos(dLean)));
        const SlantProfile profile = ProfileAt(pixels, weights, nCols, fSlant);
        const int nLines = int(profile.ink.size());
        if (nLines < 2 * nMinLines)
            continue;
        // Peaks to the left of each line and to the right of it, and the pixels on each side.
        std::vector<int64_t> leftPeak(static_cast<size_t>(nLines)), rightPeak(static_cast<size_t>(nLines));
        std::vector<int64_t> leftCount(static_cast<size_t>(nLines));
        int64_t nPeak = 0, nCount = 0;
        for (int a = 0; a < nLines; ++a) {
            leftPeak[size_t(a)] = nPeak;
            leftCount[size_t(a)] = nCount;
            nPeak = std::max(nPeak, profile.ink[size_t(a)]);
            nCount += profile.count[size_t(a)];
        }
        const int64_t nTotal = nCount;
        nPeak = 0;
        for (int a = nLines - 1; a >= 0; --a) {
            rightPeak[size_t(a)] = nPeak;
            nPeak = std::max(nPeak, profile.ink[size_t(a)]);
        }
        for (int a = nMinLines; a <= nLines - nMinLines; ++a) {
            const int64_t nLower = std::min(leftPeak[size_t(a)], rightPeak[size_t(a)]);
            if (nLower <= 0)
                continue;
            if (leftCount[size_t(a)] < limits.nMinArea || nTotal - leftCount[size_t(a)] < limits.nMinArea)
                continue;
            const float fDepth = float(double(profile.ink[size_t(a)]) / double(nLower));
            if (fDepth <= MAX_VALLEY_DEPTH && (!best || fDepth < best->fDepth))
                best = TouchingCut{fSlant, a, profile.nOffset, fDepth};
        }
    }
    return best;
}

bool SplitDeepestTouchingRegion(std::vector<LabelRegion>& kept, std::span<int32_t> labelMap, int nRows, int nCols,
                                std::span<const uint8_t> weights, const TouchingSplitLimits& limits,
                                int32_t nNewLabel)
{
    const std::vector<std::vector<PixelPos>> pixels = CollectRegionPixels(labelMap, nRows, nCols, kept);
    std::optional<TouchingCut> best;
    size_t nBest = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
        const std::optional<TouchingCut> cut = FindTouchingCut(pixels[k], weights, nCols, limits);
        if (cut && (!best || cut->fDepth < best->fDepth)) {
            best = cut;
            nBest = k;
        }
    }
    if (!best)
        return false;

    LabelRegion left{0, kept[nBest].nLabel, 0, 0};
    LabelRegion right{0, nNewLabel, 0, 0};
    int64_t nLeftX = 0, nLeftY = 0, nRightX = 0, nRightY = 0;
    for (const PixelPos& pixel : pixels[nBest]) {
        if (IsLeftOfCut(*best, pixel)) {
            left.nCount += 1;
            nLeftX += pixel.nX;
            nLeftY += pixel.nY;
        } else {
            right.nCount += 1;
            nRightX += pixel.nX;
            nRightY += pixel.nY;
            labelMap[size_t(pixel.nY) * size_t(nCols) + size_t(pixel.nX)] = nNewLabel;
        }
    }
    left.nCenterX = int32_t(nLeftX / left.nCount);
    left.nCenterY = int32_t(nLeftY / left.nCount);
    right.nCenterX = int32_t(nRightX / right.nCount);
    right.nCenterY = int32_t(nRightY / right.nCount);
    kept[nBest] = left;
    kept.insert(kept.begin() + ptrdiff_t(nBest) + 1, right);
    return true;
}
