// Region labelling with an explicit stack (a finger-sized blob would exhaust
// the call stack with recursion): each pixel is pushed at most once, since it
// is marked visited as soon as it reaches the top.
#include "RegionLabel.h"

#include <algorithm>
#include <new>

#include "core/Checked.h"

namespace {

constexpr int NEIGHBOUR_STEPS[8][2] = {
    {-1, -1}, {-1, 0}, {-1, +1}, {0, -1}, {0, +1}, {+1, -1}, {+1, 0}, {+1, +1},
};

bool InRange(const RegionLabelState& state, int32_t nValue)
{
    return nValue >= state.low && nValue <= state.high;
}

void ReleaseBuffers(RegionLabelState& state)
{
    state.visited = {};
    state.stack = {};
    state.labelMap = {};
    state.regions = {};
}

int SetUp(RegionLabelState& state, int nLow, int nHigh, int nLabelBase, int nRows, int nCols,
          std::span<const uint8_t> image)
{
    if (nLow < 0 || nLow > 255 || nHigh < 0 || nHigh > 255 || nLabelBase <= 255 || nRows <= 0 || nCols <= 0)
        return LABEL_BAD_ARGUMENTS;
    size_t nPixels = 0;
    // Pixel counts are 32-bit in the region records.
    if (!CheckedMul(size_t(nRows), size_t(nCols), nPixels) || nPixels > size_t(INT32_MAX) || image.size() < nPixels)
        return LABEL_BAD_ARGUMENTS;
    // Labels are base + index in 32 bits: the capacity must leave room for them.
    const int64_t nCapacity = int64_t(32) * std::max(nRows, nCols);
    if (nCapacity > int64_t(INT32_MAX) - nLabelBase)
        return LABEL_BAD_ARGUMENTS;

    state.nRows = nRows;
    state.nCols = nCols;
    state.low = uint8_t(nLow);
    state.high = uint8_t(nHigh);
    state.nLabelBase = nLabelBase;
    state.nCapacity = int(nCapacity);
    state.nPixels = nPixels;
    ReleaseBuffers(state);
    try {
        state.labelMap.assign(image.begin(), image.begin() + ptrdiff_t(nPixels));
        state.regions.assign(size_t(nCapacity), LabelRegion{});
        state.stack.reserve(nPixels);
        state.visited.assign(nPixels, 0);
    } catch (const std::bad_alloc&) {
        ReleaseBuffers(state);
        return LABEL_NO_MEMORY;
    }
    return LABEL_OK;
}

// Grows the region seeded on top of the stack and sets its centre. The sums
// are 64-bit: a large region's column sum does not fit the record's 32 bits.
void GrowRegion(RegionLabelState& state)
{
    LabelRegion& region = state.regions[size_t(state.nLastRegion)];
    int64_t nSumX = 0;
    int64_t nSumY = 0;
    while (!state.stack.empty()) {
        LabelStackEntry& entry = state.stack.back();
        const size_t nAt = size_t(entry.nY) * size_t(state.nCols) + size_t(entry.nX);
        state.visited[nAt] = 1;
        if (InRange(state, state.labelMap[nAt])) {
            // A pixel that comes back to the top after its neighbours holds a
            // label by then, so it is counted once.
            region.nCount += 1;
            state.labelMap[nAt] = region.nLabel;
            nSumX += entry.nX;
            nSumY += entry.nY;
        }
        bool bPushed = false;
        for (int nDir = entry.nDirection; nDir < 8; ++nDir) {
            const int nX = entry.nX + NEIGHBOUR_STEPS[nDir][0];
            const int nY = entry.nY + NEIGHBOUR_STEPS[nDir][1];
            if (nX < 0 || nY < 0 || nX >= state.nCols || nY >= state.nRows)
                continue;
            const size_t nNext = size_t(nY) * size_t(state.nCols) + size_t(nX);
            if (state.visited[nNext])
                continue;
            if (InRange(state, state.labelMap[nNext])) {
                // Resume here when the pixel comes back to the top: the
                // neighbours before this one are settled.
                entry.nDirection = nDir;
                state.stack.push_back({0, nX, nY});   // within the reserve: entry stays valid
                bPushed = true;
                break;
            }
            state.visited[nNext] = 1;
        }
        if (!bPushed)
            state.stack.pop_back();
    }
    region.nCenterX = int32_t(nSumX / region.nCount);   // truncating, as integer division does
    region.nCenterY = int32_t(nSumY / region.nCount);
}

void Reset(RegionLabelState& state)
{
    state.visited = {};
    state.stack = {};
    state.nLastRegion = -1;
    state.nLabelBase = LABEL_BASE_DEFAULT;
    state.nRows = 0;
    state.nCols = 0;
    state.nPixels = 0;
    state.nCapacity = 0;
}

}  // namespace

int LabelRegions(RegionLabelState& state, int nLow, int nHigh, int nLabelBase, int nRows, int nCols,
                 std::span<const uint8_t> image, LabelOutput& out)
{
    out = LabelOutput{};
    if (int nCode = SetUp(state, nLow, nHigh, nLabelBase, nRows, nCols, image); nCode != LABEL_OK)
        return nCode;

    state.nLastRegion = -1;
    bool bFull = false;
    for (int nY = 0; nY < nRows && !bFull; ++nY) {
        for (int nX = 0; nX < nCols; ++nX) {
            const size_t nAt = size_t(nY) * size_t(nCols) + size_t(nX);
            if (state.visited[nAt] || !InRange(state, state.labelMap[nAt]))
                continue;
            if (state.nLastRegion + 1 >= state.nCapacity) {
                bFull = true;   // the regions made so far are reported
                break;
            }
            state.nLastRegion += 1;
            state.regions[size_t(state.nLastRegion)] = {0, state.nLabelBase + state.nLastRegion, 0, 0};
            state.stack.push_back({0, nX, nY});
            GrowRegion(state);
        }
    }

    const int nCount = state.nLastRegion + 1;
    out.nCount = nCount;
    out.nCapacity = state.nCapacity;
    out.regions = std::span<const LabelRegion>(state.regions.data(), size_t(nCount));
    out.labelMap = state.labelMap;
    Reset(state);
    return LABEL_OK;
}
