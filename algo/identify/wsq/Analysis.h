// The encoder's wavelet analysis: the normalised image becomes the 64 subbands
// of the standard's decomposition, in 32-bit integer arithmetic.
#pragma once

#include <cstdint>
#include <span>

#include "BandLayout.h"

constexpr int WSQ_E_NO_INTERMEDIATE = -127;

// Splits the image held in coefficients (Q14 samples, row-major) into its
// subbands in place and fills the slot geometry. 0, or WSQ_E_NO_INTERMEDIATE
// when the intermediate buffer cannot be had.
int WsqDecompose(int nHeight, int nWidth, WsqLayout& layout, std::span<int32_t> coefficients);

// Replaces one band (nHeight x nWidth samples at the start of band) by its
// four quarters. intermediate holds at least nHeight x nWidth samples.
void WsqAnalysisSplit(std::span<int32_t> band, int nHeight, int nWidth, std::span<int32_t> intermediate, int nDepth);
