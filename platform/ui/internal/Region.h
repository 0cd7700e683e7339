// Regions of pixels: empty, one rectangle, or a mask over a bounding box.
// The screens are small (240 x 320), so a byte per pixel is cheap and makes
// every combination exact; rectangles keep a fast path.
#pragma once

#include <cstdint>
#include <vector>

#include "core/WinTypes.h"

class CRegionData
{
public:
    CRegionData() = default;
    explicit CRegionData(const RECT& rc) { SetRect(rc); }

    static CRegionData RoundRect(int left, int top, int right, int bottom, int cxEllipse, int cyEllipse);
    static CRegionData Ellipse(int left, int top, int right, int bottom);
    static CRegionData Polygon(const POINT* pPoints, int nCount, bool bWinding);

    void SetEmpty();
    void SetRect(const RECT& rc);
    bool IsEmpty() const { return m_rcBounds.left >= m_rcBounds.right || m_rcBounds.top >= m_rcBounds.bottom; }
    bool IsRect() const { return m_bRect; }
    const RECT& Bounds() const { return m_rcBounds; }
    bool Contains(int x, int y) const;
    bool IntersectsRect(const RECT& rc) const;
    void Offset(int dx, int dy);
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;

    // RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY.
    static CRegionData Combine(const CRegionData& a, const CRegionData& b, int nMode);
    void Intersect(const CRegionData& other) { *this = Combine(*this, other, 1); }
    void Intersect(const RECT& rc) { Intersect(CRegionData(rc)); }
    void Union(const CRegionData& other) { *this = Combine(*this, other, 2); }
    void Union(const RECT& rc) { Union(CRegionData(rc)); }
    void Subtract(const CRegionData& other) { *this = Combine(*this, other, 4); }
    void Subtract(const RECT& rc) { Subtract(CRegionData(rc)); }
    bool Equals(const CRegionData& other) const;

    // Calls f(y, xStart, xEnd) for every horizontal run of the region.
    template <class F>
    void ForEachSpan(F&& f) const
    {
        if (IsEmpty()) return;
        if (m_bRect) {
            for (int y = m_rcBounds.top; y < m_rcBounds.bottom; ++y) f(y, int(m_rcBounds.left), int(m_rcBounds.right));
            return;
        }
        const int nWidth = m_rcBounds.right - m_rcBounds.left;
        for (int y = m_rcBounds.top; y < m_rcBounds.bottom; ++y) {
            const uint8_t* pRow = &m_mask[size_t(y - m_rcBounds.top) * size_t(nWidth)];
            int x = 0;
            while (x < nWidth) {
                while (x < nWidth && !pRow[x]) ++x;
                const int nStart = x;
                while (x < nWidth && pRow[x]) ++x;
                if (x > nStart) f(y, int(m_rcBounds.left) + nStart, int(m_rcBounds.left) + x);
            }
        }
    }

    // The rectangles of the region (one per run), for callers that want them.
    std::vector<RECT> Rects() const;

private:
    static CRegionData FromMask(const RECT& rcBounds, std::vector<uint8_t> mask);
    void Normalize();

    RECT m_rcBounds{0, 0, 0, 0};
    bool m_bRect = true;
    std::vector<uint8_t> m_mask;
};
