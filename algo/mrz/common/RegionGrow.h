// Breadth-first growing of a 4-connected region of one grey value, shared by
// both MRZ readers' segmentation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/WinTypes.h"

struct RegionBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Grows from (x, y) over pixels equal to byValue, in the neighbour order
// left, down, right, up. Joined pixels are marked 255 in the mask and queued.
// The start pixel heads the queue but is not marked, so it is queued once
// more when a neighbour reaches it; the result counts the pixels queued after
// the start. The queues keep the region's coordinates for the caller.
class CRegionGrower
{
public:
    int Grow(std::span<const BYTE> image, std::span<BYTE> mask, int nWidth, int nHeight, int x, int y,
             BYTE byValue);
    const std::vector<int32_t>& Xs() const { return m_xs; }
    const std::vector<int32_t>& Ys() const { return m_ys; }
    RegionBounds Bounds() const;

private:
    std::vector<int32_t> m_xs;
    std::vector<int32_t> m_ys;
};
