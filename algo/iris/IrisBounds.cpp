// Pupil radius bounds of the two builds.
#include "IrisBounds.h"

IrisRadiusRange PupilBoundsForLocation(int nHeight)
{
#if IRIS_DPI == 1000
    (void)nHeight;
    return {33, 108};
#else
    if (nHeight <= 480) return {22, 72};
    // Both bounds follow the height; the largest gets a further third of
    // headroom (a height of 481 already allows 96).
    const double dScale = nHeight / 480.0;
    return {int(22 * dScale), int(72 * dScale * 4 / 3)};
#endif
}

IrisRadiusRange PupilBoundsForQuality(int nHeight)
{
#if IRIS_DPI == 1000
    (void)nHeight;
    return {30, 108};
#else
    return PupilBoundsForLocation(nHeight);
#endif
}
