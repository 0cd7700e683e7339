// Painting: update regions, WM_PAINT, device contexts of windows, the frame,
// caption and scroll bars, and the screen composed from every top-level
// window's surface in z-order.
#include <algorithm>

#include "core/LastError.h"
#include "ui/internal/WindowSystem.h"

namespace {
// Height in pixels of the caption strip that PaintNonClient fills below the border.
constexpr int CAPTION_HEIGHT = 20;
// Thickness of each scroll bar and side of the arrow box at each of its ends; also the thumb
// length when a bar has no page size.
constexpr int ARROW = 13;

// Surface behind the screen DC from GetDC(nullptr), which ComposeScreen also copies as the
// background. The shared_ptr is allocated once and never deleted, so it stays usable during static
// destruction.
std::shared_ptr<CSurface>& Desktop()
{
    static auto* s_pDesktop = new std::shared_ptr<CSurface>;
    return *s_pDesktop;
}

// Pixel offsets along one scroll bar, measured from the bar's start: the track lies between the
// two arrow boxes and the thumb spans [nThumbStart, nThumbEnd). nMaxPos is the largest position
// reachable once the page is taken off.
struct CScrollGeometry {
    int nTrackStart = 0;
    int nTrackEnd = 0;
    int nThumbStart = 0;
    int nThumbEnd = 0;
    int nMaxPos = 0;
};

// Lays out a bar of nLength pixels for state s. Example: nLength 100, range 0..99, page 10, pos 45
// gives track 13..87 (74 px), nMaxPos 90, thumb max(8, 74*10/100) = 8 px, offset (74-8)*45/90 =
// 33, so the thumb covers 46..54.
CScrollGeometry Geometry(const CScrollState& s, int nLength)
{
    CScrollGeometry g;
    g.nTrackStart = ARROW;
    // A bar shorter than two arrow boxes gets an empty track instead of a negative one, so nTrack
    // is never below zero.
    g.nTrackEnd = std::max(ARROW, nLength - ARROW);
    const int nTrack = g.nTrackEnd - g.nTrackStart;
    // Computed in 64 bits so that a range spanning the whole int domain cannot overflow.
    const int64_t nRange = int64_t(s.nMax) - s.nMin + 1;
    g.nMaxPos = int(std::max<int64_t>(s.nMin, int64_t(s.nMax) - std::max<int64_t>(int64_t(s.nPage) - 1, 0)));
    // With no page the thumb is a fixed ARROW long; otherwise it is the page's share of the track,
    // never shorter than 8 px.
    int nThumb = s.nPage == 0 ? ARROW : int(std::max<int64_t>(8, nRange > 0 ? int64_t(nTrack) * s.nPage / nRange : nTrack));
    // The clamp keeps the thumb inside the track, so on a zero-length track it shrinks to nothing.
    nThumb = std::min(nThumb, nTrack);
    const int64_t nSpan = int64_t(g.nMaxPos) - s.nMin;
    // The position is clamped into [nMin, nMaxPos] first; when the page covers the whole range,
    // nSpan is 0 and the thumb sits at the track start.
    const int nOffset = nSpan > 0 ? int(int64_t(nTrack - nThumb) * (std::clamp(s.nPos, s.nMin, g.nMaxPos) - s.nMin) / nSpan) : 0;
    g.nThumbStart = g.nTrackStart + nOffset;
    g.nThumbEnd = g.nThumbStart + nThumb;
    return g;
}

// Fills and outlines one arrow box and draws a black triangle in it: nDirection 0 points up, 1
// down, 2 left and any other value right. Brushes are made and deleted on each call, and the DC's
// brush and pen are restored afterwards.
void DrawArrowBox(HDC hdc, const RECT& rc, int nDirection)
{
    HBRUSH hFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(hdc, &rc, hFace);
    DeleteObject(hFace);
    HBRUSH hFrame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FrameRect(hdc, &rc, hFrame);
    DeleteObject(hFrame);
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    POINT pts[3];
    switch (nDirection) {
    case 0: pts[0] = {cx - 3, cy + 2}; pts[1] = {cx + 3, cy + 2}; pts[2] = {cx, cy - 2}; break;
    case 1: pts[0] = {cx - 3, cy - 1}; pts[1] = {cx + 3, cy - 1}; pts[2] = {cx, cy + 2}; break;
    case 2: pts[0] = {cx + 2, cy - 3}; pts[1] = {cx + 2, cy + 3}; pts[2] = {cx - 1, cy}; break;
    default: pts[0] = {cx - 1, cy - 3}; pts[1] = {cx - 1, cy + 3}; pts[2] = {cx + 2, cy}; break;
    }
    HGDIOBJ hOldBrush = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ hOldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    Polygon(hdc, pts, 3);
    SelectObject(hdc, hOldBrush);
    SelectObject(hdc, hOldPen);
}
}

