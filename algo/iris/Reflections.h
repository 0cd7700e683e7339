// Cleaning an eye image before the circle searches: contrast stretch and
// filling of the specular reflections of the camera's illuminators.
#pragma once

#include "IrisMatrix.h"

constexpr int REFLECTION_LEVEL = 180;      // stretched grey above this is a reflection
constexpr int REFLECTION_GROWTH = 3;       // pixels added around each reflection
constexpr int REFLECTION_MAX_SIDE = 55;    // larger bright areas are skin or sclera

// Fills every labelled reflection component (labels from IrisLabel) that is
// small and clear of the image border from its surroundings.
void FillReflections(IrisMatrix& image, const IrisMatrix& labels, int nLabels);

// Stretch, mask and fill: cleaned receives the result. -3 when the mask
// needs fewer than two provisional labels.
int CleanEyeImage(IrisMatrix& cleaned, const IrisMatrix& image);
