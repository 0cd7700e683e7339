// Eye finding by normalised correlation with a mean face.
#include "EyeFinder.h"

#include <algorithm>
#include <cmath>

namespace {

float SampleClamped(const GreyImage& image, float fX, float fY)
{
    // Clamping keeps the sample inside the image; at the right or bottom edge the neighbour index
    // equals the base, so no read goes out of range.
    fX = std::clamp(fX, 0.0f, float(image.nWidth - 1));
    fY = std::clamp(fY, 0.0f, float(image.nHeight - 1));
    const int nX0 = int(fX), nY0 = int(fY);
    const int nX1 = std::min(nX0 + 1, image.nWidth - 1), nY1 = std::min(nY0 + 1, image.nHeight - 1);
    const float fFx = fX - float(nX0), fFy = fY - float(nY0);
    const float fTop = float(image.At(nX0, nY0)) * (1 - fFx) + float(image.At(nX1, nY0)) * fFx;
    const float fBottom = float(image.At(nX0, nY1)) * (1 - fFx) + float(image.At(nX1, nY1)) * fFx;
    return fTop * (1 - fFy) + fBottom * fFy;
}

// Subtracts the mean and scales the vector to unit length; an all-constant vector stays all zeros,
// because its norm is 0.
void NormalizeUnit(std::vector<float>& values)
{
    double fMean = 0;
    for (float f : values) fMean += f;
    fMean /= double(values.size());
    double fNorm = 0;
    for (float& f : values) {
        f = float(f - fMean);
        fNorm += double(f) * f;
    }
    fNorm = std::sqrt(fNorm);
    if (fNorm > 0)
        for (float& f : values) f = float(f / fNorm);
}

// With eye distance 10 the face is 22 x 24, with eyes on row 6 at x 11 +-5. Each sample with eyes
// is resampled so its eyes land there, normalised, and added. The sum is normalised again. Samples
// without eyes or with unreadable images are skipped; if none remain, the values stay zero.
CEyeFinder::MeanFace MakeMeanFace(const std::vector<FaceSample>& samples, float fEyeDistance)
{
    CEyeFinder::MeanFace face;
    face.fEyeDistance = fEyeDistance;
    // The inner face only (brows, eyes, nose, mouth): hair and background
    // differ too much between sets to help find the scale.
    face.nWidth = int(2.2f * fEyeDistance);
    face.nHeight = int(2.4f * fEyeDistance);
    face.fCentreX = float(face.nWidth) / 2.0f;
    face.fEyeRow = 0.6f * fEyeDistance;
    face.values.assign(size_t(face.nWidth) * size_t(face.nHeight), 0.0f);
    int nCount = 0;
    for (const FaceSample& sample : samples) {
        if (!sample.HasEyes()) continue;
        const std::optional<GreyImage> image = LoadGreyImage(sample.strPath);
        if (!image) continue;
        const EyePair eyes{sample.fFirstX, sample.fFirstY, sample.fSecondX, sample.fSecondY, 0};
        std::vector<float> patch =
            SampleCanonical(*image, eyes, face.nWidth, face.nHeight, face.fCentreX, face.fEyeRow, fEyeDistance);
        NormalizeUnit(patch);
        for (size_t i = 0; i < patch.size(); ++i) face.values[i] += patch[i];
        ++nCount;
    }
    NormalizeUnit(face.values);
    return face;
}

// This holds the best-scoring placement seen so far across ScanAt calls.
struct Placement {
    float fDistance = 0, fAngle = 0;
    EyePair eyes;
};

// Scans the image at one eye distance and angle: the image is resampled so
// that the face would have the mean face's scale, then every position is
// scored by normalised correlation.
// pNear: when given, only placements whose eye midpoint lies within nRadius
// scan pixels of that image point are scored.
void ScanAt(const GreyImage& image, const CEyeFinder::MeanFace& face, float fDistance, float fAngle, Placement& best,
            const EyePair* pNear = nullptr, int nRadius = 0)
{
    // Example: mean-face eye distance 10 and trial distance 50 give fK 0.2, so a 200 x 200 image
    // becomes a 50 x 50 scan (40 plus 2 x 5 padding).
    const float fK = face.fEyeDistance / fDistance;  // scan pixels per image pixel
    // The padding of half an eye distance lets the face sit partly outside the image; clamped
    // sampling fills it with edge pixels.
    const int nPad = int(face.fEyeDistance / 2);
    const int nScanW = int(float(image.nWidth) * fK) + 2 * nPad;
    const int nScanH = int(float(image.nHeight) * fK) + 2 * nPad;
    // A scan smaller than the mean face can hold no placement, so this distance is skipped.
    if (nScanW < face.nWidth || nScanH < face.nHeight) return;
    const float fCos = std::cos(fAngle), fSin = std::sin(fAngle);
    const float fCx = float(image.nWidth) / 2, fCy = float(image.nHeight) / 2;
    auto toImage = [&](float fA, float fB, float& fX, float& fY) {
        // The scan centre maps to the image centre, and scan axes are turned by fAngle into image
        // axes.
        const float fU = (fA - float(nScanW) / 2) / fK, fV = (fB - float(nScanH) / 2) / fK;
        fX = fCx + fU * fCos - fV * fSin;
        fY = fCy + fU * fSin + fV * fCos;
    };
    std::vector<float> scan(size_t(nScanW) * size_t(nScanH));
    for (int b = 0; b < nScanH; ++b)
        for (int a = 0; a < nScanW; ++a) {
            float fX, fY;
            toImage(float(a), float(b), fX, fY);
            scan[size_t(b) * size_t(nScanW) + size_t(a)] = SampleClamped(image, fX, fY);
        }
    // Integral images of the values and their squares for window statistics.
    std::vector<double> sum(size_t(nScanW + 1) * size_t(nScanH + 1), 0.0), square(sum.size(), 0.0);
    for (int b = 0; b < nScanH; ++b)
        for (int a = 0; a < nScanW; ++a) {
            const double f = scan[size_t(b) * size_t(nScanW) + size_t(a)];
            const size_t i = size_t(b + 1) * size_t(nScanW + 1) + size_t(a + 1);
            sum[i] = f + sum[i - 1] + sum[i - size_t(nScanW + 1)] - sum[i - size_t(nScanW + 1) - 1];
            square[i] = f * f + square[i - 1] + square[i - size_t(nScanW + 1)] - square[i - size_t(nScanW + 1) - 1];
        }
    auto boxSum = [&](const std::vector<double>& table, int a, int b) {
        const size_t nStride = size_t(nScanW + 1);
        const size_t nTop = size_t(b) * nStride, nBottom = size_t(b + face.nHeight) * nStride;
        return table[nBottom + size_t(a + face.nWidth)] - table[nTop + size_t(a + face.nWidth)] - table[nBottom + size_t(a)] +
               table[nTop + size_t(a)];
    };
    const double fCount = double(face.nWidth) * face.nHeight;
    int nA0 = 0, nA1 = nScanW - face.nWidth, nB0 = 0, nB1 = nScanH - face.nHeight;
    // Only top-left positions within nRadius scan pixels of the one that would put the mean face's
    // eye midpoint on the given eyes' midpoint are scored.
    if (pNear != nullptr) {
        // Image point to scan pixel: the inverse of toImage.
        const float fX = (pNear->fFirstX + pNear->fSecondX) / 2 - fCx, fY = (pNear->fFirstY + pNear->fSecondY) / 2 - fCy;
        const float fA = (fX * fCos + fY * fSin) * fK + float(nScanW) / 2 - face.fCentreX;
        const float fB = (-fX * fSin + fY * fCos) * fK + float(nScanH) / 2 - face.fEyeRow;
        nA0 = std::max(nA0, int(fA) - nRadius);
        nA1 = std::min(nA1, int(fA) + nRadius);
        nB0 = std::max(nB0, int(fB) - nRadius);
        nB1 = std::min(nB1, int(fB) + nRadius);
    }
    for (int b = nB0; b <= nB1; ++b)
        for (int a = nA0; a <= nA1; ++a) {
            const double fSum = boxSum(sum, a, b);
            // This is the sum of squared deviations (n times the variance), so dividing the dot
            // product by its root gives a correlation. Flat windows are skipped.
            const double fVariance = boxSum(square, a, b) - fSum * fSum / fCount;
            if (fVariance <= 1e-6) continue;
            double fDot = 0;
            for (int y = 0; y < face.nHeight; ++y) {
                const float* pScan = &scan[size_t(b + y) * size_t(nScanW) + size_t(a)];
                const float* pFace = &face.values[size_t(y) * size_t(face.nWidth)];
                for (int x = 0; x < face.nWidth; ++x) fDot += double(pScan[x]) * pFace[x];
            }
            // The face values have zero mean and unit norm, so the dot product with the raw scan
            // equals that with the centred scan; the score lies in [-1, 1].
            const float fScore = float(fDot / std::sqrt(fVariance));
            // A strictly greater score is required, so ties keep the earlier placement.
            if (fScore <= best.eyes.fScore) continue;
            best.fDistance = fDistance;
            best.fAngle = fAngle;
            best.eyes.fScore = fScore;
            const float fEyeB = float(b) + face.fEyeRow;
            // The first eye sits at the larger scan a, which is the larger image x for small
            // angles, as EyePair requires.
            toImage(float(a) + face.fCentreX + face.fEyeDistance / 2, fEyeB, best.eyes.fFirstX, best.eyes.fFirstY);
            toImage(float(a) + face.fCentreX - face.fEyeDistance / 2, fEyeB, best.eyes.fSecondX, best.eyes.fSecondY);
        }
}

}  // namespace

