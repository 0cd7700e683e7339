// MrzCore's segmentation: text lines from the count of edge transitions per
// row, then 44 glyphs a line, walked from the line's centre outwards.
#pragma once

#include <span>
#include <vector>

#include "common/GlyphImage.h"
#include "core/WinTypes.h"

constexpr int CORE_GLYPHS = 88;
constexpr int CORE_LINE_GLYPHS = 44;
constexpr int CORE_WINDOW = 120;  // columns of every window the walk reads

struct CoreGlyphBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int cutWidth = 0;
    int cutHeight = 0;
};

// Cuts the two lines of the image into glyphs[0..87] (ink bright): the first
// line found (nearer row 0, MRZ line 2) to 44..87, the second to 0..43.
// glyphs must hold at least 88 images. 0, or -1 when two lines of exactly 44
// glyphs were not found.
int SegmentMrzImage(std::span<const BYTE> image, int nWidth, int nHeight, std::span<GlyphImage> glyphs);

// One line: a strip of nWidth x nHeight rows. 0 or -1; the strip must be at
// least CORE_WINDOW columns wide. pBoxes (optional) receives the boxes.
int CutCoreLine(std::span<const BYTE> strip, int nWidth, int nHeight, std::span<GlyphImage> glyphs, int nLineIndex,
                std::vector<CoreGlyphBox>* pBoxes = nullptr);

// Per row, the changes between edge and no edge in the binarised edge image
// with its specks removed.
std::vector<int> CountRowTransitions(std::span<const BYTE> image, int nWidth, int nHeight);

// Rows of each text line's limits (for the tools and tests): the transition
// bands' peaks.
std::vector<int> FindTextBandPeaks(std::span<const BYTE> image, int nWidth, int nHeight);

// Double-precision bilinear scaling of a cut-out to 36 x 48.
void ScaleToCoreGlyph(GlyphImage& glyph, std::span<const BYTE> source, int nSourceWidth, int nSourceHeight);
