// The fallback eye locator. Every stage has a default answer (the middle
// column, the strip's middle half, the darkest row, the rectangle's middle),
// so two eyes are always placed, whatever the region holds.
#include "FallbackEyes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DarkRegions.h"

namespace {

// This is a row-major lookup with no bounds test, so callers keep x and y inside the image.
BYTE PixelAt(const BYTE* pImage, int nWidth, int x, int y) { return pImage[size_t(y) * size_t(nWidth) + size_t(x)]; }

// (x, y) must be at least one pixel from every border. Callers divide the sum by 9, which
// truncates: a sum of 2000 gives 222.
int Sum3x3(const BYTE* pImage, int nWidth, int x, int y)
{
    int nSum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) nSum += PixelAt(pImage, nWidth, x + dx, y + dy);
    return nSum;
}

// Copies columns x0..x1 - 1 of rows y0..y1 - 1 (already inside the image).
std::vector<BYTE> CopyRectangle(const BYTE* pImage, int nWidth, const EyeRegion& rect)
{
    const int nW = rect.nX1 - rect.nX0;
    const int nH = rect.nY1 - rect.nY0;
    std::vector<BYTE> copy(size_t(nW) * size_t(nH));
    for (int y = 0; y < nH; ++y)
        for (int x = 0; x < nW; ++x)
            copy[size_t(y) * size_t(nW) + size_t(x)] = PixelAt(pImage, nWidth, rect.nX0 + x, rect.nY0 + y);
    return copy;
}

// An Extremum is a local minimum (valley) or maximum of a row profile, with its position and
// profile value.
struct Extremum {
    int nPosition;
    bool bValley;
    int nValue;
};

// A ValleyGroup is a run of nearby, similarly dark valleys that are treated as one dip.
struct ValleyGroup {
    int nFirst;  // indices into the extremum list
    int nLast;
};

// A RetainedGroup is a dip kept as an eye-row candidate. It holds the midpoint of its first and
// last valley, the mean of their values, and its depth below the lower of its neighbouring peaks.
struct RetainedGroup {
    int nPosition;
    int nValue;
    int nDepth;
};

}  // namespace

// The result is first x, y then second x, y in region coordinates, with the first taken from the
// left-hand rectangle. A null or empty region gives four zeros.
std::array<int, 4> LocateEyesByRegions(const BYTE* pRegion, int nHeight, int nWidth)
{
    std::array<int, 4> eyes{};
    if (pRegion == nullptr || nHeight <= 0 || nWidth <= 0) return eyes;
    EyeRegion rects[2];
    FindEyeRegions(pRegion, nHeight, nWidth, rects[0], rects[1]);
    for (int k = 0; k < 2; ++k) {
        // The left edge band can start left of the region: clamp every side
        // before the copy so nothing outside the region is read.
        EyeRegion rect = rects[k];
        rect.nX0 = std::clamp(rect.nX0, 0, nWidth);
        rect.nX1 = std::clamp(rect.nX1, rect.nX0, nWidth);
        rect.nY0 = std::clamp(rect.nY0, 0, nHeight);
        rect.nY1 = std::clamp(rect.nY1, rect.nY0, nHeight);
        // A rectangle that is empty after clamping leaves the offset at 0, so that eye sits at the
        // rectangle's clamped corner. The final min keeps each coordinate on or before the last
        // column or row.
        int nX = 0, nY = 0;
        if (rect.nX1 > rect.nX0 && rect.nY1 > rect.nY0) {
            const std::vector<BYTE> copy = CopyRectangle(pRegion, nWidth, rect);
            FindEyePoint(copy.data(), rect.nY1 - rect.nY0, rect.nX1 - rect.nX0, nX, nY);
        }
        eyes[size_t(2 * k)] = std::min(rect.nX0 + nX, nWidth - 1);
        eyes[size_t(2 * k + 1)] = std::min(rect.nY0 + nY, nHeight - 1);
    }
    return eyes;
}

