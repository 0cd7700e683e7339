// Windows: classes, creation and destruction, the window tree, positions,
// visibility, text, window words, regions and the default window procedure.
#include <algorithm>
#include <cwctype>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "ui/UiTesting.h"
#include "ui/internal/Screen.h"
#include "ui/internal/WindowSystem.h"

namespace {
// Error code set when CreateWindowExW gets no class name, an integer class name, or a name that no
// registered class matches.
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
// Caption height in pixels, used both by ClientRectFor and by GetSystemMetrics(SM_CYCAPTION), so
// layout code that asks for the metric agrees with the real client area.
constexpr int CAPTION_HEIGHT = 20;
// Scroll bar thickness in pixels, shared by ClientRectFor and the scroll-bar metrics in
// GetSystemMetrics.
constexpr int SCROLLBAR_SIZE = 13;

// Lower-cases each character with towlower. Class names are stored and looked up in this form, so
// "BUTTON", "Button" and "button" all find the same class.
std::wstring Lower(std::wstring_view s)
{
    std::wstring out(s);
    for (auto& c : out) c = wchar_t(std::towlower(c));
    return out;
}

}

// Moves w to the top of its sibling list (the parent's children, or the top-level list), where the
// front of the list is the top of the z-order. The caller must hold the window-system lock; every
// caller in this file does. If w is not in the list, nothing changes.
void BringToTopLocked(CWindowRec* w)
{
    auto& list = w->parent ? w->parent->children : WS().topLevels;
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return;
    list.erase(it);
    size_t nPos = 0;
    // Example: the top-level list is [T1 (topmost), T2 (topmost), A, B]. Bringing B up removes it,
    // skips the two topmost entries and inserts it at index 2, giving [T1, T2, B, A].
    if (!w->parent && !(w->exStyle & WS_EX_TOPMOST)) {
        // Ordinary windows go below every topmost one.
        while (nPos < list.size() && (list[nPos]->exStyle & WS_EX_TOPMOST)) ++nPos;
    }
    list.insert(list.begin() + ptrdiff_t(nPos), w);
    // Only top-level windows get a new z stamp and are reported to the screen. The owned-window
    // pass runs only here because child windows never have an owner set.
    if (!w->parent) {
        w->nZStamp = NextScreenStamp();
        ScreenNoteTopLevel();
        // Owned windows stay above their owner.
        std::vector<CWindowRec*> owned;
        // The owned windows are collected first, because each recursive call erases and reinserts
        // entries in this same list, which would invalidate a live iteration.
        for (CWindowRec* t : list)
            if (t != w && t->owner == w) owned.push_back(t);
        for (auto* o : owned) BringToTopLocked(o);
    }
    // Bumping the generation tells screen code that the stacking has changed and cached
    // composition must be redone.
    ++WS().nScreenGeneration;
}

// The singleton is allocated on first use and never deleted, so windows and queues stay valid for
// any code that runs during static destruction.
CWindowSystem& CWindowSystem::Get()
{
    static CWindowSystem* s_pSystem = new CWindowSystem;  // lives as long as the process
    return *s_pSystem;
}

// Returns a shared_ptr that keeps the record alive even if the window is destroyed while the
// caller is inside SendMessageW. Records already marked bDestroyed count as gone.
std::shared_ptr<CWindowRec> CWindowSystem::Find(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    auto it = windows.find(hwnd);
    if (it == windows.end() || it->second->bDestroyed) return nullptr;
    return it->second;
}

// Returns a bare pointer, valid only while the caller keeps the window-system lock held. Destroyed
// records are filtered out just as in Find.
CWindowRec* CWindowSystem::FindRaw(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    auto it = windows.find(hwnd);
    if (it == windows.end() || it->second->bDestroyed) return nullptr;
    return it->second.get();
}

// Each call hands out a value 4 above the previous one, so handles are never reused during the
// process's life. The only caller shown is CreateWindowExW, which calls it with the system lock
// held.
HWND CWindowSystem::NewHandle()
{
    const uintptr_t n = m_nNextHandle;
    m_nNextHandle += 4;
    return reinterpret_cast<HWND>(n);
}

// Derives the client rectangle, relative to the window's top-left corner, from the window size and
// frame styles. Example: a 200x100 window with WS_CAPTION and WS_VSCROLL gives {1,1,199,99}, then
// a top of 21 for the caption, then a right of 186 for the scroll bar: {1,21,186,99}.
RECT ClientRectFor(const CWindowRec& w)
{
    RECT rc{0, 0, w.rcWindow.right - w.rcWindow.left, w.rcWindow.bottom - w.rcWindow.top};
    // WS_CAPTION is two bits, so both must be present. A bare WS_BORDER falls through to the
    // one-pixel frame branch instead.
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        InflateRect(&rc, -1, -1);
        rc.top += CAPTION_HEIGHT;
    } else if ((w.style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) || (w.exStyle & WS_EX_DLGMODALFRAME)) {
        InflateRect(&rc, -1, -1);
    }
    if (w.exStyle & WS_EX_CLIENTEDGE) InflateRect(&rc, -2, -2);
    if (w.exStyle & WS_EX_STATICEDGE) InflateRect(&rc, -1, -1);
    if (w.style & WS_VSCROLL) rc.right -= SCROLLBAR_SIZE;
    if (w.style & WS_HSCROLL) rc.bottom -= SCROLLBAR_SIZE;
    // Clamping keeps the client rectangle from turning negative when a tiny window has a thick
    // frame; it collapses to zero width or height.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// Must be called after any change to rcWindow, style or exStyle, since rcClient is cached rather
// than computed on demand.
void RecalcClient(CWindowRec& w) { w.rcClient = ClientRectFor(w); }

// A child's rcWindow is relative to its parent's client area, while a top-level window's rcWindow
// is already in screen coordinates. The recursion through ClientScreenOrigin adds up each
// ancestor's offset.
POINT ScreenOrigin(const CWindowRec& w)
{
    if (!w.parent) return POINT{w.rcWindow.left, w.rcWindow.top};
    const POINT p = ClientScreenOrigin(*w.parent);
    return POINT{p.x + w.rcWindow.left, p.y + w.rcWindow.top};
}

POINT ClientScreenOrigin(const CWindowRec& w)
{
    const POINT p = ScreenOrigin(w);
    return POINT{p.x + w.rcClient.left, p.y + w.rcClient.top};
}

// Position of w inside its top-level window's surface bitmap, where the top-level's own top-left
// corner is at (0,0). Each level adds the parent's client offset and the child's rcWindow offset.
POINT SurfaceOrigin(const CWindowRec& w)
{
    if (!w.parent) return POINT{0, 0};
    const POINT p = SurfaceOrigin(*w.parent);
    return POINT{p.x + w.parent->rcClient.left + w.rcWindow.left, p.y + w.parent->rcClient.top + w.rcWindow.top};
}

// A window counts as visible only when it and every ancestor carry WS_VISIBLE.
bool IsReallyVisible(const CWindowRec& w)
{
    for (const CWindowRec* p = &w; p; p = p->parent)
        if (!p->IsVisible()) return false;
    return true;
}

