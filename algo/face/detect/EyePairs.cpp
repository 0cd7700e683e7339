// Eye points from candidate windows, eye-pair patches and the pair detectors.
#include "EyePairs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

void EyeRingWeights(int nKind, int w, int h, float& fA, float& fB)
{
    // k is the ring's border width, 1 to 3. With these weights, fA * outer sum - fB * inner sum
    // equals the inner area times the ring mean minus the inner mean. Example: a 6 x 4 box with k
    // = 1 has inner area 8 of 24, so fA = 0.5 and fB = 1.5.
    const int k = nKind - EYE_RING1 + 1;
    const int nInner = (w - 2 * k) * (h - 2 * k);
    const int nOuter = w * h;
    fA = float(nInner) / float(nOuter - nInner);
    fB = float(nOuter) / float(nOuter - nInner);
}

int ClusterEyeSide(const int32_t anBox[4], std::span<const EyeCandidate> candidates, std::span<EyePoint> points)
{
    const int W = anBox[2] - anBox[0];
    const int H = anBox[3] - anBox[1];
    if (W <= 0 || H <= 0)
        return 0;
    // Both grids cover every crop pixel: counts holds how many candidate centres fell on that
    // pixel, and best holds the highest score among them.
    std::vector<int32_t> counts(size_t(W) * size_t(H), 0), best(size_t(W) * size_t(H), 0);
    for (const EyeCandidate& candidate : candidates) {
        const int x = candidate.nCentreX - anBox[0];
        const int y = candidate.nCentreY - anBox[1];
        if (x < 0 || x >= W || y < 0 || y >= H)
            continue;   // centres lie in the crop; this only guards the grid
        const size_t nCell = size_t(y) * size_t(W) + size_t(x);
        ++counts[nCell];
        best[nCell] = std::max(best[nCell], candidate.nScore);
    }
    struct Found {
        EyePoint point;
        int32_t nBest;
    };
    std::vector<Found> found;
    // Points are chosen per tile of tw x th pixels. Example: W = 120 gives 3 x 2 tiles.
    const int tw = W / 50 + 1;
    const int th = tw / 2 + 1;
    for (int y0 = 0; y0 < H; y0 += th)
        for (int x0 = 0; x0 < W; x0 += tw) {
            int nBestCount = 0, nBestScore = 0, nBestX = 0, nBestY = 0;
            for (int y = y0; y < std::min(y0 + th, H); ++y)
                for (int x = x0; x < std::min(x0 + tw, W); ++x) {
                    const size_t nCell = size_t(y) * size_t(W) + size_t(x);
                    // In each tile the pixel with the most centres wins, then the one with the
                    // higher best score, then the first in row order. The count test keeps an
                    // empty cell from ever winning.
                    if (counts[nCell] > nBestCount || (counts[nCell] == nBestCount && counts[nCell] >= 1 &&
                                                      best[nCell] > nBestScore)) {
                        nBestCount = counts[nCell];
                        nBestScore = best[nCell];
                        nBestX = x;
                        nBestY = y;
                    }
                }
            // A tile with a winning pixel gives one point: that pixel in image coordinates,
            // weighted by its count.
            if (nBestCount >= 1)
                found.push_back(Found{EyePoint{anBox[0] + nBestX, anBox[1] + nBestY, float(nBestCount)}, nBestScore});
        }
    // More points than the list holds: the strongest (most candidates, then
    // the best score, then the earlier tile) stay, still in tile order.
    if (found.size() > points.size()) {
        std::vector<size_t> order(found.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (found[a].point.fCount != found[b].point.fCount)
                return found[a].point.fCount > found[b].point.fCount;
            return found[a].nBest > found[b].nBest;
        });
        order.resize(points.size());
        std::sort(order.begin(), order.end());
        std::vector<Found> kept;
        for (size_t i : order)
            kept.push_back(found[i]);
        found.swap(kept);
    }
    for (size_t i = 0; i < found.size(); ++i)
        points[i] = found[i].point;
    return int(found.size());
}

void ClusterEyeCandidates(const int32_t anBox[4], std::span<const EyeCandidate> left,
                          std::span<const EyeCandidate> right, std::span<EyePoint> leftPoints,
                          std::span<EyePoint> rightPoints, int* pnLeftPoints, int* pnRightPoints)
{
    *pnLeftPoints = ClusterEyeSide(anBox, left, leftPoints);
    *pnRightPoints = ClusterEyeSide(anBox, right, rightPoints);
}