void FindEyeRegions(const BYTE* pRegion, int nHeight, int nWidth, EyeRegion& left, EyeRegion& right)
{
    // Edge bands are tried first, and the steps below run only when they are not found.
    const int nSplit = FindSplitColumn(pRegion, nHeight, nWidth);
    if (FindEdgeBands(pRegion, nHeight, nWidth, nSplit, left, right)) return;

    // This path works on the top two fifths of the region, split at nSplit into a left strip and a
    // right strip. For a 200-row region the band has 80 rows, and each rectangle spans 10 rows
    // either side of the chosen row.
    const int nBandRows = 2 * nHeight / 5;
    const std::vector<BYTE> smooth = SmoothBox3(pRegion, nHeight, nWidth);
    const int nHalf = std::max(nHeight / 20, 5);
    for (int k = 0; k < 2; ++k) {
        const int nOffset = k == 0 ? 0 : nSplit;
        const int nStripWidth = k == 0 ? nSplit : nWidth - nSplit;
        int nX0 = 0, nX1 = 0;
        if (nStripWidth > 0 && nBandRows > 0) {
            EyeRegion strip{nOffset, nOffset + nStripWidth, 0, nBandRows};
            const std::vector<BYTE> pixels = CopyRectangle(pRegion, nWidth, strip);
            const std::vector<BYTE> dark = BinarizeStrip(pixels.data(), nBandRows, nStripWidth);
            FindEyeColumns(dark.data(), nBandRows, nStripWidth, nX0, nX1);
        }
        // A span narrower than a fifth of the strip is widened by a tenth of the strip on each
        // side, staying inside the strip. In an 80-wide strip, columns 30..40 become 22..48.
        if (nX1 - nX0 < nStripWidth / 5) {
            const int nWiden = nStripWidth / 10;
            nX0 = nX0 - nWiden < 0 ? 0 : nX0 - nWiden;
            nX1 = nX1 + nWiden >= nStripWidth ? nStripWidth - 1 : nX1 + nWiden;
        }
        // The row profile sums the smoothed grey levels across the chosen columns, and FindEyeRow
        // picks its darkest dip.
        std::vector<int> profile(size_t(std::max(nBandRows, 0)), 0);
        for (int y = 0; y < nBandRows; ++y)
            for (int x = nX0; x <= nX1; ++x)
                if (nOffset + x >= 0 && nOffset + x < nWidth) profile[size_t(y)] += PixelAt(smooth.data(), nWidth, nOffset + x, y);
        const int nRow = FindEyeRow(profile.data(), nBandRows);
        EyeRegion& rect = k == 0 ? left : right;
        // The rectangle spans rows nRow - nHalf to nRow + nHalf, clipped to the band.
        rect = EyeRegion{nOffset + nX0, nOffset + nX1, std::max(0, nRow - nHalf), std::min(nRow + nHalf, nBandRows)};
    }
}

int FindSplitColumn(const BYTE* pRegion, int nHeight, int nWidth)
{
    // The middle column is the default, and for narrow or very short regions nothing else is
    // tried.
    int nAnswer = nWidth / 2;
    const int nRows = nHeight / 3;
    if (nRows <= 0 || nWidth < 3) return nAnswer;
    std::vector<int> sums(size_t(nWidth), 0);
    // Column sums are taken over the top third. The first row and the two border columns add raw
    // pixels; every other pixel adds its 3 x 3 mean.
    for (int y = 0; y < nRows; ++y)
        for (int x = 0; x < nWidth; ++x) {
            const bool bInner = y >= 1 && x >= 1 && x <= nWidth - 2;  // rows 1..h/3-1 are averaged
            sums[size_t(x)] += bInner ? Sum3x3(pRegion, nWidth, x, y) / 9 : PixelAt(pRegion, nWidth, x, y);
        }
    int nBest = 0;
    // The answer is the largest sum among local peaks strictly inside the middle third, and a sum
    // must beat 0 to count. With width 90, only columns 31 to 59 qualify.
    for (int x = 1; x <= nWidth - 2; ++x) {
        const bool bPeak = sums[size_t(x)] >= sums[size_t(x - 1)] && sums[size_t(x)] >= sums[size_t(x + 1)];
        if (bPeak && x > nWidth / 3 && x < 2 * nWidth / 3 && sums[size_t(x)] > nBest) {
            nBest = sums[size_t(x)];
            nAnswer = x;
        }
    }
    return nAnswer;
}