// Computes the part of w that may be drawn, in its top-level surface's coordinates. It starts from
// the whole window or its client area, then cuts it down by the window's own shape, each
// ancestor's client area and shape, and optionally by overlapping children and siblings. An
// invisible window yields an empty region.
CRegionData VisibleSurfaceRegion(CWindowRec& w, bool bClientOnly)
{
    if (!IsReallyVisible(w)) return CRegionData();
    const POINT o = SurfaceOrigin(w);
    const int cx = w.rcWindow.right - w.rcWindow.left, cy = w.rcWindow.bottom - w.rcWindow.top;
    RECT rc = bClientOnly ? w.rcClient : RECT{0, 0, cx, cy};
    OffsetRect(&rc, o.x, o.y);
    CRegionData region(rc);
    // The window region is stored relative to the window's top-left corner, so it is shifted by
    // the surface origin before intersecting.
    if (w.windowRgn) {
        CRegionData shape = *w.windowRgn;
        shape.Offset(o.x, o.y);
        region.Intersect(shape);
    }
    for (CWindowRec* p = w.parent; p; p = p->parent) {
        const POINT po = SurfaceOrigin(*p);
        RECT rcClient = p->rcClient;
        OffsetRect(&rcClient, po.x, po.y);
        region.Intersect(rcClient);
        if (p->windowRgn) {
            CRegionData shape = *p->windowRgn;
            shape.Offset(po.x, po.y);
            region.Intersect(shape);
        }
    }
    // Children are cut out only for client-area drawing. Hidden children leave their area
    // paintable.
    if (bClientOnly && (w.style & WS_CLIPCHILDREN)) {
        for (CWindowRec* c : w.children) {
            if (!c->IsVisible()) continue;
            const POINT co = SurfaceOrigin(*c);
            region.Subtract(RECT{co.x, co.y, co.x + c->rcWindow.right - c->rcWindow.left,
                                 co.y + c->rcWindow.bottom - c->rcWindow.top});
        }
    }
    // Only siblings before w in the parent's list are subtracted; the list front is the top of the
    // z-order, so those are the siblings stacked above w.
    if (w.parent && (w.style & WS_CLIPSIBLINGS)) {
        for (CWindowRec* s : w.parent->children) {
            if (s == &w) break;
            if (!s->IsVisible()) continue;
            const POINT so = SurfaceOrigin(*s);
            region.Subtract(RECT{so.x, so.y, so.x + s->rcWindow.right - s->rcWindow.left,
                                 so.y + s->rcWindow.bottom - s->rcWindow.top});
        }
    }
    return region;
}

// Gives a top-level window a backing bitmap matching its size, at least 1x1 so zero-sized windows
// still have one. The bitmap is recreated only when the size changes; a new one starts white and
// the whole window is invalidated so everything is repainted into it.
void EnsureSurface(CWindowRec& top)
{
    const int cx = std::max(1, int(top.rcWindow.right - top.rcWindow.left));
    const int cy = std::max(1, int(top.rcWindow.bottom - top.rcWindow.top));
    std::lock_guard gdi(GdiLock());
    if (top.surface && top.surface->cx == cx && top.surface->cy == cy) return;
    top.surface = std::make_shared<CSurface>(cx, cy, 0xFFFFFF);
    InvalidateWindow(top, nullptr, true, true);
}

// Static controls without SS_NOTIFY and group-box buttons report true here; other classes, and
// windows with no class, report false.
bool IsTransparentToInput(const CWindowRec& w)
{
    if (!w.cls) return false;
    if (w.cls->name == L"static") return (w.style & SS_NOTIFY) == 0;
    if (w.cls->name == L"button") return (w.style & BS_TYPEMASK) == BS_GROUPBOX;
    return false;
}

// Classes.
ATOM RegisterClassW(const WNDCLASSW* pClass)
{
    // A window procedure is required because CreateWindowExW copies it into each window and every
    // message goes through it.
    if (!pClass || !pClass->lpszClassName || !pClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // System classes are registered before the duplicate check. A program class with a system
    // class's name then replaces it, while a second program class of the same name fails.
    RegisterSystemClasses();
    std::lock_guard lock(WS().Lock());
    const std::wstring key = Lower(pClass->lpszClassName);
    auto it = WS().classes.find(key);
    if (it != WS().classes.end() && !it->second->bSystem) {
        SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto cls = std::make_shared<CClassRec>();
    cls->name = key;
    cls->displayName = pClass->lpszClassName;
    cls->style = pClass->style;
    cls->proc = pClass->lpfnWndProc;
    // A negative extra-byte count is treated as zero.
    cls->cbWndExtra = std::max(0, pClass->cbWndExtra);
    cls->hInstance = pClass->hInstance;
    cls->hbrBackground = pClass->hbrBackground;
    cls->hIcon = pClass->hIcon;
    WS().classes[key] = cls;
    // The atom is derived from the class table's size after insertion, not stored in the class
    // record.
    return ATOM(0xC000 + WS().classes.size());
}

BOOL UnregisterClassW(LPCWSTR pszClass, HINSTANCE)
{
    if (!pszClass) return FALSE;
    std::lock_guard lock(WS().Lock());
    auto it = WS().classes.find(Lower(pszClass));
    // System classes cannot be removed. The name is matched case-insensitively, as in
    // RegisterClassW.
    if (it == WS().classes.end() || it->second->bSystem) return FALSE;
    WS().classes.erase(it);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR pszClass, WNDCLASSW* pClass)
{
    if (!pszClass || !pClass) return FALSE;
    RegisterSystemClasses();
    std::lock_guard lock(WS().Lock());
    auto it = WS().classes.find(Lower(pszClass));
    if (it == WS().classes.end()) return FALSE;
    *pClass = WNDCLASSW{};
    pClass->style = it->second->style;
    pClass->lpfnWndProc = it->second->proc;
    pClass->cbWndExtra = it->second->cbWndExtra;
    pClass->hInstance = it->second->hInstance;
    pClass->hbrBackground = it->second->hbrBackground;
    // The name pointer handed back is the caller's own string, not the stored name.
    pClass->lpszClassName = pszClass;
    return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR pszName, int nMax)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w || !pszName || nMax <= 0) return 0;
    // Returns the name as registered (displayName) when one was kept, else the lower-cased key.
    // Built-in names are then mapped to their usual capitalisation.
    std::wstring name = w->cls->displayName.empty() ? w->cls->name : w->cls->displayName;
    // The built-in classes answer with their usual spelling.
    static const std::pair<const wchar_t*, const wchar_t*> NAMES[] = {
        {L"button", L"Button"}, {L"edit", L"Edit"}, {L"static", L"Static"}, {L"listbox", L"ListBox"},
        {L"combobox", L"ComboBox"}, {L"scrollbar", L"ScrollBar"}, {L"syslistview32", L"SysListView32"},
        {L"msctls_trackbar32", L"msctls_trackbar32"}, {L"msctls_progress32", L"msctls_progress32"}};
    for (const auto& [lower, proper] : NAMES)
        if (name == lower) name = proper;
    // Truncates to leave room for the terminator. Example: nMax 4 with "Button" copies "But" and
    // returns 3.
    const size_t n = std::min(name.size(), size_t(nMax - 1));
    std::copy_n(name.begin(), n, pszName);
    pszName[n] = 0;
    return int(n);
}

