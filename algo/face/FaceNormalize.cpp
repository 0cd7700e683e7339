// Face normalisation: geometric cut from the eye positions, frequency-domain
// smoothing with contrast stretch, and equalisation inside the face mask.
// Every step keeps single precision where the stored templates depend on it.
#include "FaceNormalize.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "FeatureExtractor.h"

namespace {

// Seven stages cover half-spans 1 to 64, so Fft1D can take lengths up to 128, which is FFT_SIZE.
constexpr int FFT_STAGES = 7;
constexpr double PI = 3.14159265358979323846;

// cos(pi / m) and sin(pi / m) for the half-spans m = 1, 2, 4, ..., 64, stored
// in single precision.
struct TwiddleSteps {
    std::array<float, FFT_STAGES> cosines{};
    std::array<float, FFT_STAGES> sines{};
    TwiddleSteps()
    {
        for (int k = 0; k < FFT_STAGES; ++k) {
            cosines[size_t(k)] = float(std::cos(PI / double(1 << k)));
            sines[size_t(k)] = float(std::sin(PI / double(1 << k)));
        }
        cosines[0] = -1.0f;  // cos(pi), sin(pi) exactly
        sines[0] = 0.0f;
    }
};

// The steps are built once, on first use, and every transform shares them. They are rounded to
// float before any butterfly uses them.
const TwiddleSteps& Twiddles()
{
    static const TwiddleSteps s_twiddles;
    return s_twiddles;
}

// Each pair above the diagonal is swapped with its mirror exactly once. The plane holds nSize x
// nSize values, row by row.
void TransposeInPlace(std::vector<float>& plane, int nSize)
{
    for (int r = 0; r < nSize; ++r)
        for (int c = r + 1; c < nSize; ++c) std::swap(plane[size_t(r * nSize + c)], plane[size_t(c * nSize + r)]);
}

}  // namespace

const std::array<float, FFT_SIZE * FFT_SIZE>& FrequencyMask()
{
    static const auto s_mask = [] {
        std::array<float, FFT_SIZE * FFT_SIZE> mask{};
        for (int r = 0; r < FFT_SIZE; ++r)
            for (int c = 0; c < FFT_SIZE; ++c) {
                // d is the distance from (63, 63), and the value is 1 / (1 + (d / 34)^96). That
                // gives 1 at the centre, 0.5 at d = 34 and about 1.7e-7 at d = 40, so the cut is
                // steep.
                const double fDistance = std::sqrt(double((r - 63) * (r - 63) + (c - 63) * (c - 63)));
                mask[size_t(r * FFT_SIZE + c)] = float(1.0 / (1.0 + std::pow(fDistance / 34.0, 96.0)));
            }
        return mask;
    }();
    return s_mask;
}

BYTE SampleBilinear(const BYTE* pImage, int nWidth, int nHeight, float fX, float fY)
{
    // Both coordinates shift by 1e-5 before the bounds test and the truncation, so a value such as
    // 2.999999 truncates to 3.
    fX += 0.00001f;
    fY += 0.00001f;
    // The negated tests also send NaN to 0.
    if (!(fX >= 0.0f) || fX > float(nWidth - 1) || !(fY >= 0.0f) || fY > float(nHeight - 1)) return 0;
    const int nX0 = int(fX);
    const int nY0 = int(fY);
    // At the last column or row the neighbour is the pixel itself, so a point exactly on the far
    // edge does not read past the image.
    const int nX1 = std::min(nX0 + 1, nWidth - 1);
    const int nY1 = std::min(nY0 + 1, nHeight - 1);
    const float fFy = fY - float(nY0);
    auto pixel = [&](int nRow, int nColumn) { return int(pImage[size_t(nRow) * size_t(nWidth) + size_t(nColumn)]); };
    // The value is interpolated down each of the two columns first, then across. Adding 0.50001
    // before truncating rounds to nearest: fA = 10 and fB = 20 at a quarter step right give 12.5 +
    // 0.50001, stored as 13.
    const float fA = float(pixel(nY0, nX0)) + float(pixel(nY1, nX0) - pixel(nY0, nX0)) * fFy;
    const float fB = float(pixel(nY0, nX1)) + float(pixel(nY1, nX1) - pixel(nY0, nX1)) * fFy;
    const float fValue = (fB - fA) * (fX - float(nX0)) + fA + 0.50001f;
    if (fValue > 255.0f) return 255;
    if (fValue < 0.0f) return 0;
    return BYTE(int(fValue));
}

