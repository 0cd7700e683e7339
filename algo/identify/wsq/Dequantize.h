// The decoder's dequantisation: quantised indices back to Q7 subband
// coefficients in slot layout, and which quarters the inverse transform reads.
#pragma once

#include <cstdint>
#include <span>

#include "BandLayout.h"
#include "StreamParser.h"

// Fills the slots of the coded subbands from the indices in stream order and
// sets the quarter presence of the layout's nodes. The coefficient array
// holds at least the image's samples and starts zeroed.
void WsqDequantize(std::span<const int32_t> indices, const WsqFrame& frame, WsqLayout& layout,
                   std::span<int32_t> coefficients);
