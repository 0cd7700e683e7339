// Shapes, fills, gradients, pixels, regions and text on device contexts.
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "core/LastError.h"
#include "ui/internal/Draw.h"

// Mixes a source pixel into a destination pixel for the context's ROP2 mode. Only black, white,
// not and xor-pen are special; every other mode, including copy-pen, returns src unchanged.
// Results keep only the low 24 bits, so with R2_XORPEN, dst 0x00FF00 and src 0xFFFFFF give
// 0xFF00FF.
uint32_t ApplyRop2(int nRop2, uint32_t dst, uint32_t src)
{
    switch (nRop2) {
    case R2_BLACK: return 0;
    case R2_WHITE: return 0xFFFFFF;
    case R2_NOT: return ~dst & 0xFFFFFF;
    case R2_XORPEN: return (dst ^ src) & 0xFFFFFF;
    default: return src;
    }
}

// Paints a surface-coordinate area with a brush through the context's ROP2 mode. The area is first
// cut to the DC clip and then to the surface rectangle, so no span can index outside a row. A
// BS_NULL brush returns before anything is touched and does not mark the scope modified. Any other
// style that is not a usable pattern fills solid with brush.cr.
void FillWithBrush(CDrawScope& scope, const CRegionData& area, const CBrushObject& brush)
{
    if (brush.nStyle == BS_NULL) return;
    CSurface& s = scope.Surface();
    CDcObject& dc = scope.Dc();
    CRegionData clipped = CRegionData::Combine(area, scope.Clip(), RGN_AND);
    clipped.Intersect(RECT{0, 0, s.cx, s.cy});
    const int nRop2 = dc.st.nRop2;
    // A missing or zero-sized pattern drops to the solid branch, which also keeps the modulo below
    // from dividing by zero.
    if (brush.nStyle == BS_PATTERN && brush.pattern && brush.pattern->cx > 0 && brush.pattern->cy > 0) {
        const CSurface& pat = *brush.pattern;
        // The brush origin is added to the DC origin so pattern tiles line up in surface
        // coordinates, whichever part of the surface is drawn.
        const int xOrg = dc.ptOrigin.x + dc.st.ptBrushOrg.x, yOrg = dc.ptOrigin.y + dc.st.ptBrushOrg.y;
        clipped.ForEachSpan([&](int y, int x0, int x1) {
            uint32_t* pRow = s.Row(y);
            // C++ % keeps the sign of its left side, so the value is wrapped twice to stay in
            // range: with cy = 8 and y - yOrg = -3, -3 % 8 is -3, +8 gives 5, and 5 % 8 stays 5.
            const int py = ((y - yOrg) % pat.cy + pat.cy) % pat.cy;
            const uint32_t* pPat = pat.Row(py);
            for (int x = x0; x < x1; ++x) {
                const int px = ((x - xOrg) % pat.cx + pat.cx) % pat.cx;
                pRow[x] = ApplyRop2(nRop2, pRow[x], pPat[px]);
            }
        });
    } else {
        // The colour is converted once, outside the span loop.
        const uint32_t px = PixelFromColor(brush.cr);
        clipped.ForEachSpan([&](int y, int x0, int x1) {
            uint32_t* pRow = s.Row(y);
            for (int x = x0; x < x1; ++x) pRow[x] = ApplyRop2(nRop2, pRow[x], px);
        });
    }
    // Marked modified even when clipping left nothing to paint.
    scope.Modified();
}

// Raw fill of a surface-coordinate area with one pixel value. It ignores the DC clip and the ROP
// mode, and does not call Modified, so callers must intersect the clip themselves. Only the
// surface rectangle is applied here.
void SurfaceFill(CSurface& surface, const CRegionData& area, uint32_t px)
{
    CRegionData clipped = area;
    clipped.Intersect(RECT{0, 0, surface.cx, surface.cy});
    clipped.ForEachSpan([&](int y, int x0, int x1) { std::fill(surface.Row(y) + x0, surface.Row(y) + x1, px); });
}

void SurfaceFillRect(CSurface& surface, const RECT& rc, const CRegionData& clip, uint32_t px)
{
    // rc is in surface coordinates; the clip is applied before the fill.
    SurfaceFill(surface, CRegionData::Combine(CRegionData(rc), clip, RGN_AND), px);
}

