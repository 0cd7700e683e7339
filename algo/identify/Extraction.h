// Minutiae extraction from an 8-bit image: resolution change and crop to the
// working size, the stage driver, and the output forms.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "MntState.h"

// An image the extraction owns: pixels row after row, nWidth bytes a row.
struct MntGreyImage {
    int nWidth = 0;
    int nHeight = 0;
    int nDpi = 0;
    std::vector<BYTE> pixels;
};

// Nearest-neighbour change of resolution. 1, or -1 without memory.
int MntResample(MntGreyImage& image, int nTargetDpi);
// Keeps the window of at most nTargetWidth x nTargetHeight where the ridge
// texture is strongest. 1, or -1 when a side would be below 12.
int MntFitSize(MntGreyImage& image, int nTargetWidth, int nTargetHeight);
// Both: 1, -1 when the resampling failed, -2 when the fitting failed.
int MntResampleAndFit(MntGreyImage& image, int nDpi, int nTargetHeight, int nTargetWidth);

// Output forms; any other form number is the extended form (EncodedTemplate.h).
constexpr int MNT_FORM_992 = 0;
constexpr int MNT_FORM_COMPACT = 1;
constexpr int MNT_FORM_RECORD = 2;

struct MntOptions {
    int mode = 0;
    int form = MNT_FORM_RECORD;
    int limit = 0;        // most minutiae written; 0 or less: 126
    int written = 0;      // out: bytes written, or the extended form's number
    int cap = 0;          // 1 caps the resolution at 400 dpi, 2 at 300 dpi
    int targetDpi = 0;    // with both limits positive: resample to this and cut
    int heightLimit = 0;
    int widthLimit = 0;
};

constexpr int MNT_NO_MEMORY = -100;

// The number of minutiae written, or a negative code. The caller's image is
// only read. On success the header holds the 500-dpi size, 500, 8 and 'U'.
// out must hold the form's size (1024, 992, 4 x 127 for the compact form, or
// the extended template's length).
int ExtractMinutiae(MntImgHeader& header, std::span<const BYTE> image, std::span<BYTE> out,
                    std::span<BYTE, 16> histogram, int32_t info[3], MntOptions& options);
// For an image already at its working size and resolution.
int ExtractAtResolution(MntState& state, MntImgHeader& header, std::span<const BYTE> image, std::span<BYTE> out,
                        std::span<BYTE, 16> histogram, int32_t info[3], MntOptions& options);
int RunExtractionStages(MntState& state, int nStageFlag);