std::vector<float> SampleCanonical(const GreyImage& image, const EyePair& eyes, int nWidth, int nHeight,
                                   float fCentreX, float fEyeRow, float fEyeDistance)
{
    const float fDx = eyes.fFirstX - eyes.fSecondX, fDy = eyes.fFirstY - eyes.fSecondY;
    const float fD = std::sqrt(fDx * fDx + fDy * fDy);
    // The patch axes follow the second-to-first eye direction. fScale maps patch pixels to image
    // pixels, so u = centre + distance/2 lands exactly on the first eye.
    const float fCos = fDx / fD, fSin = fDy / fD, fScale = fD / fEyeDistance;
    const float fMidX = (eyes.fFirstX + eyes.fSecondX) / 2, fMidY = (eyes.fFirstY + eyes.fSecondY) / 2;
    std::vector<float> patch(size_t(nWidth) * size_t(nHeight));
    for (int v = 0; v < nHeight; ++v)
        for (int u = 0; u < nWidth; ++u) {
            const float fU = float(u) - fCentreX, fV = float(v) - fEyeRow;
            patch[size_t(v) * size_t(nWidth) + size_t(u)] =
                SampleClamped(image, fMidX + (fU * fCos - fV * fSin) * fScale, fMidY + (fU * fSin + fV * fCos) * fScale);
        }
    return patch;
}