bool FindEdgeBands(const BYTE* pRegion, int nHeight, int nWidth, int nSplit, EyeRegion& left, EyeRegion& right)
{
    left = EyeRegion{};
    right = EyeRegion{};
    // Only the top half of the region is used. An edge pixel is one whose map value is 0.
    const int nRows = nHeight / 2;
    if (nRows <= 0 || nWidth <= 0) return false;
    const std::vector<BYTE> edges = BuildEdgeMap(pRegion, nHeight, nWidth);
    auto isEdge = [&](int x, int y) { return PixelAt(edges.data(), nWidth, x, y) == 0; };

    std::vector<int> columns(size_t(nWidth), 0);
    // Edge pixels are counted per column, but only within a sixth of the width either side of
    // nSplit; all other columns stay 0.
    for (int x = std::max(0, nSplit - nWidth / 6); x < std::min(nWidth, nSplit + nWidth / 6); ++x)
        for (int y = 0; y < nRows; ++y) columns[size_t(x)] += isEdge(x, y) ? 1 : 0;
    // A column run needs at least 14% of the height in edge pixels, which is 28 for a 200-row
    // region. Two runs whose starts are more than an eighth of the width apart are required.
    const ProfileRuns runs = FindRuns(columns.data(), nWidth, int(double(nHeight) * 0.14));
    if (runs.starts.size() < 2) return false;
    const int nFirstStart = runs.starts.front();
    const int nLastEnd = runs.starts.back() + runs.lengths.back();
    if (runs.starts.back() - nFirstStart <= nWidth / 8) return false;

    std::vector<int> rows(size_t(nRows), 0);
    // Row counts take the edge pixels left of the first column run (its start included) and those
    // from the last run's end rightwards.
    for (int y = 0; y < nRows; ++y) {
        for (int x = 0; x <= nFirstStart && x < nWidth; ++x) rows[size_t(y)] += isEdge(x, y) ? 1 : 0;
        for (int x = nLastEnd; x < nWidth; ++x) rows[size_t(y)] += isEdge(x, y) ? 1 : 0;
    }
    const ProfileRuns rowRuns = FindRuns(rows.data(), nRows, nWidth / 3);
    if (rowRuns.starts.size() < 2) return false;
    // Two row runs whose starts are more than a quarter of the height apart are required. The
    // rectangles then span the rows from the end of the first run to the start of the last.
    if (rowRuns.starts.back() - rowRuns.starts.front() <= nHeight / 4) return false;

    const int nTop = rowRuns.starts.front() + rowRuns.lengths.front();
    const int nBottom = rowRuns.starts.back();
    // Each rectangle is a quarter of the width wide and lies outward from the column runs. The
    // right one starts no later than three quarters across.
    left = EyeRegion{nFirstStart - nWidth / 4, nFirstStart, nTop, nBottom};
    const int nRight = std::min(nLastEnd, 3 * nWidth / 4);
    right = EyeRegion{nRight, nRight + nWidth / 4, nTop, nBottom};
    return true;
}

