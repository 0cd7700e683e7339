// Grey-level thresholds from a histogram: the valley rule with its Otsu
// fallback (gap regions of MrzScan) and the Otsu rule alone (MrzCore).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/WinTypes.h"

using GreyHistogram = std::array<int64_t, 256>;

GreyHistogram HistogramOf(std::span<const BYTE> pixels);

// The level between the first two significant peaks, or none when the
// histogram has fewer than two of them (or two very far apart).
std::optional<int> ValleyThreshold(const GreyHistogram& histogram);

// The level that best splits the histogram in two (Otsu's between-class
// score in integers); pixels above it are paper.
int OtsuThreshold(const GreyHistogram& histogram);

// Binarises in place to 0 (ink) and 255: below a valley threshold is ink;
// without one, at or below the Otsu level is ink.
void HistogramBinarise(std::span<BYTE> pixels);

// Binarises in place by the Otsu rule alone: above the level 255, else 0.
void OtsuBinarise(std::span<BYTE> pixels);
