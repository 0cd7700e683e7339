// Line families, profiles and the separation score of one slant.
#include "SlantSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "SlapSplit.h"

int GetLinePixelBetweenTwoPoints(int x1, int y1, int x2, int y2, LinePoints& out)
{
    // Steps run from (x1, y1) towards (x2, y2): one unit on the axis with the larger difference,
    // and the smaller difference over the larger on the other axis. A tie takes the y branch. From
    // (0, 0) to (3, 1), x steps by 1 and y by 1/3, giving 4 points.
    const int nDx = x1 - x2;
    const int nDy = y1 - y2;
    const int nAbsDx = std::abs(nDx);
    const int nAbsDy = std::abs(nDy);
    const int nPoints = std::max(nAbsDx, nAbsDy) + 1;
    float fStepX = 0;
    float fStepY = 0;
    if (nAbsDx > nAbsDy) {
        fStepX = x2 > x1 ? 1.0f : x2 < x1 ? -1.0f : 0.0f;
        fStepY = nAbsDx == 0 ? 0.0f : float(nAbsDy) / float(nAbsDx);
        if (y1 > y2) fStepY = -fStepY;
    } else {
        fStepY = y2 > y1 ? 1.0f : y2 < y1 ? -1.0f : 0.0f;
        fStepX = nAbsDy == 0 ? 0.0f : float(nAbsDx) / float(nAbsDy);
        if (x1 > x2) fStepX = -fStepX;
    }
    try {
        out.x.resize(size_t(nPoints));
        out.y.resize(size_t(nPoints));
    } catch (const std::bad_alloc&) {
        // The message names x when x has not reached the new size yet, and y otherwise.
        std::fprintf(stderr, "ERROR: ReallocateIntArray: %s\n",
                     out.x.size() < size_t(nPoints) ? "GetLinePixelBetweenTwoPoints PointX"
                                                    : "GetLinePixelBetweenTwoPoints PointY");
        return SLAP_ERR_NO_MEMORY;
    }
    float fX = float(x1);
    float fY = float(y1);
    for (int i = 0; i < nPoints; ++i) {
        // int() truncates toward zero, so a negative position such as -0.5 gives 0, not -1.
        out.x[size_t(i)] = int(fX);
        out.y[size_t(i)] = int(fY);
        fX += fStepX;
        fY += fStepY;
    }
    return SLAP_OK;
}

namespace {

// Running sum over lines a - w .. a + w that exist, divided by 2w + 1 even at
// the ends (so the ends come out low, as the search expects).
void SmoothProfile(std::vector<int>& profile, int nHalfWidth)
{
    const int nLines = int(profile.size());
    const int nDivisor = 2 * nHalfWidth + 1;
    // The sum drops line a - w - 1, which has already been overwritten with its smoothed value, so
    // the originals are read from this copy.
    std::vector<int> source = profile;
    int64_t nSum = 0;
    for (int a = 0; a < std::min(nHalfWidth, nLines); ++a)
        nSum += source[size_t(a)];
    for (int a = 0; a < nLines; ++a) {
        if (a + nHalfWidth < nLines) nSum += source[size_t(a + nHalfWidth)];
        if (a - nHalfWidth - 1 >= 0) nSum -= source[size_t(a - nHalfWidth - 1)];
        profile[size_t(a)] = int(nSum / nDivisor);
    }
}

}  // namespace

int BuildLineProfiles(const ReducedImage& bilevel, int nOffset, int nHalfWidth, LineProfiles& out)
{
    const int nRows = bilevel.nRows;
    const int nCols = bilevel.nCols;
    LinePoints base;
    // The base line runs from row 0 to the last row across |o| columns. With o = 5 it runs from
    // (-5, 0) to (0, rows - 1), so shifting it by a = 0 .. |o| + cols - 1 reaches every line that
    // meets the image.
    if (int nCode = GetLinePixelBetweenTwoPoints(-std::max(nOffset, 0), 0, std::min(nOffset, 0), nRows - 1, base);
        nCode != SLAP_OK)
        return nCode;

    out.nLines = std::abs(nOffset) + nCols;
    out.finger.assign(size_t(out.nLines), 0);
    out.inside.assign(size_t(out.nLines), 0);
    for (int a = 0; a < out.nLines; ++a) {
        int nFinger = 0;
        int nInside = 0;
        for (size_t i = 0; i < base.x.size(); ++i) {
            const int c = base.x[i] + a;
            const int r = base.y[i];
            // With o <= 0, x never grows along the line, so a point left of the image means no
            // later point is inside. With o > 0, later points can still enter.
            if (c < 0) {
                if (nOffset <= 0) break;   // the line runs on to the left: nothing more inside
                continue;
            }
            if (c >= nCols) {
                if (nOffset >= 0) break;
                continue;
            }
            if (r < 0 || r >= nRows)
                continue;
            nInside += 1;
            nFinger += bilevel.pixels[size_t(r) * size_t(nCols) + size_t(c)] == 0;
        }
        out.finger[size_t(a)] = nFinger;
        out.inside[size_t(a)] = nInside;
    }
    // Both profiles get the same smoothing, so IsBackgroundLine divides counts taken over the same
    // lines.
    SmoothProfile(out.finger, nHalfWidth);
    SmoothProfile(out.inside, nHalfWidth);
    return SLAP_OK;
}

