// Cuts the characters of both MRZ lines out of a deskewed frame, binarised by
// local contrast, and pairs each line-2 character with the line-1 character
// below it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/MrzBox.h"
#include "core/WinTypes.h"
#include "scan/Glyph.h"
#include "scan/LineFinder.h"

constexpr int MAX_LINE_GLYPHS = 100;
constexpr int MAX_SLOTS = 200;

struct LineThresholds {
    int nInk = 0;          // t0: pixels must be darker than this
    int nMinContrast = 0;  // t1: the neighbourhood must span more than this
};

// One MRZ column position seen in a frame: the line-2 and line-1 glyphs,
// each with an empty flag (0 present, -1 a placeholder for a missed glyph).
struct MrzGlyphSlot {
    GlyphImage line2{};
    int32_t nLine2Empty = -1;
    GlyphImage line1{};
    int32_t nLine1Empty = -1;
};

// The glyphs of one line in the order found, with their boxes (width and
// height hold the cut-out size; width below 1 marks a placeholder).
struct LineGlyphs {
    std::vector<MrzBox> boxes;
    std::span<GlyphImage> glyphs;  // MAX_LINE_GLYPHS buffers, the first boxes.size() in use
};

LineThresholds MeasureLineThresholds(std::span<const BYTE> image, int nWidth, int nHeight);

// Local contrast of a window: ink where a pixel is darker than the middle of
// its 13 x 13 neighbourhood's extremes, that neighbourhood spans more than
// the minimum contrast and the pixel is darker than the ink level. The
// result drops a 6-pixel border: (W - 12) x (H - 12), empty when smaller.
std::vector<BYTE> BinariseLocalContrast(std::span<const BYTE> window, int nWidth, int nHeight,
                                        const LineThresholds& thresholds);

// Cuts one line, window after window from the line's first box rightwards.
void CutLine(std::span<const BYTE> image, int nWidth, int nHeight, const MrzBox& firstBox,
             const LineThresholds& thresholds, LineGlyphs& line);

// Pairs line A (MRZ line 2) boxes with line B (MRZ line 1) boxes into slots.
int PairSlots(const LineGlyphs& lineA, const LineGlyphs& lineB, std::span<MrzGlyphSlot> slots);

// The whole stage: thresholds, cutting of both lines, gap repair, pairing.
// Returns the slot count.
int CutSlots(std::span<const BYTE> image, int nWidth, int nHeight, const DeskewResult& deskew, LineGlyphs& lineA,
             LineGlyphs& lineB, std::span<MrzGlyphSlot> slots);
