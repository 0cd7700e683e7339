// Limbus location: the radius from brightness profiles left and right of the
// pupil, then two circle searches on the sides of the iris.
#include "Limbus.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "CircleSearch.h"

namespace
{
constexpr int BORDER_CLEARANCE = 10;   // the pupil centre must lie this far inside the half image
constexpr int FEW_RADII = 10;          // fewer profile radii than this: take the middle of the range
constexpr int PROFILE_FIRST_DEGREE = 180;
constexpr int PROFILE_LAST_DEGREE = 210;  // left of the pupil and slightly down, below the upper lid
constexpr int MIN_PROFILE_RADIUS = 36;    // profile edges closer than this are collarette or pupil
constexpr int PAIR_WINDOW = 14;           // the other side's edge is looked for this close to the first
constexpr std::array<int, 9> SMOOTH_9{4, 8, 16, 23, 26, 23, 16, 8, 4};
constexpr std::array<int, 17> SMOOTH_17{1, 3, 4, 6, 8, 10, 12, 13, 14, 13, 12, 10, 8, 6, 4, 3, 1};

// Grey samples of one side, one row per radius from the start radius out.
std::vector<std::array<int, PROFILE_LAST_DEGREE - PROFILE_FIRST_DEGREE + 1>> SampleSide(const IrisMatrix& image,
                                                                                          const IrisCircle& pupil, int nFirst,
                                                                                          int nLast, bool bRight)
{
    const IrisTrigTable& trig = IrisTrigDegrees();
    std::vector<std::array<int, PROFILE_LAST_DEGREE - PROFILE_FIRST_DEGREE + 1>> samples;
    for (int r = nFirst; r <= nLast; ++r) {
        std::array<int, PROFILE_LAST_DEGREE - PROFILE_FIRST_DEGREE + 1> row{};
        for (int a = PROFILE_FIRST_DEGREE; a <= PROFILE_LAST_DEGREE; ++a) {
            const int nCos = bRight ? -trig.cosines[size_t(a)] : trig.cosines[size_t(a)];
            const IrisPoint p = IrisCirclePoint(pupil.nX, pupil.nY, r, nCos, trig.sines[size_t(a)]);
            if (!image.Contains(p.nY, p.nX)) return samples;
            row[size_t(a - PROFILE_FIRST_DEGREE)] = image.Value(p.nY, p.nX);
        }
        samples.push_back(row);
    }
    return samples;
}

// Mean iris brightness per radius, leaving out the brightest 1 % (eyelashes'
// highlights, remaining reflections); then smoothed and differentiated.
std::vector<int> ProfileEdges(const std::vector<std::array<int, PROFILE_LAST_DEGREE - PROFILE_FIRST_DEGREE + 1>>& samples,
                              int nStartRadius)
{
    int64_t counts[256] = {};
    int64_t nTotal = 0;
    for (const auto& row : samples)
        for (int v : row) {
            ++counts[std::clamp(v, 0, 255)];
            ++nTotal;
        }
    int nCut = 240;
    int64_t nAtOrAbove = 0;
    for (int t = 255; t >= 1; --t) {
        nAtOrAbove += counts[t];
        if (nAtOrAbove * 100 > nTotal) {
            nCut = t;
            break;
        }
    }
    std::vector<int> profile;
    for (const auto& row : samples) {
        int64_t nSum = 0;
        int nCount = 0;
        for (int v : row)
            if (v < nCut) {
                nSum += v;
                ++nCount;
            }
        profile.push_back(nCount > 0 ? int(nSum / nCount) : 0);
    }
    std::vector<int> edges = IrisDifference1D(IrisConvolve1D(profile, SMOOTH_9, 0));
    for (size_t i = 0; i < edges.size(); ++i)
        if (nStartRadius + int(i) < MIN_PROFILE_RADIUS) edges[i] = 0;
    return edges;
}

struct RadiusVote {
    int nScore;
    int nIndex;
};

// The first side's strongest edge paired with the other side's strongest edge
// near it.
RadiusVote PairEdges(const std::vector<int>& first, const std::vector<int>& other)
{
    const IrisExtreme peak = IrisMaximum(first);
    const int nLow = std::max(peak.nIndex - PAIR_WINDOW, 1);
    const int nHigh = std::min(peak.nIndex + PAIR_WINDOW, int(other.size()) - 1);
    if (nLow > nHigh) return {2 * peak.nValue, peak.nIndex};
    const IrisExtreme match = IrisMaximum(std::span<const int>(other).subspan(size_t(nLow), size_t(nHigh - nLow + 1)));
    const int nIndex = nLow + match.nIndex;
    return {peak.nValue + match.nValue, (peak.nIndex + nIndex + 1) / 2};
}
}  // namespace