// Creation.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR pszClass, LPCWSTR pszName, DWORD dwStyle, int x, int y, int cx, int cy,
                     HWND hParent, HMENU hMenuOrId, HINSTANCE hInstance, LPVOID pParam)
{
    // System classes are registered before the lookup so built-in controls can be created without
    // any prior RegisterClassW call.
    RegisterSystemClasses();
    std::shared_ptr<CWindowRec> rec;
    // The queue is fetched before taking the lock; it carries the one-shot creation hook set by
    // UiHookNextCreate on this thread.
    std::shared_ptr<CThreadQueue> queue = WS().CurrentQueue();
    {
        std::lock_guard lock(WS().Lock());
        if (!pszClass || IS_INTRESOURCE(pszClass)) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto it = WS().classes.find(Lower(pszClass));
        if (it == WS().classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        CWindowRec* parent = hParent ? WS().FindRaw(hParent) : nullptr;
        if (hParent && !parent) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (IsChildStyle(dwStyle) && !parent) {
            SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
            return nullptr;
        }
        rec = std::make_shared<CWindowRec>();
        rec->hwnd = WS().NewHandle();
        rec->cls = it->second;
        rec->proc = it->second->proc;
        // WS_VISIBLE is stripped so the window stays hidden through WM_NCCREATE and WM_CREATE. It
        // is shown at the end through ShowWindow, which sends WM_SHOWWINDOW and handles
        // activation.
        rec->style = dwStyle & ~WS_VISIBLE;
        rec->exStyle = dwExStyle;
        rec->hInstance = hInstance;
        rec->tid = GetCurrentThreadId();
        rec->text = pszName && !IS_INTRESOURCE(pszName) ? pszName : L"";
        // Extra bytes are held as 8-byte slots, with 4 more slots beyond what the class asks for.
        // Example: cbWndExtra 12 gives (12+7)/8 = 2, plus 4, for 6 slots.
        rec->extra.assign(size_t(it->second->cbWndExtra + 7) / 8 + 4, 0);
        // CW_USEDEFAULT for x places the window at (0,0), ignoring y. CW_USEDEFAULT for cx makes
        // it screen-sized, ignoring cy.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (cx == CW_USEDEFAULT) {
            cx = WS().ScreenWidth();
            cy = WS().ScreenHeight();
        }
        rec->rcWindow = RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
        RecalcClient(*rec);
        if (IsChildStyle(dwStyle)) {
            rec->parent = parent;
            rec->id = LONG_PTR(reinterpret_cast<uintptr_t>(hMenuOrId));
            parent->children.push_back(rec.get());  // new children go to the bottom: creation order is tab order
        } else {
            // A top-level window created with a parent handle is owned by that parent's top-level
            // ancestor rather than by the child handle passed in.
            rec->owner = parent ? parent->TopLevel() : nullptr;
            // The window is put at the front and then restacked by BringToTopLocked, which moves
            // it below any topmost windows and stamps its z-order.
            WS().topLevels.insert(WS().topLevels.begin(), rec.get());
            BringToTopLocked(rec.get());
        }
        // The window becomes findable only here, at the end of the locked block, after all its
        // links are in place.
        WS().windows.emplace(rec->hwnd, rec);
    }
    const HWND hwnd = rec->hwnd;
    // The hook is cleared before it runs, so it fires for exactly one window, even if the hook
    // itself creates windows. It runs before any message reaches the window.
    if (queue->pfnCreateHook) {
        auto hook = queue->pfnCreateHook;
        queue->pfnCreateHook = nullptr;
        hook(hwnd, queue->pCreateHookContext);
    }
    // The sizes in the structure are the values after CW_USEDEFAULT substitution but before
    // negative sizes are clamped.
    CREATESTRUCTW cs{pParam, hInstance, hMenuOrId, hParent, cy, cx, y, x, LONG(dwStyle), pszName, pszClass, dwExStyle};
    // A FALSE reply to WM_NCCREATE or a -1 reply to WM_CREATE aborts creation; the half-built
    // window is destroyed so its handle is released.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The WM_CREATE handler may itself have destroyed the window.
    if (!IsWindow(hwnd)) return nullptr;
    {
        std::lock_guard lock(WS().Lock());
        rec->bCreated = true;
    }
    // WM_SIZE and WM_MOVE are sent once after creation so handlers can lay out with the final
    // client size.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(rec->rcClient.right - rec->rcClient.left, rec->rcClient.bottom - rec->rcClient.top));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rec->rcWindow.left, rec->rcWindow.top));
    if (dwStyle & WS_VISIBLE)
        ShowWindow(hwnd, (dwExStyle & WS_EX_NOACTIVATE) || IsChildStyle(dwStyle) ? SW_SHOWNA : SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Sends WM_DESTROY to w before its children and WM_NCDESTROY after them, so a parent's
// WM_NCDESTROY runs once all its descendants are gone. Child handles are copied under the lock
// because the WM_DESTROY handlers may change the tree.
void DestroyWindowTree(CWindowRec& w)
{
    const HWND hwnd = w.hwnd;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* p = WS().FindRaw(hwnd);
        if (p)
            for (CWindowRec* c : p->children) children.push_back(c->hwnd);
    }
    for (HWND hChild : children) {
        auto child = WS().Find(hChild);
        // bDestroying guards against destroying a child twice if a handler already started its
        // destruction.
        if (child && !child->bDestroying) {
            child->bDestroying = true;
            DestroyWindowTree(*child);
        }
    }
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    NotifyWindowGone(hwnd);
    std::lock_guard lock(WS().Lock());
    auto rec = WS().Find(hwnd);
    if (!rec) return;
    // From here Find and FindRaw treat the handle as gone, although a shared_ptr held elsewhere
    // keeps the memory alive.
    rec->bDestroyed = true;
    if (rec->parent) {
        auto& list = rec->parent->children;
        list.erase(std::remove(list.begin(), list.end(), rec.get()), list.end());
    } else {
        auto& list = WS().topLevels;
        list.erase(std::remove(list.begin(), list.end(), rec.get()), list.end());
        // Windows owned by the dead top-level window become unowned rather than keeping a dangling
        // owner pointer.
        for (CWindowRec* t : list)
            if (t->owner == rec.get()) t->owner = nullptr;
    }
    // Every thread's queue drops its focus, active window and timers for this handle, since the
    // window may have been focused or timed from any queue.
    for (auto& [tid, q] : WS().queues) {
        if (q->hwndFocus == hwnd) q->hwndFocus = nullptr;
        if (q->hwndActive == hwnd) q->hwndActive = nullptr;
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const CTimerRec& t) { return t.hwnd == hwnd; }),
                        q->timers.end());
    }
    if (WS().hwndCapture == hwnd) WS().hwndCapture = nullptr;
    if (WS().hwndForeground == hwnd) WS().hwndForeground = nullptr;
    ScreenNoteForeground();
    rec->children.clear();
    // Dropping the map entry releases the table's reference. The record is freed once the last
    // shared_ptr from Find is released.
    WS().windows.erase(hwnd);
    ++WS().nScreenGeneration;
}