// Adds pClientArea, in w's client coordinates, to w's update region, or the whole client when it
// is null; bErase is set only when something was added. Unless w clips its children, the same area
// is passed down recursively to each visible child.
void InvalidateWindow(CWindowRec& w, const CRegionData* pClientArea, bool bErase, bool bChildren)
{
    const RECT rcClient{0, 0, w.rcClient.right - w.rcClient.left, w.rcClient.bottom - w.rcClient.top};
    CRegionData area = pClientArea ? CRegionData::Combine(*pClientArea, CRegionData(rcClient), RGN_AND) : CRegionData(rcClient);
    if (!area.IsEmpty()) {
        w.update.Union(area);
        if (bErase) w.bErase = true;
    }
    if (bChildren && !(w.style & WS_CLIPCHILDREN)) {
        for (CWindowRec* c : w.children) {
            if (!c->IsVisible()) continue;
            CRegionData childArea = pClientArea ? *pClientArea : CRegionData(rcClient);
            // Child window rects are in the parent's client coordinates, so this moves the area
            // into the child's window space before clipping it. Example: a child at (10,20) sized
            // 100x50 with its client at (2,2) turns a parent area of 0,0..50,50 into 0,0..40,30,
            // then into -2,-2..38,28 in client space, which the recursive call clips to the
            // child's client.
            childArea.Offset(-c->rcWindow.left, -c->rcWindow.top);
            const RECT rcChildWindow{0, 0, c->rcWindow.right - c->rcWindow.left, c->rcWindow.bottom - c->rcWindow.top};
            childArea.Intersect(rcChildWindow);
            if (childArea.IsEmpty()) continue;
            // A child whose client differs from its window rect has a frame, which the area
            // touches too, so that frame is marked for repainting.
            if (!EqualRect(&c->rcClient, &rcChildWindow)) c->bNcDirty = true;
            childArea.Offset(-c->rcClient.left, -c->rcClient.top);
            InvalidateWindow(*c, &childArea, bErase, true);
        }
    }
    // Wakes the queue of the thread that owns w and bumps the screen generation counter.
    if (auto q = WS().QueueFor(w.tid, true)) WS().Wake(*q);
    ++WS().nScreenGeneration;
}

// Reports pending client, internal or frame painting on w or any descendant; a hidden window
// reports none even when its children have some pending.
bool WindowHasPaint(CWindowRec& w)
{
    if (!w.IsVisible()) return false;
    if (!w.update.IsEmpty() || w.bInternalPaint || w.bNcDirty) return true;
    for (CWindowRec* c : w.children)
        if (WindowHasPaint(*c)) return true;
    return false;
}

// A null hWnd invalidates every top-level window with its children and marks each frame dirty.
// Otherwise pRect is in client coordinates, and null means the whole client.
BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase)
{
    std::lock_guard lock(WS().Lock());
    if (!hWnd) {
        for (CWindowRec* t : WS().topLevels) {
            InvalidateWindow(*t, nullptr, bErase, true);
            t->bNcDirty = true;
        }
        return TRUE;
    }
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (pRect) {
        CRegionData area(*pRect);
        InvalidateWindow(*w, &area, bErase, true);
    } else {
        InvalidateWindow(*w, nullptr, bErase, true);
    }
    return TRUE;
}

BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    // A null region means the whole client. The region object is looked up before the window lock
    // is taken.
    if (!hRgn) return InvalidateRect(hWnd, nullptr, bErase);
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    if (!r) return FALSE;
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return FALSE;
    InvalidateWindow(*w, &r->region, bErase, true);
    return TRUE;
}

