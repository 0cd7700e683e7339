// The encoder's quantiser: subband variances, bin widths from the target bit
// rate, and the quantised indices, all in integer arithmetic.
#pragma once

#include <cstdint>
#include <span>

#include "BandLayout.h"
#include "EncoderState.h"

// ln(v / 1024) in units of 1/1024 for v in units of 1/1024; 0 below 1.0.
int32_t WsqLn10(int64_t v);

// e^(x / 1024) in units of 1/1024; 1 for negative x.
int64_t WsqExp10(int64_t x);

// numerator * 2^nShift / denominator as mantissa * 2^exponent, keeping as many
// bits of the quotient as 31-bit arithmetic allows.
struct WsqScaledValue {
    int64_t nMantissa = 0;
    int nExponent = 0;
};
WsqScaledValue WsqScaledDivide(int64_t nNumerator, int64_t nDenominator, int nShift);

constexpr int WSQ_E_NO_INDEX_BUFFER = -141;  // no index buffer, or one too short for the coded subbands

// Quantises the coefficients (Q14, in slot layout) at the bit rate of the
// normalisation record: fills the bin widths, the block ends and the clamp
// flag of the state, and writes the indices of the coded subbands in stream
// order. Returns the number of indices, or WSQ_E_NO_INDEX_BUFFER.
int64_t eta_qua(std::span<const int32_t> coefficients, WsqEncoderState& state, const WsqNormalization& normalization,
                const WsqLayout& layout, WsqQuantTable& table, std::span<int32_t> indices);