int EstimateIrisRadius(const IrisMatrix& image, const IrisCircle& pupil, IrisRadiusRange range, int& nScore)
{
    nScore = LIMBUS_START_THRESHOLD;
    if (pupil.nX < BORDER_CLEARANCE || pupil.nY < BORDER_CLEARANCE || pupil.nX >= image.Cols() - BORDER_CLEARANCE ||
        pupil.nY >= image.Rows() - BORDER_CLEARANCE || pupil.nR <= 0)
        return IRIS_ERR_GEOMETRY;
    const int nStart = std::max(5 * pupil.nR / 4, range.nMin);
    if (nStart >= range.nMax) return IRIS_ERR_GEOMETRY;
    if (range.nMax - nStart < FEW_RADII) return (range.nMax + nStart + 1) / 2;

    const std::vector<int> left = ProfileEdges(SampleSide(image, pupil, nStart, range.nMax, false), nStart);
    const std::vector<int> right = ProfileEdges(SampleSide(image, pupil, nStart, range.nMax, true), nStart);
    const size_t nLeft = left.size();
    const size_t nRight = right.size();
    if (nLeft > 2 * nRight || nRight > 2 * nLeft) {
        // One side ran out of the image early: only the longer one is trusted.
        const IrisExtreme peak = IrisMaximum(nLeft > nRight ? left : right);
        nScore = 2 * peak.nValue;
        return nStart + peak.nIndex;
    }
    if (nLeft == 0) return IRIS_ERR_GEOMETRY;  // not a single radius inside the image
    const RadiusVote fromLeft = PairEdges(left, right);
    const RadiusVote fromRight = PairEdges(right, left);
    const RadiusVote& chosen = fromRight.nScore >= fromLeft.nScore ? fromRight : fromLeft;
    nScore = chosen.nScore;
    return nStart + chosen.nIndex;
}

int RefineLimbus(const IrisMatrix& image, int nPupilRadius, int nThreshold, IrisCircle& iris, LimbusScale scale)
{
    const bool bHalf = scale == LimbusScale::Half;
    if (nPupilRadius >= iris.nR) return IRIS_ERR_ARGUMENT;
    const IrisRect rc = IrisClampRect(image, {iris.nY - iris.nR - 10, iris.nY + iris.nR + 10, iris.nX - iris.nR - 20, iris.nX + iris.nR + 20});
    IrisCircle circle{iris.nX - rc.nLeft, iris.nY - rc.nTop, iris.nR};
    const int nCropRows = rc.nBottom - rc.nTop + 1;
    const int nCropCols = rc.nRight - rc.nLeft + 1;
    if (nCropRows < 10 || nCropCols < 10 || circle.nX <= 0 || circle.nX >= nCropCols - 1) return IRIS_ERR_GEOMETRY;
    IrisMatrix crop(IRIS_KIND_BYTE);
    if (int n = IrisCrop(crop, image, rc); n != IRIS_OK) return n;

    const int nSmallest = std::max(std::max(5 * nPupilRadius / 4, nPupilRadius + 10), bHalf ? 36 : 75);
    CircleSearchSpec spec = bHalf ? CircleSearchSpec{4, 0, 4, 2, 1, 2, 0} : CircleSearchSpec{2, 2, 2, 2, 2, 2, 0};
    if (circle.nR - spec.nRangeR < nSmallest) {
        spec.nRangeR = std::max((spec.nRangeR + circle.nR - nSmallest + 1) / 2, 1);
        circle.nR = nSmallest + spec.nRangeR;
    }

    // Brightness rising away from the centre column is positive on both sides.
    IrisMatrix smooth(IRIS_KIND_INT), edges(IRIS_KIND_INT), mask(IRIS_KIND_BYTE);
    const std::span<const int> kernel = bHalf ? std::span<const int>(SMOOTH_9) : std::span<const int>(SMOOTH_17);
    if (int n = IrisConvolveRows(smooth, crop, kernel, 0); n != IRIS_OK) return n;
    if (int n = IrisDifferenceX(edges, smooth); n != IRIS_OK) return n;
    if (int n = mask.Resize(edges.Rows(), edges.Cols()); n != IRIS_OK) return n;
    for (int r = 0; r < edges.Rows(); ++r)
        for (int c = 0; c < edges.Cols(); ++c) {
            if (c < circle.nX) edges.At32(r, c) = -edges.At32(r, c);
            // Eyelashes and lid borders are sharper than the limbus.
            mask.At8(r, c) = std::abs(int64_t(edges.At32(r, c))) > nThreshold ? 255 : 0;
        }

    if (SearchCircle(edges, &mask, bHalf ? LimbusArcHalf() : LimbusArcFull(), circle, spec))
        iris = {circle.nX + rc.nLeft, circle.nY + rc.nTop, circle.nR};
    return IRIS_OK;
}

int LocateLimbus(const IrisMatrix& cleaned, const IrisCircle& pupil, IrisRadiusRange irisRange, IrisCircle& iris)
{
    IrisMatrix half(IRIS_KIND_BYTE);
    if (int n = IrisDecimate(half, cleaned, 2); n != IRIS_OK) return n;
    const IrisRadiusRange halfRange{irisRange.nMin / 2, irisRange.nMax / 2};
    if (halfRange.nMax - halfRange.nMin < 11) return IRIS_ERR_GEOMETRY;
    const IrisCircle halfPupil{pupil.nX / 2, pupil.nY / 2, pupil.nR / 2};

    int nScore = 0;
    const int nEstimate = EstimateIrisRadius(half, halfPupil, halfRange, nScore);
    if (nEstimate < 0) return nEstimate;
    if (nEstimate <= 9) return IRIS_ERR_GEOMETRY;

    IrisCircle circle{halfPupil.nX, halfPupil.nY, nEstimate};
    if (int n = RefineLimbus(half, halfPupil.nR, nScore, circle, LimbusScale::Half); n != IRIS_OK) return n;
    circle = {2 * circle.nX, 2 * circle.nY, 2 * circle.nR};
    if (int n = RefineLimbus(cleaned, pupil.nR, nScore / 2, circle, LimbusScale::Full); n != IRIS_OK) return n;
    iris = circle;
    return IRIS_OK;
}