// Touches only this window's update region, not its children's. A pending erase survives a partial
// validation and is cleared only once nothing is left to paint.
BOOL ValidateRect(HWND hWnd, const RECT* pRect)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return FALSE;
    if (pRect) w->update.Subtract(*pRect);
    else w->update.SetEmpty();
    if (w->update.IsEmpty()) w->bErase = false;
    return TRUE;
}

// The erase flag is ignored. The rectangle is the bounds of the update region in client
// coordinates, or all zeros when nothing is pending.
BOOL GetUpdateRect(HWND hWnd, LPRECT pRect, BOOL)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return FALSE;
    if (pRect) *pRect = w->update.IsEmpty() ? RECT{0, 0, 0, 0} : w->update.Bounds();
    return !w->update.IsEmpty();
}

namespace {
// Sends WM_PAINT to one window now when it waits for it.
void PaintNow(HWND hWnd)
{
    bool bPaint = false;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        // A window destroyed since its handle was collected, or one not really visible, is
        // skipped.
        if (!w || !IsReallyVisible(*w)) return;
        if (w->bNcDirty) {
            PaintNonClient(*w);
            w->bNcDirty = false;
        }
        bPaint = !w->update.IsEmpty() || w->bInternalPaint;
    }
    // WM_PAINT is dispatched only after the lock is released, so the window procedure and its
    // BeginPaint run without the lock held; the frame has already been drawn under the lock.
    if (bPaint) {
        MSG m{hWnd, WM_PAINT, 0, 0, 0, {0, 0}};
        DispatchMessageW(&m);
    }
}

// The window and, unless bChildren is false, its descendants, parents before
// their children so that a parent's paint is covered by the children's.
std::vector<HWND> PaintOrder(HWND hWnd, bool bChildren)
{
    // The handles are collected under the lock and painted afterwards without it; PaintNow looks
    // each handle up again, so windows destroyed in between are skipped.
    std::vector<HWND> order;
    std::lock_guard lock(WS().Lock());
    std::function<void(CWindowRec*)> walk = [&](CWindowRec* p) {
        order.push_back(p->hwnd);
        if (bChildren)
            for (CWindowRec* c : p->children) walk(c);
    };
    if (CWindowRec* w = WS().FindRaw(hWnd)) walk(w);
    return order;
}
}

