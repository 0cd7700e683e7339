// The fixed search bounds of this build. One source set serves two
// libraries: IrisLib for 500-dpi eye images and IrisLibHd for 1000-dpi ones;
// the build chooses with IRIS_DPI.
#pragma once

#if !defined(IRIS_DPI) || (IRIS_DPI != 500 && IRIS_DPI != 1000)
#error "IRIS_DPI must be 500 or 1000"
#endif

struct IrisRadiusRange {
    int nMin;
    int nMax;
};

// Pupil radius bounds of the coarse search for a location and for a quality
// check, in pixels of an image of the given height.
IrisRadiusRange PupilBoundsForLocation(int nHeight);
IrisRadiusRange PupilBoundsForQuality(int nHeight);

// Largest iris radius the fine location considers.
#if IRIS_DPI == 1000
constexpr int IRIS_RADIUS_LIMIT = 240;
#else
constexpr int IRIS_RADIUS_LIMIT = 160;
#endif
