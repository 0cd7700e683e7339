// Iris radius estimate from radial brightness profiles beside the pupil, and
// the limbus circle refinement at half and full working resolution.
#pragma once

#include "IrisBounds.h"
#include "IrisMatrix.h"

constexpr int LIMBUS_START_THRESHOLD = 6400;  // edge threshold when no profile edge was measured

// Finds the iris circle around the refined pupil on the cleaned working
// image; irisRange is at working scale. 0, or -1/-2/-3.
int LocateLimbus(const IrisMatrix& cleaned, const IrisCircle& pupil, IrisRadiusRange irisRange, IrisCircle& iris);

// Iris radius from the profiles on the (half-resolution) image: the estimate,
// or a negative code; nScore receives the edge strength behind it.
int EstimateIrisRadius(const IrisMatrix& image, const IrisCircle& pupil, IrisRadiusRange range, int& nScore);

enum class LimbusScale { Half, Full };

// Moves the iris circle to the strongest outward-brightening edge along the
// limbus arc near it; edges stronger than nThreshold (eyelashes, lid
// borders) are masked. 0 (also when no edge was found), -1, -2 or -3.
int RefineLimbus(const IrisMatrix& image, int nPupilRadius, int nThreshold, IrisCircle& iris, LimbusScale scale);