// As on Windows CE, the children waiting for a paint are painted too before
// this returns: a program that calls it before long work on its own thread
// (a calibration) shows its whole dialog meanwhile, not a bare background.
BOOL UpdateWindow(HWND hWnd)
{
    // PaintNow passes over windows with nothing pending, so calling this on an already painted
    // tree sends no messages.
    if (!IsWindow(hWnd)) return FALSE;
    for (HWND h : PaintOrder(hWnd, true)) PaintNow(h);
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* pUpdate, HRGN hUpdate, UINT flags)
{
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return FALSE;
        CRegionData area;
        const CRegionData* pArea = nullptr;
        // A region handle wins over a rectangle; an unknown region handle leaves pArea null, which
        // then means the whole client.
        if (hUpdate) {
            if (auto r = GdiLookupAs<CRegionObject>(hUpdate)) {
                area = r->region;
                pArea = &area;
            }
        } else if (pUpdate) {
            area.SetRect(*pUpdate);
            pArea = &area;
        }
        if (flags & RDW_INVALIDATE)
            InvalidateWindow(*w, pArea, (flags & RDW_ERASE) != 0, !(flags & RDW_NOCHILDREN));
        // Validation applies to this window only, whatever the child flags say.
        if (flags & RDW_VALIDATE) {
            if (pArea) w->update.Subtract(*pArea);
            else w->update.SetEmpty();
        }
        if (flags & RDW_INTERNALPAINT) w->bInternalPaint = true;
        if (flags & RDW_FRAME) w->bNcDirty = true;
    }
    // Both flags paint synchronously in the same way; descendants are included unless
    // RDW_NOCHILDREN is given without RDW_ALLCHILDREN.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND h : PaintOrder(hWnd, (flags & RDW_ALLCHILDREN) || !(flags & RDW_NOCHILDREN))) PaintNow(h);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT pPaint)
{
    // The PAINTSTRUCT is zeroed first, so a failed call leaves rcPaint empty and hdc null.
    if (!pPaint) return nullptr;
    *pPaint = PAINTSTRUCT{};
    HDC hdc;
    bool bErase;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // DCs draw into the top-level window's surface, so that surface must exist before a DC can
        // point at it.
        CWindowRec* top = w->TopLevel();
        EnsureSurface(*top);
        if (w->bNcDirty) {
            PaintNonClient(*w);
            w->bNcDirty = false;
        }
        // ptClient is the client origin on that surface. rcPaint is reported in client
        // coordinates, and only afterwards is the region shifted into surface coordinates for the
        // clip.
        const POINT o = SurfaceOrigin(*w);
        const POINT ptClient{o.x + w->rcClient.left, o.y + w->rcClient.top};
        CRegionData update = w->update;
        const RECT rcClient{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
        if (w->bInternalPaint && update.IsEmpty()) update.SetEmpty();
        update.Intersect(rcClient);
        pPaint->rcPaint = update.IsEmpty() ? RECT{0, 0, 0, 0} : update.Bounds();
        update.Offset(ptClient.x, ptClient.y);
        // The clip is the visible part of the client, as GetDC uses, narrowed to the update region
        // so that painting outside it does not reach the surface.
        CRegionData clip = VisibleSurfaceRegion(*w, true);
        clip.Intersect(update);
        hdc = GdiCreateWindowDc(hWnd, top->surface, ptClient, clip);
        bErase = w->bErase;
        // Pending state is cleared while the lock is still held, so invalidations arriving during
        // the paint start a new update region instead of being lost.
        w->update.SetEmpty();
        w->bErase = false;
        w->bInternalPaint = false;
    }
    pPaint->hdc = hdc;
    // WM_ERASEBKGND is sent after the lock is released. A nonzero reply means the background was
    // erased, so fErase is FALSE; a zero reply leaves the erasing to the painter.
    if (bErase) pPaint->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* pPaint)
{
    // Removes the DC made by BeginPaint and bumps the generation counter; the window handle is not
    // used.
    if (!pPaint) return FALSE;
    DcRemove(pPaint->hdc);
    ++WS().nScreenGeneration;
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    // The screen DC draws into the shared desktop surface, which is rebuilt in the desktop colour
    // whenever the screen size no longer matches, and is clipped to the whole screen.
    if (!hWnd) {
        auto& desktop = Desktop();
        if (!desktop || desktop->cx != WS().ScreenWidth() || desktop->cy != WS().ScreenHeight())
            desktop = std::make_shared<CSurface>(WS().ScreenWidth(), WS().ScreenHeight(), WS().desktopColor);
        auto dc = std::make_shared<CDcObject>();
        dc->kind = CDcObject::Kind::Screen;
        dc->surface = desktop;
        dc->systemClip.SetRect(RECT{0, 0, desktop->cx, desktop->cy});
        return DcAdd(std::move(dc));
    }
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A window DC's origin is the client's top-left on the top-level surface, and its clip is the
    // window's visible client area.
    CWindowRec* top = w->TopLevel();
    EnsureSurface(*top);
    const POINT o = SurfaceOrigin(*w);
    return GdiCreateWindowDc(hWnd, top->surface, POINT{o.x + w->rcClient.left, o.y + w->rcClient.top},
                             VisibleSurfaceRegion(*w, true));
}

HDC GetWindowDC(HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    // An unknown handle falls back to a screen DC instead of failing.
    if (!w) return GetDC(nullptr);
    CWindowRec* top = w->TopLevel();
    EnsureSurface(*top);
    // Unlike GetDC, the origin is the window's top-left and the clip covers the frame as well.
    return GdiCreateWindowDc(hWnd, top->surface, SurfaceOrigin(*w), VisibleSurfaceRegion(*w, false));
}

int ReleaseDC(HWND, HDC hdc)
{
    auto dc = DcLookup(hdc);
    // Memory DCs are refused with 0; any other DC is removed and counts as a screen change.
    if (!dc || dc->kind == CDcObject::Kind::Memory) return 0;
    DcRemove(hdc);
    ++WS().nScreenGeneration;
    return 1;
}

// Returns InvalidateRect's result, so an unknown handle gives FALSE with
// ERROR_INVALID_WINDOW_HANDLE; offsets, rectangles and flags are ignored.
BOOL ScrollWindowEx(HWND hWnd, int, int, const RECT*, const RECT*, HRGN, LPRECT, UINT)
{
    // Scrolled contents are painted again rather than moved.
    return InvalidateRect(hWnd, nullptr, TRUE);
}