std::optional<std::vector<BYTE>> SampleFace(const BYTE* pImage, int nWidth, int nHeight, const EyePositions& eyes,
                                            const ExtractorSettings& settings)
{
    // The caller's eye record may hold any values: the distance is taken in
    // 64 bits and refused when its square leaves the 32 bits it is defined in.
    const int64_t nDx = int64_t(eyes[0]) - eyes[2];
    const int64_t nDy = int64_t(eyes[1]) - eyes[3];
    if (std::abs(nDx) > 46341 || std::abs(nDy) > 46341) return std::nullopt;  // beyond 32 bits when squared
    const int64_t nSquare = nDx * nDx + nDy * nDy;
    if (nSquare == 0 || nSquare > std::numeric_limits<int32_t>::max()) return std::nullopt;  // equal eyes: no direction
    const float fDistance = float(std::sqrt(double(int32_t(nSquare))));
    const float fHalfX = float(int64_t(eyes[0]) + eyes[2]) * 0.5f;
    const float fHalfY = float(int64_t(eyes[1]) + eyes[3]) * 0.5f;
    const float fInverse = float(1.0 / double(fDistance));
    // This is the unit direction from the second eye to the first. fScale is source pixels per
    // output pixel: eyes 50 apart with a settings distance of 25 give 2.
    const float fCos = float(nDx) * fInverse;
    const float fSin = float(nDy) * fInverse;
    const float fScale = fDistance / float(settings.nEyeDistance);
    const float fCentreX = float(settings.nFaceWidth) * 0.5f;
    const float fEyeRow = float(settings.nEyeDistance) * settings.fEyeRowFactor;

    std::vector<BYTE> face;
    try {
        face.resize(size_t(settings.nFaceWidth) * size_t(settings.nFaceHeight));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Each output pixel is taken relative to the centre column and the eye row, rotated by the eye
    // direction, scaled, and moved onto the eye midpoint. Both eyes therefore land on the eye row,
    // half the settings distance either side of the centre column. Points outside the image sample
    // as 0.
    for (int r = 0; r < settings.nFaceHeight; ++r) {
        const float fV = float(r) - fEyeRow;
        const float fA = fV * fCos;
        const float fB = fV * fSin;
        for (int q = 0; q < settings.nFaceWidth; ++q) {
            const float fU = float(q) - fCentreX;
            const float fSourceY = (fU * fSin + fA) * fScale + fHalfY;
            const float fSourceX = (fU * fCos - fB) * fScale + fHalfX;
            face[size_t(r) * size_t(settings.nFaceWidth) + size_t(q)] =
                SampleBilinear(pImage, nWidth, nHeight, fSourceX, fSourceY);
        }
    }
    return face;
}

std::optional<std::vector<BYTE>> NormalizeFace(const BYTE* pImage, int nWidth, int nHeight, const EyePositions& eyes,
                                               const ExtractorSettings& settings)
{
    std::optional<std::vector<BYTE>> face = SampleFace(pImage, nWidth, nHeight, eyes, settings);
    if (!face) return std::nullopt;
    // Equalisation runs when no smoothing is asked for (switch 0) or when smoothing succeeded.
    // When SmoothInFrequency declines (switch -1, a size other than 128 after rounding up, or no
    // memory), the face comes back as sampled, neither smoothed nor equalised.
    const bool bEqualize = settings.nPhotometricSwitch == 0 ||
                           SmoothInFrequency(*face, settings.nFaceHeight, settings.nFaceWidth,
                                             settings.nPhotometricSwitch) == 1;
    if (bEqualize) EqualizeInMask(*face, settings.nFaceWidth, settings.nFaceHeight, settings.faceMask);
    return face;
}

// This is an in-place radix-2 transform, and nLength must be a power of two no larger than 128.
// Direction 1 uses the negative exponent. Direction -1 uses the positive one and divides by
// nLength, so a forward pass followed by an inverse pass returns the input up to rounding.
void Fft1D(float* pReal, float* pImag, int nLength, int nDirection)
{
    // Bit-reversal reordering.
    for (int i = 1, j = 0; i < nLength; ++i) {
        int nBit = nLength >> 1;
        for (; j & nBit; nBit >>= 1) j ^= nBit;
        j ^= nBit;
        // Swapping only when i < j exchanges each pair once. For length 8 the swaps are 1 with 4
        // and 3 with 6.
        if (i < j) {
            std::swap(pReal[i], pReal[j]);
            std::swap(pImag[i], pImag[j]);
        }
    }
    const TwiddleSteps& twiddles = Twiddles();
    for (int nStage = 0, nHalf = 1; nHalf < nLength; ++nStage, nHalf <<= 1) {
        const float fStepRe = twiddles.cosines[size_t(nStage)];
        const float fStepIm = -float(nDirection) * twiddles.sines[size_t(nStage)];
        // The twiddle starts at 1 and is advanced by complex multiplication with the stage's step,
        // not recomputed. Rounding therefore builds up across the k loop in single precision.
        float fWRe = 1.0f, fWIm = 0.0f;
        for (int k = 0; k < nHalf; ++k) {
            for (int i = k; i < nLength; i += 2 * nHalf) {
                const int j = i + nHalf;
                const float fTRe = fWRe * pReal[j] - fWIm * pImag[j];
                const float fTIm = fWRe * pImag[j] + fWIm * pReal[j];
                pReal[j] = pReal[i] - fTRe;
                pImag[j] = pImag[i] - fTIm;
                pReal[i] = pReal[i] + fTRe;
                pImag[i] = pImag[i] + fTIm;
            }
            const float fNextRe = fWRe * fStepRe - fWIm * fStepIm;
            fWIm = fWRe * fStepIm + fWIm * fStepRe;
            fWRe = fNextRe;
        }
    }
    if (nDirection == -1) {
        for (int i = 0; i < nLength; ++i) {
            pReal[i] /= float(nLength);
            pImag[i] /= float(nLength);
        }
    }
}

// Rows are transformed first. The planes are then transposed so the columns become rows,
// transformed again and transposed back. Both vectors must hold nSize x nSize values.
void Fft2D(std::vector<float>& real, std::vector<float>& imag, int nSize, int nDirection)
{
    for (int r = 0; r < nSize; ++r) Fft1D(&real[size_t(r * nSize)], &imag[size_t(r * nSize)], nSize, nDirection);
    TransposeInPlace(real, nSize);
    TransposeInPlace(imag, nSize);
    for (int r = 0; r < nSize; ++r) Fft1D(&real[size_t(r * nSize)], &imag[size_t(r * nSize)], nSize, nDirection);
    TransposeInPlace(real, nSize);
    TransposeInPlace(imag, nSize);
}

// The diagonal quadrants are exchanged, which moves element (0, 0) to (nHalf, nHalf); applying the
// swap twice restores the plane. Writing in place would overwrite cells not yet read, and every
// call here passes two separate planes.
void SwapQuadrants(float* pDestination, const float* pSource, int nSize)
{
    const int nHalf = nSize / 2;
    for (int r = 0; r < nHalf; ++r)
        for (int c = 0; c < nHalf; ++c) {
            const int nTopLeft = r * nSize + c;
            const int nTopRight = r * nSize + c + nHalf;
            const int nBottomLeft = (r + nHalf) * nSize + c;
            const int nBottomRight = (r + nHalf) * nSize + c + nHalf;
            pDestination[nBottomRight] = pSource[nTopLeft];
            pDestination[nBottomLeft] = pSource[nTopRight];
            pDestination[nTopRight] = pSource[nBottomLeft];
            pDestination[nTopLeft] = pSource[nBottomRight];
        }
}

int SmoothInFrequency(std::span<BYTE> face, int nRows, int nColumns, int nSwitch)
{
    if (face.empty() || nSwitch == -1) return 0;
    // nSize becomes the smallest power of two, at least 2, that covers both sides: 100 x 125 gives
    // 128.
    int nSize = 2;
    while (nSize < nRows || nSize < nColumns) nSize *= 2;
    if (nSize != FFT_SIZE) return 0;  // the stored mask is for 128 x 128 only

    constexpr size_t PLANE = size_t(FFT_SIZE) * FFT_SIZE;
    std::vector<float> real, imag, swappedRe, swappedIm;
    try {
        real.assign(PLANE, 0.0f);
        imag.assign(PLANE, 0.0f);
        swappedRe.assign(PLANE, 0.0f);
        swappedIm.assign(PLANE, 0.0f);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The face sits in the top-left corner, and the rest of the 128 x 128 plane stays zero.
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nColumns; ++c)
            real[size_t(r * FFT_SIZE + c)] = float(face[size_t(r) * size_t(nColumns) + size_t(c)]);

    Fft2D(real, imag, FFT_SIZE, 1);
    imag[0] = 0.0f;
    // The mask's centre lies near the middle of the plane, so the spectrum is moved there, masked,
    // and moved back before the inverse pass.
    SwapQuadrants(swappedRe.data(), real.data(), FFT_SIZE);
    SwapQuadrants(swappedIm.data(), imag.data(), FFT_SIZE);
    const auto& mask = FrequencyMask();
    for (size_t i = 0; i < PLANE; ++i) {
        swappedRe[i] *= mask[i];
        swappedIm[i] *= mask[i];
    }
    SwapQuadrants(real.data(), swappedRe.data(), FFT_SIZE);
    SwapQuadrants(imag.data(), swappedIm.data(), FFT_SIZE);
    Fft2D(real, imag, FFT_SIZE, -1);

    // The range is taken from the absolute real parts over the face area only, so the zero padding
    // does not widen it. With smallest 20 and largest 220 the gain is 1.275, and a magnitude of
    // 120 maps to 127.5, stored as 127.
    float fLargest = 0.0f, fSmallest = 255.0f;
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nColumns; ++c) {
            const float fM = std::fabs(real[size_t(r * FFT_SIZE + c)]);
            if (fM > fLargest) fLargest = fM;
            if (fM < fSmallest) fSmallest = fM;
        }
    // A flat result has no contrast to stretch: it becomes 0 rather than a
    // division by zero.
    const float fRange = fLargest - fSmallest;
    const float fGain = fRange > 0.0f ? 255.0f / fRange : 0.0f;
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nColumns; ++c) {
            const float fM = std::fabs(real[size_t(r * FFT_SIZE + c)]);
            const float fValue = (fM - fSmallest) * fGain;
            face[size_t(r) * size_t(nColumns) + size_t(c)] = BYTE(fValue >= 255.0f ? 255 : (fValue > 0.0f ? int(fValue) : 0));
        }
    return 1;
}

// A histogram is built from the pixels whose mask byte is 1, and each level maps to its cumulative
// share of 255. That table is then applied to every pixel, masked or not, and faceMask needs
// nColumns x nRows bytes. With 1000 masked pixels, 500 of them at or below a level, that level
// maps to 127.5 + 0.50001, stored as 128.
int EqualizeInMask(std::span<BYTE> face, int nColumns, int nRows, std::span<const BYTE> faceMask)
{
    std::array<int, 256> histogram{};
    int nCount = 0;
    const size_t nPixels = size_t(nColumns) * size_t(nRows);
    for (size_t i = 0; i < nPixels; ++i)
        if (faceMask[i] == 1) {
            ++histogram[face[i]];
            ++nCount;
        }
    // An empty mask leaves the face unchanged but still reports 1.
    if (nCount == 0) return 1;
    std::array<BYTE, 256> table{};
    int nCumulative = 0;
    for (int i = 0; i < 256; ++i) {
        nCumulative += histogram[size_t(i)];
        const float fLevel = float(nCumulative * 255) / float(nCount);
        table[size_t(i)] = BYTE(int(double(fLevel) + 0.50001));
    }
    for (size_t i = 0; i < nPixels; ++i) face[i] = table[face[i]];
    return 1;
}
