// Measuring a finger candidate: its box, centre, and the direction from the
// centre of its upper band of rows to the centre of its lower band.
#include "Candidate.h"

#include <cmath>

FingerCandidate MeasureCandidate(int nRows, int nCols, std::span<const PixelPos> pixels)
{
    FingerCandidate candidate;
    const int nTop = pixels.front().nY;
    const int nBottom = pixels.back().nY;

    int nUpperLimit = nTop + 3;
    int nLowerLimit = nBottom - 3;
    if (nBottom - nTop < 12) {
        const float fBand = 0.3f * float(nBottom - nTop);
        nUpperLimit = int(float(nTop) + fBand);
        nLowerLimit = int(float(nBottom) - fBand);
    }

    int nMinX = pixels.front().nX;
    int nMaxX = pixels.front().nX;
    int64_t nSumX = 0, nSumY = 0;
    int64_t nUpperCount = 0, nUpperX = 0, nUpperY = 0;
    int64_t nLowerCount = 0, nLowerX = 0, nLowerY = 0;
    for (const PixelPos& pixel : pixels) {
        nMinX = std::min(nMinX, int(pixel.nX));
        nMaxX = std::max(nMaxX, int(pixel.nX));
        nSumX += pixel.nX;
        nSumY += pixel.nY;
        if (pixel.nY <= nUpperLimit) {
            nUpperCount += 1;
            nUpperX += pixel.nX;
            nUpperY += pixel.nY;
        }
        if (pixel.nY >= nLowerLimit) {
            nLowerCount += 1;
            nLowerX += pixel.nX;
            nLowerY += pixel.nY;
        }
    }
    const int64_t nCount = int64_t(pixels.size());
    candidate.nCenterX = int(nSumX / nCount);
    candidate.nCenterY = int(nSumY / nCount);
    // The first pixel is always in the upper band and the last in the lower,
    // so neither count is zero.
    const int nUpperCenterX = int(nUpperX / nUpperCount);
    const int nUpperCenterY = int(nUpperY / nUpperCount);
    const int nLowerCenterX = int(nLowerX / nLowerCount);
    const int nLowerCenterY = int(nLowerY / nLowerCount);

    candidate.nTop = std::max(nTop - 1, 0);
    candidate.nLeft = std::max(nMinX - 1, 0);
    candidate.nBottom = std::min(nBottom + 1, nRows - 1);
    candidate.nRight = std::min(nMaxX + 1, nCols - 1);
    // pi/2 for a finger standing straight up: rows grow downwards.
    candidate.fAngle = float(std::atan2(double(nLowerCenterY - nUpperCenterY), double(nLowerCenterX - nUpperCenterX)));
    candidate.nWidth = nMaxX - nMinX + 1;
    candidate.nHeight = nBottom - nTop + 1;
    return candidate;
}