// hdc has its origin at the window's top-left and rcClient is relative to it, so the vertical bar
// is drawn just right of the client and the horizontal bar just below it, each ARROW pixels thick.
void DrawScrollBars(CWindowRec& w, HDC hdc)
{
    const RECT& c = w.rcClient;
    if (w.style & WS_VSCROLL) {
        const RECT rc{c.right, c.top, c.right + ARROW, c.bottom};
        HBRUSH hTrack = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
        FillRect(hdc, &rc, hTrack);
        DeleteObject(hTrack);
        // Geometry runs along the bar's full length with the arrow boxes included, so the thumb
        // offsets are added to the bar's own start.
        const CScrollGeometry g = Geometry(w.scroll[SB_VERT], rc.bottom - rc.top);
        DrawArrowBox(hdc, RECT{rc.left, rc.top, rc.right, rc.top + ARROW}, 0);
        DrawArrowBox(hdc, RECT{rc.left, rc.bottom - ARROW, rc.right, rc.bottom}, 1);
        RECT rcThumb{rc.left, rc.top + g.nThumbStart, rc.right, rc.top + g.nThumbEnd};
        HBRUSH hThumb = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        if (w.scroll[SB_VERT].bEnabled) FillRect(hdc, &rcThumb, hThumb);  // a disabled bar has no thumb
        DeleteObject(hThumb);
    }
    if (w.style & WS_HSCROLL) {
        const RECT rc{c.left, c.bottom, c.right, c.bottom + ARROW};
        HBRUSH hTrack = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
        FillRect(hdc, &rc, hTrack);
        DeleteObject(hTrack);
        const CScrollGeometry g = Geometry(w.scroll[SB_HORZ], rc.right - rc.left);
        DrawArrowBox(hdc, RECT{rc.left, rc.top, rc.left + ARROW, rc.bottom}, 2);
        DrawArrowBox(hdc, RECT{rc.right - ARROW, rc.top, rc.right, rc.bottom}, 3);
        RECT rcThumb{rc.left + g.nThumbStart, rc.top, rc.left + g.nThumbEnd, rc.bottom};
        HBRUSH hThumb = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        if (w.scroll[SB_HORZ].bEnabled) FillRect(hdc, &rcThumb, hThumb);
        DeleteObject(hThumb);
    }
    if ((w.style & WS_VSCROLL) && (w.style & WS_HSCROLL)) {
        // The corner between the two bars.
        const RECT rc{c.right, c.bottom, c.right + ARROW, c.bottom + ARROW};
        HBRUSH hFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(hdc, &rc, hFace);
        DeleteObject(hFace);
    }
}

