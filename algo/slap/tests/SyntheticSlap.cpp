/*
 * Draws synthetic slap images in which each finger is a filled ellipse at its own centre, size and
 * tilt, painted SYNTHETIC_FINGER on a SYNTHETIC_GROUND background. MakeHandSlap lays out four such
 * fingers in inches at a given dpi. FingerAt answers which finger covers a pixel with the same
 * ellipse test, so tests can check results against the drawing.
 */
#include "SyntheticSlap.h"

#include <algorithm>
#include <cmath>

namespace {

bool Covers(const SyntheticFinger& finger, int x, int y)
{
    const double dTilt = finger.dTiltDegrees * 3.14159265358979323846 / 180.0;
    // Image y grows downward, so (sin t, -cos t) points up at tilt 0 and tips right for positive
    // tilt.
    const double ax = std::sin(dTilt), ay = -std::cos(dTilt);   // along, pointing up
    const double px = std::cos(dTilt), py = std::sin(dTilt);    // across
    const double dx = x - finger.dCenterX, dy = y - finger.dCenterY;
    // u and v are the offsets along and across the finger, scaled by the half axes, so the pixel
    // is inside when u² + v² <= 1.
    const double u = (dx * ax + dy * ay) / finger.dHalfLength;
    const double v = (dx * px + dy * py) / finger.dHalfWidth;
    return u * u + v * v <= 1.0;
}

}  // namespace

int FingerAt(std::span<const SyntheticFinger> fingers, int x, int y)
{
    // Where fingers overlap, the lowest index wins.
    for (size_t i = 0; i < fingers.size(); ++i)
        if (Covers(fingers[i], x, y))
            return int(i);
    return -1;
}

std::vector<uint8_t> DrawSlap(int nWidth, int nHeight, std::span<const SyntheticFinger> fingers)
{
    std::vector<uint8_t> pixels(size_t(nWidth) * size_t(nHeight), SYNTHETIC_GROUND);
    for (const SyntheticFinger& finger : fingers) {
        // The ellipse fits in a circle whose radius is its longer half axis, so this square holds
        // every covered pixel. It is clamped to the image, so a finger past the border is cut off.
        const double dReach = std::max(finger.dHalfLength, finger.dHalfWidth) + 1;
        const int nY0 = std::max(0, int(finger.dCenterY - dReach)), nY1 = std::min(nHeight - 1, int(finger.dCenterY + dReach));
        const int nX0 = std::max(0, int(finger.dCenterX - dReach)), nX1 = std::min(nWidth - 1, int(finger.dCenterX + dReach));
        for (int y = nY0; y <= nY1; ++y)
            for (int x = nX0; x <= nX1; ++x)
                if (Covers(finger, x, y))
                    pixels[size_t(y) * size_t(nWidth) + size_t(x)] = SYNTHETIC_FINGER;
    }
    return pixels;
}

HandSlap MakeHandSlap(int nDpi, const int (&topsInch100)[4], double dTiltDegrees, double dHalfWidthInch,
                      double dSpacingInch)
{
    HandSlap slap;
    // With the defaults at 500 dpi the image is (1.3 + 2.4) * 500 = 1850 by 1100, and the centres
    // fall at x 250, 650, 1050 and 1450.
    slap.nWidth = int((1.3 + 3 * dSpacingInch) * nDpi);
    slap.nHeight = int(2.2 * nDpi);
    for (int i = 0; i < 4; ++i) {
        SyntheticFinger finger;
        finger.dHalfLength = 0.55 * nDpi;
        finger.dHalfWidth = dHalfWidthInch * nDpi;
        finger.dCenterX = (0.5 + dSpacingInch * i) * nDpi;
        // A top of 30 at 500 dpi gives 150 + 275 = 425 for the centre row; an upright finger's top
        // row is the given top.
        finger.dCenterY = topsInch100[i] / 100.0 * nDpi + finger.dHalfLength;
        finger.dTiltDegrees = dTiltDegrees;
        slap.fingers.push_back(finger);
    }
    slap.pixels = DrawSlap(slap.nWidth, slap.nHeight, slap.fingers);
    return slap;
}
