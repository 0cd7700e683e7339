// The eye candidate search over three resampled copies of a face crop.
#include "EyeCandidates.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <memory>

#include "FaceCascade.h"
#include "FaceImage.h"
#include "core/Checked.h"

void EyeCandidateList::Add(const EyeCandidate& candidate)
{
    const int nCapacity = int(records.size());
    if (*pnCount < nCapacity) {
        records[size_t(*pnCount)] = candidate;
        ++*pnCount;
        return;
    }
    // With an empty span there is no weakest record to compare, so a full zero-capacity list drops
    // every candidate instead of reading records[0].
    if (nCapacity == 0)
        return;
    size_t nWeakest = 0;
    for (size_t i = 1; i < size_t(nCapacity); ++i)
        if (records[i].nScore < records[nWeakest].nScore)
            nWeakest = i;
    if (candidate.nScore > records[nWeakest].nScore)
        records[nWeakest] = candidate;
}

void ResizeNearest(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nWidth, int nHeight, BYTE* pOut)
{
    const float fStepX = float(nSourceWidth) / float(nWidth);
    const float fStepY = float(nSourceHeight) / float(nHeight);
    // Samples fall at the centre of each step, with a tiny bias against a centre sitting just
    // below a whole number. Example: 100 source columns to 40 gives step 2.5 and start 1.25, so
    // columns 1, 3, 6, 8 and so on, ending at 98.
    const float fStartX = float(double(fStepX * 0.5f) + 0.00001);
    const float fStartY = float(double(fStepY * 0.5f) + 0.00001);
    float fy = fStartY;
    for (int j = 0; j < nHeight; ++j) {
        // The running sums are accumulated as they are; the clamps only guard
        // against a last step rounded past the edge.
        const int nRow = std::min(int(fy), nSourceHeight - 1);
        float fx = fStartX;
        for (int i = 0; i < nWidth; ++i) {
            const int nCol = std::min(int(fx), nSourceWidth - 1);
            pOut[size_t(j) * size_t(nWidth) + size_t(i)] = pSource[size_t(nRow) * size_t(nSourceWidth) + size_t(nCol)];
            fx = fx + fStepX;
        }
        fy = fy + fStepY;
    }
}

void ResampleBox2x2(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nWidth, int nHeight, BYTE* pOut)
{
    const float fStepX = float(nSourceWidth) / float(nWidth);
    const float fStepY = float(nSourceHeight) / float(nHeight);
    const size_t nStride = size_t(nSourceWidth);
    for (int i = 0; i < nHeight; ++i) {
        const int nRow = std::min(int(float(i) * fStepY), nSourceHeight - 1);
        const BYTE* p = pSource + size_t(nRow) * nStride;
        for (int j = 0; j < nWidth; ++j) {
            const int nCol = std::min(int(float(j) * fStepX), nSourceWidth - 1);
            int nValue;
            // Each output pixel starts at the top-left of its step and is averaged with its right
            // and lower neighbours. On the last source row or column the missing neighbours are
            // left out, so nothing past the source is read. Integer division truncates: (10 + 11 +
            // 11 + 11) / 4 gives 10.
            if (nRow < nSourceHeight - 1 && nCol < nSourceWidth - 1)
                nValue = (p[nCol] + p[nCol + 1] + p[nStride + size_t(nCol)] + p[nStride + size_t(nCol) + 1]) / 4;
            else if (nRow < nSourceHeight - 1)
                nValue = (p[nCol] + p[nStride + size_t(nCol)]) / 2;
            else if (nCol < nSourceWidth - 1)
                nValue = (p[nCol] + p[nCol + 1]) / 2;
            else
                nValue = p[nCol];
            pOut[size_t(i) * size_t(nWidth) + size_t(j)] = BYTE(nValue);
        }
    }
}

