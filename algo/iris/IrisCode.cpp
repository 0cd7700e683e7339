// Iris code encoder.
#include "IrisCode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "GaborKernels.h"

namespace
{
constexpr int NOISE = 255;
constexpr int HALF_POLAR_ROWS = POLAR_ROWS / 2;
constexpr int HALF_POLAR_COLS = POLAR_COLS / 2;
// Six kernels, each applied at the full and at the half polar resolution.
constexpr int CODE_BLOCKS = 2 * GABOR_KERNEL_COUNT;

// dx squared is never negative, so the division truncates downward: apex (100, 50), divisor 40 and
// x = 120 give 50 + 400 / 40 = 60.
int64_t ParabolaRow(int64_t x, int nApexX, int nApexY, int nDivisor)
{
    const int64_t dx = x - nApexX;
    return nApexY + dx * dx / nDivisor;
}

// One block of 128 bytes: bit 7 - k of byte j is the sign of the kernel's
// response centred at radial row nFirstRow + k nRowStep, angle nFirstCol + j nColStep.
void FilterBlock(const IrisMatrix& polar, const GaborKernel& kernel, int nUsedHalfRows, int nFirstRow, int nRowStep,
                 int nFirstCol, int nColStep, BYTE* pBlock)
{
    const int nCols = polar.Cols();
    const int nSide = 2 * kernel.nHalf + 1;
    std::vector<BYTE> window(static_cast<size_t>(nSide));
    // One byte per angular position j; its eight bits come from eight radial centres, bit 7 from
    // the innermost.
    for (int j = 0; j < IRIS_POSITIONS; ++j) {
        BYTE byte = 0;
        const int nCentreCol = nFirstCol + j * nColStep;
        for (int k = 0; k < RADIAL_SAMPLES; ++k) {
            const int nCentreRow = nFirstRow + k * nRowStep;
            int64_t nSum = 0;
            // Only nUsedHalfRows kernel rows either side of the centre are summed; with the calls
            // below the full scale reads polar rows 0 to 64 of 80 and the half scale rows 0 to 32
            // of 40.
            for (int i = -nUsedHalfRows; i <= nUsedHalfRows; ++i) {
                // The angle wraps around the full turn.
                const BYTE* pRow = polar.Bytes() + size_t(nCentreRow + i) * size_t(nCols);
                // The loops bring the start column into 0 .. nCols - 1 once; the inner step then
                // wraps it at nCols.
                int nCol = nCentreCol - kernel.nHalf;
                while (nCol < 0) nCol += nCols;
                while (nCol >= nCols) nCol -= nCols;
                for (int t = 0; t < nSide; ++t) {
                    window[size_t(t)] = pRow[nCol];
                    if (++nCol == nCols) nCol = 0;
                }
                const int16_t* pKernel = kernel.values.data() + size_t(i + kernel.nHalf) * size_t(nSide);
                int32_t nRowSum = 0;  // at most 33 taps of 1024 x 255
                for (int t = 0; t < nSide; ++t) nRowSum += int32_t(pKernel[t]) * window[size_t(t)];
                nSum += nRowSum;
            }
            // Only a strictly positive response sets the bit; a zero sum leaves it clear.
            if (nSum > 0) byte |= BYTE(0x80 >> k);
        }
        pBlock[j] = byte;
    }
}
}  // namespace

