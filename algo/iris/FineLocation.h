// Fine location: cleans the eye image, refines the coarse pupil circle and
// finds the iris (limbus) circle around it.
#pragma once

#include "IrisBounds.h"
#include "IrisMatrix.h"

constexpr int WORK_MAX_ROWS = 480;        // larger images are decimated to at most this height
constexpr int PUPIL_RADIUS_FLOOR = 20;    // no pupil radius below this is tried

// Decimation factor of the working scale for an image of this height.
int WorkingScale(int nRows);

// Refines pupil (full-resolution pixels, in and out) and finds iris. The
// iris radius range is at full resolution. Results: 0, -1 memory, -2 bad
// arguments, -3 unusable geometry or content; outputs change only on 0.
int LocateFine(const IrisMatrix& image, IrisCircle& pupil, IrisRadiusRange irisRange, IrisCircle& iris);

// Pupil refinement on the cleaned working image; the circle changes only
// when the search found an edge.
int RefinePupil(const IrisMatrix& cleaned, IrisCircle& pupil);