// Draws the border, caption, client edge and scroll bars into the top-level surface. Windows whose
// client fills the whole window have no frame and are skipped. Its callers in this file hold the
// window-system lock.
void PaintNonClient(CWindowRec& w)
{
    if (!IsReallyVisible(w)) return;
    const int cx = w.rcWindow.right - w.rcWindow.left, cy = w.rcWindow.bottom - w.rcWindow.top;
    const RECT rcWindow{0, 0, cx, cy};
    if (EqualRect(&rcWindow, &w.rcClient)) return;
    CWindowRec* top = w.TopLevel();
    EnsureSurface(*top);
    CRegionData clip = VisibleSurfaceRegion(w, false);
    const POINT o = SurfaceOrigin(w);
    RECT rcClient = w.rcClient;
    OffsetRect(&rcClient, o.x, o.y);
    // Excluding the client keeps frame drawing from overwriting client pixels.
    clip.Subtract(rcClient);
    HDC hdc = GdiCreateWindowDc(w.hwnd, top->surface, o, clip);
    RECT rc = rcWindow;
    // Any frame style draws a 1-pixel frame and shrinks the remaining rect by one on each side.
    if ((w.style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) || (w.exStyle & WS_EX_DLGMODALFRAME)) {
        HBRUSH hFrame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
        FrameRect(hdc, &rc, hFrame);
        DeleteObject(hFrame);
        InflateRect(&rc, -1, -1);
    }
    // Both the WS_BORDER and WS_DLGFRAME bits must be set, since WS_CAPTION is their combination;
    // the foreground window gets the active colour.
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        const bool bActive = WS().hwndForeground == w.hwnd;
        RECT rcCaption{rc.left, rc.top, rc.right, rc.top + CAPTION_HEIGHT};
        HBRUSH hCaption = CreateSolidBrush(GetSysColor(bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        FillRect(hdc, &rcCaption, hCaption);
        DeleteObject(hCaption);
        LOGFONTW lf = DefaultLogFont(DEFAULT_GUI_FONT);
        lf.lfHeight = -12;
        lf.lfWeight = FW_BOLD;
        HFONT hFont = CreateFontIndirectW(&lf);
        HGDIOBJ hOld = SelectObject(hdc, hFont);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(COLOR_CAPTIONTEXT));
        RECT rcText = rcCaption;
        rcText.left += 4;
        DrawTextW(hdc, w.text.c_str(), -1, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(hdc, hOld);
        DeleteObject(hFont);
        // What follows, the client edge included, is drawn below the caption.
        rc.top += CAPTION_HEIGHT;
    }
    if (w.exStyle & WS_EX_CLIENTEDGE) {
        DrawEdge(hdc, &rc, EDGE_SUNKEN, BF_RECT);
    }
    DrawScrollBars(w, hdc);
    DcRemove(hdc);
}

// Scroll bars of windows.
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO pInfo, BOOL)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    // SB_CTL keeps its state in the window's own vertical slot.
    if (!w || !pInfo || nBar < SB_HORZ || nBar > SB_CTL) return 0;
    CScrollState& s = w->scroll[nBar == SB_CTL ? SB_VERT : nBar];
    // An inverted range is collapsed, so nMax is never below nMin.
    if (pInfo->fMask & SIF_RANGE) {
        s.nMin = pInfo->nMin;
        s.nMax = std::max(pInfo->nMin, pInfo->nMax);
    }
    if (pInfo->fMask & SIF_PAGE) s.nPage = pInfo->nPage;
    if (pInfo->fMask & SIF_POS) s.nPos = pInfo->nPos;
    // The position is clamped again on every call, even when only the range or the page changed.
    // Example: range 0..99 with page 10 gives a largest position of 90, so a stored 95 becomes 90.
    const int nMaxPos = std::max(s.nMin, int(std::max<int64_t>(s.nMin, int64_t(s.nMax) - std::max<int64_t>(int64_t(s.nPage) - 1, 0))));
    s.nPos = std::clamp(s.nPos, s.nMin, nMaxPos);
    // The redraw flag is ignored: the frame is always marked dirty, and for SB_CTL the client is
    // also invalidated with erase, without its children.
    w->bNcDirty = true;
    if (nBar == SB_CTL) InvalidateWindow(*w, nullptr, true, false);
    if (auto q = WS().QueueFor(w->tid, true)) WS().Wake(*q);
    // Returns the clamped position, or 0 on failure.
    return s.nPos;
}

BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO pInfo)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w || !pInfo || nBar < SB_HORZ || nBar > SB_CTL) return FALSE;
    // Copies only the fields named in fMask; the others stay as the caller set them.
    const CScrollState& s = w->scroll[nBar == SB_CTL ? SB_VERT : nBar];
    if (pInfo->fMask & SIF_RANGE) {
        pInfo->nMin = s.nMin;
        pInfo->nMax = s.nMax;
    }
    if (pInfo->fMask & SIF_PAGE) pInfo->nPage = s.nPage;
    if (pInfo->fMask & SIF_POS) pInfo->nPos = s.nPos;
    if (pInfo->fMask & SIF_TRACKPOS) pInfo->nTrackPos = s.nTrackPos;
    return TRUE;
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw)
{
    // Returns the previous position, which is 0 for an unknown window.
    const int nOld = GetScrollPos(hWnd, nBar);
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, nPos, 0};
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return nOld;
}

