// Rotated cut-outs for finger images and the refiner's working patches.
#include "RotatedCut.h"

#include <algorithm>
#include <cmath>

void CutRotated(std::span<const uint8_t> image, int nRows, int nCols, double dCenterX, double dCenterY,
                double dAngle, int nOutCols, int nOutRows, uint8_t fill, CutSampling sampling,
                std::span<uint8_t> out)
{
    // Every output pixel starts as the fill, so any position the loop skips keeps it.
    std::fill(out.begin(), out.begin() + ptrdiff_t(size_t(nOutCols) * size_t(nOutRows)), fill);
    const double dCos = std::cos(dAngle);
    const double dSin = std::sin(dAngle);
    // Row 0 starts at the centre, moved back half the output width along (cos a, -sin a) and half
    // the height along (sin a, cos a).
    double dRowX = dCenterX - dCos * nOutCols / 2 - dSin * nOutRows / 2;
    double dRowY = dCenterY + dSin * nOutCols / 2 - dCos * nOutRows / 2;
    // Truncate keeps x at most cols - 1.5, so its index is at most cols - 2. Round keeps x below
    // cols - 0.5, so x + 0.5 lands on at most cols - 1.
    const double dLimitX = sampling == CutSampling::Truncate ? nCols - 1.5 : nCols - 0.5;
    const double dLimitY = sampling == CutSampling::Truncate ? nRows - 1.5 : nRows - 0.5;
    for (int r = 0; r < nOutRows; ++r) {
        double dX = dRowX;
        double dY = dRowY;
        uint8_t* pOut = out.data() + size_t(r) * size_t(nOutCols);
        for (int c = 0; c < nOutCols; ++c, dX += dCos, dY -= dSin) {
            if (dX < 0 || dY < 0)
                continue;
            if (sampling == CutSampling::Truncate) {
                if (dX > dLimitX || dY > dLimitY)
                    continue;
                pOut[c] = image[size_t(dY) * size_t(nCols) + size_t(dX)];
            } else {
                if (dX >= dLimitX || dY >= dLimitY)
                    continue;
                pOut[c] = image[size_t(dY + 0.5) * size_t(nCols) + size_t(dX + 0.5)];
            }
        }
        dRowX += dSin;
        dRowY += dCos;
    }
}
