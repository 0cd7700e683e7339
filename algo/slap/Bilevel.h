// From the caller's slap image to the bilevel working image both roads share:
// sampling down to the working resolution, a 16 x 16 box mean, and a
// threshold between ink and paper.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Result.h"

struct SlapSplitParameter;

struct ReducedImage {
    int nRows = 0;
    int nCols = 0;
    std::vector<uint8_t> pixels;   // rows x cols; in a bilevel image 0 (finger) or 255
};

constexpr int SMOOTH_WINDOW = 16;
// A reduced side must hold at least one full window plus the row it centres on.
constexpr int MIN_REDUCED_SIDE = SMOOTH_WINDOW + 1;

// Pure sampling: reduced pixel (i, j) is input pixel (trunc(i x row factor),
// trunc(j x column factor)). The image holds height x width pixels.
Result<ReducedImage> ReduceImage(const uint8_t* pImage, int nHeight, int nWidth, float fColFactor,
                                 float fRowFactor);

// Separable 16 x 16 mean. Each pass gives the 8 rows (columns) next to each
// border the mean of the nearest full window, so every pixel is the mean of
// the 16 x 16 window nearest to it that lies inside the image. A side of 16
// or fewer pixels has no full window and is copied as it is.
void SmoothBox16(int nRows, int nCols, std::span<const uint8_t> source, std::span<uint8_t> dest);

// Binarises the image in place at the threshold it finds; returns that threshold.
int ThresholdByMean(int nRows, int nCols, std::span<uint8_t> image);

// The split of the image's grey levels into two classes (levels below it
// against the others) with the largest between-class variance; 0 when the
// image holds a single level.
int BetweenClassLevel(int nRows, int nCols, std::span<const uint8_t> image);

// Binarises the image in place between ink and paper and returns the
// threshold: the mean's (as ThresholdByMean finds it), lowered to the
// between-class split when that lies below it. So a level the mean calls
// paper is never taken for ink, and the mean's moves for an image of nearly
// one level still hold.
int ThresholdInkFromPaper(int nRows, int nCols, std::span<uint8_t> image);

// Levels below the threshold become 0, the others 255; returns the number of 255s.
size_t Binarize(int nRows, int nCols, std::span<uint8_t> image, int nThreshold);

struct WorkScale {
    float fColFactor = 0;   // input columns per reduced column
    float fRowFactor = 0;
};

WorkScale WorkScaleFor(const SlapSplitParameter& param, int nXDpi, int nYDpi);

// Reduce, smooth, binarise. 19 when out of memory, 23 when the reduced image
// is too small for one smoothing window. pReduced, when given, receives the
// reduced grey image before the smoothing.
Result<ReducedImage> MakeBilevel(const uint8_t* pImage, int nHeight, int nWidth, const WorkScale& scale,
                                 ReducedImage* pReduced = nullptr);