namespace {
// Pixels of a pen stroke (surface coordinates) from a list of points.
void StrokeLine(CRegionData& stroke, std::vector<RECT>& dots, int x0, int y0, int x1, int y1, int nWidth,
                bool bLastPoint)
{
    (void)stroke;
    // Integer Bresenham stepping, with dy held negative so err = dx + dy tracks both axes. Tracing
    // (0,0) to (3,1): dx 3, dy -1, err 2; the dots land at (0,0), (1,0) and (2,1), and (3,1) is
    // the end.
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Centres a square pen on each point. Width 3 gives nHalf 1 and a square from x-1 to x+2.
    // Width 4 also gives 1, so the extra pixel falls to the right and below.
    const int nHalf = (nWidth - 1) / 2;
    while (true) {
        const bool bEnd = x0 == x1 && y0 == y1;
        // Leaving out the end point lets joined segments share a corner without painting it twice.
        // Under R2_XORPEN a pixel painted twice would cancel out.
        if (bEnd && !bLastPoint) break;
        dots.push_back(RECT{x0 - nHalf, y0 - nHalf, x0 - nHalf + nWidth, y0 - nHalf + nWidth});
        if (bEnd) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Paints the pen squares collected by StrokeLine, pixel by pixel, through the surface bounds, the
// clip and the ROP mode. Dash counting runs over the whole list, so a pattern carries on across
// the segments of one polyline.
void PaintDots(CDrawScope& scope, const std::vector<RECT>& dots, const CPenObject& pen)
{
    CSurface& s = scope.Surface();
    const uint32_t px = PixelFromColor(pen.cr);
    const int nRop2 = scope.Dc().st.nRop2;
    size_t nIndex = 0;
    for (const RECT& rc : dots) {
        ++nIndex;
        // With a 1-based count, PS_DOT draws the 1st, 3rd, 5th and so on.
        if (pen.nStyle == PS_DOT && (nIndex % 2) == 0) continue;
        // Dots whose index leaves 6, 7 or 8 modulo 9 are skipped: 1–5 are drawn, 6–8 skipped, 9–14
        // drawn, 15–17 skipped.
        if (pen.nStyle == PS_DASH && (nIndex % 9) >= 6) continue;
        // Both loops are clamped to the surface before the per-pixel clip test.
        for (int y = std::max(0, int(rc.top)); y < std::min(s.cy, int(rc.bottom)); ++y)
            for (int x = std::max(0, int(rc.left)); x < std::min(s.cx, int(rc.right)); ++x)
                if (scope.Clip().Contains(x, y)) s.Row(y)[x] = ApplyRop2(nRop2, s.Row(y)[x], px);
    }
    scope.Modified();
}

// The outline of a shape: its pixels with a neighbour outside it, nWidth deep.
CRegionData Outline(const CRegionData& shape, int nWidth)
{
    // Erodes the shape nWidth times. Each pass keeps only pixels whose four neighbours are all
    // still inside, and the shape minus the eroded core is returned. A 5×5 square with width 1
    // erodes to its middle 3×3 and leaves a 16-pixel ring. A width of 0 or less returns an empty
    // region.
    CRegionData inner = shape;
    for (int i = 0; i < nWidth; ++i) {
        CRegionData next;
        const RECT rcB = inner.Bounds();
        std::vector<RECT> rects;
        inner.ForEachSpan([&](int y, int x0, int x1) {
            for (int x = x0; x < x1; ++x)
                if (inner.Contains(x - 1, y) && inner.Contains(x + 1, y) && inner.Contains(x, y - 1) &&
                    inner.Contains(x, y + 1))
                    rects.push_back(RECT{x, y, x + 1, y + 1});
        });
        // Rebuild as a mask through unions of runs (rows are short).
        CRegionData built;
        // Only pixels pushed one after another on the same row with touching edges are merged into
        // one run. Any other pixel becomes its own run, so the union covers the same pixels either
        // way.
        for (size_t k = 0; k < rects.size();) {
            size_t j = k;
            while (j + 1 < rects.size() && rects[j + 1].top == rects[k].top && rects[j + 1].left == rects[j].right) ++j;
            built.Union(RECT{rects[k].left, rects[k].top, rects[j].right, rects[k].bottom});
            k = j + 1;
        }
        (void)rcB;
        inner = built;
    }
    return CRegionData::Combine(shape, inner, RGN_DIFF);
}

// A missing pen and PS_NULL both mean no stroke.
bool PenDraws(const CDcObject& dc) { return dc.st.pen && dc.st.pen->nStyle != PS_NULL; }

// Fills a closed shape with the brush and outlines it with the pen.
BOOL DrawShape(HDC hdc, const CRegionData& shapeLogical)
{
    // Draws a closed shape given in logical coordinates. A scope that fails to open returns FALSE
    // without drawing.
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CDcObject& dc = scope.Dc();
    CRegionData shape = shapeLogical;
    // Moves the shape to where logical (0,0) lands on the surface.
    shape.Offset(dc.SurfaceX(0), dc.SurfaceY(0));
    if (PenDraws(dc)) {
        // The outline is carved from inside the shape, nWidth deep. The brush fills only what is
        // left, so pen and brush never overlap and the shape keeps its outer bounds.
        const CRegionData outline = Outline(shape, dc.st.pen->nWidth);
        if (dc.st.brush) FillWithBrush(scope, CRegionData::Combine(shape, outline, RGN_DIFF), *dc.st.brush);
        // The pen colour is carried in a brush so the outline goes through the same clip and ROP
        // path as the fill.
        CBrushObject penBrush;
        penBrush.cr = dc.st.pen->cr;
        FillWithBrush(scope, outline, penBrush);
    } else if (dc.st.brush) {
        FillWithBrush(scope, shape, *dc.st.brush);
    }
    return TRUE;
}

// Adjusts right and bottom in place; the returned region is always empty. Rectangle(0,0,10,10)
// without a pen therefore passes RECT{0,0,9,9} on to the region.
CRegionData ShrinkForNullPen(const CDcObject& dc, int& right, int& bottom)
{
    // Without a pen the filled shape is one pixel smaller at the right and bottom.
    if (!PenDraws(dc)) {
        --right;
        --bottom;
    }
    return CRegionData();
}
}

// Stores the logical current position without drawing, so it needs only the DC lookup and no draw
// scope. pOld receives the previous position.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT pOld)
{
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    if (pOld) *pOld = dc->st.ptPos;
    dc->st.ptPos = POINT{x, y};
    return TRUE;
}

// Strokes from the current position to (x,y), leaving out the end point. The position moves to
// (x,y) even when the pen draws nothing.
BOOL LineTo(HDC hdc, int x, int y)
{
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CDcObject& dc = scope.Dc();
    if (PenDraws(dc)) {
        std::vector<RECT> dots;
        CRegionData unused;
        StrokeLine(unused, dots, dc.SurfaceX(dc.st.ptPos.x), dc.SurfaceY(dc.st.ptPos.y), dc.SurfaceX(x),
                   dc.SurfaceY(y), dc.st.pen->nWidth, false);
        PaintDots(scope, dots, *dc.st.pen);
    }
    // The current position stays in logical coordinates.
    dc.st.ptPos = POINT{x, y};
    return TRUE;
}

// Needs at least two points. All segments go into one dot list, so dashes continue across the
// joins and everything is painted in one pass. Each segment leaves out its end, so the last point
// itself is not painted. The current position is not changed.
BOOL Polyline(HDC hdc, const POINT* pPoints, int nCount)
{
    if (!pPoints || nCount < 2) return FALSE;
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CDcObject& dc = scope.Dc();
    // A null pen succeeds without drawing.
    if (!PenDraws(dc)) return TRUE;
    std::vector<RECT> dots;
    CRegionData unused;
    for (int i = 0; i + 1 < nCount; ++i)
        StrokeLine(unused, dots, dc.SurfaceX(pPoints[i].x), dc.SurfaceY(pPoints[i].y), dc.SurfaceX(pPoints[i + 1].x),
                   dc.SurfaceY(pPoints[i + 1].y), dc.st.pen->nWidth, false);
    PaintDots(scope, dots, *dc.st.pen);
    return TRUE;
}

// Points are converted to the surface once and used for both the fill and the outline. Any fill
// mode other than WINDING gives an alternate fill. The brush goes down first and the pen strokes
// on top.
BOOL Polygon(HDC hdc, const POINT* pPoints, int nCount)
{
    if (!pPoints || nCount < 2) return FALSE;
    {
        // The inner block closes the draw scope before the final return.
        CDrawScope scope(hdc);
        if (!scope) return FALSE;
        CDcObject& dc = scope.Dc();
        std::vector<POINT> pts(pPoints, pPoints + nCount);
        for (auto& p : pts) p = POINT{dc.SurfaceX(p.x), dc.SurfaceY(p.y)};
        const CRegionData shape = CRegionData::Polygon(pts.data(), nCount, dc.st.nPolyFill == WINDING);
        if (dc.st.brush) FillWithBrush(scope, shape, *dc.st.brush);
        if (PenDraws(dc)) {
            std::vector<RECT> dots;
            CRegionData unused;
            for (int i = 0; i < nCount; ++i) {
                const POINT& a = pts[size_t(i)];
                // The modulo closes the polygon: with three points the edges are 0–1, 1–2 and 2–0.
                const POINT& b = pts[size_t((i + 1) % nCount)];
                StrokeLine(unused, dots, a.x, a.y, b.x, b.y, dc.st.pen->nWidth, false);
            }
            PaintDots(scope, dots, *dc.st.pen);
        }
    }
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    // The DC is looked up here only to decide on the null-pen shrink; DrawShape opens the draw
    // scope itself.
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    ShrinkForNullPen(*dc, right, bottom);
    return DrawShape(hdc, CRegionData(RECT{left, top, right, bottom}));
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int cxEllipse, int cyEllipse)
{
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    ShrinkForNullPen(*dc, right, bottom);
    return DrawShape(hdc, CRegionData::RoundRect(left, top, right, bottom, cxEllipse, cyEllipse));
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    ShrinkForNullPen(*dc, right, bottom);
    return DrawShape(hdc, CRegionData::Ellipse(left, top, right, bottom));
}

// Accepts either a brush object handle or a small integer that is a system colour index plus one.
// Any other non-brush value, including 0, returns 0. The handle value 6 reads GetSysColor(5) into
// a brush made just for this call.
int FillRect(HDC hdc, const RECT* pRect, HBRUSH hbr)
{
    if (!pRect) return 0;
    auto brush = GdiLookupAs<CBrushObject>(hbr);
    if (!brush) {
        // A system colour index plus one stands for its brush.
        const uintptr_t n = reinterpret_cast<uintptr_t>(hbr);
        if (n == 0 || n > 31) return 0;
        brush = std::make_shared<CBrushObject>();
        brush->cr = GetSysColor(int(n - 1));
    }
    CDrawScope scope(hdc);
    if (!scope) return 0;
    const int nRop2 = scope.Dc().st.nRop2;
    scope.Dc().st.nRop2 = R2_COPYPEN;  // FillRect ignores the mix mode
    FillWithBrush(scope, CRegionData(scope.ToSurface(*pRect)), *brush);
    // The caller's mode is restored, and nothing between the switch and here can return early.
    scope.Dc().st.nRop2 = nRop2;
    return 1;
}

// Draws a one-pixel frame: the rectangle minus itself shrunk by one on each side. Only brush
// objects are accepted, not system colour numbers. An empty rectangle returns 1 without drawing. A
// 2×2 rectangle has an empty inside, so all four pixels are filled.
int FrameRect(HDC hdc, const RECT* pRect, HBRUSH hbr)
{
    if (!pRect) return 0;
    auto brush = GdiLookupAs<CBrushObject>(hbr);
    if (!brush) return 0;
    CDrawScope scope(hdc);
    if (!scope) return 0;
    const RECT rc = scope.ToSurface(*pRect);
    if (rc.left >= rc.right || rc.top >= rc.bottom) return 1;
    CRegionData frame(rc);
    frame.Subtract(RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1});
    FillWithBrush(scope, frame, *brush);
    return 1;
}

// Flips every clipped pixel directly, ignoring the ROP mode and the brush.
BOOL InvertRect(HDC hdc, const RECT* pRect)
{
    if (!pRect) return FALSE;
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CSurface& s = scope.Surface();
    CRegionData area = CRegionData::Combine(CRegionData(scope.ToSurface(*pRect)), scope.Clip(), RGN_AND);
    area.Intersect(RECT{0, 0, s.cx, s.cy});
    area.ForEachSpan([&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x) s.Row(y)[x] = ~s.Row(y)[x] & 0xFFFFFF;
    });
    scope.Modified();
    return TRUE;
}