BOOL DestroyWindow(HWND hWnd)
{
    auto rec = WS().Find(hWnd);
    // A window already being destroyed returns TRUE at once, so a nested DestroyWindow from a
    // handler does nothing. An unknown handle sets the error and returns FALSE.
    if (!rec || rec->bDestroying) {
        if (!rec) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return rec ? TRUE : FALSE;
    }
    // The private message is answered by DefWindowProcW on the window's own thread, which calls
    // DestroyWindow there.
    if (rec->tid != GetCurrentThreadId()) {
        // Another thread's window is destroyed by its own thread.
        return SendMessageW(hWnd, 0x03F1, 0, 0) ? TRUE : FALSE;
    }
    // Owned windows are destroyed first. Hiding comes next so ShowWindow can hand activation to
    // another window. Only then is the tree torn down.
    std::vector<HWND> owned;
    {
        std::lock_guard lock(WS().Lock());
        rec->bDestroying = true;
        for (CWindowRec* t : WS().topLevels)
            if (t->owner == rec.get()) owned.push_back(t->hwnd);
    }
    for (HWND h : owned) DestroyWindow(h);
    if (rec->IsVisible()) {
        ShowWindow(hWnd, SW_HIDE);
    }
    DestroyWindowTree(*rec);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return WS().FindRaw(hWnd) != nullptr; }

BOOL IsWindowVisible(HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    return w && IsReallyVisible(*w);
}

BOOL IsWindowEnabled(HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    return w && w->IsEnabled();
}

BOOL IsChild(HWND hParent, HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    for (CWindowRec* p = w ? w->parent : nullptr; p; p = p->parent)
        if (p->hwnd == hParent) return TRUE;
    return FALSE;
}

void InvalidateBehind(CWindowRec& child, const RECT& rcInParentClient)
{
    if (!child.parent) return;
    CRegionData area(rcInParentClient);
    InvalidateWindow(*child.parent, &area, true, true);
}

// Returns whether the window was visible before the call. Minimize commands are treated as hiding.
// Only top-level windows without WS_EX_NOACTIVATE are activated, and only for the activating show
// commands.
BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    auto rec = WS().Find(hWnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool bWasVisible = rec->IsVisible();
    const bool bShow = nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE && nCmdShow != SW_SHOWMINIMIZED &&
                       nCmdShow != SW_SHOWMINNOACTIVE;
    const bool bActivate = bShow && !rec->IsChild() && !(rec->exStyle & WS_EX_NOACTIVATE) &&
                           (nCmdShow == SW_SHOW || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWMAXIMIZED ||
                            nCmdShow == SW_RESTORE);
    // When visibility does not change, the only effect is activation; no WM_SHOWWINDOW is sent.
    if (bShow == bWasVisible) {
        if (bActivate) ActivateWindow(rec.get(), WA_ACTIVE);
        return bWasVisible ? TRUE : FALSE;
    }
    SendMessageW(hWnd, WM_SHOWWINDOW, bShow ? TRUE : FALSE, 0);
    // WM_SHOWWINDOW handlers may destroy the window, so the record is looked up again. A vanished
    // window reports its earlier visibility.
    rec = WS().Find(hWnd);
    if (!rec) return bWasVisible;
    {
        std::lock_guard lock(WS().Lock());
        if (bShow) {
            rec->style |= WS_VISIBLE;
            // Maximizing a top-level window sets it to the full screen rectangle. Maximizing a
            // child leaves its size unchanged.
            if (nCmdShow == SW_SHOWMAXIMIZED && !rec->IsChild())
                rec->rcWindow = RECT{0, 0, WS().ScreenWidth(), WS().ScreenHeight()};
            RecalcClient(*rec);
            if (!rec->IsChild()) EnsureSurface(*rec);
            InvalidateWindow(*rec, nullptr, true, true);
            rec->bNcDirty = true;
        } else {
            rec->style &= ~WS_VISIBLE;
            // The parent area the child covered is invalidated so the parent repaints what becomes
            // exposed.
            if (rec->parent) InvalidateBehind(*rec, rec->rcWindow);
            // A hidden window loses the focus it or its children held.
            auto q = WS().QueueFor(rec->tid, false);
            if (q && q->hwndFocus) {
                // Walking up from the focused window detects focus held by any descendant of the
                // window being hidden.
                for (CWindowRec* f = WS().FindRaw(q->hwndFocus); f; f = f->parent)
                    if (f == rec.get()) {
                        q->hwndFocus = nullptr;
                        break;
                    }
            }
        }
        ++WS().nScreenGeneration;
        ScreenNoteForeground();
    }
    if (bActivate) {
        ActivateWindow(rec.get(), WA_ACTIVE);
    } else if (!bShow && !rec->IsChild()) {
        // The next window takes the activation the hidden one had.
        CWindowRec* next = nullptr;
        {
            std::lock_guard lock(WS().Lock());
            auto q = WS().QueueFor(rec->tid, false);
            // Only a window that held its queue's activation or the foreground hands activation
            // on. The owner is preferred, then the first top-level window in z-order that is
            // visible, enabled and activatable.
            const bool bWasActive = (q && q->hwndActive == hWnd) || WS().hwndForeground == hWnd;
            if (bWasActive) {
                if (rec->owner && rec->owner->IsVisible() && rec->owner->IsEnabled()) next = rec->owner;
                if (!next)
                    for (CWindowRec* t : WS().topLevels)
                        if (t != rec.get() && t->IsVisible() && t->IsEnabled() && !(t->exStyle & WS_EX_NOACTIVATE)) {
                            next = t;
                            break;
                        }
                if (!next) {
                    if (q) q->hwndActive = nullptr;
                    if (WS().hwndForeground == hWnd) WS().hwndForeground = nullptr;
                    ScreenNoteForeground();
                }
            }
        }
        // ActivateWindow is called after the lock is released, since activation sends messages.
        if (next) ActivateWindow(next, WA_ACTIVE);
    }
    return bWasVisible ? TRUE : FALSE;
}

// Returns the previous disabled state, not success. A call that does not change the state returns
// at once without sending WM_ENABLE.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    bool bWasDisabled;
    bool bLostFocus = false;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        bWasDisabled = !w->IsEnabled();
        if (bWasDisabled == !bEnable) return bWasDisabled;
        if (bEnable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        if (!bEnable) {
            auto q = WS().QueueFor(w->tid, false);
            if (q && q->hwndFocus == hWnd) {
                q->hwndFocus = nullptr;
                bLostFocus = true;
            }
        }
    }
    // As on Windows CE, a disabled window cannot keep the focus: the focus
    // goes to no window (keys then reach the active window, a dialog's
    // manager among them) and the window is told, or a button would go on
    // drawing its focus rectangle beside the next one to take the focus.
    if (bLostFocus) SendMessageW(hWnd, WM_KILLFOCUS, 0, 0);
    // Nothing is invalidated here: the built-in controls redraw themselves
    // on WM_ENABLE, and a window drawn by its program repaints only when it
    // asks to, as on Windows CE.
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return bWasDisabled ? TRUE : FALSE;
}