namespace {

constexpr float PURE_BACKGROUND_RATIO = 0.95f;

// A line with no pixel inside has no ratio: it is never pure background.
bool IsBackgroundLine(const std::vector<int>& background, const std::vector<int>& inside, int a)
{
    const int nInside = inside[size_t(a)];
    return nInside > 0 && float(background[size_t(a)]) / float(nInside) > PURE_BACKGROUND_RATIO;
}

}  // namespace

float ScoreSeparation(int nMinDistance, const LineProfiles& profiles, int nRows, int nFingerCount,
                      SeparationRecord& fingers, SeparationRecord& gaps)
{
    const int nLines = profiles.nLines;
    const std::vector<int>& F = profiles.finger;
    const std::vector<int>& N = profiles.inside;
    // D holds the background pixels of each line: the inside count less the finger count.
    std::vector<int> D(static_cast<size_t>(nLines));
    for (int a = 0; a < nLines; ++a)
        D[size_t(a)] = N[size_t(a)] - F[size_t(a)];

    const int nWanted = std::clamp(nFingerCount, 0, SEPARATION_MAX_FINGERS);
    // Everything except the finger record's fReference is reset for each slant.
    fingers.entries = {};
    gaps.entries = {};
    fingers.nWanted = nWanted;
    gaps.nWanted = nWanted + 1;
    fingers.nFound = 0;
    gaps.nFound = 0;
    fingers.fScorePart = 0;
    gaps.fScorePart = 0;
    if (nLines < 1 || nWanted < 1)
        return 0;
    gaps.entries[0] = {D[0], 0, 1};

    // The finger threshold only grows: it starts at rows / 15 and rises to the largest f / 8 seen
    // so far. With 150 rows it starts at 10, and a peak of 96 lifts it to 12.
    int nThreshold = nRows / 15;
    int k = 0;
    for (int a = 1; a <= nLines - 2 && k < nWanted; ++a) {
        SeparationEntry& finger = fingers.entries[size_t(k)];
        SeparationEntry& gap = gaps.entries[size_t(k)];
        SeparationEntry& nextGap = gaps.entries[size_t(k + 1)];
        const int d = D[size_t(a)];
        // A background peak is a line not below its left neighbour and above its right one. While
        // finger k is unset, such a peak moves gap k. Once the finger is set, it can only set gap
        // k + 1, and only on a pure background line.
        if (D[size_t(a - 1)] <= d && d > D[size_t(a + 1)]) {
            if (finger.nUpdates == 0) {
                if (d > gap.nPeak)
                    gap = {d, a, gap.nUpdates + 1};
            } else if (d >= nextGap.nPeak && IsBackgroundLine(D, N, a)) {
                nextGap = {d, a, nextGap.nUpdates + 1};
            }
        }
        const int f = F[size_t(a)];
        nThreshold = std::max(nThreshold, f / 8);
        // A finger peak counts only after a pure background gap k. Each later peak at least as
        // high replaces it and clears gap k + 1, so that gap must lie beyond the final finger
        // line.
        if (F[size_t(a - 1)] < f && f >= F[size_t(a + 1)] && f > nThreshold && gap.nUpdates > 0 &&
            IsBackgroundLine(D, N, gap.nLine) && f >= finger.nPeak) {
            finger = {f, a, finger.nUpdates + 1};
            nextGap = {};
        }
        // Gap k + 1 then also serves as the gap before finger k + 1.
        if (finger.nUpdates > 0 && nextGap.nUpdates > 0)
            k += 1;
    }

    fingers.nFound = k;
    if (k == 0)
        return 0;

    // The closing gap: the most background line at least the minimum distance
    // beyond the last finger.
    const int nStart = std::min(fingers.entries[size_t(k - 1)].nLine + nMinDistance, nLines - 1);
    int nBest = nStart;
    for (int a = nStart + 1; a < nLines; ++a)
        if (D[size_t(a)] > D[size_t(nBest)])
            nBest = a;
    // The closing gap replaces whatever gap k held from the walk.
    gaps.entries[size_t(k)] = {D[size_t(nBest)], nBest, gaps.entries[size_t(k)].nUpdates + 1};
    gaps.nFound = k + 1;

    int64_t nPeakSum = 0;
    for (int i = 0; i < k; ++i)
        nPeakSum += fingers.entries[size_t(i)].nPeak;
    const float fMeanPeak = float(nPeakSum) / float(k);
    // fReference starts at 0. After a rejection it is -1, which any mean passes.
    if (fMeanPeak < fingers.fReference) {
        // Fainter than the last slant accepted; the next one is let through.
        fingers.fReference = -1.0f;
        gaps.nFound = 0;
        return 0;
    }
    fingers.fReference = fMeanPeak;

    float fFingerPart = 0;
    for (int i = 0; i < k; ++i) {
        const int p = fingers.entries[size_t(i)].nLine;
        fFingerPart += float(F[size_t(p)]) / float(N[size_t(p)]);   // a peak is above 0, so N[p] > 0
    }
    // Only the closing gap enters the gap part.
    float fGapPart = 0;
    const int nLast = gaps.entries[size_t(k)].nLine;
    if (D[size_t(nLast)] > 0 && N[size_t(nLast)] > 0)
        fGapPart = float(D[size_t(nLast)]) / float(N[size_t(nLast)]);
    fingers.fScorePart = fFingerPart;
    gaps.fScorePart = fGapPart;
    return fFingerPart + fGapPart;
}