// XORs every second pixel along the four edges, so drawing the same rectangle twice restores the
// surface. The top and bottom rows cover the corners. The sides start two pixels down to keep the
// dot spacing and skip the top corners.
BOOL DrawFocusRect(HDC hdc, const RECT* pRect)
{
    if (!pRect) return FALSE;
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CSurface& s = scope.Surface();
    const RECT rc = scope.ToSurface(*pRect);
    auto dot = [&](int x, int y) {
        if (s.InBounds(x, y) && scope.Clip().Contains(x, y)) s.Row(y)[x] ^= 0xFFFFFF;
    };
    for (int x = rc.left; x < rc.right; x += 2) {
        dot(x, rc.top);
        dot(x, rc.bottom - 1);
    }
    for (int y = rc.top + 2; y < rc.bottom - 1; y += 2) {
        dot(rc.left, y);
        dot(rc.right - 1, y);
    }
    scope.Modified();
    return TRUE;
}

// Draws up to two one-pixel bands, outer then inner, by selecting temporary pens and using
// MoveToEx/LineTo, so it follows the DC's mapping and ROP. The colours are fixed constants, not
// system colours. The current position is overwritten, and *pRect is read but never changed.
BOOL DrawEdge(HDC hdc, LPRECT pRect, UINT edge, UINT grfFlags)
{
    if (!pRect) return FALSE;
    const COLORREF crLight = 0xFFFFFF, crShadow = 0x808080, crDark = 0x404040, crFace = 0xC0C0C0;
    RECT rc = *pRect;
    auto line = [&](COLORREF crTopLeft, COLORREF crBottomRight) {
        HPEN hTl = CreatePen(PS_SOLID, 1, crTopLeft), hBr = CreatePen(PS_SOLID, 1, crBottomRight);
        HGDIOBJ hOld = SelectObject(hdc, hTl);
        // LineTo leaves out its end, so the left edge runs up to top-1 in order to include the top
        // pixel. The top edge covers left through right-1.
        if (grfFlags & BF_LEFT) { MoveToEx(hdc, rc.left, rc.bottom - 1, nullptr); LineTo(hdc, rc.left, rc.top - 1); }
        if (grfFlags & BF_TOP) { MoveToEx(hdc, rc.left, rc.top, nullptr); LineTo(hdc, rc.right, rc.top); }
        SelectObject(hdc, hBr);
        if (grfFlags & BF_RIGHT) { MoveToEx(hdc, rc.right - 1, rc.top, nullptr); LineTo(hdc, rc.right - 1, rc.bottom); }
        if (grfFlags & BF_BOTTOM) { MoveToEx(hdc, rc.left, rc.bottom - 1, nullptr); LineTo(hdc, rc.right, rc.bottom - 1); }
        // The original pen is selected back before the temporary pens are deleted.
        SelectObject(hdc, hOld);
        DeleteObject(hTl);
        DeleteObject(hBr);
        // Each band shrinks the local copy by one, so the inner band sits just inside the outer
        // one.
        InflateRect(&rc, -1, -1);
    };
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER))
        line((edge & BDR_RAISEDOUTER) ? crLight : crShadow, (edge & BDR_RAISEDOUTER) ? crDark : crLight);
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER))
        line((edge & BDR_RAISEDINNER) ? crFace : crDark, (edge & BDR_RAISEDINNER) ? crShadow : crFace);
    return TRUE;
}

