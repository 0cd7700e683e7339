// Iris template comparison: weighted, masked Hamming distance over nine
// angular shifts.
#pragma once

#include <cstdint>
#include <span>

#include "IrisLib.h"
#include "core/WinTypes.h"

constexpr int MATCH_MAX_SHIFT = 4;               // angular positions each way
constexpr uint32_t MATCH_NO_OVERLAP = 0x1FFFFFFF;  // distance of a shift without common valid bits
constexpr uint32_t MATCH_START = 0xFFFFF;          // the running minimum before any shift

// Distance in 1/32768 for one shift s: position j of template 2 against
// position (j + s) mod 128 of template 1.
uint32_t TemplateDistance(std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t1, std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t2,
                          int nShift);

// Smallest distance over the shifts -4..4 (MATCH_START when no shift had a
// valid bit in common).
uint32_t BestTemplateDistance(std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t1,
                              std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t2);
