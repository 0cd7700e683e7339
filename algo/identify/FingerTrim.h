// Narrowing a finger image to rows of a multiple of 4 pixels, for callers
// whose image code wants 4-byte rows.
#pragma once

#include <span>

#include "core/WinTypes.h"

// Keeps the first (nWidth rounded down to a multiple of 4) pixels of every
// row, packed from the start of pixels, and narrows nWidth to that. pixels
// holds nWidth x nHeight bytes; the bytes after the packed rows are left as
// they were. A width already a multiple of 4 changes nothing.
void TrimRowsToMultipleOf4(std::span<BYTE> pixels, int& nWidth, int nHeight);
