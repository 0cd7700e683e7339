// A look inside one encoding for whoever tunes the quantiser: its indices and
// bin widths as files in the terminal's root folder.
#pragma once

#include <cstdint>
#include <span>

#include "EncoderState.h"

// "index.data": the indices in stream order, 4 bytes each in this machine's
// byte order.
void WsqDumpIndices(std::span<const int32_t> indices);

// "binwidth.data": the bin width of each of the 64 subbands, one a line, with
// three decimals.
void WsqDumpBinWidths(const WsqQuantTable& quant);