GreyImage MirrorImage(const GreyImage& image)
{
    // Column x takes source column width-1-x; the size is unchanged.
    GreyImage mirror = image;
    for (int y = 0; y < image.nHeight; ++y)
        for (int x = 0; x < image.nWidth; ++x)
            mirror.pixels[size_t(y) * size_t(image.nWidth) + size_t(x)] = image.At(image.nWidth - 1 - x, y);
    return mirror;
}

void CEyeFinder::Learn(const std::vector<FaceSample>& samples)
{
    // The coarse face uses eye distance 10 and the fine face 20; Find needs Learn to have run
    // first.
    m_coarse = MakeMeanFace(samples, 10.0f);
    m_fine = MakeMeanFace(samples, 20.0f);
}

EyePair CEyeFinder::Find(const GreyImage& image) const
{
    // Coarse pass: eye distances from 22% to 62% of the shorter side in steps of x1.03, at angles
    // -15..15 degrees in steps of 5. Fine pass: +-5% of the coarse distance in 1% steps and +-4
    // degrees in 1-degree steps, only within 4 scan pixels of the coarse eye midpoint. The start
    // score of -2 lies below any correlation, so the first valid placement wins.
    constexpr float DEGREE = 3.14159265f / 180.0f;
    Placement coarse;
    coarse.eyes.fScore = -2;
    const float fSide = float(std::min(image.nWidth, image.nHeight));
    for (float fDistance = 0.22f * fSide; fDistance <= 0.62f * fSide; fDistance *= 1.03f)
        for (int nAngle = -15; nAngle <= 15; nAngle += 5) ScanAt(image, m_coarse, fDistance, float(nAngle) * DEGREE, coarse);
    Placement fine;
    fine.eyes.fScore = -2;
    // The bound 1.051 rather than 1.05 lets float accumulation of 0.01 steps still reach the 1.05
    // factor.
    for (float fFactor = 0.95f; fFactor <= 1.051f; fFactor += 0.01f)
        for (int nAngle = -4; nAngle <= 4; nAngle += 1)
            ScanAt(image, m_fine, coarse.fDistance * fFactor, coarse.fAngle + float(nAngle) * DEGREE, fine, &coarse.eyes, 4);
    return fine.eyes;
}
