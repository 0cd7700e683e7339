// MrzScan's glyph scaling and cutting (ink dark on white).
#pragma once

#include <span>

#include "common/GlyphImage.h"

// Bilinear scaling of a cut-out to 36 x 48 in 7-bit fixed point. Returns
// false (glyph left white) for an empty or oversized source.
bool ScaleToGlyph(GlyphImage& glyph, std::span<const BYTE> source, int nSourceWidth, int nSourceHeight);

// A cut-out of the binarised window with the box's content (columns
// left + 1 .. right, rows top + 1 .. bottom) inside a white frame two
// pixels wide, scaled to a glyph.
void CutGlyph(GlyphImage& glyph, std::span<const BYTE> window, int nWindowWidth, int nLeft, int nTop, int nRight,
              int nBottom);
