// The face detector's cascade: preparation of the tables, integral images,
// window normalisation and the evaluation of one window.
#include "FaceCascade.h"

#include <cmath>
#include <new>

namespace {

// Fraction bits the feature thresholds are shifted to; PrepareFaceCascade shifts by this value
// minus the model's head[0].
constexpr int PREPARED_FRACTION_BITS = 17;

// Rectangle sum from an integral image. Cells wrap modulo 2^32, so the sum is
// taken in unsigned arithmetic; a rectangle inside a window never exceeds
// 400 x 255^2, so the unsigned result is the exact sum.
inline uint32_t RectSum(const uint32_t* pIntegral, int nStride, int nX, int nY, int nW, int nH)
{
    const uint32_t* pTop = pIntegral + size_t(nY) * size_t(nStride) + size_t(nX);
    const uint32_t* pBottom = pTop + size_t(nH) * size_t(nStride);
    return pBottom[nW] - pBottom[0] - pTop[nW] + pTop[0];
}

// Reads a wrapped unsigned value as two's complement, which C++20 defines for every value.
inline int32_t Signed(uint32_t n) { return static_cast<int32_t>(n); }

// Signed 32-bit products that wrap, as the fixed-point feature values do on
// extreme windows.
inline int32_t WrapMul(int32_t a, int32_t b) { return Signed(uint32_t(a) * uint32_t(b)); }
// Like WrapMul, these keep sums and differences of feature values out of signed overflow by
// working in unsigned arithmetic.
inline int32_t WrapSub(int32_t a, int32_t b) { return Signed(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapAdd(int32_t a, int32_t b) { return Signed(uint32_t(a) + uint32_t(b)); }

// Inner area times (border-ring mean minus inner mean). A flat window gives 0, so only the inverse
// deviation scales the value and no offset term is needed.
inline int32_t RingValue(const uint32_t* pIntegral, int nStride, int nX, int nY, int nW, int nH, int nBorder,
                         int32_t nInvDeviation)
{
    const int32_t nOuter = Signed(RectSum(pIntegral, nStride, nX, nY, nW, nH));
    const int nInnerW = nW - 2 * nBorder;
    const int nInnerH = nH - 2 * nBorder;
    const int32_t nInner = Signed(RectSum(pIntegral, nStride, nX + nBorder, nY + nBorder, nInnerW, nInnerH));
    const int32_t nInnerArea = nInnerW * nInnerH;
    const int32_t nOuterArea = nW * nH;
    // At most 102000 x 324 per product: no overflow; the division truncates.
    const int32_t nRing = (nOuter * nInnerArea - nInner * nOuterArea) / (nOuterArea - nInnerArea);
    return WrapMul(nRing, nInvDeviation);
}

} // namespace

// Edge right-left and diagonal features place two rectangles side by side and the centre band
// places three; the other kinds cover one width.
int CascadeFeatureSpanX(const CascadeFeature& feature)
{
    switch (feature.kind) {
    case CASCADE_EDGE_RIGHT_LEFT:
    case CASCADE_DIAGONAL: return 2 * feature.width;
    case CASCADE_CENTRE_BAND: return 3 * feature.width;
    default: return feature.width;
    }
}

// Top-bottom and diagonal features stack two rectangles; every other kind covers one height.
int CascadeFeatureSpanY(const CascadeFeature& feature)
{
    switch (feature.kind) {
    case CASCADE_EDGE_TOP_BOTTOM:
    case CASCADE_DIAGONAL: return 2 * feature.height;
    default: return feature.height;
    }
}

// Works in place and is not idempotent, because a second call shifts again. Weights and stage
// thresholds are both divided by 32, so stage sums stay comparable with their thresholds. For
// example, weight 16777216 becomes 524288.
void PrepareFaceCascade(FaceCascadeModel& model)
{
    const int nShift = PREPARED_FRACTION_BITS - model.head[0];
    for (int i = 0; i < FACE_FEATURES; ++i) {
        CascadeFeature& feature = model.features[size_t(i)];
        feature.threshold >>= nShift;   // arithmetic: floors negative thresholds
        feature.weight >>= 5;
    }
    for (int32_t& nThreshold : model.stageThresholds)
        nThreshold >>= 5;
    // Scaled in unsigned arithmetic, so a large base wraps instead of overflowing; 170393 becomes
    // 1363144.
    for (int32_t& nBase : model.scoreBases)
        nBase = Signed(uint32_t(nBase) * 8u);
}

// Each cell holds the sum of all pixels above and left of it: the cell above plus the running sum
// of the current row. pIntegral must hold (nWidth + 1) x (nHeight + 1) cells. A 2 x 2 image 1 2 /
// 3 4 gives the rows 0 0 0, 0 1 3 and 0 4 10.
void BuildIntegralImage(const BYTE* pImage, int nWidth, int nHeight, uint32_t* pIntegral)
{
    const size_t nStride = size_t(nWidth) + 1;
    for (size_t c = 0; c < nStride; ++c)
        pIntegral[c] = 0;
    for (int r = 0; r < nHeight; ++r) {
        const BYTE* pRow = pImage + size_t(r) * size_t(nWidth);
        uint32_t* pAbove = pIntegral + size_t(r) * nStride;
        uint32_t* pCell = pAbove + nStride;
        uint32_t nRowSum = 0;
        pCell[0] = 0;
        for (int c = 0; c < nWidth; ++c) {
            nRowSum += pRow[c];
            pCell[c + 1] = pAbove[c + 1] + nRowSum;
        }
    }
}

// Same scheme as BuildIntegralImage with each pixel squared; one square is at most 65025.
void BuildSquaredIntegralImage(const BYTE* pImage, int nWidth, int nHeight, uint32_t* pIntegral)
{
    const size_t nStride = size_t(nWidth) + 1;
    for (size_t c = 0; c < nStride; ++c)
        pIntegral[c] = 0;
    for (int r = 0; r < nHeight; ++r) {
        const BYTE* pRow = pImage + size_t(r) * size_t(nWidth);
        uint32_t* pAbove = pIntegral + size_t(r) * nStride;
        uint32_t* pCell = pAbove + nStride;
        uint32_t nRowSum = 0;
        pCell[0] = 0;
        for (int c = 0; c < nWidth; ++c) {
            nRowSum += uint32_t(pRow[c]) * pRow[c];
            pCell[c + 1] = pAbove[c + 1] + nRowSum;
        }
    }
}

bool NormaliseFaceWindow(uint32_t nSum, uint32_t nSquaredSum, int nFractionBits, int32_t& nInvDeviation,
                         int32_t& nOffset)
{
    // 0.0025 is 1/400, the pixel count of a 20 x 20 window, so the variance is the mean square
    // less the squared mean.
    const float fMean = float(nSum) * 0.0025f;
    const float fDeviation = float(std::sqrt(double(nSquaredSum) * 0.0025 - double(fMean) * double(fMean)));
    // Also refuses the NaN of a negative variance that rounding can give.
    if (!(fDeviation >= 9.0f))
        return false;
    // A pixel p maps to (p x nInvDeviation + nOffset) / 2^F = 130 + 40 (p - mean) / deviation. For
    // F = 10, mean 100 and deviation 20, nInvDeviation is 2048, nOffset is -71680, and p = 120
    // gives 170.
    const float fOne = float(int64_t(1) << nFractionBits);
    nInvDeviation = int32_t((40.0f * fOne) / fDeviation);
    nOffset = int32_t(130.0f * fOne - float(nInvDeviation) * fMean);
    return true;
}

// Feature offsets are relative to the window corner (nLeft, nTop). Rectangle sums are scaled by
// the inverse deviation with wrapping multiplication.
int32_t CascadeFeatureValue(const CascadeFeature& feature, const uint32_t* pIntegral, int nStride, int nLeft,
                            int nTop, int32_t nInvDeviation, int32_t nOffset)
{
    const int a = nLeft + feature.x;
    const int b = nTop + feature.y;
    const int w = feature.width;
    const int h = feature.height;
    auto R = [&](int x, int y, int cw, int ch) { return Signed(RectSum(pIntegral, nStride, x, y, cw, ch)); };
    switch (feature.kind) {
    case CASCADE_EDGE_TOP_BOTTOM: return WrapMul(R(a, b, w, h) - R(a, b + h, w, h), nInvDeviation);
    case CASCADE_EDGE_RIGHT_LEFT: return WrapMul(R(a + w, b, w, h) - R(a, b, w, h), nInvDeviation);
    case CASCADE_CENTRE_BAND:
        // Twice the middle less the whole 3w strip equals the middle less both sides. With each
        // pixel normalised as p x nInvDeviation + nOffset, one added area and two taken areas
        // leave -w x h x nOffset, which is subtracted here. In the other kinds the areas cancel.
        return WrapSub(WrapMul(2 * R(a + w, b, w, h) - R(a, b, 3 * w, h), nInvDeviation),
                       WrapMul(w * h, nOffset));
    case CASCADE_DIAGONAL:
        return WrapMul(R(a + w, b, w, h) + R(a, b + h, w, h) - R(a, b, w, h) - R(a + w, b + h, w, h),
                       nInvDeviation);
    case CASCADE_RING1: return RingValue(pIntegral, nStride, a, b, w, h, 1, nInvDeviation);
    case CASCADE_RING2: return RingValue(pIntegral, nStride, a, b, w, h, 2, nInvDeviation);
    case CASCADE_RING3: return RingValue(pIntegral, nStride, a, b, w, h, 3, nInvDeviation);
    default: return 0;
    }
}

// Release runs first, so a rebuild drops the old arrays. The arrays are zero-filled and allocated
// without throwing. If any allocation fails, all are released and the function returns false,
// leaving IsBuilt false.
bool CFaceCascade::Build(const FaceCascadeModel& prepared)
{
    Release();
    auto bytes = [] { return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[FACE_FEATURE_SLOTS]()); };
    auto words = [] { return std::unique_ptr<int32_t[]>(new (std::nothrow) int32_t[FACE_FEATURE_SLOTS]()); };
    m_pKind = bytes();
    m_pX = bytes();
    m_pY = bytes();
    m_pWidth = bytes();
    m_pHeight = bytes();
    m_pPolarity = bytes();
    m_pThreshold = words();
    m_pWeight = words();
    if (!m_pKind || !m_pX || !m_pY || !m_pWidth || !m_pHeight || !m_pPolarity || !m_pThreshold || !m_pWeight) {
        Release();
        return false;
    }
    m_model = prepared;
    for (auto& row : m_anKindCounts)
        row.fill(0);
    // Counts are kept for stages 2 to 18 only. Column 0 and rows 0 and 1 stay zero, and a kind
    // outside 1 to 7 is neither counted nor copied.
    for (int k = 2; k < FACE_STAGES; ++k) {
        for (int i = prepared.stageBounds[size_t(k)]; i < prepared.stageBounds[size_t(k) + 1]; ++i) {
            const BYTE nKind = prepared.features[size_t(i)].kind;
            if (nKind >= 1 && nKind <= FACE_FEATURE_KINDS)
                ++m_anKindCounts[size_t(k)][nKind];
        }
    }
    // Stable grouping by kind inside each stage's own slot range: for kinds 1 to 7 in turn, the
    // stage's features of that kind are copied in table order. Stage 2 (slots 2 to 6, counts {2,
    // 0, 3, ...}) puts its kind-1 features in slots 2 and 3 and its kind-3 features in slots 4 to
    // 6.
    for (int k = 2; k < FACE_STAGES; ++k) {
        int nOut = prepared.stageBounds[size_t(k)];
        for (int t = 1; t <= FACE_FEATURE_KINDS; ++t) {
            for (int i = prepared.stageBounds[size_t(k)]; i < prepared.stageBounds[size_t(k) + 1]; ++i) {
                const CascadeFeature& feature = prepared.features[size_t(i)];
                if (feature.kind != t)
                    continue;
                m_pKind[nOut] = feature.kind;
                m_pX[nOut] = feature.x;
                m_pY[nOut] = feature.y;
                m_pWidth[nOut] = feature.width;
                m_pHeight[nOut] = feature.height;
                m_pPolarity[nOut] = feature.polarity;
                m_pThreshold[nOut] = feature.threshold;
                m_pWeight[nOut] = feature.weight;
                ++nOut;
            }
        }
    }
    return true;
}

// Frees only the working arrays; m_model and the kind counts stay as they were.
void CFaceCascade::Release()
{
    m_pKind.reset();
    m_pX.reset();
    m_pY.reset();
    m_pWidth.reset();
    m_pHeight.reset();
    m_pPolarity.reset();
    m_pThreshold.reset();
    m_pWeight.reset();
}

CascadeFeature CFaceCascade::WorkingFeature(int i) const
{
    return CascadeFeature{m_pKind[i], m_pX[i], m_pY[i], m_pWidth[i], m_pHeight[i], m_pPolarity[i],
                          m_pThreshold[i], m_pWeight[i]};
}

// The kind comes from the caller, because StageSum passes only a range that Build filled with that
// kind. The weights of voting features are summed with wrapping.
int32_t CFaceCascade::EvaluateKindRange(int nKind, int nFirst, int nCount, const uint32_t* pIntegral, int nStride,
                                        int nLeft, int nTop, int32_t nInvDeviation, int32_t nOffset) const
{
    int32_t nSum = 0;
    for (int i = nFirst; i < nFirst + nCount; ++i) {
        const CascadeFeature feature{BYTE(nKind), m_pX[i], m_pY[i], m_pWidth[i], m_pHeight[i], m_pPolarity[i],
                                     m_pThreshold[i], m_pWeight[i]};
        const int32_t nValue = CascadeFeatureValue(feature, pIntegral, nStride, nLeft, nTop, nInvDeviation, nOffset);
        if (CascadeFeatureVotes(feature, nValue))
            nSum = WrapAdd(nSum, feature.weight);
    }
    return nSum;
}

// Walks the kind runs in the order Build laid them out, starting at the stage's first slot and
// stepping past each run; an empty run adds 0. Meaningful only for stages 2 to 18, whose counts
// Build filled.
int32_t CFaceCascade::StageSum(int nStage, const uint32_t* pIntegral, int nStride, int nLeft, int nTop,
                               int32_t nInvDeviation, int32_t nOffset) const
{
    int32_t nSum = 0;
    int nFirst = m_model.stageBounds[size_t(nStage)];
    for (int t = 1; t <= FACE_FEATURE_KINDS; ++t) {
        const int nCount = m_anKindCounts[size_t(nStage)][size_t(t)];
        if (nCount == 0 && t != 1)
            continue;
        nSum = WrapAdd(nSum, EvaluateKindRange(t, nFirst, nCount, pIntegral, nStride, nLeft, nTop, nInvDeviation,
                                               nOffset));
        nFirst += nCount;
    }
    return nSum;
}

// nRows is not read; all 19 stages run.
int CFaceCascade::EvaluateWindow(const uint32_t* pIntegral, int nStride, int /*nRows*/, int nLeft, int nTop,
                                 int32_t nInvDeviation, int32_t nOffset, float* pScore) const
{
    return EvaluateStages(FACE_STAGES, pIntegral, nStride, nLeft, nTop, nInvDeviation, nOffset, pScore);
}

int CFaceCascade::EvaluateStages(int nStages, const uint32_t* pIntegral, int nStride, int nLeft, int nTop,
                                 int32_t nInvDeviation, int32_t nOffset, float* pScore) const
{
    // Stages 0 and 1 hold one feature each, read from the table itself.
    for (int k = 0; k < 2 && k < nStages; ++k) {
        const CascadeFeature& feature = m_model.features[size_t(k)];
        if (!CascadeFeatureVotes(feature, CascadeFeatureValue(feature, pIntegral, nStride, nLeft, nTop,
                                                              nInvDeviation, nOffset)))
            return 0;
    }
    float fScore = 0.0f;
    for (int k = 2; k < nStages; ++k) {
        const int32_t nSum = StageSum(k, pIntegral, nStride, nLeft, nTop, nInvDeviation, nOffset);
        const int32_t nThreshold = m_model.stageThresholds[size_t(k)];
        // A sum equal to the threshold passes.
        if (nSum < nThreshold)
            return 0;
        // Each scored stage (15 to 18) adds 500 x (sum - threshold) / (threshold - base). This is
        // 0 at the threshold and 500 once the margin equals threshold - base. For stage 15 with
        // the listed constants prepared (threshold 15724690, base 1363144), a margin of 14361546
        // adds 500.
        if (k >= FACE_SCORED_FIRST_STAGE) {
            const double dBase = m_model.scoreBases[size_t(k - FACE_SCORED_FIRST_STAGE)];
            fScore = float(double(fScore) +
                           (double(nSum) - double(nThreshold)) * 500.0 / (double(nThreshold) - dBase));
        }
    }
    if (pScore)
        *pScore = float(double(fScore) * (1.0 / 6.0));
    return 1;
}