std::vector<BYTE> BuildEdgeMap(const BYTE* pImage, int nHeight, int nWidth)
{
    // The Sobel gradient magnitude, truncated, is computed for interior pixels, and the border
    // keeps 0.
    const size_t nPixels = size_t(nHeight) * size_t(nWidth);
    std::vector<int> magnitudes(nPixels, 0);
    int64_t nSum = 0, nCount = 0;
    for (int y = 1; y < nHeight - 1; ++y)
        for (int x = 1; x < nWidth - 1; ++x) {
            auto p = [&](int dx, int dy) { return int(PixelAt(pImage, nWidth, x + dx, y + dy)); };
            const int nGx = 2 * (p(1, 0) - p(-1, 0)) + p(1, -1) + p(1, 1) - p(-1, -1) - p(-1, 1);
            const int nGy = 2 * (p(0, -1) - p(0, 1)) + p(-1, -1) + p(1, -1) - p(-1, 1) - p(1, 1);
            const int nMagnitude = int(std::sqrt(double(nGx * nGx + nGy * nGy)));
            magnitudes[size_t(y) * size_t(nWidth) + size_t(x)] = nMagnitude;
            if (nMagnitude > 0) {
                nSum += nMagnitude;
                ++nCount;
            }
        }
    // The threshold is twice the mean of the non-zero magnitudes. Pixels above it become 0 (edge)
    // and the rest 255. A flat image has mean 0 and every magnitude 0, so nothing is marked.
    const int64_t nMean = nCount > 0 ? nSum / nCount : 0;
    std::vector<BYTE> edges(nPixels);
    for (size_t i = 0; i < nPixels; ++i) edges[i] = magnitudes[i] > 2 * nMean ? 0 : 255;
    return edges;
}

// Runs of values at or above nThreshold are collected, and a run that starts less than 3 after the
// previous one ends is merged into it. Runs [2, 5) and [7, 9) leave a gap of 2 and become one run
// starting at 2 with length 7.
ProfileRuns FindRuns(const int* pProfile, int nCount, int nThreshold)
{
    ProfileRuns runs;
    int i = 0;
    while (i < nCount) {
        if (pProfile[i] < nThreshold) {
            ++i;
            continue;
        }
        const int nStart = i;
        while (i < nCount && pProfile[i] >= nThreshold) ++i;
        const int nLength = i - nStart;
        if (!runs.starts.empty() && nStart - (runs.starts.back() + runs.lengths.back()) < 3) {
            runs.lengths.back() = nStart + nLength - runs.starts.back();  // bridge the small gap
        } else {
            runs.starts.push_back(nStart);
            runs.lengths.push_back(nLength);
        }
    }
    return runs;
}

std::vector<BYTE> SmoothBox3(const BYTE* pImage, int nHeight, int nWidth)
{
    // The output starts as a copy so that the one-pixel border keeps its original values; only
    // interior pixels are replaced by truncated 3 x 3 means.
    std::vector<BYTE> smooth(pImage, pImage + size_t(nHeight) * size_t(nWidth));
    for (int y = 1; y < nHeight - 1; ++y)
        for (int x = 1; x < nWidth - 1; ++x)
            smooth[size_t(y) * size_t(nWidth) + size_t(x)] = BYTE(Sum3x3(pImage, nWidth, x, y) / 9);
    return smooth;
}

void FindEyeColumns(const BYTE* pDarkMap, int nHeight, int nWidth, int& nX0, int& nX1)
{
    // The middle half of the strip is kept when no component is found.
    nX0 = nWidth / 4;
    nX1 = 3 * nWidth / 4;
    int nRegions = 0;
    const std::vector<BYTE> labels = LabelDarkComponents(pDarkMap, nHeight, nWidth, &nRegions);
    std::vector<DarkComponent> components;
    // At most 255 components are measured, whatever count the labelling reports.
    for (int n = 1; n <= std::min(nRegions, 255); ++n)
        components.push_back(MeasureComponent(labels.data(), nHeight, nWidth, n));
    auto offCentre = [nWidth](const DarkComponent& c) { return std::abs((c.nLeft + c.nRight) / 2 - nWidth / 2); };

    int nNearest = nWidth;
    for (const DarkComponent& c : components) nNearest = std::min(nNearest, offCentre(c));
    // The centre limit is 1.6 times the smallest centre offset, but at least a fifth of the width.
    // For width 80 and a nearest offset of 10, the limit is 16.
    int nLimit = int(double(nNearest) * 1.6);
    if (nLimit < nWidth / 5) nLimit = nWidth / 5;

    // The widest component sets a first span. The largest compact component (elongation at most
    // 1.5) within the centre limit then replaces it.
    const DarkComponent* pWidest = nullptr;
    int nWidestSpan = 0;
    for (const DarkComponent& c : components)
        if (c.nRight - c.nLeft > nWidestSpan) {
            nWidestSpan = c.nRight - c.nLeft;
            pWidest = &c;
        }
    if (pWidest != nullptr) {
        nX0 = pWidest->nLeft;
        nX1 = pWidest->nRight;
    }
    int nLargestArea = 0;
    for (const DarkComponent& c : components)
        if (c.fElongation <= 1.5f && offCentre(c) <= nLimit && c.nArea > nLargestArea) {
            nLargestArea = c.nArea;
            nX0 = c.nLeft;
            nX1 = c.nRight;
        }
    // A span of a tenth of the width or less falls back to the widest component, or to 0..0 when
    // there is none.
    if (nX1 - nX0 <= nWidth / 10) {
        nX0 = pWidest != nullptr ? pWidest->nLeft : 0;
        nX1 = pWidest != nullptr ? pWidest->nRight : 0;
    }
}

