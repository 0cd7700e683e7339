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
// A valley counts when the ink on its line is at most DEEP_VALLEY of the
// lower of the two peaks beside it, or at most SHALLOW_VALLEY of it where the
// region also narrows to MAX_WAIST of its length beside the valley (where two
// rounded fingertips meet). A light patch inside one finger (a scar, a
// punched hole in a card) thins the ink but not the region.
constexpr float DEEP_VALLEY = 0.45f;
constexpr float SHALLOW_VALLEY = 0.7f;
constexpr float MAX_WAIST = 0.8f;

// Each part a quarter wider than the narrowest finger: a sliver beside a
// light patch near a finger's edge is no finger.
int MinPartWidth(const TouchingSplitLimits& limits)
{
    return limits.nMinWidth + limits.nMinWidth / 4;
}

struct SlantProfile {
    int nOffset = 0;
    std::vector<int64_t> ink;      // weight per line, three lines at a time
    std::vector<int64_t> count;    // pixels per line, three lines at a time
    std::vector<int> pixels;       // pixels per line
};

int LineOf(float fSlant, int nOffset, const PixelPos& pixel)
{
    return int(std::floor(float(pixel.nX) + float(pixel.nY) * fSlant)) + nOffset;
}

// Three lines at a time: one line of a slant holds few pixels.
std::vector<int64_t> SmoothThree(const std::vector<int64_t>& profile)
{
    std::vector<int64_t> smoothed(profile.size(), 0);
    for (size_t a = 0; a < profile.size(); ++a)
        smoothed[a] = profile[a] + (a > 0 ? profile[a - 1] : 0) + (a + 1 < profile.size() ? profile[a + 1] : 0);
    return smoothed;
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
    const size_t nLines = size_t(nHigh - nLow + 1);
    std::vector<int64_t> ink(nLines, 0), count(nLines, 0);
    profile.pixels.assign(nLines, 0);
    for (const PixelPos& pixel : pixels) {
        const size_t nLine = size_t(LineOf(fSlant, profile.nOffset, pixel));
        ink[nLine] += weights[size_t(pixel.nY) * size_t(nCols) + size_t(pixel.nX)];
        count[nLine] += 1;
        profile.pixels[nLine] += 1;
    }
    profile.ink = SmoothThree(ink);
    profile.count = SmoothThree(count);
    return profile;
}

// Each line's value against the lower of the highest values on either side
// of it; above 1 where a side has no higher value.
std::vector<float> ValleyDepths(const std::vector<int64_t>& profile)
{
    const size_t nLines = profile.size();
    std::vector<int64_t> leftPeak(nLines, 0);
    int64_t nPeak = 0;
    for (size_t a = 0; a < nLines; ++a) {
        leftPeak[a] = nPeak;
        nPeak = std::max(nPeak, profile[a]);
    }
    std::vector<float> depths(nLines, 2.0f);
    nPeak = 0;
    for (size_t a = nLines; a-- > 0;) {
        const int64_t nLower = std::min(leftPeak[a], nPeak);
        if (nLower > 0)
            depths[a] = float(double(profile[a]) / double(nLower));
        nPeak = std::max(nPeak, profile[a]);
    }
    return depths;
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
    int nMinX = pixels.front().nX, nMaxX = nMinX;
    for (const PixelPos& pixel : pixels) {
        nMinX = std::min(nMinX, int(pixel.nX));
        nMaxX = std::max(nMaxX, int(pixel.nX));
    }
    const int nSpanY = pixels.back().nY - pixels.front().nY;
    std::optional<TouchingCut> best;
    for (int nStep = -SLANT_STEPS; nStep <= SLANT_STEPS; ++nStep) {
        const double dLean = nStep * SLANT_STEP_DEGREES * std::numbers::pi / 180.0;
        const float fSlant = float(std::tan(dLean));
        // Lines of this slant lie closer together than columns across the fingers.
        const int nMinLines = int(std::ceil(MinPartWidth(limits) / std::cos(dLean)));
        if (nMaxX - nMinX + 2 + int(std::ceil(std::abs(fSlant) * float(nSpanY))) < 2 * nMinLines)
            continue;   // too narrow for two fingers at this slant
        const SlantProfile profile = ProfileAt(pixels, weights, nCols, fSlant);
        const int nLines = int(profile.ink.size());
        if (nLines < 2 * nMinLines)
            continue;
        const std::vector<float> inkDepths = ValleyDepths(profile.ink);
        const std::vector<float> waists = ValleyDepths(profile.count);
        int64_t nLeft = 0;
        for (int a = 0; a < nMinLines; ++a)
            nLeft += profile.pixels[size_t(a)];
        for (int a = nMinLines; a <= nLines - nMinLines; nLeft += profile.pixels[size_t(a)], ++a) {
            if (nLeft < limits.nMinArea || int64_t(pixels.size()) - nLeft < limits.nMinArea)
                continue;
            const float fDepth = inkDepths[size_t(a)];
            const bool bValley =
                fDepth <= DEEP_VALLEY || (fDepth <= SHALLOW_VALLEY && waists[size_t(a)] <= MAX_WAIST);
            if (bValley && (!best || fDepth < best->fDepth))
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
