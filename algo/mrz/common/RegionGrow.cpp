/*
 * Breadth-first flood fill whose two vectors are both the queue, read by index, and the region's
 * pixel list that callers and Bounds read afterwards; each Grow clears them first.
 */
#include "common/RegionGrow.h"

#include <algorithm>
#include <cassert>

int CRegionGrower::Grow(std::span<const BYTE> image, std::span<BYTE> mask, int nWidth, int nHeight, int x, int y,
                        BYTE byValue)
{
    static constexpr int DX[4] = {-1, 0, 1, 0};
    static constexpr int DY[4] = {0, 1, 0, -1};
    assert(image.size() >= size_t(nWidth) * size_t(nHeight) && mask.size() >= image.size());
    m_xs.clear();
    m_ys.clear();
    m_xs.push_back(x);
    m_ys.push_back(y);
    for (size_t nHead = 0; nHead < m_xs.size(); ++nHead) {
        const int cx = m_xs[nHead];
        const int cy = m_ys[nHead];
        for (int n = 0; n < 4; ++n) {
            const int nx = cx + DX[n];
            const int ny = cy + DY[n];
            if (nx < 0 || ny < 0 || nx >= nWidth || ny >= nHeight) continue;
            const size_t nAt = size_t(ny) * size_t(nWidth) + size_t(nx);
            // A pixel at 255 in the mask was joined earlier, in this call or in an earlier one
            // sharing the mask.
            if (mask[nAt] == 255 || image[nAt] != byValue) continue;
            mask[nAt] = 255;
            m_xs.push_back(nx);
            m_ys.push_back(ny);
        }
    }
    // A lone pixel gives 0, and two joined pixels give 2, because the start is queued again from
    // its neighbour.
    return static_cast<int>(m_xs.size()) - 1;
}

RegionBounds CRegionGrower::Bounds() const
{
    // Reads element 0, so Grow must have run first.
    RegionBounds bounds{m_xs[0], m_ys[0], m_xs[0], m_ys[0]};
    for (size_t i = 1; i < m_xs.size(); ++i) {
        bounds.left = std::min(bounds.left, m_xs[i]);
        bounds.right = std::max(bounds.right, m_xs[i]);
        bounds.top = std::min(bounds.top, m_ys[i]);
        bounds.bottom = std::max(bounds.bottom, m_ys[i]);
    }
    return bounds;
}
