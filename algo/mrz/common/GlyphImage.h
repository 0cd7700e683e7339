// The normalised character image both MRZ readers classify: 36 x 48 bytes,
// row after row.
#pragma once

#include <array>

#include "core/WinTypes.h"

constexpr int GLYPH_WIDTH = 36;
constexpr int GLYPH_HEIGHT = 48;
constexpr int GLYPH_BYTES = GLYPH_WIDTH * GLYPH_HEIGHT;

using GlyphImage = std::array<BYTE, GLYPH_BYTES>;