int BuildNoiseImage(IrisMatrix& noise, IrisRect& box, int nWidth, int nHeight, const IrisCircle& pupil,
                    const IrisCircle& iris, IrisLidRecord lids)
{
    // Two pixels of margin: an iris of radius 100 gives a 205 x 205 box.
    const int nReach = iris.nR + 2;
    box = {iris.nY - nReach, iris.nY + nReach, iris.nX - nReach, iris.nX + nReach};
    if (int n = noise.Resize(2 * nReach + 1, 2 * nReach + 1); n != IRIS_OK) return n;
    const int64_t nPupilR2 = int64_t(pupil.nR) * pupil.nR;
    const int64_t nIrisR2 = int64_t(iris.nR) * iris.nR;
    for (int r = 0; r < noise.Rows(); ++r)
        for (int c = 0; c < noise.Cols(); ++c) {
            // Image coordinates in 64 bits, so the squared distances below cannot overflow.
            const int64_t x = box.nLeft + c, y = box.nTop + r;
            const int64_t dpx = x - pupil.nX, dpy = y - pupil.nY, dix = x - iris.nX, diy = y - iris.nY;
            // Cells strictly inside the pupil or strictly beyond the iris circle are noise; cells
            // exactly on either circle stay iris.
            const bool bNoise = x < 0 || x >= nWidth || y < 0 || y >= nHeight || dpx * dpx + dpy * dpy < nPupilR2 ||
                                dix * dix + diy * diy > nIrisR2;
            noise.At8(r, c) = bNoise ? NOISE : 0;
        }

    // Two apexes closer than a pupil radius are one edge found twice: only
    // the stronger lid is believed.
    if (std::abs(int64_t(lids.upperApexY) - lids.lowerApexY) < pupil.nR) {
        // Ties keep the upper lid.
        if (lids.upperStrength >= lids.lowerStrength)
            lids.lowerStrength = 0;
        else
            lids.upperStrength = 0;
    }
    // A lid counts only above LID_MIN_STRENGTH and with a nonzero divisor, which ParabolaRow
    // divides by.
    const bool bUpper = lids.upperStrength > LID_MIN_STRENGTH && lids.upperDivisor != 0;
    const bool bLower = lids.lowerStrength > LID_MIN_STRENGTH && lids.lowerDivisor != 0;
    for (int c = 0; c < noise.Cols(); ++c) {
        const int64_t x = box.nLeft + c;
        const int64_t nUpperRow = bUpper ? ParabolaRow(x, lids.upperApexX, lids.upperApexY, lids.upperDivisor) : 0;
        const int64_t nLowerRow = bLower ? ParabolaRow(x, lids.lowerApexX, lids.lowerApexY, lids.lowerDivisor) : 0;
        for (int r = 0; r < noise.Rows(); ++r) {
            const int64_t y = box.nTop + r;
            // Rows at or above the upper curve and at or below the lower curve become noise.
            if ((bUpper && y <= nUpperRow) || (bLower && y >= nLowerRow)) noise.At8(r, c) = NOISE;
        }
    }
    return IRIS_OK;
}

int UnwrapIris(IrisMatrix& polar, IrisMatrix& noisePolar, const IrisMatrix& image, const IrisMatrix& noise,
               const IrisRect& box, const IrisCircle& pupil, const IrisCircle& iris)
{
    if (int n = polar.Resize(POLAR_ROWS, POLAR_COLS); n != IRIS_OK) return n;
    if (int n = noisePolar.Resize(POLAR_ROWS, POLAR_COLS); n != IRIS_OK) return n;
    const IrisTrigTable& trig = IrisTrigTurn512();
    for (int c = 0; c < POLAR_COLS; ++c) {
        const int nCos = trig.cosines[size_t(c)];
        const int nSin = trig.sines[size_t(c)];
        const IrisPoint p = IrisCirclePoint(pupil.nX, pupil.nY, pupil.nR, nCos, nSin);
        const IrisPoint q = IrisCirclePoint(iris.nX, iris.nY, iris.nR, nCos, nSin);
        for (int g = 0; g < POLAR_ROWS; ++g) {
            // Integer interpolation between the two circle points, rounded by adding 40 before
            // dividing by 80: g = 40 lands on the midpoint, and g stops at 79, one step short of
            // the iris circle.
            const int64_t nNoiseX = (int64_t(POLAR_ROWS - g) * p.nX + int64_t(g) * q.nX + POLAR_ROWS / 2) / POLAR_ROWS;
            const int64_t nNoiseY = (int64_t(POLAR_ROWS - g) * p.nY + int64_t(g) * q.nY + POLAR_ROWS / 2) / POLAR_ROWS;
            // A point off the noise box (an off-centre pupil reaching past the
            // iris) is noise.
            const int64_t nBoxRow = nNoiseY - box.nTop;
            const int64_t nBoxCol = nNoiseX - box.nLeft;
            const bool bInBox = nBoxRow >= 0 && nBoxRow < noise.Rows() && nBoxCol >= 0 && nBoxCol < noise.Cols();
            noisePolar.At8(g, c) = bInBox ? noise.At8(int(nBoxRow), int(nBoxCol)) : BYTE(NOISE);

            // The image is sampled at the unrounded position by bilinear interpolation, while the
            // noise takes the nearest rounded pixel.
            const float t = float(g) / float(POLAR_ROWS);
            const float fX = (1.0f - t) * float(p.nX) + t * float(q.nX);
            const float fY = (1.0f - t) * float(p.nY) + t * float(q.nY);
            polar.At8(g, c) = BYTE(IrisBilinear(image, fX, fY));
        }
    }
    return IRIS_OK;
}

