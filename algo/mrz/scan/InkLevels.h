// Grey levels of ink and paper measured on a frame with its edge shadows
// removed: dark regions that touch the image border are page edges or
// shadows, not print.
#pragma once

#include <span>
#include <vector>

#include "common/HistogramThreshold.h"
#include "core/WinTypes.h"

// A copy of the image in which every region of pixels below nDarkLevel that
// touches the border is painted white. With bEdgeColumnsOnly, regions are
// grown only from the first and last 10 columns.
std::vector<BYTE> WithoutBorderShadows(std::span<const BYTE> image, int nWidth, int nHeight, int nDarkLevel,
                                       bool bEdgeColumnsOnly);

// Walks the levels from 0 until the cumulative share of pixels exceeds
// nPercent (or the walk reaches nLastLevel) and returns the integer mean
// level of the pixels walked (0 when there were none).
int MeanOfDarkestShare(const GreyHistogram& histogram, int nPercent, int nLastLevel);