// Writes the pixel directly, without ROP. Out-of-surface and clipped points return CLR_INVALID. On
// success it returns the requested colour cut to 24 bits, not a value read back.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF cr)
{
    CDrawScope scope(hdc);
    if (!scope) return CLR_INVALID;
    const int sx = scope.Dc().SurfaceX(x), sy = scope.Dc().SurfaceY(y);
    CSurface& s = scope.Surface();
    if (!s.InBounds(sx, sy) || !scope.Clip().Contains(sx, sy)) return CLR_INVALID;
    s.Row(sy)[sx] = PixelFromColor(cr);
    scope.Modified();
    return cr & 0xFFFFFF;
}

// A pixel outside the clip is reported as CLR_INVALID, just like one outside the surface.
COLORREF GetPixel(HDC hdc, int x, int y)
{
    CDrawScope scope(hdc);
    if (!scope) return CLR_INVALID;
    const int sx = scope.Dc().SurfaceX(x), sy = scope.Dc().SurfaceY(y);
    CSurface& s = scope.Surface();
    if (!s.InBounds(sx, sy) || !scope.Clip().Contains(sx, sy)) return CLR_INVALID;
    return ColorFromPixel(s.Row(sy)[sx]);
}

// Handles only the two rectangle modes; any other mode fails with ERROR_INVALID_PARAMETER. A bad
// vertex index stops the call at that rectangle, and rectangles already done stay painted.
BOOL GradientFill(HDC hdc, PTRIVERTEX pVertices, ULONG nVertices, PVOID pMesh, ULONG nMesh, ULONG ulMode)
{
    if (!pVertices || !pMesh || (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CSurface& s = scope.Surface();
    const auto* pRects = static_cast<const GRADIENT_RECT*>(pMesh);
    for (ULONG i = 0; i < nMesh; ++i) {
        if (pRects[i].UpperLeft >= nVertices || pRects[i].LowerRight >= nVertices) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        TRIVERTEX a = pVertices[pRects[i].UpperLeft], b = pVertices[pRects[i].LowerRight];
        const bool bVertical = ulMode == GRADIENT_FILL_RECT_V;
        // The colour runs from the vertex nearer the top (or left).
        if ((bVertical && a.y > b.y) || (!bVertical && a.x > b.x)) std::swap(a, b);
        const RECT rcLogical{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        const RECT rc = scope.ToSurface(rcLogical);
        // n counts lines along the gradient axis in surface pixels.
        const int n = bVertical ? rc.bottom - rc.top : rc.right - rc.left;
        if (n <= 0 || rc.left >= rc.right || rc.top >= rc.bottom) continue;
        CRegionData area = CRegionData::Combine(CRegionData(rc), scope.Clip(), RGN_AND);
        area.Intersect(RECT{0, 0, s.cx, s.cy});
        auto mix = [&](int c0, int c1, int k) {
            // Both ends are exact: the first line has the first colour, the last the second.
            const int64_t v = n > 1 ? int64_t(c0) + (int64_t(c1) - c0) * k / (n - 1) : c0;
            return uint32_t(v >> 8) & 0xFF;
        };
        area.ForEachSpan([&](int y, int x0, int x1) {
            for (int x = x0; x < x1; ++x) {
                // k is measured from the unclipped rectangle, so clipping cuts the ramp but does
                // not shift it.
                const int k = bVertical ? y - rc.top : x - rc.left;
                // Pixels are written directly, without ROP.
                s.Row(y)[x] = mix(a.Red, b.Red, k) << 16 | mix(a.Green, b.Green, k) << 8 | mix(a.Blue, b.Blue, k);
            }
        });
    }
    scope.Modified();
    return TRUE;
}

// Regions.
namespace {
// Wraps region data in a region object and registers it in the GDI object table, returning the new
// handle.
HRGN AddRegion(CRegionData region)
{
    auto object = std::make_shared<CRegionObject>();
    object->region = std::move(region);
    return static_cast<HRGN>(GdiAddObject(object));
}
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) { return AddRegion(CRegionData(RECT{left, top, right, bottom})); }
HRGN CreateRectRgnIndirect(const RECT* pRect) { return pRect ? AddRegion(CRegionData(*pRect)) : nullptr; }
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cxEllipse, int cyEllipse)
{
    return AddRegion(CRegionData::RoundRect(left, top, right, bottom, cxEllipse, cyEllipse));
}
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) { return AddRegion(CRegionData::Ellipse(left, top, right, bottom)); }
// Any fill mode other than WINDING gives an alternate fill.
HRGN CreatePolygonRgn(const POINT* pPoints, int nCount, int nFillMode)
{
    return AddRegion(CRegionData::Polygon(pPoints, nCount, nFillMode == WINDING));
}

// Holds the GDI lock across lookup and combine. RGN_COPY ignores hSrc2. The result is built before
// it is assigned, so hDest may also be one of the sources. Returns the kind of the new region.
int CombineRgn(HRGN hDest, HRGN hSrc1, HRGN hSrc2, int nMode)
{
    std::lock_guard lock(GdiLock());
    auto dest = GdiLookupAs<CRegionObject>(hDest);
    auto a = GdiLookupAs<CRegionObject>(hSrc1);
    auto b = nMode == RGN_COPY ? a : GdiLookupAs<CRegionObject>(hSrc2);
    if (!dest || !a || !b) return ERROR;
    dest->region = CRegionData::Combine(a->region, b->region, nMode);
    return dest->region.Kind();
}

BOOL SetRectRgn(HRGN hRgn, int left, int top, int right, int bottom)
{
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    if (!r) return FALSE;
    r->region.SetRect(RECT{left, top, right, bottom});
    return TRUE;
}

int OffsetRgn(HRGN hRgn, int dx, int dy)
{
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    if (!r) return ERROR;
    r->region.Offset(dx, dy);
    return r->region.Kind();
}

// The box is in the region's own coordinates.
int GetRgnBox(HRGN hRgn, LPRECT pRect)
{
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    if (!r || !pRect) return ERROR;
    *pRect = r->region.Bounds();
    return r->region.Kind();
}

BOOL PtInRegion(HRGN hRgn, int x, int y)
{
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    return r && r->region.Contains(x, y);
}

BOOL RectInRegion(HRGN hRgn, const RECT* pRect)
{
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    return r && pRect && r->region.IntersectsRect(*pRect);
}

BOOL EqualRgn(HRGN hRgn1, HRGN hRgn2)
{
    auto a = GdiLookupAs<CRegionObject>(hRgn1);
    auto b = GdiLookupAs<CRegionObject>(hRgn2);
    return a && b && a->region.Equals(b->region);
}

// The region is treated as logical. A shifted copy is painted, so the region behind the handle is
// never moved.
BOOL FillRgn(HDC hdc, HRGN hRgn, HBRUSH hbr)
{
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    auto brush = GdiLookupAs<CBrushObject>(hbr);
    if (!r || !brush) return FALSE;
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CRegionData area = r->region;
    area.Offset(scope.Dc().SurfaceX(0), scope.Dc().SurfaceY(0));
    FillWithBrush(scope, area, *brush);
    return TRUE;
}

// The frame is as deep as the larger of w and h, and at least 1, on every side. It is built from
// the logical region before the offset.
BOOL FrameRgn(HDC hdc, HRGN hRgn, HBRUSH hbr, int w, int h)
{
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    auto brush = GdiLookupAs<CBrushObject>(hbr);
    if (!r || !brush) return FALSE;
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CRegionData area = Outline(r->region, std::max(1, std::max(w, h)));
    area.Offset(scope.Dc().SurfaceX(0), scope.Dc().SurfaceY(0));
    FillWithBrush(scope, area, *brush);
    return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN hRgn) { return ExtSelectClipRgn(hdc, hRgn, RGN_COPY); }

// A null region is accepted only with RGN_COPY and removes the user clip. With no user clip yet,
// AND and OR simply take a copy of the region; other modes fail. The region is copied, so later
// changes to hRgn do not affect the clip. Returns the kind of the resulting effective clip.
int ExtSelectClipRgn(HDC hdc, HRGN hRgn, int nMode)
{
    std::lock_guard lock(GdiLock());
    auto dc = DcLookup(hdc);
    if (!dc) return ERROR;
    if (!hRgn) {
        if (nMode != RGN_COPY) return ERROR;
        dc->st.userClip.reset();
        return dc->EffectiveClip().Kind();
    }
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    if (!r) return ERROR;
    if (nMode == RGN_COPY || !dc->st.userClip) {
        if (nMode == RGN_COPY || nMode == RGN_AND || nMode == RGN_OR) {
            dc->st.userClip = r->region;
        } else {
            return ERROR;
        }
    } else {
        dc->st.userClip = CRegionData::Combine(*dc->st.userClip, r->region, nMode);
    }
    return dc->EffectiveClip().Kind();
}

// The user clip is kept relative to the device, so logical rectangles are shifted only by the
// viewport origin. The first call creates the user clip from the rectangle itself.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    std::lock_guard lock(GdiLock());
    auto dc = DcLookup(hdc);
    if (!dc) return ERROR;
    CRegionData rc(RECT{left + dc->st.ptViewportOrg.x, top + dc->st.ptViewportOrg.y, right + dc->st.ptViewportOrg.x,
                        bottom + dc->st.ptViewportOrg.y});
    if (dc->st.userClip) dc->st.userClip->Intersect(rc);
    else dc->st.userClip = rc;
    return dc->EffectiveClip().Kind();
}

