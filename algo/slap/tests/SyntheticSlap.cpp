#include "SyntheticSlap.h"

#include <cmath>

std::vector<uint8_t> DrawSlap(int nWidth, int nHeight, std::span<const SyntheticFinger> fingers)
{
    std::vector<uint8_t> pixels(size_t(nWidth) * size_t(nHeight), SYNTHETIC_GROUND);
    for (const SyntheticFinger& finger : fingers) {
        const double dTilt = finger.dTiltDegrees * 3.14159265358979323846 / 180.0;
        const double ax = std::sin(dTilt), ay = -std::cos(dTilt);   // along, pointing up
        const double px = std::cos(dTilt), py = std::sin(dTilt);    // across
        const double dReach = std::max(finger.dHalfLength, finger.dHalfWidth) + 1;
        const int nY0 = std::max(0, int(finger.dCenterY - dReach)), nY1 = std::min(nHeight - 1, int(finger.dCenterY + dReach));
        const int nX0 = std::max(0, int(finger.dCenterX - dReach)), nX1 = std::min(nWidth - 1, int(finger.dCenterX + dReach));
        for (int y = nY0; y <= nY1; ++y) {
            for (int x = nX0; x <= nX1; ++x) {
                const double dx = x - finger.dCenterX, dy = y - finger.dCenterY;
                const double u = (dx * ax + dy * ay) / finger.dHalfLength;
                const double v = (dx * px + dy * py) / finger.dHalfWidth;
                if (u * u + v * v <= 1.0)
                    pixels[size_t(y) * size_t(nWidth) + size_t(x)] = SYNTHETIC_FINGER;
            }
        }
    }
    return pixels;
}

HandSlap MakeHandSlap(int nDpi, const int (&topsInch100)[4], double dTiltDegrees)
{
    HandSlap slap;
    slap.nWidth = int(3.7 * nDpi);
    slap.nHeight = int(2.2 * nDpi);
    for (int i = 0; i < 4; ++i) {
        SyntheticFinger finger;
        finger.dHalfLength = 0.55 * nDpi;
        finger.dHalfWidth = 0.3 * nDpi;
        finger.dCenterX = (0.5 + 0.8 * i) * nDpi;
        finger.dCenterY = topsInch100[i] / 100.0 * nDpi + finger.dHalfLength;
        finger.dTiltDegrees = dTiltDegrees;
        slap.fingers.push_back(finger);
    }
    slap.pixels = DrawSlap(slap.nWidth, slap.nHeight, slap.fingers);
    return slap;
}