int EyePatchSamplePositions(int x1, int y1, int x2, int y2, EyePatchPositions& positions)
{
    // A pair is refused when the first point is not left of the second, or when |dy| exceeds
    // 0.5774 * dx. Callers treat any non-zero result as success.
    if (x1 >= x2)
        return 0;
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;
    const float fAbsDy = float(std::llabs(dy));
    if (fAbsDy > 0.5774f * float(dx))
        return 0;
    // Both grids start 5/6 of the eye distance left of the midpoint and half of it above, and
    // steps grow with the distance.
    const float d = float(std::sqrt(double(dx * dx + dy * dy)));
    const float cx = float(int64_t(x1) + x2) * 0.5f;
    const float cy = float(int64_t(y1) + y2) * 0.5f;
    const float fStepX = float(int(d * 1.6666666f + 0.5f) + 1) * 0.04f;
    const float fStepY = float(int(d + 0.5f) + 1) * 0.06666667f;
    // Pairs tilted more than 0.0699 * dx are sampled along the eye line, rotated about the
    // midpoint, and return 2. Flatter pairs use an axis-aligned grid and return 1.
    if (fAbsDy > 0.0699f * float(dx)) {
        const float fInv = 1.0f / d;
        const float fCos = fInv * float(dx);
        const float fSin = float(dy) * fInv;
        const int nUOff = -int(d * 0.8333333f + 0.5f);
        // Converting a negative value to int truncates toward zero, so nVOff is -d / 2 rounded
        // toward zero.
        const int nVOff = int(double(d) * -0.5);
        float v = fStepY * 0.5f + 0.00001f;
        for (int i = 0; i < EYE_PATCH_HEIGHT; ++i) {
            const float vi = float(int(v) + nVOff);
            float u = fStepX * 0.5f + 0.00001f;
            for (int j = 0; j < EYE_PATCH_WIDTH; ++j) {
                const float ui = float(int(u) + nUOff);
                positions[size_t(i * EYE_PATCH_WIDTH + j)] = {int(ui * fCos + (cx - vi * fSin)),
                                                              int(ui * fSin + vi * fCos + cy)};
                u = u + fStepX;
            }
            v = v + fStepY;
        }
        return 2;
    }
    // Example: eyes at (100, 100) and (160, 100) give d = 60, x0 = 80 and y0 = 70, with fStepX =
    // 101 * 0.04 = 4.04 and fStepY = 61 / 15, about 4.07.
    const int x0 = int(cx - d * 0.8333333f);
    const int y0 = int(cy - d * 0.5f);
    float v = (fStepY + 1.0f) * 0.5f;
    for (int i = 0; i < EYE_PATCH_HEIGHT; ++i) {
        float u = (fStepX + 1.0f) * 0.5f;
        for (int j = 0; j < EYE_PATCH_WIDTH; ++j) {
            positions[size_t(i * EYE_PATCH_WIDTH + j)] = {x0 + int(u - 0.49986792f), y0 + int(v - 0.49986792f)};
            u = u + fStepX;
        }
        v = v + fStepY;
    }
    return 1;
}

int SampleEyePairPatch(const BYTE* pImage, int nWidth, int nHeight, int x1, int y1, int x2, int y2,
                       EyePairPatch& patch)
{
    EyePatchPositions positions;
    if (!EyePatchSamplePositions(x1, y1, x2, y2, positions))
        return 0;
    std::array<int, EYE_PATCH_VALUES> samples{};
    int nOutside = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto [x, y] = positions[i];
        if (x >= 0 && x < nWidth && y >= 0 && y < nHeight) {
            samples[i] = pImage[size_t(y) * size_t(nWidth) + size_t(x)];
        } else {
            samples[i] = 0;
            ++nOutside;
        }
    }
    // Samples off the image count as 0, and 94 or more of them refuse the patch.
    if (float(nOutside) > 93.75f)
        return 0;
    float fSum = 0.0f;
    for (int p : samples)
        fSum = fSum + float(p);
    const float fMean = fSum * 0.0026666667f;
    float fSquares = 0.0f;
    // The squares are summed from the last sample back to the first; another order would round
    // differently in single precision.
    for (size_t i = samples.size(); i-- > 0;) {
        const float fDiff = float(samples[i]) - fMean;
        fSquares = fSquares + fDiff * fDiff;
    }
    const float fVariance = fSquares * 0.0026666667f;
    // A patch without spread cannot be normalised: refused here rather than
    // left to a division by zero and NaN comparisons.
    if (!(fVariance > 0.0f))
        return 0;
    const float fDeviation = float(std::sqrt(double(fVariance)));
    const float fInv = 1.0f / fDeviation;
    for (size_t i = 0; i < samples.size(); ++i)
        patch[i] = ((float(samples[i]) - fMean) * fInv) * 40.0f + 130.0f;
    return 1;
}

void BuildPatchIntegral(const EyePairPatch& patch, EyePatchIntegral& integral)
{
    constexpr int nStride = EYE_PATCH_WIDTH + 1;
    // The table has a zero first row and column. Each cell adds the running column sum to the cell
    // on its left, so cell (r + 1, c + 1) holds the sum of rows 0 to r and columns 0 to c.
    integral.fill(0.0f);
    std::array<float, EYE_PATCH_WIDTH> columnSums{};
    for (int r = 0; r < EYE_PATCH_HEIGHT; ++r)
        for (int c = 0; c < EYE_PATCH_WIDTH; ++c) {
            columnSums[size_t(c)] = columnSums[size_t(c)] + patch[size_t(r * EYE_PATCH_WIDTH + c)];
            integral[size_t((r + 1) * nStride + c + 1)] = integral[size_t((r + 1) * nStride + c)] + columnSums[size_t(c)];
        }
}

