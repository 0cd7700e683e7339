// A finger candidate measured from one region of the bilevel working image,
// and the stable ordering of candidate and region records by a key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// All values in reduced-image pixels.
struct FingerCandidate {
    int nTop = 0;
    int nLeft = 0;
    int nBottom = 0;
    int nRight = 0;
    int nCenterX = 0;
    int nCenterY = 0;
    float fAngle = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nRegionIndex = 0;
    int nStatus = 0;   // full segmentation only: see the CANDIDATE_ codes
};

constexpr int CANDIDATE_USABLE = 0;
constexpr int CANDIDATE_TOO_SMALL = 1;     // hand
constexpr int CANDIDATE_NO_WIDTH = 2;      // or a thumb too small
constexpr int CANDIDATE_NO_HEIGHT = 3;
constexpr int CANDIDATE_NO_CLEAN_EDGE = 4;

struct PixelPos {
    int32_t nX;
    int32_t nY;
};

// The pixels of one region in raster order (at least one).
FingerCandidate MeasureCandidate(int nRows, int nCols, std::span<const PixelPos> pixels);

// Orders records by an integer key: equal keys keep their order when
// ascending, and come out reversed when descending (the descending order is
// the ascending one read backwards).
template <typename T, typename KeyOf>
void OrderRecords(std::vector<T>& records, KeyOf keyOf, bool bAscending)
{
    std::stable_sort(records.begin(), records.end(),
                     [&keyOf](const T& a, const T& b) { return keyOf(a) < keyOf(b); });
    if (!bAscending)
        std::reverse(records.begin(), records.end());
}
