// Template quality 0..100 from the image figures and the minutiae qualities.
#pragma once

#include <cstdint>
#include <span>

#include "core/WinTypes.h"

// 0 for an image with no whole 12 x 12 block (nothing to measure against);
// 1 for a template without minutiae.
int ComputeMntQuality(std::span<const BYTE> record, int nWidth, int nHeight, const int32_t info[3]);