int EstimateFaceAxis(const BYTE* pCrop, int w, int h)
{
    // The crop is shrunk to 40 columns with its aspect kept. Example: a 100 x 120 crop gives hh =
    // 48, while a 100 x 45 crop gives 18 and is refused.
    const int hh = int((int64_t(40) * h) / w);
    if (hh < 20)
        return -1;
    std::unique_ptr<BYTE[]> pCopy = AllocateBytes(size_t(40) * size_t(hh));
    if (!pCopy)
        return -1;
    ResizeNearest(pCrop, w, h, 40, hh, pCopy.get());
    float afC[40] = {};
    for (int j = 9; j <= 30; ++j) {
        float a = 0.0f, b = 0.0f;
        for (int r = 0; r < 15; ++r) {
            const float p = float(pCopy[size_t(r) * 40 + size_t(j)]);
            a = a + p;
            b = b + p * p;
        }
        const float fMean = a * 0.0666666701f;
        const float fMeanSq = b * 0.0666666701f;
        // A flat column can round to a tiny negative variance: it is as flat
        // as a zero one, not a NaN that would spread through the smoothing.
        const float fVariance = std::max(0.0f, fMeanSq - fMean * fMean);
        const float fDeviation = float(std::sqrt(double(fVariance)));
        // Columns are scored by mean over deviation, times 10. A column with almost no spread gets
        // a fixed 10000 instead of a huge or undefined ratio.
        afC[j] = double(fDeviation) < 0.05 ? 10000.0f : (fMean / fDeviation) * 10.0f;
    }
    // The smoothing reads afC and writes afD, then copies back, so each average uses unsmoothed
    // neighbours. Columns 9 and 30 feed the ends but are not smoothed themselves.
    float afD[40] = {};
    for (int j = 10; j <= 29; ++j)
        afD[j] = ((afC[j + 1] + afC[j - 1]) + afC[j]) * 0.333333343f;
    for (int j = 10; j <= 29; ++j)
        afC[j] = afD[j];
    // The axis is searched only in columns 17 to 22 of 40. When no smoothed score is above 0,
    // column 17 is kept.
    int nBest = 17;
    float fBest = 0.0f;
    for (int j = 17; j <= 22; ++j)
        if (afC[j] > fBest) {
            nBest = j;
            fBest = afC[j];
        }
    // The centre of the chosen shrunk column is mapped back to crop pixels as (2 * nBest + 1) * w
    // / 80, truncated. Example: w = 120 and nBest = 20 give 4920 * 0.0125 = 61.5, so 61.
    return int((double(nBest * w) * 2.0 + double(w)) * 0.0125);
}

EyePassSize EyePassSizeFor(int w, int h, int nShortSide)
{
    EyePassSize size{};
    const float fSide = float(nShortSide);
    // The shorter side becomes nShortSide, and the longer one is scaled by the same factor and
    // truncated. Example: a 100 x 130 crop with side 60 gives scale 0.6 and a 60 x 78 pass.
    if (h > w) {
        size.fScale = fSide / float(w);
        size.nWidth = nShortSide;
        size.nHeight = int(float(h) * size.fScale);
    } else if (h < w) {
        size.fScale = fSide / float(h);
        size.nHeight = nShortSide;
        size.nWidth = int(float(w) * size.fScale);
    } else {
        size.fScale = fSide / float(h);
        size.nWidth = size.nHeight = nShortSide;
    }
    return size;
}

bool NormaliseEyeWindow(uint32_t nSum, uint32_t nSquaredSum, bool bRightScan, float& fN, float& fM)
{
    // 288 is the window's 24 x 12 pixel count. fN and fM map a pixel p to p * fN + fM = (p - mean)
    // / deviation * 40 + 130. Example: mean 100 and deviation 20 give fN = 2 and fM = -70, so 120
    // maps to 170.
    const float fMean = float(double(nSum) * (1.0 / 288.0));
    // The largest squared sum, 288 * 255 * 255, is above 2^24, so rounding to single can drop low
    // bits. The left scan keeps the exact integer.
    const double dSquared = bRightScan ? double(float(nSquaredSum)) : double(nSquaredSum);
    const double dMeanSq = dSquared * (1.0 / 288.0);
    const double dVariance = dMeanSq - double(fMean * fMean);
    if (dVariance < 0.0)
        return false;
    const float fDeviation = float(std::sqrt(dVariance));
    if (fDeviation < 8.0f)
        return false;
    const float r = 1.0f / fDeviation;
    fN = r * 40.0f;
    fM = 130.0f - (fMean * r) * 40.0f;
    return true;
}

namespace {

inline uint32_t WindowSum(const uint32_t* pIntegral, size_t nStride, int x, int y)
{
    // The tables have stride W + 1. Unsigned wraparound in the middle terms cancels out, so the
    // result is exact while the true window sum fits in 32 bits.
    const uint32_t* pTop = pIntegral + size_t(y) * nStride + size_t(x);
    const uint32_t* pBottom = pTop + size_t(EYE_WINDOW_HEIGHT) * nStride;
    return pBottom[EYE_WINDOW_WIDTH] - pBottom[0] - pTop[EYE_WINDOW_WIDTH] + pTop[0];
}

} // namespace

