// Finds the two MRZ lines of a cropped frame, measures the slant between
// them and shears it away.
#pragma once

#include <span>
#include <vector>

#include "common/MrzBox.h"
#include "core/WinTypes.h"

// Character boxes of a line: 28 to 46 rows, 12 to 36 columns (bottom - top,
// right - left).
constexpr int GLYPH_MIN_SPAN_Y = 28;
constexpr int GLYPH_MAX_SPAN_Y = 46;
constexpr int GLYPH_MIN_SPAN_X = 12;
constexpr int GLYPH_MAX_SPAN_X = 36;

// Line A is the line nearer row 0 (MRZ line 2), line B the other (line 1).
struct MrzLineRecord {
    MrzBox lineA;  // leftmost box, right edge widened for the first cutting window
    MrzBox lineB;
};

struct DeskewResult {
    MrzLineRecord lines;
    int nShear = 0;          // columns per row in 1/1024
    int nCropOffset = 0;     // sheared column of the output's column 0
    int nInkThreshold = 0;   // grey level below which print counts as ink
};

// The global ink threshold of the image: the mean of its darkest 15 percent
// (border shadows removed) plus 10.
int GlobalInkThreshold(std::span<const BYTE> image, int nWidth, int nHeight);

// On success replaces image by the deskewed image, narrows nWidth and returns
// true. Fails (false) when the frame shows no two lines of characters, when
// their slant cannot be measured, or when too little width remains.
bool FindLinesAndDeskew(std::vector<BYTE>& image, int& nWidth, int nHeight, DeskewResult& result);

// The horizontal shear alone (exposed for its tests): each row y reads the
// input at x + (B (y - height)) / 1024 with linear interpolation.
std::vector<BYTE> ShearRows(std::span<const BYTE> image, int nWidth, int nHeight, int nShear);
