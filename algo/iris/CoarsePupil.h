// Quick pupil search on a quarter-resolution copy of the eye image by
// gradient voting; the height of its vote peak doubles as image quality.
#pragma once

#include <cstdint>

#include "IrisBounds.h"
#include "IrisMatrix.h"

// Results: 0 found; 1 no image; -1 the image is too small to search or the
// circle found lies outside it. pupil and nMeasure are written whenever a
// search ran, also when it then fails.
int LocateCoarsePupil(const BYTE* pImage, int nWidth, int nHeight, bool bFlip, IrisRadiusRange bounds,
                      IrisCircle& pupil, int64_t& nMeasure);