int GetScrollPos(HWND hWnd, int nBar)
{
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMin, int nMax, BOOL bRedraw)
{
    SCROLLINFO si{sizeof si, SIF_RANGE, nMin, nMax, 0, 0, 0};
    return SetScrollInfo(hWnd, nBar, &si, bRedraw) >= 0;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT pnMin, LPINT pnMax)
{
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hWnd, nBar, &si)) return FALSE;
    // Either output pointer may be null.
    if (pnMin) *pnMin = si.nMin;
    if (pnMax) *pnMax = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int nBar, BOOL bShow)
{
    bool bChanged = false;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return FALSE;
        // Any nBar other than SB_VERT or SB_HORZ shows or hides both bars.
        const DWORD dwBits = nBar == SB_VERT ? WS_VSCROLL : nBar == SB_HORZ ? WS_HSCROLL : (WS_VSCROLL | WS_HSCROLL);
        const DWORD dwNew = bShow ? (w->style | dwBits) : (w->style & ~dwBits);
        // Nothing is done unless the style actually changes; then the client rect is recomputed,
        // the frame is redrawn and the whole window and its children are invalidated.
        if (dwNew != w->style) {
            w->style = dwNew;
            RecalcClient(*w);
            w->bNcDirty = true;
            InvalidateWindow(*w, nullptr, true, true);
            bChanged = true;
        }
    }
    // WM_SIZE is sent after the lock is released, carrying the new client size.
    if (bChanged) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    }
    return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return FALSE;
    // SB_HORZ and SB_VERT are 0 and 1, the two slots of scroll. Every ESB value except
    // ESB_DISABLE_BOTH enables the whole bar, so single arrows are not disabled on their own.
    for (int nBar = 0; nBar < 2; ++nBar)
        if (wSBflags == SB_BOTH || int(wSBflags) == nBar) w->scroll[nBar].bEnabled = wArrows != ESB_DISABLE_BOTH;
    // Only the frame is marked dirty; the bar is redrawn the next time the frame is painted.
    w->bNcDirty = true;
    return TRUE;
}

// Turns a non-client mouse message on bar nBar into WM_VSCROLL or WM_HSCROLL notifications; pt is
// in the same window-relative coordinates as rcClient. The stored position is not changed here.
LRESULT DefaultScrollBarClick(HWND hWnd, int nBar, POINT pt, UINT msg)
{
    UINT nMsg = nBar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    int nCode = -1, nPos = 0;
    bool bEnd = false;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return 0;
        CScrollState& s = w->scroll[nBar];
        const bool bVert = nBar == SB_VERT;
        const int nLength = bVert ? w->rcClient.bottom - w->rcClient.top : w->rcClient.right - w->rcClient.left;
        // nAt is the offset along the bar from its start, which lines up with the client's top or
        // left edge.
        const int nAt = bVert ? pt.y - w->rcClient.top : pt.x - w->rcClient.left;
        const CScrollGeometry g = Geometry(s, nLength);
        // A press on a disabled bar is ignored entirely.
        if (msg == WM_NCLBUTTONDOWN && !s.bEnabled) return 0;
        if (msg == WM_NCLBUTTONDOWN) {
            if (nAt < g.nTrackStart) nCode = SB_LINEUP;
            else if (nAt >= g.nTrackEnd) nCode = SB_LINEDOWN;
            else if (nAt < g.nThumbStart) nCode = SB_PAGEUP;
            else if (nAt >= g.nThumbEnd) nCode = SB_PAGEDOWN;
            else {
                // A press on the thumb starts a drag: the bar and the grab offset within the thumb
                // are remembered, the mouse is captured, and no notification is sent yet.
                w->nTrackBar = nBar;
                w->nTrackOffset = nAt - g.nThumbStart;
                WS().hwndCapture = hWnd;
                s.nTrackPos = s.nPos;
                return 0;
            }
        } else if (w->nTrackBar == nBar) {
            const int nTrack = (g.nTrackEnd - g.nTrackStart) - (g.nThumbEnd - g.nThumbStart);
            const int nOffset = std::clamp(nAt - w->nTrackOffset - g.nTrackStart, 0, std::max(0, nTrack));
            // Maps the thumb's offset onto positions. Example: a 74 px track with an 8 px thumb
            // leaves 66 px; with nMaxPos 90, nMin 0, nAt 50 and grab offset 4 the offset is 33,
            // giving position 45.
            s.nTrackPos = nTrack > 0 ? s.nMin + int(int64_t(g.nMaxPos - s.nMin) * nOffset / nTrack) : s.nMin;
            nPos = s.nTrackPos;
            nCode = msg == WM_NCLBUTTONUP ? SB_THUMBPOSITION : SB_THUMBTRACK;
            // A release ends the drag, gives up capture and sends SB_ENDSCROLL after
            // SB_THUMBPOSITION.
            if (msg == WM_NCLBUTTONUP) {
                w->nTrackBar = -1;
                if (WS().hwndCapture == hWnd) WS().hwndCapture = nullptr;
                bEnd = true;
            }
        } else if (msg == WM_NCLBUTTONUP) {
            // A release after a line or page press sends just SB_ENDSCROLL.
            nCode = SB_ENDSCROLL;
        }
    }
    // Sent after the lock is released; nCode stays -1 when there is nothing to report, and nPos is
    // set only for thumb codes.
    if (nCode >= 0) SendMessageW(hWnd, nMsg, MAKEWPARAM(nCode, nPos), 0);
    if (bEnd) SendMessageW(hWnd, nMsg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    return 0;
}