// Moves, resizes and restacks a window. Messages go out only after the lock is released. Example:
// old {10,10,110,60} with x 20, y 30, cx 50, cy -5 and no flags gives {20,30,70,30}; both bMoved
// and bSized are set and the height clamps to 0.
BOOL SetWindowPos(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, UINT uFlags)
{
    auto rec = WS().Find(hWnd);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool bMoved = false, bSized = false;
    {
        std::lock_guard lock(WS().Lock());
        const RECT rcOld = rec->rcWindow;
        RECT rcNew = rcOld;
        if (!(uFlags & SWP_NOMOVE)) OffsetRect(&rcNew, x - rcOld.left, y - rcOld.top);
        if (!(uFlags & SWP_NOSIZE)) {
            rcNew.right = rcNew.left + std::max(0, cx);
            rcNew.bottom = rcNew.top + std::max(0, cy);
        }
        bMoved = rcNew.left != rcOld.left || rcNew.top != rcOld.top;
        bSized = (rcNew.right - rcNew.left) != (rcOld.right - rcOld.left) ||
                 (rcNew.bottom - rcNew.top) != (rcOld.bottom - rcOld.top);
        if (bMoved || bSized) {
            // The old position is invalidated in the parent before rcWindow changes, while rcOld
            // still describes the area being vacated.
            if (rec->parent && rec->IsVisible()) InvalidateBehind(*rec, rcOld);
            rec->rcWindow = rcNew;
            RecalcClient(*rec);
            if (!rec->parent && rec->IsVisible()) EnsureSurface(*rec);
            if (rec->IsVisible()) {
                InvalidateWindow(*rec, nullptr, true, true);
                rec->bNcDirty = true;
            }
            ++WS().nScreenGeneration;
        }
        if (!(uFlags & SWP_NOZORDER)) {
            auto& list = rec->parent ? rec->parent->children : WS().topLevels;
            // HWND_TOPMOST and HWND_NOTOPMOST set or clear the flag and then restack with
            // BringToTopLocked, which places the window among or below the topmost group.
            if (hInsertAfter == HWND_TOPMOST) {
                rec->exStyle |= WS_EX_TOPMOST;
                BringToTopLocked(rec.get());
            } else if (hInsertAfter == HWND_NOTOPMOST) {
                rec->exStyle &= ~WS_EX_TOPMOST;
                BringToTopLocked(rec.get());
            } else if (hInsertAfter == HWND_TOP) {
                BringToTopLocked(rec.get());
            } else {
                // A specific handle places the window just after that sibling, that is, directly
                // below it. HWND_BOTTOM, or a handle not in the list, puts it at the end.
                list.erase(std::remove(list.begin(), list.end(), rec.get()), list.end());
                auto it = hInsertAfter == HWND_BOTTOM ? list.end()
                                                       : std::find_if(list.begin(), list.end(), [&](CWindowRec* p) {
                                                             return p->hwnd == hInsertAfter;
                                                         });
                if (it != list.end()) ++it;
                list.insert(it, rec.get());
            }
            if (rec->IsVisible() && rec->parent) InvalidateWindow(*rec, nullptr, true, true);
            ++WS().nScreenGeneration;
        }
    }
    if (bMoved) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(rec->rcWindow.left, rec->rcWindow.top));
    if (bSized)
        SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(rec->rcClient.right - rec->rcClient.left, rec->rcClient.bottom - rec->rcClient.top));
    // SWP_SHOWWINDOW and SWP_HIDEWINDOW go through ShowWindow, so visibility changes send the
    // usual messages.
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    // Unless told otherwise, positioning a visible activatable top-level window also activates it,
    // as the default SetWindowPos does.
    if (!(uFlags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && !rec->IsChild() && rec->IsVisible() &&
        !(rec->exStyle & WS_EX_NOACTIVATE))
        ActivateWindow(rec.get(), WA_ACTIVE);
    return TRUE;
}

// bRepaint only adds SWP_NOREDRAW; the z-order and activation are always left alone.
BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hWnd, LPRECT pRect)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w || !pRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result is in screen coordinates even for child windows, built from ScreenOrigin plus the
    // window size.
    const POINT o = ScreenOrigin(*w);
    *pRect = RECT{o.x, o.y, o.x + w->rcWindow.right - w->rcWindow.left, o.y + w->rcWindow.bottom - w->rcWindow.top};
    return TRUE;
}

// The client rectangle is always reported with its origin at (0,0).
BOOL GetClientRect(HWND hWnd, LPRECT pRect)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w || !pRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *pRect = RECT{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT pPoint)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w || !pPoint) return FALSE;
    const POINT o = ClientScreenOrigin(*w);
    pPoint->x += o.x;
    pPoint->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT pPoint)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w || !pPoint) return FALSE;
    const POINT o = ClientScreenOrigin(*w);
    pPoint->x -= o.x;
    pPoint->y -= o.y;
    return TRUE;
}

// A null handle means screen coordinates, consistent with GetDesktopWindow returning null. Returns
// the offsets packed as MAKELONG(dx, dy), or 0 if either handle is invalid. Example: from a client
// origin at (30,40) to one at (10,10) adds (20,30) to each point.
int MapWindowPoints(HWND hFrom, HWND hTo, LPPOINT pPoints, UINT nCount)
{
    std::lock_guard lock(WS().Lock());
    POINT from{0, 0}, to{0, 0};
    if (hFrom) {
        CWindowRec* w = WS().FindRaw(hFrom);
        if (!w) return 0;
        from = ClientScreenOrigin(*w);
    }
    if (hTo) {
        CWindowRec* w = WS().FindRaw(hTo);
        if (!w) return 0;
        to = ClientScreenOrigin(*w);
    }
    const int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; pPoints && i < nCount; ++i) {
        pPoints[i].x += dx;
        pPoints[i].y += dy;
    }
    return MAKELONG(dx, dy);
}

HWND GetParent(HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent->hwnd;
    // A top-level window's owner counts as its parent only when it has WS_POPUP.
    return w->owner && (w->style & WS_POPUP) ? w->owner->hwnd : nullptr;
}

