// The decoder's inverse transform and pixel output.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "BandLayout.h"
#include "StreamParser.h"

constexpr int WSQ_E_NO_PIXELS = -114;
constexpr int WSQ_E_NO_WORK = -115;
constexpr int WSQ_E_BAD_FILTER_LENGTHS = -116;

// Synthesis filters from the analysis taps (units of 1/65536): F0 (indices
// -3..3) for the low half, F1 (indices -3..5) for the high half.
struct WsqSynthesisFilters {
    std::array<int32_t, 7> f0{};  // f0[m + 3]
    std::array<int32_t, 9> f1{};  // f1[m + 3]
};
WsqSynthesisFilters WsqBuildSynthesisFilters();

// One line of n = low.size() + high.size() samples from its two halves, each
// output shifted right by 16.
void WsqSynthesizeLine(std::span<const int32_t> low, std::span<const int32_t> high, std::span<int32_t> out);

// A reconstructed Q7 sample as a pixel: (M + c R) in whole grey levels,
// rounded down and clamped to 0..255.
uint8_t WsqPixelFromSample(int32_t nSample, int32_t nMean7, int32_t nScale7);

// Undoes the 20 splits on the coefficients (in place) and writes the pixels.
int WsqReconstruct(std::span<int32_t> coefficients, const WsqLayout& layout, const WsqFrame& frame,
                   std::span<uint8_t> pixels);