// Without a user clip, the effective clip is taken as the starting point and the rectangle is cut
// from it.
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    std::lock_guard lock(GdiLock());
    auto dc = DcLookup(hdc);
    if (!dc) return ERROR;
    if (!dc->st.userClip) {
        // Everything the context reaches, in device coordinates.
        CRegionData all = dc->EffectiveClip();
        // Undoes the DC origin so the seed matches the device-relative user clip.
        all.Offset(-dc->ptOrigin.x, -dc->ptOrigin.y);
        dc->st.userClip = all;
    }
    dc->st.userClip->Subtract(RECT{left + dc->st.ptViewportOrg.x, top + dc->st.ptViewportOrg.y,
                                   right + dc->st.ptViewportOrg.x, bottom + dc->st.ptViewportOrg.y});
    return dc->EffectiveClip().Kind();
}

// Converts the clip bounds back to logical coordinates by removing both the DC origin and the
// viewport origin. An empty clip reports an all-zero rectangle.
int GetClipBox(HDC hdc, LPRECT pRect)
{
    std::lock_guard lock(GdiLock());
    auto dc = DcLookup(hdc);
    if (!dc || !pRect) return ERROR;
    const CRegionData clip = dc->EffectiveClip();
    RECT rc = clip.Bounds();
    OffsetRect(&rc, -dc->ptOrigin.x - dc->st.ptViewportOrg.x, -dc->ptOrigin.y - dc->st.ptViewportOrg.y);
    *pRect = clip.IsEmpty() ? RECT{0, 0, 0, 0} : rc;
    return clip.Kind();
}

