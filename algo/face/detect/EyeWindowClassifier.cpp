// The eye-window classifier: prefilter, six stages, score.
#include "EyeWindowClassifier.h"

namespace {

// Four-corner lookup. The offsets are built in size_t so that a large row index cannot overflow
// int, and the unsigned difference wraps modulo 2^32 before it is read back as a signed sum.
inline int32_t RectSum(const uint32_t* pIntegral, int nStride, int nX, int nY, int nW, int nH)
{
    const uint32_t* pTop = pIntegral + size_t(nY) * size_t(nStride) + size_t(nX);
    const uint32_t* pBottom = pTop + size_t(nH) * size_t(nStride);
    return static_cast<int32_t>(pBottom[nW] - pBottom[0] - pTop[nW] + pTop[0]);
}

} // namespace

// Walks the kinds in order and takes each kind's count off the index until the index lands in that
// kind's run. Kinds are numbered from 1, and an index past the stage's total gives 0. With stage
// 0's counts {6, 1, 9, ...}, index 6 gives kind 2 and index 7 gives kind 3.
BYTE EyeStageKindAt(const std::array<int, EYE_FEATURE_KINDS>& kindCounts, int nIndex)
{
    for (int t = 0; t < EYE_FEATURE_KINDS; ++t) {
        if (nIndex < kindCounts[size_t(t)])
            return BYTE(t + 1);
        nIndex -= kindCounts[size_t(t)];
    }
    return 0;
}

// Joins the rows both banks share (kind, dy, w, h, weight) with the bank's own dx, threshold and
// polarity, all read at index i.
EyeWeakClassifier EyeStageClassifier(const EyeBankTables& tables, EyeBank bank, int nStage, int i)
{
    const EyeStageShape& shape = tables.stages[size_t(nStage)];
    const EyeStageSide& side = bank == EyeBank::Left ? tables.left[size_t(nStage)] : tables.right[size_t(nStage)];
    const size_t n = size_t(i);
    return EyeWeakClassifier{EyeStageKindAt(shape.kindCounts, i), side.dx[n], shape.dy[n], shape.w[n], shape.h[n],
                             side.threshold[n], side.polarity[n], shape.weight[n]};
}

int32_t EyeFeatureValue(BYTE nKind, int nDx, int nDy, int w, int h, const uint32_t* pIntegral, int nStride, int nX,
                        int nY)
{
    const int c = nX + nDx;
    const int r = nY + nDy;
    auto S = [&](int x, int y, int cw, int ch) { return RectSum(pIntegral, nStride, x, y, cw, ch); };
    switch (nKind) {
    case EYE_EDGE_TOP_BOTTOM: return S(c, r, w, h) - S(c, r + h, w, h);
    case EYE_EDGE_RIGHT_LEFT: return S(c + w, r, w, h) - S(c, r, w, h);
    // Middle rectangle less both side rectangles. One area is added and two are taken, so the
    // areas do not cancel; this is why EyeNormalisedValue and EyePrefilter subtract an area term
    // for this kind only.
    case EYE_CENTRE_BAND: return S(c + w, r, w, h) - S(c, r, w, h) - S(c + 2 * w, r, w, h);
    case EYE_DIAGONAL: return (S(c + w, r, w, h) + S(c, r + h, w, h)) - (S(c, r, w, h) + S(c + w, r + h, w, h));
    case EYE_RING1:
    case EYE_RING2:
    case EYE_RING3: {
        // Border width 1, 2 or 3 for the three ring kinds.
        const int b = nKind - EYE_RING1 + 1;
        const int32_t nOuter = S(c, r, w, h);
        const int32_t nInner = S(c + b, r + b, w - 2 * b, h - 2 * b);
        const int32_t nInnerArea = (w - 2 * b) * (h - 2 * b);
        const int32_t nOuterArea = w * h;
        // Equals the inner area times (border-ring mean minus inner mean), so a flat window gives
        // 0. For w = h = 4 and b = 1 this is (4 x outer - 16 x inner) / 12, with the integer
        // division truncating toward zero.
        return (nInnerArea * nOuter - nOuterArea * nInner) / (nOuterArea - nInnerArea);
    }
    default: return 0;
    }
}

float EyeNormalisedValue(const EyeWeakClassifier& classifier, const uint32_t* pIntegral, int nStride, int nX, int nY,
                         float fN, float fM)
{
    const int32_t nValue = EyeFeatureValue(classifier.kind, classifier.dx, classifier.dy, classifier.w, classifier.h,
                                           pIntegral, nStride, nX, nY);
    float f = float(nValue) * fN;
    if (classifier.kind == EYE_CENTRE_BAND)
        f = f - (float(classifier.w) * float(classifier.h)) * fM;
    return f;
}

int EyePrefilter(const uint32_t* pIntegral, int nStride, int nX, int nY, float fN, float fM)
{
    const int32_t nValue = EyeFeatureValue(EYE_CENTRE_BAND, EYE_PREFILTER.dx, EYE_PREFILTER.dy, EYE_PREFILTER.w,
                                           EYE_PREFILTER.h, pIntegral, nStride, nX, nY);
    // The prefilter's own area is 2 x 1, hence fM times 2. The window passes only when the value
    // is below the threshold.
    const float f = float(nValue) * fN - fM * 2.0f;
    return f < EYE_PREFILTER_THRESHOLD ? 1 : 0;
}

float EyeStageSum(const EyeBankTables& tables, EyeBank bank, int nStage, const uint32_t* pIntegral, int nStride,
                  int nX, int nY, float fN, float fM)
{
    const EyeStageShape& shape = tables.stages[size_t(nStage)];
    float s = 0.0f;
    for (int i = 0; i < int(shape.weight.size()); ++i) {
        const EyeWeakClassifier classifier = EyeStageClassifier(tables, bank, nStage, i);
        if (EyeClassifierFires(classifier, EyeNormalisedValue(classifier, pIntegral, nStride, nX, nY, fN, fM)))
            s = classifier.weight + s;
    }
    return s;
}

int EvalEyeStage(const EyeBankTables& tables, EyeBank bank, int nStage, const uint32_t* pIntegral, int nStride,
                 int nX, int nY, float fN, float fM, int* pnScoreSum)
{
    const EyeStageShape& shape = tables.stages[size_t(nStage)];
    const float s = EyeStageSum(tables, bank, nStage, pIntegral, nStride, nX, nY, fN, fM);
    if (s < shape.fThreshold)
        return 0;
    if (nStage > 0) {
        // Stage 0 only gates. Each later stage adds its margin over the score offset times its
        // gain, truncated toward zero, so a margin below the offset lowers the sum.
        const float fMargin = s - shape.fScoreOffset;
        *pnScoreSum += int(double(fMargin) * shape.dScoreGain);
    }
    return 1;
}

int ClassifyEyeWindow(const EyeBankTables& tables, EyeBank bank, const uint32_t* pIntegral, int nStride, int nX,
                      int nY, float fN, float fM, int* pnScore)
{
    if (!EyePrefilter(pIntegral, nStride, nX, nY, fN, fM))
        return 0;
    int nScoreSum = 0;
    // Stages run in order, and the first failure rejects with *pnScore untouched. After all six
    // pass, the sum of the five scored stages is divided by 5 with truncation.
    for (int k = 0; k < EYE_STAGES; ++k)
        if (!EvalEyeStage(tables, bank, k, pIntegral, nStride, nX, nY, fN, fM, &nScoreSum))
            return 0;
    *pnScore = nScoreSum / 5;
    return 1;
}
