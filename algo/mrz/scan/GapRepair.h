// Keeps a line's character positions when the cutter missed a character:
// looks for one missing character in a gap with its own binarisation, and
// otherwise inserts empty placeholders at the character pitch.
#pragma once

#include <span>

#include "core/WinTypes.h"
#include "scan/GlyphCutter.h"

// Sorts the line by left and fills its gaps in place (up to MAX_LINE_GLYPHS).
void RepairGaps(std::span<const BYTE> image, int nWidth, int nHeight, int nInkThreshold, LineGlyphs& line);

// Looks for one character between boxes a and b: true with its box and glyph.
bool SearchGap(std::span<const BYTE> image, int nWidth, int nHeight, int nInkThreshold, const MrzBox& a,
               const MrzBox& b, MrzBox& found, GlyphImage& glyph);