// Returns the previous parent, or null when the window was top-level. A window without a child
// style always becomes top-level, owned by the new parent.
HWND SetParent(HWND hChild, HWND hNewParent)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hChild);
    CWindowRec* p = hNewParent ? WS().FindRaw(hNewParent) : nullptr;
    if (!w || (hNewParent && !p)) return nullptr;
    HWND hOld = w->parent ? w->parent->hwnd : nullptr;
    if (w->parent) {
        auto& list = w->parent->children;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
        InvalidateBehind(*w, w->rcWindow);
    } else {
        auto& list = WS().topLevels;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
    if (p && IsChildStyle(w->style)) {
        w->parent = p;
        // A reparented child goes to the front of the new parent's list, the top of the sibling
        // z-order.
        p->children.insert(p->children.begin(), w);
    } else {
        w->parent = nullptr;
        w->owner = p;
        // The window is inserted at the front of the top-level list directly, without the topmost
        // handling done by BringToTopLocked, and given a surface of its own.
        WS().topLevels.insert(WS().topLevels.begin(), w);
        EnsureSurface(*w);
    }
    InvalidateWindow(*w, nullptr, true, true);
    return hOld;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return nullptr;
    // GW_CHILD returns the topmost child, the front of the list. GW_HWNDNEXT moves toward the end
    // of the list, that is, downward in z-order.
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->hwnd;
    if (uCmd == GW_OWNER) return w->owner ? w->owner->hwnd : nullptr;
    const auto& list = w->parent ? w->parent->children : WS().topLevels;
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST: return list.front()->hwnd;
    case GW_HWNDLAST: return list.back()->hwnd;
    case GW_HWNDNEXT: return it + 1 == list.end() ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->hwnd;
    default: return nullptr;
    }
}

// The desktop has no handle here; code that maps points treats a null window as the screen.
HWND GetDesktopWindow(void) { return nullptr; }

HWND GetTopWindow(HWND hWnd)
{
    // With a handle this returns its topmost child. With null it returns the topmost top-level
    // window.
    if (hWnd) return GetWindow(hWnd, GW_CHILD);
    std::lock_guard lock(WS().Lock());
    return WS().topLevels.empty() ? nullptr : WS().topLevels.front()->hwnd;
}

HWND WindowFromPoint(POINT pt)
{
    std::lock_guard lock(WS().Lock());
    int nHit = 0;
    CWindowRec* w = HitTest(pt, &nHit);
    return w ? w->hwnd : nullptr;
}

// pt is in the parent's client coordinates. Points outside the client area give null. Otherwise
// the first child containing the point, in z-order from the top, is returned, or the parent
// itself.
HWND ChildWindowFromPoint(HWND hParent, POINT pt)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* p = WS().FindRaw(hParent);
    if (!p) return nullptr;
    const RECT rcClient{0, 0, p->rcClient.right - p->rcClient.left, p->rcClient.bottom - p->rcClient.top};
    if (!PtInRect(&rcClient, pt)) return nullptr;
    for (CWindowRec* c : p->children)
        if (PtInRect(&c->rcWindow, pt)) return c->hwnd;
    return hParent;
}

// Collects every descendant handle depth-first under the lock, then calls the callback without it.
// This lets callbacks create or destroy windows, and handles destroyed meanwhile are skipped.
// Returning FALSE from the callback stops the walk, but the function still returns TRUE.
BOOL EnumChildWindows(HWND hParent, WNDENUMPROC pfn, LPARAM lParam)
{
    if (!pfn) return FALSE;
    std::vector<HWND> all;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* p = WS().FindRaw(hParent);
        if (!p) return FALSE;
        std::function<void(CWindowRec*)> walk = [&](CWindowRec* w) {
            for (CWindowRec* c : w->children) {
                all.push_back(c->hwnd);
                walk(c);
            }
        };
        walk(p);
    }
    for (HWND h : all)
        if (IsWindow(h) && !pfn(h, lParam)) break;
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC pfn, LPARAM lParam)
{
    if (!pfn) return FALSE;
    std::vector<HWND> all;
    {
        std::lock_guard lock(WS().Lock());
        for (CWindowRec* t : WS().topLevels) all.push_back(t->hwnd);
    }
    for (HWND h : all)
        if (IsWindow(h) && !pfn(h, lParam)) break;
    return TRUE;
}

// Searches only top-level windows in z-order. The class name is compared case-insensitively and
// the title exactly. A null or integer class, or a null title, matches any.
HWND FindWindowW(LPCWSTR pszClass, LPCWSTR pszName)
{
    std::lock_guard lock(WS().Lock());
    for (CWindowRec* t : WS().topLevels) {
        if (pszClass && !IS_INTRESOURCE(pszClass) && t->cls->name != Lower(pszClass)) continue;
        if (pszName && t->text != pszName) continue;
        return t->hwnd;
    }
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pdwProcessId)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return 0;
    // All windows belong to this process, so the process id is always the current one.
    if (pdwProcessId) *pdwProcessId = GetCurrentProcessId();
    return w->tid;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWLP_WNDPROC: return LONG_PTR(reinterpret_cast<uintptr_t>(w->proc));
    case GWLP_HINSTANCE: return LONG_PTR(reinterpret_cast<uintptr_t>(w->hInstance));
    case GWL_HWNDPARENT: return LONG_PTR(reinterpret_cast<uintptr_t>(w->parent ? w->parent->hwnd : w->owner ? w->owner->hwnd : nullptr));
    case GWLP_ID: return w->id;
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default:
        // Any other non-negative index selects the 8-byte extra slot at nIndex / 8. Example: index
        // 12 reads slot 1.
        if (nIndex >= 0 && size_t(nIndex) / 8 < w->extra.size()) return w->extra[size_t(nIndex) / 8];
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR nValue)
{
    bool bStyleChanged = false;
    LONG_PTR nOld = 0;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        switch (nIndex) {
        case GWLP_WNDPROC:
            nOld = LONG_PTR(reinterpret_cast<uintptr_t>(w->proc));
            w->proc = reinterpret_cast<WNDPROC>(uintptr_t(nValue));
            break;
        case GWLP_HINSTANCE:
            nOld = LONG_PTR(reinterpret_cast<uintptr_t>(w->hInstance));
            w->hInstance = reinterpret_cast<HINSTANCE>(uintptr_t(nValue));
            break;
        case GWLP_ID:
            nOld = w->id;
            w->id = nValue;
            break;
        case GWL_STYLE: {
            nOld = LONG_PTR(w->style);
            const DWORD dwVisible = w->style & WS_VISIBLE;
            // The visibility bit cannot be changed through GWL_STYLE; it keeps its current value,
            // so ShowWindow stays the only way to show or hide.
            w->style = (DWORD(nValue) & ~WS_VISIBLE) | dwVisible;
            RecalcClient(*w);
            w->bNcDirty = true;
            bStyleChanged = true;
            break;
        }
        case GWL_EXSTYLE:
            nOld = LONG_PTR(w->exStyle);
            w->exStyle = DWORD(nValue);
            RecalcClient(*w);
            w->bNcDirty = true;
            break;
        case GWLP_USERDATA:
            nOld = w->userData;
            w->userData = nValue;
            break;
        default:
            if (nIndex >= 0 && size_t(nIndex) / 8 < w->extra.size()) {
                nOld = w->extra[size_t(nIndex) / 8];
                w->extra[size_t(nIndex) / 8] = nValue;
                break;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    // WM_STYLECHANGED is sent after the lock is released. An extended-style change sends no
    // message.
    if (bStyleChanged) SendMessageW(hWnd, WM_STYLECHANGED, WPARAM(GWL_STYLE), 0);
    return nOld;
}

// These 32-bit forms truncate the pointer-sized values to LONG.
LONG GetWindowLongW(HWND hWnd, int nIndex) { return LONG(GetWindowLongPtrW(hWnd, nIndex)); }
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG nValue) { return LONG(SetWindowLongPtrW(hWnd, nIndex, nValue)); }

BOOL SetWindowTextW(HWND hWnd, LPCWSTR pszText)
{
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text goes through WM_SETTEXT so the window procedure decides what is stored. Null
    // becomes the empty string.
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszText ? pszText : L"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR pszText, int nMax)
{
    if (!pszText || nMax <= 0) return 0;
    // The buffer is terminated first, so it holds an empty string even if the window procedure
    // does not answer WM_GETTEXT.
    pszText[0] = 0;
    return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(nMax), reinterpret_cast<LPARAM>(pszText)));
}