void BuildIrisMask(const IrisMatrix& noisePolar, std::span<BYTE, IRIS_MASK_LENGTH> mask)
{
    // The mask samples the same cells as the full-scale code, rows 4 + 8 i and columns 2 + 4 j, so
    // bit i of mask byte j covers the same position as the code bits; any nonzero noise clears it.
    for (int j = 0; j < IRIS_POSITIONS; ++j) {
        BYTE byte = 0xFF;
        for (int i = 0; i < RADIAL_SAMPLES; ++i)
            if (noisePolar.At8(4 + 8 * i, 2 + 4 * j) != 0) byte &= BYTE(~(0x80 >> i));
        mask[size_t(j)] = byte;
    }
}

int BuildIrisCode(const IrisMatrix& polar, std::span<BYTE, IRIS_CODE_LENGTH> code)
{
    const auto& kernels = IrisGaborKernels();
    std::array<std::array<BYTE, IRIS_POSITIONS>, CODE_BLOCKS> blocks{};
    // Full scale: centres on rows 4 + 8 k and columns 2 + 4 j, with at most 4 kernel rows either
    // side.
    for (int k = 0; k < GABOR_KERNEL_COUNT; ++k)
        FilterBlock(polar, kernels[size_t(k)], std::min(kernels[size_t(k)].nHalf, 4), 4, 8, 2, 4, blocks[size_t(k)].data());

    // The coarser scale works on every other radius and angle.
    IrisMatrix half(IRIS_KIND_BYTE);
    if (int n = half.Resize(HALF_POLAR_ROWS, HALF_POLAR_COLS); n != IRIS_OK) return n;
    for (int r = 0; r < HALF_POLAR_ROWS; ++r)
        for (int c = 0; c < HALF_POLAR_COLS; ++c) half.At8(r, c) = polar.At8(2 * r + 1, 2 * c + 1);
    for (int k = 0; k < GABOR_KERNEL_COUNT; ++k)
        FilterBlock(half, kernels[size_t(k)], std::min(kernels[size_t(k)].nHalf, 2), 2, 4, 1, 2,
                    blocks[size_t(GABOR_KERNEL_COUNT + k)].data());

    // Each angular position's bytes lie together, so that a rotation of the
    // eye is a shift by whole 12-byte groups.
    for (int b = 0; b < CODE_BLOCKS; ++b)
        for (int j = 0; j < IRIS_POSITIONS; ++j)
            code[size_t(IRIS_GROUP_BYTES * j + (b % 3) * 4 + b / 3)] = blocks[size_t(b)][size_t(j)];
    return IRIS_OK;
}

int EncodeIris(const IrisMatrix& image, const IrisCircle& pupil, const IrisCircle& iris, const IrisLidRecord& lids,
               std::span<BYTE, IRIS_TEMPLATE_LENGTH> templ)
{
    if (!IsUnwrappableGeometry(pupil, iris, image.Cols(), image.Rows())) return IRIS_ERR_GEOMETRY;
    IrisMatrix noise(IRIS_KIND_BYTE), polar(IRIS_KIND_BYTE), noisePolar(IRIS_KIND_BYTE);
    IrisRect box;
    if (int n = BuildNoiseImage(noise, box, image.Cols(), image.Rows(), pupil, iris, lids); n != IRIS_OK) return n;
    if (int n = UnwrapIris(polar, noisePolar, image, noise, box, pupil, iris); n != IRIS_OK) return n;
    // Code and mask are built in this local buffer and copied out only after both succeed.
    std::array<BYTE, IRIS_TEMPLATE_LENGTH> out{};
    if (int n = BuildIrisCode(polar, std::span<BYTE, IRIS_CODE_LENGTH>(out.data(), IRIS_CODE_LENGTH)); n != IRIS_OK)
        return n;
    BuildIrisMask(noisePolar, std::span<BYTE, IRIS_MASK_LENGTH>(out.data() + IRIS_CODE_LENGTH, IRIS_MASK_LENGTH));
    std::copy(out.begin(), out.end(), templ.begin());
    return IRIS_OK;
}
