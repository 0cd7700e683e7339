// Circle search over an edge map: candidates on a grid of centres and radii,
// each scored by the edge values along a fixed arc.
#include "CircleSearch.h"

#include <algorithm>

namespace
{
// Lists the table's directions for indices nFirst to nLast inclusive; with bMirror it then adds
// the same indices with the cosine negated, which mirrors each point across the vertical axis.
std::vector<IrisDirection> BuildArc(const IrisTrigTable& table, int nFirst, int nLast, bool bMirror)
{
    std::vector<IrisDirection> arc;
    for (int k = nFirst; k <= nLast; ++k) {
        const size_t i = size_t(k);
        arc.push_back({table.cosines[i], table.sines[i]});
    }
    if (bMirror)
        for (int k = nFirst; k <= nLast; ++k) {
            const size_t i = size_t(k);
            arc.push_back({-table.cosines[i], table.sines[i]});
        }
    return arc;
}
}  // namespace

std::span<const IrisDirection> PupilArc()
{
    // Built once, on the first call; the points run from index 135 up to 359 and then continue
    // from 0 to 45, so the arc wraps through 0.
    static const std::vector<IrisDirection> s_arc = [] {
        std::vector<IrisDirection> arc = BuildArc(IrisTrigDegrees(), 135, 359, false);
        const std::vector<IrisDirection> right = BuildArc(IrisTrigDegrees(), 0, 45, false);
        arc.insert(arc.end(), right.begin(), right.end());
        return arc;
    }();
    return s_arc;
}

std::span<const IrisDirection> LimbusArcHalf()
{
    static const std::vector<IrisDirection> s_arc = BuildArc(IrisTrigDegrees(), 135, 243, true);
    return s_arc;
}

std::span<const IrisDirection> LimbusArcFull()
{
    // Uses the 512-steps-per-turn table, so indices 192 to 346 cover about the same sides as the
    // degree-based half arc, but with more points.
    static const std::vector<IrisDirection> s_arc = BuildArc(IrisTrigTurn512(), 192, 346, true);
    return s_arc;
}

bool SumOnCircle(const IrisMatrix& edges, const IrisMatrix* pMask, std::span<const IrisDirection> arc,
                 const IrisCircle& circle, int64_t& nSum)
{
    nSum = 0;
    int64_t nValid = 0;
    for (const IrisDirection& d : arc) {
        const IrisPoint p = IrisCirclePoint(circle.nX, circle.nY, circle.nR, d.nCos, d.nSin);
        if (!edges.Contains(p.nY, p.nX)) continue;
        if (pMask != nullptr && pMask->Value(p.nY, p.nX) != 0) continue;
        nSum += edges.Value(p.nY, p.nX);
        ++nValid;
    }
    // Example: with 300 arc points, 120 usable points summing to 6000 pass the check (360 > 300)
    // and scale to 6000 * 300 / 120 = 15000; 100 usable points would fail (300 <= 300).
    const int64_t nAll = int64_t(arc.size());
    if (nValid * 3 <= nAll) return false;
    if (nValid < nAll) nSum = nSum * nAll / nValid;
    return true;
}

bool SearchCircle(const IrisMatrix& edges, const IrisMatrix* pMask, std::span<const IrisDirection> arc,
                  IrisCircle& circle, CircleSearchSpec spec)
{
    // The search takes spec by value and halves its steps each pass. Each later pass only tries
    // the winner plus or minus the new step, e.g. step 8 and range 20 give offsets -20, -12, -4,
    // 4, 12, 20, then -4, 0, 4, then step 2, then step 1.
    IrisCircle current = circle;
    IrisCircle best = circle;
    int64_t nBest = 0;
    bool bFound = false;
    while (spec.nStepX >= 1 || spec.nStepY >= 1 || spec.nStepR >= 1) {
        // An axis whose step has reached 0 still uses step 1, but its range is then 0, so only
        // offset 0 is tried on it.
        const int nStepX = std::max(spec.nStepX, 1);
        const int nStepY = std::max(spec.nStepY, 1);
        const int nStepR = std::max(spec.nStepR, 1);
        bool bPassFound = false;
        for (int dx = -spec.nRangeX; dx <= spec.nRangeX; dx += nStepX)
            for (int dy = -spec.nRangeY; dy <= spec.nRangeY; dy += nStepY)
                for (int dr = -spec.nRangeR; dr <= spec.nRangeR; dr += nStepR) {
                    // Once a circle has scored above 0 the current one is
                    // not scored again: after the first pass it is that
                    // pass's winner, whose sum is the best so far. In the
                    // first pass this also passes over the starting circle
                    // when an earlier candidate scored.
                    if (dx == 0 && dy == 0 && dr == 0 && nBest > 0) continue;
                    const IrisCircle candidate{current.nX + dx, current.nY + dy, current.nR + dr};
                    int64_t nSum = 0;
                    if (!SumOnCircle(edges, pMask, arc, candidate, nSum) || nSum <= nBest) continue;
                    nBest = nSum;
                    best = candidate;
                    bPassFound = true;
                }
        if (bPassFound) {
            current = best;
            bFound = true;
        }
        spec.nStepX /= 2;
        spec.nStepY /= 2;
        spec.nStepR /= 2;
        spec.nRangeX = spec.nStepX;
        spec.nRangeY = spec.nStepY;
        spec.nRangeR = spec.nStepR;
        // Example: floor 20, next range 2, radius 21: 21 - 2 < 20, so the radius becomes 22 and
        // the next pass tries 20 to 24.
        if (spec.nRadiusFloor > 0 && current.nR - spec.nRangeR < spec.nRadiusFloor)
            current.nR = spec.nRangeR + spec.nRadiusFloor;
    }
    // When nothing scores, circle is left unchanged.
    if (bFound) circle = best;
    return bFound;
}
