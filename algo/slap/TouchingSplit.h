// Cutting apart fingers that touch. The working image's dark regions are the
// fingers only while a gap of paper lies between neighbours: fingers that
// touch, or lie closer than half the 16-pixel smoothing window, come out as
// one region. Such a region still shows where its fingers meet: seen along
// the fingers' direction, the ink across it thins where the rounded sides of
// two fingers meet (the region narrows there too), and a narrow gap the
// smoothing closed is lighter. The cut follows the deepest such valley, at
// the slant that makes it deepest, when it leaves a finger-wide part on each
// side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Bilevel.h"
#include "Candidate.h"
#include "RegionLabel.h"

// How dark the ink is around each working pixel: 255 less the 3 x 3 mean of
// the reduced grey image (before the 16 x 16 smoothing), so that a gap of a
// few working pixels still shows.
std::vector<uint8_t> InkWeights(const ReducedImage& reduced);

struct TouchingCut {
    float fSlant = 0;   // column shift per row of the cut line (the fingers' lean)
    int nLine = 0;      // the cut line: pixels with trunc(x + y * slant + offset) below it lie left
    int nOffset = 0;    // keeps the line positions of the region non-negative
    float fDepth = 1;   // ink along the cut line against the lower of the peaks beside it
};

struct TouchingSplitLimits {
    int nMinWidth = 0;   // working pixels across a finger
    int nMinArea = 0;    // working pixels of a finger
};

// The best cut of one region (its pixels in raster order, weights per
// working pixel), or nullopt when no valley is deep enough with a
// finger-wide part on each side.
std::optional<TouchingCut> FindTouchingCut(std::span<const PixelPos> pixels, std::span<const uint8_t> weights,
                                           int nCols, const TouchingSplitLimits& limits);

// Whether a pixel lies left of the cut.
bool IsLeftOfCut(const TouchingCut& cut, const PixelPos& pixel);

// Cuts the region of the kept list whose cut is deepest in two: the left part
// keeps the region's place and label, the right part gets nNewLabel and comes
// right after it; the label map follows. False when no region has a cut.
bool SplitDeepestTouchingRegion(std::vector<LabelRegion>& kept, std::span<int32_t> labelMap, int nRows, int nCols,
                                std::span<const uint8_t> weights, const TouchingSplitLimits& limits,
                                int32_t nNewLabel);
