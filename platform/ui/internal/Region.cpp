/*
 * Builds, tests and combines CRegionData values, each of which is empty (zero bounds), one
 * rectangle, or a byte mask laid row by row over its bounds. The shape builders clamp coordinates
 * to plus or minus REGION_LIMIT before sizing a mask, rasterize by pixel centres, and pass the
 * mask through FromMask. FromMask calls Normalize, which shrinks the bounds to the set pixels and
 * turns a full mask into a rectangle or an empty region. Combine paints both operands into one
 * mask, marking a with bit 1 and b with bit 2, then applies the mode to each pixel.
 */
#include "ui/internal/Region.h"

#include <algorithm>
#include <cmath>

namespace {
// Regions are clipped to this square: nothing the terminal draws reaches
// beyond it, and it bounds the masks a careless caller could ask for.
constexpr LONG REGION_LIMIT = 8192;

RECT Clamp(const RECT& rc)
{
    // Each edge is clamped on its own, so {-10000, 0, 100, 9000} becomes {-8192, 0, 100, 8192}.
    RECT r{std::clamp(rc.left, -REGION_LIMIT, REGION_LIMIT), std::clamp(rc.top, -REGION_LIMIT, REGION_LIMIT),
           std::clamp(rc.right, -REGION_LIMIT, REGION_LIMIT), std::clamp(rc.bottom, -REGION_LIMIT, REGION_LIMIT)};
    return r;
}

// A zero or negative width or height is empty, so reversed corners count as empty here.
bool RectEmpty(const RECT& rc) { return rc.left >= rc.right || rc.top >= rc.bottom; }

RECT UnionBounds(const RECT& a, const RECT& b)
{
    // An empty operand adds nothing to the bounds; if both are empty, b comes back unchanged.
    if (RectEmpty(a)) return b;
    if (RectEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT IntersectBounds(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // With no overlap the result is the zero rectangle, the same form SetEmpty leaves.
    if (RectEmpty(r)) return RECT{0, 0, 0, 0};
    return r;
}
}

void CRegionData::SetEmpty()
{
    m_rcBounds = RECT{0, 0, 0, 0};
    m_bRect = true;
    m_mask.clear();
}

void CRegionData::SetRect(const RECT& rc)
{
    m_mask.clear();
    m_bRect = true;
    RECT r = Clamp(rc);
    // Either corner order is a rectangle, as for CreateRectRgn.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    m_rcBounds = RectEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

bool CRegionData::Contains(int x, int y) const
{
    if (IsEmpty() || x < m_rcBounds.left || x >= m_rcBounds.right || y < m_rcBounds.top || y >= m_rcBounds.bottom)
        return false;
    if (m_bRect) return true;
    const size_t nWidth = size_t(m_rcBounds.right - m_rcBounds.left);
    // The mask holds one byte per pixel of the bounds, row by row; the bounds test above keeps the
    // index inside it.
    return m_mask[size_t(y - m_rcBounds.top) * nWidth + size_t(x - m_rcBounds.left)] != 0;
}

bool CRegionData::IntersectsRect(const RECT& rc) const
{
    const RECT r = IntersectBounds(m_rcBounds, rc);
    if (RectEmpty(r) || IsEmpty()) return false;
    if (m_bRect) return true;
    // A mask region is checked pixel by pixel over the overlap only, so the cost is the area of
    // that overlap.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (Contains(x, y)) return true;
    return false;
}

void CRegionData::Offset(int dx, int dy)
{
    // Only the bounds move, since the mask is indexed relative to them; an empty region keeps its
    // zero bounds.
    if (IsEmpty()) return;
    m_rcBounds.left += dx;
    m_rcBounds.right += dx;
    m_rcBounds.top += dy;
    m_rcBounds.bottom += dy;
}

int CRegionData::Kind() const
{
    // 1, 2 and 3 are the NULLREGION, SIMPLEREGION and COMPLEXREGION kinds named in the header.
    if (IsEmpty()) return 1;
    return m_bRect ? 2 : 3;
}

CRegionData CRegionData::FromMask(const RECT& rcBounds, std::vector<uint8_t> mask)
{
    CRegionData region;
    region.m_rcBounds = rcBounds;
    region.m_bRect = false;
    region.m_mask = std::move(mask);
    region.Normalize();
    return region;
}

// Shrinks the bounds to the set pixels and turns a full mask into a rectangle.
void CRegionData::Normalize()
{
    if (m_bRect || IsEmpty()) return;
    const int nWidth = m_rcBounds.right - m_rcBounds.left;
    const int nHeight = m_rcBounds.bottom - m_rcBounds.top;
    // The minimums start past the end and the maximums before the start, so the first set pixel
    // sets all four.
    int x0 = nWidth, x1 = -1, y0 = nHeight, y1 = -1;
    size_t nSet = 0;
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pRow = &m_mask[size_t(y) * size_t(nWidth)];
        for (int x = 0; x < nWidth; ++x) {
            if (!pRow[x]) continue;
            ++nSet;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (nSet == 0) {
        SetEmpty();
        return;
    }
    const RECT rcTight{m_rcBounds.left + x0, m_rcBounds.top + y0, m_rcBounds.left + x1 + 1, m_rcBounds.top + y1 + 1};
    // Set pixels that fill their tight box form a rectangle: 6 set pixels in a 3 x 2 box inside a
    // 10 x 10 mask become that 3 x 2 rectangle.
    if (nSet == size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1)) {
        SetRect(rcTight);
        return;
    }
    // The mask is already tight, so it is kept as it is.
    if (x0 == 0 && y0 == 0 && x1 == nWidth - 1 && y1 == nHeight - 1) return;
    const int nNewWidth = x1 - x0 + 1;
    std::vector<uint8_t> mask(size_t(nNewWidth) * size_t(y1 - y0 + 1));
    // Copies the part of each row inside the tight box into the smaller mask.
    for (int y = y0; y <= y1; ++y)
        std::copy_n(&m_mask[size_t(y) * size_t(nWidth) + size_t(x0)], nNewWidth,
                    &mask[size_t(y - y0) * size_t(nNewWidth)]);
    m_mask = std::move(mask);
    m_rcBounds = rcTight;
}

CRegionData CRegionData::Combine(const CRegionData& a, const CRegionData& b, int nMode)
{
    switch (nMode) {
    // RGN_COPY returns a and ignores b.
    case 5:  // RGN_COPY
        return a;
    case 1:  // RGN_AND
        if (a.IsEmpty() || b.IsEmpty()) return CRegionData();
        // Two rectangles intersect without building a mask.
        if (a.m_bRect && b.m_bRect) return CRegionData(IntersectBounds(a.m_rcBounds, b.m_rcBounds));
        break;
    case 2:  // RGN_OR
        if (a.IsEmpty()) return b;
        if (b.IsEmpty()) return a;
        break;
    case 3:  // RGN_XOR
        if (a.IsEmpty()) return b;
        if (b.IsEmpty()) return a;
        break;
    case 4:  // RGN_DIFF
        if (a.IsEmpty()) return CRegionData();
        // When a and b do not overlap, the difference leaves a unchanged.
        if (b.IsEmpty() || RectEmpty(IntersectBounds(a.m_rcBounds, b.m_rcBounds))) return a;
        break;
    default:
        return CRegionData();
    }
    // An AND result lies in the overlap and a DIFF result lies within a, while OR and XOR can
    // reach anywhere in the union of the bounds.
    const RECT rcBounds = nMode == 1 ? IntersectBounds(a.m_rcBounds, b.m_rcBounds)
                          : nMode == 4 ? a.m_rcBounds
                                       : UnionBounds(a.m_rcBounds, b.m_rcBounds);
    if (RectEmpty(rcBounds)) return CRegionData();
    const int nWidth = rcBounds.right - rcBounds.left;
    const int nHeight = rcBounds.bottom - rcBounds.top;
    std::vector<uint8_t> mask(size_t(nWidth) * size_t(nHeight), 0);
    auto paint = [&](const CRegionData& r, uint8_t bit) {
        r.ForEachSpan([&](int y, int x0, int x1) {
            // Spans are clipped to the result's bounds, because under AND or DIFF an operand may
            // extend past them.
            if (y < rcBounds.top || y >= rcBounds.bottom) return;
            x0 = std::max(x0, int(rcBounds.left));
            x1 = std::min(x1, int(rcBounds.right));
            uint8_t* pRow = &mask[size_t(y - rcBounds.top) * size_t(nWidth)];
            for (int x = x0; x < x1; ++x) pRow[x - rcBounds.left] |= bit;
        });
    };
    paint(a, 1);
    paint(b, 2);
    for (uint8_t& m : mask) {
        const bool bA = m & 1, bB = m & 2;
        switch (nMode) {
        case 1: m = bA && bB; break;
        case 2: m = bA || bB; break;
        case 3: m = bA != bB; break;
        // Only RGN_DIFF reaches this default, because every other mode has already returned.
        default: m = bA && !bB; break;
        }
    }
    // FromMask normalizes the result, so the XOR of two equal regions comes back empty.
    return FromMask(rcBounds, std::move(mask));
}

bool CRegionData::Equals(const CRegionData& other) const
{
    if (IsEmpty() || other.IsEmpty()) return IsEmpty() && other.IsEmpty();
    const RECT& a = m_rcBounds;
    const RECT& b = other.m_rcBounds;
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) return false;
    if (m_bRect != other.m_bRect) return false;
    // FromMask never leaves a mask that fills its bounds, so a rectangle and a mask with the same
    // bounds hold different pixels.
    return m_bRect || m_mask == other.m_mask;
}

std::vector<RECT> CRegionData::Rects() const
{
    std::vector<RECT> rects;
    // Runs are not merged across rows, so a 10 x 5 rectangle yields five one-row rectangles.
    ForEachSpan([&](int y, int x0, int x1) { rects.push_back(RECT{x0, y, x1, y + 1}); });
    return rects;
}

CRegionData CRegionData::RoundRect(int left, int top, int right, int bottom, int cxEllipse, int cyEllipse)
{
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    RECT rc = Clamp(RECT{left, top, right, bottom});
    const int nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
    if (nWidth <= 0 || nHeight <= 0) return CRegionData();
    // The corner radii are half the ellipse size, capped at half the box.
    const double rx = std::min(double(std::abs(cxEllipse)), double(nWidth)) / 2.0;
    const double ry = std::min(double(std::abs(cyEllipse)), double(nHeight)) / 2.0;
    // A radius under half a pixel cannot round any pixel centre, so the plain rectangle is
    // returned.
    if (rx < 0.5 || ry < 0.5) return CRegionData(rc);
    std::vector<uint8_t> mask(size_t(nWidth) * size_t(nHeight), 0);
    for (int y = 0; y < nHeight; ++y) {
        const double cy = y + 0.5;
        double dx = 0.0;  // how far the row is pulled in at each side
        double dy = -1.0;
        // Rows whose centre lies within ry of the top or bottom are in a corner band; dy is how
        // far the centre reaches into it.
        if (cy < ry) dy = ry - cy;
        else if (cy > nHeight - ry) dy = cy - (nHeight - ry);
        if (dy > 0.0) {
            const double t = dy / ry;
            // This follows the ellipse: for a 10 x 10 ellipse, row 0 has dy = 4.5 and t = 0.9,
            // giving dx ≈ 2.82, so only the pixels at x = 3..6 are set.
            dx = rx - rx * std::sqrt(std::max(0.0, 1.0 - t * t));
        }
        for (int x = 0; x < nWidth; ++x) {
            const double cx = x + 0.5;
            if (cx >= dx && cx <= nWidth - dx) mask[size_t(y) * size_t(nWidth) + size_t(x)] = 1;
        }
    }
    return FromMask(rc, std::move(mask));
}

CRegionData CRegionData::Ellipse(int left, int top, int right, int bottom)
{
    // An ellipse is a round rectangle whose corner ellipse is the whole box.
    return RoundRect(left, top, right, bottom, std::abs(right - left), std::abs(bottom - top));
}

CRegionData CRegionData::Polygon(const POINT* pPoints, int nCount, bool bWinding)
{
    if (!pPoints || nCount < 3) return CRegionData();
    RECT rc{pPoints[0].x, pPoints[0].y, pPoints[0].x, pPoints[0].y};
    for (int i = 1; i < nCount; ++i) {
        rc.left = std::min(rc.left, pPoints[i].x);
        rc.top = std::min(rc.top, pPoints[i].y);
        rc.right = std::max(rc.right, pPoints[i].x);
        rc.bottom = std::max(rc.bottom, pPoints[i].y);
    }
    rc = Clamp(rc);
    const int nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
    if (nWidth <= 0 || nHeight <= 0) return CRegionData();
    std::vector<uint8_t> mask(size_t(nWidth) * size_t(nHeight), 0);
    std::vector<std::pair<double, int>> crossings;
    for (int y = 0; y < nHeight; ++y) {
        // Each row is sampled along the horizontal line through its pixel centres.
        const double sy = rc.top + y + 0.5;
        crossings.clear();
        for (int i = 0; i < nCount; ++i) {
            const POINT& p0 = pPoints[i];
            const POINT& p1 = pPoints[(i + 1) % nCount];
            // Horizontal edges never cross a sampling line, so they are skipped.
            if (p0.y == p1.y) continue;
            const bool bDown = p1.y > p0.y;
            const double y0 = bDown ? p0.y : p1.y, y1 = bDown ? p1.y : p0.y;
            // Because the span is half-open, a vertex shared by two edges is crossed only once.
            if (sy < y0 || sy >= y1) continue;
            const double x0 = bDown ? p0.x : p1.x, x1 = bDown ? p1.x : p0.x;
            // Records where the edge meets the line, with +1 for an edge running down and -1 for
            // one running up, for the winding count.
            crossings.emplace_back(x0 + (sy - y0) * (x1 - x0) / (y1 - y0), bDown ? 1 : -1);
        }
        std::sort(crossings.begin(), crossings.end());
        int nWind = 0;
        for (size_t i = 0; i + 1 < crossings.size() + 1 && i < crossings.size(); ++i) {
            nWind += crossings[i].second;
            // With winding, a gap is inside while the running count is nonzero; with alternate
            // filling, it is inside after each even-numbered crossing.
            const bool bInside = bWinding ? nWind != 0 : (i % 2) == 0;
            if (!bInside || i + 1 >= crossings.size()) continue;
            const double xa = crossings[i].first, xb = crossings[i + 1].first;
            for (int x = 0; x < nWidth; ++x) {
                const double cx = rc.left + x + 0.5;
                // Only pixels whose centres lie in the half-open gap [xa, xb) are set.
                if (cx >= xa && cx < xb) mask[size_t(y) * size_t(nWidth) + size_t(x)] = 1;
            }
        }
    }
    return FromMask(rc, std::move(mask));
}
