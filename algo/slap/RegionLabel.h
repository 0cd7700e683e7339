// 8-connected region labelling of the pixels of an 8-bit image that lie
// within a grey range, with each region's pixel count and centre.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr int LABEL_BASE_DEFAULT = 256;   // above every grey level

struct LabelRegion {
    int32_t nCount;
    int32_t nLabel;
    int32_t nCenterX;
    int32_t nCenterY;
};

struct LabelStackEntry {
    int32_t nDirection;
    int32_t nX;
    int32_t nY;
};

// Kept between labellings: the label map and region list of the last one stay
// here, lent to the caller, until the next labelling or the library's release.
struct RegionLabelState {
    int nRows = 0;
    int nCols = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    int nLastRegion = -1;
    int nLabelBase = LABEL_BASE_DEFAULT;
    int nCapacity = 0;
    size_t nPixels = 0;
    std::vector<uint8_t> visited;
    std::vector<int32_t> labelMap;    // grey level, then the label of the region that took the pixel
    std::vector<LabelRegion> regions;
    std::vector<LabelStackEntry> stack;
};

struct LabelOutput {
    int nCount = 0;
    int nCapacity = 0;
    std::span<const LabelRegion> regions;   // nCount records
    std::span<const int32_t> labelMap;      // rows x cols
};

constexpr int LABEL_OK = 0;
constexpr int LABEL_BAD_ARGUMENTS = 1;
constexpr int LABEL_NO_MEMORY = 12;

// 0, or LABEL_BAD_ARGUMENTS / LABEL_NO_MEMORY with a count of 0. The image
// holds rows x cols pixels. Stops making regions at the capacity of
// 32 x the larger side; the regions made so far are reported.
int LabelRegions(RegionLabelState& state, int nLow, int nHigh, int nLabelBase, int nRows, int nCols,
                 std::span<const uint8_t> image, LabelOutput& out);