// The screen: this process's windows and, while it presents the shared
// screen, every other living process's, in the root's z-order.
void ComposeScreen(CSurface& out)
{
    // Remote layers are fetched before either lock is taken; the window-system lock is then taken
    // before the GDI lock.
    const auto remote = ScreenRemoteLayers();
    std::lock_guard lock(WS().Lock());
    std::lock_guard gdi(GdiLock());
    const int cx = WS().ScreenWidth(), cy = WS().ScreenHeight();
    auto& desktop = Desktop();
    // The desktop surface serves as the background only when it matches the current screen size;
    // otherwise a plain fill in the desktop colour is used.
    if (desktop && desktop->cx == cx && desktop->cy == cy) out = *desktop;
    else out = CSurface(cx, cy, WS().desktopColor);
    struct CLayerRef {
        bool bTopmost;
        uint64_t nKey;
        CWindowRec* own;
        const CRemoteWindow* remote;
    };
    std::vector<CLayerRef> layers;
    for (const COwnLayer& own : OwnLayers()) layers.push_back(CLayerRef{own.bTopmost, own.nKey, own.w, nullptr});
    // Later entries are painted over earlier ones, so the own layers are taken in the reverse of
    // OwnLayers' order.
    std::reverse(layers.begin(), layers.end());
    if (remote)
        for (const CRemoteLayer& layer : *remote)
            for (const CRemoteWindow& w : layer.windows) layers.push_back(CLayerRef{w.bTopmost, w.nKey, nullptr, &w});
    // Bottom first; this process's own order is kept by its keys.
    const bool bShared = std::any_of(layers.begin(), layers.end(), [](const CLayerRef& l) { return l.remote != nullptr; });
    if (bShared) std::stable_sort(layers.begin(), layers.end(), [](const CLayerRef& a, const CLayerRef& b) {
        return std::pair(a.bTopmost, a.nKey) < std::pair(b.bTopmost, b.nKey);
    });
    for (const CLayerRef& layer : layers) {
        if (const CRemoteWindow* r = layer.remote) {
            for (int y = std::max(0, int(r->rc.top)); y < std::min(cy, int(r->rc.bottom)); ++y) {
                const uint32_t* row = &r->px[size_t(y - r->rc.top) * size_t(r->cx)];
                for (int x = std::max(0, int(r->rc.left)); x < std::min(cx, int(r->rc.right)); ++x) {
                    const uint32_t p = row[x - r->rc.left];
                    // The top byte of a remote pixel acts as a mask: zero leaves the pixel below,
                    // and any other value copies the colour with that byte cleared.
                    if (p >> 24) out.Row(y)[x] = p & 0xFFFFFFu;
                }
            }
            continue;
        }
        CWindowRec* t = layer.own;
        const CSurface& s = *t->surface;
        // Own windows are clipped to the screen, to their surface's size and, when they have one,
        // to their window region in window coordinates.
        for (int y = std::max(0, int(t->rcWindow.top)); y < std::min(cy, int(t->rcWindow.bottom)); ++y) {
            const int sy = y - t->rcWindow.top;
            if (sy >= s.cy) break;
            for (int x = std::max(0, int(t->rcWindow.left)); x < std::min(cx, int(t->rcWindow.right)); ++x) {
                const int sx = x - t->rcWindow.left;
                if (sx >= s.cx) break;
                if (t->windowRgn && !t->windowRgn->Contains(sx, sy)) continue;
                out.Row(y)[x] = s.Row(sy)[sx];
            }
        }
    }
}