// Returns -1 for a bad handle. It returns 0 when there is no user clip and leaves hRgn unchanged.
// Otherwise it copies the user clip into hRgn and returns 1.
int GetClipRgn(HDC hdc, HRGN hRgn)
{
    auto dc = DcLookup(hdc);
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    if (!dc || !r) return -1;
    if (!dc->st.userClip) return 0;
    r->region = *dc->st.userClip;
    return 1;
}

// Text.
namespace {
// Falls back to the SYSTEM_FONT defaults when no font is selected.
LOGFONTW CurrentFont(const CDcObject& dc) { return dc.st.font ? dc.st.font->lf : DefaultLogFont(SYSTEM_FONT); }

// Removes the mnemonic marks: "&&" shows one ampersand, a single "&" none.
std::wstring StripPrefix(const std::wstring& text)
{
    // "A&&B" gives "A&B": the second & is consumed without being appended. "A&BC" gives "ABC". A
    // trailing & is dropped.
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') out += L'&';
            ++i;
            if (i < text.size() && text[i] != L'&') out += text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// Each tab becomes eight spaces, whatever column it sits in.
std::wstring ExpandTabs(const std::wstring& text, const LOGFONTW& lf)
{
    (void)lf;
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\t') out += L"        ";
        else out += c;
    }
    return out;
}

// In single-line mode CR and LF are dropped and one line results. Otherwise the text splits at LF
// with CRs removed, so "a\n" gives "a" and an empty line.
std::vector<std::wstring> BreakLines(const std::wstring& text, UINT uFormat, const LOGFONTW& lf, int nWidth)
{
    std::vector<std::wstring> lines;
    if (uFormat & DT_SINGLELINE) {
        std::wstring line;
        for (wchar_t c : text)
            if (c != L'\r' && c != L'\n') line += c;
        lines.push_back(line);
        return lines;
    }
    std::wstring current;
    std::vector<std::wstring> raw;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L'\n') {
            raw.push_back(current);
            current.clear();
        } else if (text[i] != L'\r') {
            current += text[i];
        }
    }
    for (const std::wstring& line : raw) {
        // Lines that fit are kept exactly, spaces included. Only wrapped lines lose their leading
        // spaces and have each run of blanks collapsed to one space.
        if (!(uFormat & DT_WORDBREAK) || TextWidth(lf, line) <= nWidth) {
            lines.push_back(line);
            continue;
        }
        // Break at blanks; a word wider than the box stands on its own line.
        std::wstring piece;
        size_t i = 0;
        while (i < line.size()) {
            size_t j = i;
            while (j < line.size() && line[j] != L' ') ++j;
            const std::wstring word = line.substr(i, j - i);
            const std::wstring candidate = piece.empty() ? word : piece + L" " + word;
            // The non-empty check places a word wider than the box on a line of its own instead of
            // emitting an empty line.
            if (!piece.empty() && TextWidth(lf, candidate) > nWidth) {
                lines.push_back(piece);
                piece = word;
            } else {
                piece = candidate;
            }
            i = j;
            while (i < line.size() && line[i] == L' ') ++i;
        }
        lines.push_back(piece);
    }
    return lines;
}

// Fills a surface rectangle with the background colour inside the clip, ignoring ROP.
void FillBkBox(CDrawScope& scope, const RECT& rcSurface)
{
    CSurface& s = scope.Surface();
    SurfaceFill(s, CRegionData::Combine(CRegionData(rcSurface), scope.Clip(), RGN_AND),
                PixelFromColor(scope.Dc().st.crBk));
}
}