int GetWindowTextLengthW(HWND hWnd) { return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) return 0;
    // The old shape's area in the parent is invalidated before the shape changes.
    if (w->parent && w->IsVisible()) InvalidateBehind(*w, w->rcWindow);
    if (hRgn) {
        auto r = GdiLookupAs<CRegionObject>(hRgn);
        if (!r) return 0;
        w->windowRgn = std::make_unique<CRegionData>(r->region);
        // The region's data is copied into the window before the handle is deleted. If the handle
        // is not a region, the call returns 0 and nothing is deleted.
        DeleteObject(hRgn);  // the window owns the region from now on
    } else {
        w->windowRgn.reset();
    }
    if (bRedraw) InvalidateWindow(*w, nullptr, true, true);
    ++WS().nScreenGeneration;
    return 1;
}

// Copies the window's shape into the caller's region and returns its kind. ERROR is returned when
// the handle is bad or the window has no shape.
int GetWindowRgn(HWND hWnd, HRGN hRgn)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    auto r = GdiLookupAs<CRegionObject>(hRgn);
    if (!w || !r || !w->windowRgn) return ERROR;
    r->region = *w->windowRgn;
    return r->region.Kind();
}

HFONT WindowFont(HWND hwnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hwnd);
    return w ? w->hFont : nullptr;
}

// Sends WM_COMMAND to the parent with the child's id in the low word, nCode in the high word and
// the child handle as lParam. Top-level windows notify nobody.
void NotifyParent(HWND hwnd, UINT nCode)
{
    HWND hParent;
    int nId;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hwnd);
        if (!w || !w->parent) return;
        hParent = w->parent->hwnd;
        nId = int(w->id);
    }
    SendMessageW(hParent, WM_COMMAND, MAKEWPARAM(nId, nCode), reinterpret_cast<LPARAM>(hwnd));
}

