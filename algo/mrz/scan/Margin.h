// Dark page margin of an MRZ frame: a band outside the page that runs down
// the whole frame at its left or right edge, cropped away before reading.
#pragma once

#include <span>
#include <vector>

#include "core/WinTypes.h"

constexpr int MARGIN_NONE = 0;
constexpr int MARGIN_RIGHT = 1;
constexpr int MARGIN_LEFT = 2;
constexpr int MARGIN_REFUSED = -1;

// Rows the margin test samples (110 .. 208).
constexpr int MARGIN_MIN_ROWS = 209;

struct MarginCrop {
    int nCode = MARGIN_REFUSED;
    int nKeptWidth = 0;
    int nFirstColumn = 0;  // frame column of the output's column 0
};

// Copies the kept columns of every row into output (resized to kept width x
// height). Frames with fewer rows than the test samples are refused.
MarginCrop CropDarkMargin(std::span<const BYTE> frame, int nWidth, int nHeight, std::vector<BYTE>& output);