// A negative nCount reads to the terminator; otherwise at most nCount characters are read,
// stopping early at a NUL. The text is processed in this order: prefixes are stripped, tabs
// expanded, lines broken, the ellipsis applied, then lines are measured and drawn. Returns line
// height × line count.
int DrawTextW(HDC hdc, LPCWSTR pszText, int nCount, LPRECT pRect, UINT uFormat)
{
    if (!pszText || !pRect) return 0;
    std::wstring text = nCount < 0 ? std::wstring(pszText) : std::wstring(pszText, wcsnlen(pszText, size_t(nCount)));
    CDrawScope scope(hdc);
    if (!scope) return 0;
    CDcObject& dc = scope.Dc();
    const LOGFONTW lf = CurrentFont(dc);
    if (!(uFormat & DT_NOPREFIX)) text = StripPrefix(text);
    if (uFormat & DT_EXPANDTABS) text = ExpandTabs(text, lf);
    const CTextMetrics tm = FontMetrics(lf);
    const int nLineHeight = tm.nHeight;
    const RECT rc = *pRect;
    std::vector<std::wstring> lines = BreakLines(text, uFormat, lf, rc.right - rc.left);
    // The line loses characters until it fits with "..." added. If even "..." does not fit, the
    // line becomes just "...".
    if ((uFormat & DT_END_ELLIPSIS) && (uFormat & DT_SINGLELINE) && !lines.empty()) {
        std::wstring& line = lines[0];
        if (TextWidth(lf, line) > rc.right - rc.left) {
            while (!line.empty() && TextWidth(lf, line + L"...") > rc.right - rc.left) line.pop_back();
            line += L"...";
        }
    }
    const int nTotal = nLineHeight * int(lines.size());
    // Measure only: right and bottom are set from the widest line and the total height. Nothing is
    // drawn and the scope is not marked modified.
    if (uFormat & DT_CALCRECT) {
        int nWidest = 0;
        for (const auto& line : lines) nWidest = std::max(nWidest, TextWidth(lf, line));
        pRect->right = pRect->left + nWidest;
        pRect->bottom = pRect->top + nTotal;
        return nTotal;
    }
    int y = rc.top;
    if (uFormat & DT_SINGLELINE) {
        // Vertical placement applies only to a single line: top 0, bottom 30 and line height 12
        // give y = 9. Multi-line text always starts at the top.
        if (uFormat & DT_VCENTER) y = rc.top + (rc.bottom - rc.top - nLineHeight) / 2;
        else if (uFormat & DT_BOTTOM) y = rc.bottom - nLineHeight;
    }
    CRegionData clip = scope.Clip();
    if (!(uFormat & DT_NOCLIP)) clip.Intersect(scope.ToSurface(rc));
    for (const auto& line : lines) {
        const int nWidth = TextWidth(lf, line);
        int x = rc.left;
        // A line wider than the box gives a negative centring offset and spills past both sides.
        if (uFormat & DT_CENTER) x = rc.left + (rc.right - rc.left - nWidth) / 2;
        else if (uFormat & DT_RIGHT) x = rc.right - nWidth;
        const int sx = dc.SurfaceX(x), sy = dc.SurfaceY(y);
        // The opaque background covers only each line's text width, not the whole box.
        if (dc.st.nBkMode == OPAQUE) {
            CSurface& s = scope.Surface();
            SurfaceFill(s, CRegionData::Combine(CRegionData(RECT{sx, sy, sx + nWidth, sy + nLineHeight}), clip, RGN_AND),
                        PixelFromColor(dc.st.crBk));
        }
        // DrawTextRun takes a baseline, so the ascent is added to the line top.
        DrawTextRun(scope.Surface(), clip, lf, sx, sy + tm.nAscent, line, PixelFromColor(dc.st.crText));
        y += nLineHeight;
    }
    scope.Modified();
    return nTotal;
}

// A null pszText draws an empty string, though an opaque rectangle is still filled. When pDx is
// set it must hold one advance per drawn character, and each character is then drawn alone at the
// running sum.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT uOptions, const RECT* pRect, LPCWSTR pszText, UINT nCount,
                 const int* pDx)
{
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CDcObject& dc = scope.Dc();
    const std::wstring text = pszText ? std::wstring(pszText, wcsnlen(pszText, nCount)) : std::wstring();
    const LOGFONTW lf = CurrentFont(dc);
    const CTextMetrics tm = FontMetrics(lf);
    if (pRect && (uOptions & ETO_OPAQUE)) FillBkBox(scope, scope.ToSurface(*pRect));
    // TA_UPDATECP replaces x and y with the current position.
    if (dc.st.uTextAlign & TA_UPDATECP) {
        x = dc.st.ptPos.x;
        y = dc.st.ptPos.y;
    }
    int nWidth = 0;
    if (pDx) {
        for (size_t i = 0; i < text.size(); ++i) nWidth += pDx[i];
    } else {
        nWidth = TextWidth(lf, text);
    }
    // TA_CENTER contains TA_RIGHT's bit, so the masked value is compared whole and centring is
    // tested first.
    const UINT uHorz = dc.st.uTextAlign & (TA_CENTER | TA_RIGHT);
    if (uHorz == TA_CENTER) x -= nWidth / 2;
    else if (uHorz == TA_RIGHT) x -= nWidth;
    int yBaseline = y + tm.nAscent;
    // TA_BASELINE shares a bit with TA_BOTTOM, so a full match is tested first. Without that,
    // baseline alignment would be taken as bottom.
    if ((dc.st.uTextAlign & TA_BASELINE) == TA_BASELINE) yBaseline = y;
    else if (dc.st.uTextAlign & TA_BOTTOM) yBaseline = y - tm.nDescent;
    CRegionData clip = scope.Clip();
    if (pRect && (uOptions & ETO_CLIPPED)) clip.Intersect(scope.ToSurface(*pRect));
    const int sx = dc.SurfaceX(x), sy = dc.SurfaceY(yBaseline);
    // The text box is filled only when ETO_OPAQUE has not already painted the rectangle.
    if (dc.st.nBkMode == OPAQUE && !(pRect && (uOptions & ETO_OPAQUE)))
        SurfaceFill(scope.Surface(),
                    CRegionData::Combine(CRegionData(RECT{sx, sy - tm.nAscent, sx + nWidth, sy + tm.nDescent}), clip,
                                         RGN_AND),
                    PixelFromColor(dc.st.crBk));
    const uint32_t px = PixelFromColor(dc.st.crText);
    if (pDx) {
        int cx = sx;
        for (size_t i = 0; i < text.size(); ++i) {
            DrawTextRun(scope.Surface(), clip, lf, cx, sy, text.substr(i, 1), px);
            cx += pDx[i];
        }
    } else {
        DrawTextRun(scope.Surface(), clip, lf, sx, sy, text, px);
    }
    // Only x advances, to the left edge after alignment plus the width; y is unchanged.
    if (dc.st.uTextAlign & TA_UPDATECP) dc.st.ptPos.x = x + nWidth;
    scope.Modified();
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR pszText, int nCount)
{
    // Negative counts are rejected here, because the count becomes unsigned below.
    if (!pszText || nCount < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, pszText, UINT(nCount), nullptr);
}