// Asks the parent for control colours, and a top-level window asks itself. If the reply is a null
// brush, DefWindowProcW is called directly for the defaults.
HBRUSH ControlColors(HWND hwnd, HDC hdc, UINT msg)
{
    HWND hParent = GetParent(hwnd);
    if (!hParent) hParent = hwnd;
    auto hbr = reinterpret_cast<HBRUSH>(SendMessageW(hParent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    if (!hbr) hbr = reinterpret_cast<HBRUSH>(DefWindowProcW(hParent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    return hbr;
}

// System colours: a light terminal scheme.
DWORD GetSysColor(int nIndex)
{
    // Values are COLORREFs, with red in the low byte. Unknown indexes get the button-face colour.
    switch (nIndex) {
    case COLOR_WINDOW: return 0xFFFFFF;
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_MENUTEXT:
    case COLOR_STATICTEXT: return 0x000000;
    case COLOR_BTNFACE:
    case COLOR_STATIC:
    case COLOR_MENU: return 0xD8D8D8;
    case COLOR_BTNSHADOW: return 0x808080;
    case COLOR_BTNHIGHLIGHT: return 0xFFFFFF;
    case COLOR_3DDKSHADOW: return 0x404040;
    case COLOR_3DLIGHT: return 0xE8E8E8;
    case COLOR_GRAYTEXT: return 0x808080;
    case COLOR_HIGHLIGHT: return 0x8C4A00;
    case COLOR_HIGHLIGHTTEXT: return 0xFFFFFF;
    case COLOR_ACTIVECAPTION: return 0x8C4A00;
    case COLOR_INACTIVECAPTION: return 0x9C8C80;
    case COLOR_CAPTIONTEXT: return 0xFFFFFF;
    case COLOR_SCROLLBAR: return 0xE0E0E0;
    case COLOR_WINDOWFRAME: return 0x000000;
    default: return 0xD8D8D8;
    }
}

// One brush per index from 0 to 31 is created lazily and kept for the process's life. Other
// indexes get null. The mutex lets threads share the cache.
HBRUSH GetSysColorBrush(int nIndex)
{
    static std::mutex s_lock;
    static HBRUSH s_brushes[32] = {};
    if (nIndex < 0 || nIndex >= 32) return nullptr;
    std::lock_guard lock(s_lock);
    if (!s_brushes[nIndex]) {
        s_brushes[nIndex] = CreateSolidBrush(GetSysColor(nIndex));
        // The brush is marked as stock, so callers share it as a system brush rather than owning
        // it.
        if (auto b = GdiLookup(s_brushes[nIndex])) b->m_bStock = true;
    }
    return s_brushes[nIndex];
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    // The screen size comes from the window system, so it follows orientation changes made by
    // ApplyOrientation.
    case SM_CXSCREEN: return WS().ScreenWidth();
    case SM_CYSCREEN: return WS().ScreenHeight();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return SCROLLBAR_SIZE;
    case SM_CYCAPTION: return CAPTION_HEIGHT;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

namespace {
// This device's portrait angle: "ScreenAngle" of [BASE] in degrees, 270 when missing.
DWORD PortraitOrientation()
{
    // Angles of 0, 90 and 180 map to codes 0, 1 and 2. Any other value, including the default of
    // 270, maps to 4.
    CIniFile ini(L"/Windows/MainMenu.ini");
    switch (ini.IsLoaded() ? ini.GetLong(L"BASE", L"ScreenAngle", 270) : 270) {
    case 0: return 0;
    case 90: return 1;
    case 180: return 2;
    default: return 4;
    }
}

// Codes 1 and 4 come from the 90 and 270 degree angles.
bool IsQuarterTurn(DWORD dwOrientation) { return dwOrientation == 1 || dwOrientation == 4; }

// bShare: the turn is this process's own, and the root's other processes
// learn of it; a turn taken over from them is not told back.
void ApplyOrientation(DWORD dwOrientation, bool bLandscape, bool bShare)
{
    std::vector<HWND> tops;
    bool bChanged, bSizeChanged;
    {
        std::lock_guard lock(WS().Lock());
        // Only a change between landscape and portrait counts as a size change. A turn that keeps
        // the same shape changes the stored orientation but sends no messages.
        bSizeChanged = WS().bLandscape != bLandscape;
        bChanged = bSizeChanged || WS().dwOrientation != dwOrientation;
        WS().dwOrientation = dwOrientation;
        WS().bLandscape = bLandscape;
        if (bSizeChanged) {
            ++WS().nScreenGeneration;
            for (CWindowRec* t : WS().topLevels) tops.push_back(t->hwnd);
        }
    }
    // Shared state is written only when something changed and the turn originated here, which
    // keeps processes from echoing a turn back.
    if (bChanged && bShare) ScreenNoteOrientation(dwOrientation, bLandscape);
    for (HWND h : tops) {
        SendMessageW(h, WM_SETTINGCHANGE, 0, 0);
        // Each top-level window hears of the new screen size (24 bits per pixel) and is sent
        // WM_SIZE with its current client size. This is done after the lock is released.
        SendMessageW(h, WM_DISPLAYCHANGE, 24, MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
        RECT rc{};
        GetClientRect(h, &rc);
        SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    }
}
}

void UiSetScreenOrientation(DWORD dwOrientation)
{
    // The screen is tall at the device's portrait angle and at its half turn.
    ApplyOrientation(dwOrientation, IsQuarterTurn(dwOrientation) != IsQuarterTurn(PortraitOrientation()), true);
}

void UiSetScreenPortrait(void) { ApplyOrientation(PortraitOrientation(), false, true); }

void UiFollowSharedScreenOrientation(void)
{
    DWORD dwOrientation = 0;
    bool bLandscape = false;
    // Applies the orientation that other processes published, without publishing it again.
    if (ScreenSharedOrientation(&dwOrientation, &bLandscape)) ApplyOrientation(dwOrientation, bLandscape, false);
}

DWORD UiGetScreenOrientation(void)
{
    std::lock_guard lock(WS().Lock());
    return WS().dwOrientation;
}

// The default window procedure.
LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_NCCREATE: {
        auto* pcs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        // The window text set here comes from the creation name, so a procedure that does not
        // forward WM_NCCREATE keeps the text CreateWindowExW stored.
        if (w && pcs && pcs->lpszName && !IS_INTRESOURCE(pcs->lpszName)) w->text = pcs->lpszName;
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint validate the update region, so an unhandled WM_PAINT is not sent
        // again.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH hbr = nullptr;
        {
            std::lock_guard lock(WS().Lock());
            CWindowRec* w = WS().FindRaw(hWnd);
            if (w) hbr = w->cls->hbrBackground;
        }
        // A class without a background brush leaves the background untouched and returns 0 so
        // callers know nothing was erased.
        if (!hbr) return 0;
        RECT rc;
        GetClientRect(hWnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, hbr);
        return 1;
    }
    case WM_SETTEXT: {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return FALSE;
        const auto* psz = reinterpret_cast<LPCWSTR>(lParam);
        w->text = psz ? psz : L"";
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            w->bNcDirty = true;
            // Only captioned windows draw their text in the frame. Marking the frame dirty and
            // waking the owning thread makes it redraw there.
            WS().Wake(*WS().QueueFor(w->tid, true));
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        auto* psz = reinterpret_cast<LPWSTR>(lParam);
        if (!w || !psz || wParam == 0) return 0;
        // wParam is the buffer size including the terminator. Example: wParam 3 with text "Hello"
        // copies "He" and returns 2.
        const size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        std::copy_n(w->text.begin(), n, psz);
        psz[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_SETFONT: {
        {
            std::lock_guard lock(WS().Lock());
            CWindowRec* w = WS().FindRaw(hWnd);
            if (w) w->hFont = reinterpret_cast<HFONT>(wParam);
        }
        // The low word of lParam asks for a full redraw with the new font.
        if (LOWORD(lParam)) InvalidateRect(hWnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(WindowFont(hWnd));
    case WM_SETICON: {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return 0;
        // ICON_BIG selects the large-icon slot and any other wParam the small one. The previous
        // icon is returned.
        HICON& slot = wParam == ICON_BIG ? w->hIconBig : w->hIconSmall;
        HICON hOld = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(hOld);
    }
    case WM_GETICON: {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return 0;
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->hIconBig : w->hIconSmall);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX: {
        auto hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        auto hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_CTLCOLORSCROLLBAR:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
    case WM_NCHITTEST: {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return HTNOWHERE;
        const POINT o = ScreenOrigin(*w);
        // The point is converted to window-relative coordinates, the frame rcClient uses. Example:
        // a captioned 200x100 window with client {1,21,199,99} gives HTCAPTION at y 10 and
        // HTBORDER at y 0.
        const POINT pt{GET_X_LPARAM(lParam) - o.x, GET_Y_LPARAM(lParam) - o.y};
        if (PtInRect(&w->rcClient, pt)) return HTCLIENT;
        if ((w->style & WS_VSCROLL) && pt.x >= w->rcClient.right && pt.y >= w->rcClient.top && pt.y < w->rcClient.bottom)
            return HTVSCROLL;
        if ((w->style & WS_HSCROLL) && pt.y >= w->rcClient.bottom && pt.x >= w->rcClient.left && pt.x < w->rcClient.right)
            return HTHSCROLL;
        if ((w->style & WS_CAPTION) == WS_CAPTION && pt.y < w->rcClient.top && pt.y > 0) return HTCAPTION;
        return HTBORDER;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP: {
        // Scroll-bar hits go to the default scroll-bar logic with a window-relative point. So do
        // all non-client mouse messages while this window holds the capture, which keeps a drag
        // going when the pointer leaves the bar.
        if (wParam == HTVSCROLL || wParam == HTHSCROLL || GetCapture() == hWnd) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT rcWindow;
            GetWindowRect(hWnd, &rcWindow);
            pt.x -= rcWindow.left;
            pt.y -= rcWindow.top;
            return DefaultScrollBarClick(hWnd, wParam == HTHSCROLL ? SB_HORZ : SB_VERT, pt, uMsg);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            // Keep the focus where it is when it already lies inside.
            HWND hFocus = GetFocus();
            // A window being activated takes the focus unless it or one of its descendants already
            // has it.
            if (hFocus != hWnd && !IsChild(hWnd, hFocus)) SetFocus(hWnd);
        }
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == hWnd) ReleaseCapture();
        return 0;
    case 0x03F0:  // activation asked for by another thread
        if (auto rec = WS().Find(hWnd)) ActivateWindow(rec.get(), int(wParam));
        return 0;
    case 0x03F1:  // destruction asked for by another thread
        return DestroyWindow(hWnd);
    default:
        return 0;
    }
}

// A null procedure gives 0 instead of a call.
LRESULT CallWindowProcW(WNDPROC pfn, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return pfn ? pfn(hWnd, uMsg, wParam, lParam) : 0;
}

namespace {
// Atomic so the callback can be set from one thread while windows are destroyed on another.
std::atomic<void (*)(HWND)> s_pfnGone{nullptr};
}

// The hook is stored on the calling thread's queue, so it applies only to the next CreateWindowExW
// on that same thread.
void UiHookNextCreate(void (*pfn)(HWND, void*), void* pContext)
{
    auto q = WS().CurrentQueue();
    q->pfnCreateHook = pfn;
    q->pCreateHookContext = pContext;
}

void UiSetWindowGoneCallback(void (*pfnGone)(HWND)) { s_pfnGone = pfnGone; }

// Called by DestroyWindowTree after WM_NCDESTROY and before the record is unlinked. Nothing
// happens when no callback is set.
void NotifyWindowGone(HWND hwnd)
{
    if (auto pfn = s_pfnGone.load()) pfn(hwnd);
}