int FindEyeCandidates(const EyeBankTables& tables, const BYTE* pCrop, const int32_t anBox[4], EyeCandidateList left,
                      EyeCandidateList right)
{
    const int w = anBox[2] - anBox[0];
    const int h = anBox[3] - anBox[1];
    if (h <= 20 || w <= 20)
        return 0;
    // Without an axis, nAxis is -1 and fAxis is negative. With W = 60 and scale 0.5, dEnd = -20.5
    // gives nEnd = -20, so the left scan is empty and the right scan covers the whole width.
    const int nAxis = EstimateFaceAxis(pCrop, w, h);
    *left.pnCount = 0;
    *right.pnCount = 0;
    // The counts are cleared once, above, so candidates from all three passes collect in the same
    // lists and compete for their places.
    for (int nPass = 1; nPass <= 3; ++nPass) {
        const EyePassSize size = EyePassSizeFor(w, h, EYE_PASS_SHORT_SIDES[nPass - 1]);
        const int W = size.nWidth, H = size.nHeight;
        const float fInvScale = float(1.0 / double(size.fScale));
        const float fAxis = float(nAxis) * size.fScale;
        // The left scan takes windows whose right edge, x + 23, ends before the axis plus 5% of W.
        // The right scan takes those starting after the axis minus 5%, so the two bands overlap.
        // Example: W = 60 and fAxis = 30 give nEnd = 10 and nStart = 27.
        const double dHalf = double(W) * 0.05;
        const double dEnd = double(fAxis) + dHalf - 23.0;
        const int nEnd = dEnd < double(W - 23) ? int(dEnd) : W - 23;
        const double dStart = double(fAxis) - dHalf;
        const int nStart = dStart > 0.0 ? int(dStart) : 0;

        size_t cbPass = 0, nCells = 0;
        if (!CheckedMul(size_t(W), size_t(H), cbPass) || !CheckedMul(size_t(W) + 1, size_t(H) + 1, nCells))
            return 1;
        std::unique_ptr<BYTE[]> pPass = AllocateBytes(cbPass);
        std::unique_ptr<uint32_t[]> pIntegral(new (std::nothrow) uint32_t[nCells]);
        std::unique_ptr<uint32_t[]> pSquared(new (std::nothrow) uint32_t[nCells]);
        if (!pPass || !pIntegral || !pSquared)
            return 1;
        ResampleBox2x2(pCrop, w, h, W, H, pPass.get());
        BuildIntegralImage(pPass.get(), W, H, pIntegral.get());
        BuildSquaredIntegralImage(pPass.get(), W, H, pSquared.get());
        const size_t nStride = size_t(W) + 1;

        auto evaluate = [&](int x, int y, bool bRight) {
            float fN = 0.0f, fM = 0.0f;
            if (!NormaliseEyeWindow(WindowSum(pIntegral.get(), nStride, x, y), WindowSum(pSquared.get(), nStride, x, y),
                                    bRight, fN, fM))
                return;
            int nScore = 0;
            if (!ClassifyEyeWindow(tables, bRight ? EyeBank::Right : EyeBank::Left, pIntegral.get(), int(nStride), x,
                                   y, fN, fM, &nScore))
                return;
            EyeCandidate candidate{};
            candidate.nPass = nPass;
            // Window pixel centres (x + 0.5) are scaled back to crop pixels and offset by the box.
            // Example: scale 0.5 and x = 10 give nLeft = anBox[0] + 21 and nRight = anBox[0] + 67.
            candidate.nLeft = anBox[0] + int((float(x) + 0.5f) * fInvScale);
            candidate.nTop = anBox[1] + int((float(y) + 0.5f) * fInvScale);
            candidate.nRight = anBox[0] + int((float(x + 23) + 0.5f) * fInvScale);
            candidate.nBottom = anBox[1] + int((float(y + 11) + 0.5f) * fInvScale);
            candidate.nCentreX = (candidate.nLeft + candidate.nRight) / 2;
            candidate.nCentreY = (candidate.nTop + candidate.nBottom) / 2;
            candidate.nWindowX = x;
            candidate.nWindowY = y;
            candidate.nScore = nScore;
            (bRight ? right : left).Add(candidate);
        };
        // Only the upper half is scanned: y < H / 2 - 11 keeps the window's last row, y + 11,
        // above H / 2. Example: H = 78 allows y up to 26, whose last row is 37.
        for (int y = 0; y < H / 2 - 11; y += 2)
            for (int x = 0; x < nEnd; x += 2)
                evaluate(x, y, false);
        for (int y = 0; y < H / 2 - 11; y += 2)
            for (int x = nStart; x < W - 23; x += 2)
                evaluate(x, y, true);
    }
    return 1;
}