namespace {

inline float PatchSum(const EyePatchIntegral& I, int c, int r, int w, int h)
{
    constexpr int nStride = EYE_PATCH_WIDTH + 1;
    const float fBottomRight = I[size_t((r + h) * nStride + c + w)];
    const float fTopRight = I[size_t(r * nStride + c + w)];
    const float fBottomLeft = I[size_t((r + h) * nStride + c)];
    const float fTopLeft = I[size_t(r * nStride + c)];
    // This is the sum of the w x h block whose top-left is column c, row r, taken from four table
    // corners.
    return ((fBottomRight - fTopRight) - fBottomLeft) + fTopLeft;
}

} // namespace

float EyePairFeatureValue(const EyeWeakClassifier& k, float fRingA, float fRingB, const EyePatchIntegral& I)
{
    const int c = k.dx, r = k.dy, w = k.w, h = k.h;
    // By kind: top block minus the block below it; right block minus the left; the middle of three
    // blocks minus the outer two, as 2 * middle - all three; the two off-diagonal blocks minus the
    // two diagonal ones.
    switch (k.kind) {
    case EYE_EDGE_TOP_BOTTOM: return PatchSum(I, c, r, w, h) - PatchSum(I, c, r + h, w, h);
    case EYE_EDGE_RIGHT_LEFT: return PatchSum(I, c + w, r, w, h) - PatchSum(I, c, r, w, h);
    case EYE_CENTRE_BAND: return 2.0f * PatchSum(I, c + w, r, w, h) - PatchSum(I, c, r, 3 * w, h);
    case EYE_DIAGONAL:
        return ((PatchSum(I, c + w, r, w, h) + PatchSum(I, c, r + h, w, h)) - PatchSum(I, c, r, w, h)) -
               PatchSum(I, c + w, r + h, w, h);
    case EYE_RING1:
    case EYE_RING2:
    case EYE_RING3: {
        // A ring feature weighs a block against its inner block, b pixels in on each side, using
        // fRingA and fRingB. An unknown kind gives 0.
        const int b = k.kind - EYE_RING1 + 1;
        return fRingA * PatchSum(I, c, r, w, h) - fRingB * PatchSum(I, c + b, r + b, w - 2 * b, h - 2 * b);
    }
    default: return 0.0f;
    }
}

float EvalEyePairDetector(const EyePatchIntegral& integral, const EyePairDetector& detector)
{
    float fSum = 0.0f;
    size_t nRing = 0;
    // The detector's sum is the total weight of the weak classifiers that fire.
    for (size_t i = 0; i < detector.weight.size(); ++i) {
        const EyeWeakClassifier classifier{EyeStageKindAt(detector.kindCounts, int(i)), detector.dx[i], detector.dy[i],
                                           detector.w[i], detector.h[i], detector.threshold[i], detector.polarity[i],
                                           detector.weight[i]};
        float fA = 0.0f, fB = 0.0f;
        // Ring classifiers take ringA and ringB entries in the order they appear, so those entries
        // must match the ring classifiers one for one.
        if (classifier.kind >= EYE_RING1) {
            fA = detector.ringA[nRing];
            fB = detector.ringB[nRing];
            ++nRing;
        }
        if (EyeClassifierFires(classifier, EyePairFeatureValue(classifier, fA, fB, integral)))
            fSum = fSum + classifier.weight;
    }
    return fSum;
}

int ScoreEyePair(const EyePairTables& tables, const EyePairPatch& patch, float* pfScore)
{
    EyePatchIntegral integral;
    BuildPatchIntegral(patch, integral);
    // The clamp keeps the conversion to int defined for very large values. A prefilter value not
    // strictly below its threshold refuses the pair before any detector runs.
    const float fPrefilter = EyePairFeatureValue(EYE_PAIR_PREFILTER, 0.0f, 0.0f, integral);
    // Truncated first, as the stored prefilter compares an integer value.
    if (!(float(int(std::clamp(fPrefilter, -2.0e9f, 2.0e9f))) < EYE_PAIR_PREFILTER.threshold))
        return 0;
    float fAccumulator = 0.0f;
    // Every detector must reach its threshold or the pair is refused. Detectors from
    // EYE_PAIR_FIRST_SCORED on add 50 plus their margin times the gain. Example: margin 0.5 and
    // gain 20 add 60, and a total of 300 gives a score of 60.
    for (int k = 0; k < EYE_PAIR_DETECTORS; ++k) {
        const EyePairDetector& detector = tables.detectors[size_t(k)];
        const float fSum = EvalEyePairDetector(integral, detector);
        if (fSum < detector.fThreshold)
            return 0;
        if (k >= EYE_PAIR_FIRST_SCORED)
            fAccumulator = fAccumulator + float(double(fSum - detector.fThreshold) * detector.dScoreGain + 50.0);
    }
    *pfScore = fAccumulator * 0.2f;
    return 1;
}