// Measures the whole string in one TextWidth call and stops at a NUL. The height is the font's
// line height.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR pszText, int nCount, LPSIZE pSize)
{
    if (!pszText || !pSize || nCount < 0) return FALSE;
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    const LOGFONTW lf = CurrentFont(*dc);
    pSize->cx = TextWidth(lf, std::wstring(pszText, wcsnlen(pszText, size_t(nCount))));
    pSize->cy = FontMetrics(lf).nHeight;
    return TRUE;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR pszText, int nCount, int nMaxExtent, LPINT pnFit, LPINT pDx,
                           LPSIZE pSize)
{
    if (!pszText || nCount < 0) return FALSE;
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    const LOGFONTW lf = CurrentFont(*dc);
    const std::wstring text(pszText, wcsnlen(pszText, size_t(nCount)));
    int nWidth = 0, nFit = 0;
    // Widths are summed per character, so pair effects inside TextWidth are not counted. pDx
    // receives the running sums, and nFit the number of characters whose running sum is at most
    // nMaxExtent. With widths 5, 5, 5 and a maximum of 12, pDx is 5, 10, 15 and nFit is 2.
    for (size_t i = 0; i < text.size(); ++i) {
        nWidth += TextWidth(lf, text.substr(i, 1));
        if (pDx) pDx[i] = nWidth;
        if (nWidth <= nMaxExtent) nFit = int(i + 1);
    }
    if (pnFit) *pnFit = nFit;
    if (pSize) {
        pSize->cx = nWidth;
        pSize->cy = FontMetrics(lf).nHeight;
    }
    return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW pMetrics)
{
    if (!pMetrics) return FALSE;
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    const LOGFONTW lf = CurrentFont(*dc);
    const CTextMetrics tm = FontMetrics(lf);
    *pMetrics = TEXTMETRICW{};
    pMetrics->tmHeight = tm.nHeight;
    pMetrics->tmAscent = tm.nAscent;
    pMetrics->tmDescent = tm.nDescent;
    pMetrics->tmAveCharWidth = tm.nAveWidth;
    pMetrics->tmMaxCharWidth = tm.nMaxWidth;
    pMetrics->tmWeight = lf.lfWeight;
    pMetrics->tmItalic = lf.lfItalic;
    pMetrics->tmFirstChar = 0x20;
    pMetrics->tmLastChar = 0xFFFC;
    pMetrics->tmDefaultChar = L'?';
    pMetrics->tmBreakChar = L' ';
    pMetrics->tmDigitizedAspectX = pMetrics->tmDigitizedAspectY = 96;
    return TRUE;
}

// Rectangles.
BOOL SetRect(LPRECT p, int l, int t, int r, int b)
{
    // The rectangle helpers treat rectangles as half-open: left and top are inside, right and
    // bottom are not. Every helper fails on a null pointer.
    if (!p) return FALSE;
    *p = RECT{l, t, r, b};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT p) { return SetRect(p, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT pDst, const RECT* pSrc)
{
    if (!pDst || !pSrc) return FALSE;
    *pDst = *pSrc;
    return TRUE;
}
// Negative dx or dy shrink the rectangle, as DrawEdge relies on.
BOOL InflateRect(LPRECT p, int dx, int dy)
{
    if (!p) return FALSE;
    p->left -= dx;
    p->right += dx;
    p->top -= dy;
    p->bottom += dy;
    return TRUE;
}
BOOL OffsetRect(LPRECT p, int dx, int dy)
{
    if (!p) return FALSE;
    p->left += dx;
    p->right += dx;
    p->top += dy;
    p->bottom += dy;
    return TRUE;
}
// A null pointer counts as empty, as does any rectangle with zero or negative width or height.
BOOL IsRectEmpty(const RECT* p) { return !p || p->left >= p->right || p->top >= p->bottom; }
BOOL IntersectRect(LPRECT pDst, const RECT* a, const RECT* b)
{
    if (!pDst || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // On an empty overlap the output is zeroed as well as FALSE being returned.
    if (IsRectEmpty(&r)) {
        *pDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *pDst = r;
    return TRUE;
}
BOOL UnionRect(LPRECT pDst, const RECT* a, const RECT* b)
{
    if (!pDst || !a || !b) return FALSE;
    // Empty inputs are ignored, so they never stretch the union toward the origin.
    if (IsRectEmpty(a)) *pDst = *b;
    else if (IsRectEmpty(b)) *pDst = *a;
    else *pDst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                      std::max(a->bottom, b->bottom)};
    return !IsRectEmpty(pDst);
}
BOOL SubtractRect(LPRECT pDst, const RECT* a, const RECT* b)
{
    if (!pDst || !a || !b) return FALSE;
    *pDst = *a;
    RECT i;
    if (!IntersectRect(&i, a, b)) return !IsRectEmpty(pDst);
    // Shrinks a only when b spans a's full height or full width and touches one of its edges. a =
    // {0,0,10,10} and b = {0,0,4,10} give {4,0,10,10}, while b = {2,2,4,4} leaves a unchanged.
    if (i.top == a->top && i.bottom == a->bottom) {
        if (i.left == a->left) pDst->left = i.right;
        else if (i.right == a->right) pDst->right = i.left;
    } else if (i.left == a->left && i.right == a->right) {
        if (i.top == a->top) pDst->top = i.bottom;
        else if (i.bottom == a->bottom) pDst->bottom = i.top;
    }
    return !IsRectEmpty(pDst);
}
BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL PtInRect(const RECT* p, POINT pt)
{
    // Right and bottom are outside, so {0,0,10,10} contains (9,9) but not (10,0).
    return p && pt.x >= p->left && pt.x < p->right && pt.y >= p->top && pt.y < p->bottom;
}