int FindEyeRow(const int* pProfile, int nCount)
{
    if (nCount <= 0) return 0;
    const int nMin = *std::min_element(pProfile, pProfile + nCount);
    const int nMax = *std::max_element(pProfile, pProfile + nCount);
    // The first position of the profile minimum is the answer when no dip survives the tests
    // below.
    const int nAnswer = int(std::min_element(pProfile, pProfile + nCount) - pProfile);

    std::vector<Extremum> extrema;
    for (int i = 1; i <= nCount - 2; ++i) {
        const int nValue = pProfile[i];
        bool bValley = false;
        // A point no higher than both neighbours and under 90% of the maximum is a valley.
        // Otherwise it counts only as a peak, which must be no lower than both neighbours and
        // above 110% of the minimum.
        if (nValue <= pProfile[i - 1] && nValue <= pProfile[i + 1] && double(nValue) < 0.9 * double(nMax))
            bValley = true;
        else if (!(nValue >= pProfile[i - 1] && nValue >= pProfile[i + 1] && double(nValue) > 1.1 * double(nMin)))
            continue;
        // Extrema of the same kind within a twentieth of the count merge at their midpoint; that
        // is 4 rows for an 80-row profile.
        if (!extrema.empty() && extrema.back().bValley == bValley && i - extrema.back().nPosition <= nCount / 20) {
            Extremum& last = extrema.back();
            last.nPosition = (last.nPosition + i) / 2;
            last.nValue = pProfile[last.nPosition];
        } else {
            extrema.push_back({i, bValley, nValue});
        }
    }

    const int nRange = nMax - nMin;
    std::vector<ValleyGroup> groups;
    for (int k = 0; k < int(extrema.size()); ++k) {
        if (!extrema[size_t(k)].bValley) continue;
        // A valley joins the previous group when it lies within a seventh of the count and its
        // value is within a tenth of the profile range. For an 80-row profile the distance limit
        // is 11 rows.
        if (!groups.empty()) {
            const Extremum& previous = extrema[size_t(groups.back().nLast)];
            if (extrema[size_t(k)].nPosition - previous.nPosition < nCount / 7 &&
                std::abs(extrema[size_t(k)].nValue - previous.nValue) < nRange / 10) {
                groups.back().nLast = k;
                continue;
            }
        }
        groups.push_back({k, k});
    }

    std::vector<RetainedGroup> retained;
    for (const ValleyGroup& group : groups) {
        const Extremum& first = extrema[size_t(group.nFirst)];
        const Extremum& last = extrema[size_t(group.nLast)];
        const int nValue = (first.nValue + last.nValue) / 2;
        // Depth is measured to the nearest peak on each side, or to the profile's end value when
        // there is none, and the smaller rise counts. Dips shallower than a fiftieth of the range
        // are dropped.
        int nLeftHeight = pProfile[0];
        for (int k = group.nFirst - 1; k >= 0; --k)
            if (!extrema[size_t(k)].bValley) {
                nLeftHeight = extrema[size_t(k)].nValue;
                break;
            }
        int nRightHeight = pProfile[nCount - 1];
        for (int k = group.nLast + 1; k < int(extrema.size()); ++k)
            if (!extrema[size_t(k)].bValley) {
                nRightHeight = extrema[size_t(k)].nValue;
                break;
            }
        const int nDepth = std::min(nLeftHeight - nValue, nRightHeight - nValue);
        if (nDepth > nRange / 50) retained.push_back({(first.nPosition + last.nPosition) / 2, nValue, nDepth});
    }

    if (retained.empty()) return nAnswer;
    if (retained.size() == 1) return retained[0].nPosition;
    if (retained.size() == 2) return retained[1].nPosition;  // the lower one, even when the upper is darker

    // With three or more dips, the three deepest are taken. Among them, the darkest and second
    // darkest below the profile maximum are found, and the later of those two in the list, which
    // is the lower row, wins.
    std::vector<float> depths;
    for (const RetainedGroup& group : retained) depths.push_back(float(group.nDepth));
    const std::vector<int> order = SortIndices(depths.data(), int(depths.size()));
    const int deepest[3] = {order[order.size() - 1], order[order.size() - 2], order[order.size() - 3]};
    int nDarkest = -1, nBest = nMax;
    for (int k = 0; k < 3; ++k)
        if (retained[size_t(deepest[k])].nValue < nBest) {
            nBest = retained[size_t(deepest[k])].nValue;
            nDarkest = k;
        }
    int nSecond = -1;
    nBest = nMax;
    for (int k = 0; k < 3; ++k)
        if (k != nDarkest && retained[size_t(deepest[k])].nValue < nBest) {
            nBest = retained[size_t(deepest[k])].nValue;
            nSecond = k;
        }
    // No darker group than the profile's top: keep the deepest.
    if (nDarkest < 0) return retained[size_t(deepest[0])].nPosition;
    if (nSecond < 0) return retained[size_t(deepest[nDarkest])].nPosition;
    const int nLater = std::max(deepest[nDarkest], deepest[nSecond]);
    return retained[size_t(nLater)].nPosition;
}

// Indices come out in ascending order of value. A new index goes before the first strictly larger
// value, so equal values keep their input order: {3, 1, 3} gives 1, 0, 2.
std::vector<int> SortIndices(const float* pValues, int nCount)
{
    std::vector<int> order;
    for (int i = 0; i < nCount; ++i) {
        auto it = order.begin();
        while (it != order.end() && !(pValues[*it] > pValues[i])) ++it;
        order.insert(it, i);
    }
    return order;
}

void FindEyePoint(const BYTE* pRegion, int nHeight, int nWidth, int& nX, int& nY)
{
    // The region centre is kept when no component qualifies.
    nX = nWidth / 2;
    nY = nHeight / 2;
    const std::vector<BYTE> dark = BinarizeRegion(pRegion, nHeight, nWidth);
    int nRegions = 0;
    const std::vector<BYTE> labels = LabelDarkComponents(dark.data(), nHeight, nWidth, &nRegions);
    std::vector<DarkComponent> components;
    for (int n = 1; n <= std::min(nRegions, 255); ++n)
        components.push_back(MeasureComponent(labels.data(), nHeight, nWidth, n));
    // nBig is the largest area among components with elongation at most 3, and candidates must
    // also exceed half of it. Areas 40, 25 and 15 leave 40 and 25.
    int nBig = 0;
    for (const DarkComponent& c : components)
        if (c.fElongation <= 3.0f) nBig = std::max(nBig, c.nArea);
    int nBestDistance = nHeight + nWidth;
    for (const DarkComponent& c : components) {
        if (!(c.nArea > nBig / 2 && c.fElongation <= 3.0f)) continue;
        const int nCx = (c.nLeft + c.nRight) / 2;
        const int nCy = (c.nTop + c.nBottom) / 2;
        // The distance is city-block, from the component's box centre to the region centre. The
        // nearest candidate wins, and on a tie the first one found stays.
        const int nDistance = std::abs(nCx - nWidth / 2) + std::abs(nCy - nHeight / 2);
        if (nDistance < nBestDistance) {
            nBestDistance = nDistance;
            nX = nCx;
            nY = nCy;
        }
    }
}
