// Input: the stylus and the keys reach the window under the stylus or the
// focus window of the foreground thread, as queued input; activation,
// focus and capture.
#include <algorithm>

#include "core/Clock.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "ui/UiTesting.h"
#include "ui/internal/WindowSystem.h"

namespace {
int HitCode(const CWindowRec& w, POINT ptWindow)
{
    if (PtInRect(&w.rcClient, ptWindow)) return HTCLIENT;
    if ((w.style & WS_VSCROLL) && ptWindow.x >= w.rcClient.right && ptWindow.y >= w.rcClient.top &&
        ptWindow.y < w.rcClient.bottom)
        return HTVSCROLL;
    if ((w.style & WS_HSCROLL) && ptWindow.y >= w.rcClient.bottom && ptWindow.x >= w.rcClient.left &&
        ptWindow.x < w.rcClient.right)
        return HTHSCROLL;
    if ((w.style & WS_CAPTION) == WS_CAPTION && ptWindow.y < w.rcClient.top) return HTCAPTION;
    return HTBORDER;
}

bool Contains(const CWindowRec& w, POINT ptInParent)
{
    if (!PtInRect(&w.rcWindow, ptInParent)) return false;
    if (w.windowRgn && !w.windowRgn->Contains(ptInParent.x - w.rcWindow.left, ptInParent.y - w.rcWindow.top))
        return false;
    return true;
}

void Queue(CWindowRec& w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto q = WS().QueueFor(w.tid, true);
    const MSG m{w.hwnd, msg, wParam, lParam, GetTickCount(), WS().ptCursor};
    // Moves of the stylus coalesce: only the latest position matters.
    if (msg == WM_MOUSEMOVE && !q->input.empty() && q->input.back().message == WM_MOUSEMOVE && q->input.back().hwnd == w.hwnd)
        q->input.back() = m;
    else
        q->input.push_back(m);
    WS().Wake(*q);
}
}

CWindowRec* HitTest(POINT pt, int* pnHit)
{
    *pnHit = HTNOWHERE;
    CWindowRec* top = nullptr;
    for (CWindowRec* t : WS().topLevels)
        if (t->IsVisible() && Contains(*t, pt)) {
            top = t;
            break;
        }
    if (!top) return nullptr;
    if (!top->IsEnabled()) {
        *pnHit = HTERROR;
        return top;
    }
    CWindowRec* w = top;
    POINT ptWindow{pt.x - top->rcWindow.left, pt.y - top->rcWindow.top};
    while (true) {
        const int nHit = HitCode(*w, ptWindow);
        if (nHit != HTCLIENT) {
            *pnHit = nHit;
            return w;
        }
        const POINT ptClient{ptWindow.x - w->rcClient.left, ptWindow.y - w->rcClient.top};
        CWindowRec* next = nullptr;
        for (CWindowRec* c : w->children) {
            if (!c->IsVisible() || !c->IsEnabled() || IsTransparentToInput(*c)) continue;
            if (Contains(*c, ptClient)) {
                next = c;
                break;
            }
        }
        if (!next) {
            *pnHit = HTCLIENT;
            return w;
        }
        w = next;
        ptWindow = POINT{ptClient.x - next->rcWindow.left, ptClient.y - next->rcWindow.top};
    }
}

void ActivateWindow(CWindowRec* w, int nHow)
{
    HWND hwnd = w->hwnd;
    HWND hOld = nullptr;
    {
        std::lock_guard lock(WS().Lock());
        if (!WS().FindRaw(hwnd)) return;
        if (w->tid != GetCurrentThreadId()) {
            // Activation of another thread's window happens on that thread.
            WS().hwndForeground = hwnd;
            BringToTopLocked(w);
            auto q = WS().QueueFor(w->tid, true);
            q->posted.push_back(MSG{hwnd, 0x03F0, WPARAM(nHow), 0, GetTickCount(), WS().ptCursor});
            WS().Wake(*q);
            return;
        }
        auto q = WS().CurrentQueue();
        hOld = q->hwndActive;
        HWND hOldForeground = WS().hwndForeground;
        WS().hwndForeground = hwnd;
        BringToTopLocked(w);
        w->bNcDirty = true;
        if (CWindowRec* old = WS().FindRaw(hOldForeground)) old->bNcDirty = true;
        WS().Wake(*q);
        if (hOld == hwnd) return;
        q->hwndActive = hwnd;
    }
    if (hOld && IsWindow(hOld)) SendMessageW(hOld, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_ACTIVATE, WPARAM(nHow), reinterpret_cast<LPARAM>(hOld));
}

void ClickActivate(HWND hwnd)
{
    CWindowRec* top = nullptr;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hwnd);
        if (!w) return;
        top = w->TopLevel();
        auto q = WS().CurrentQueue();
        if ((top->exStyle & WS_EX_NOACTIVATE) || (q->hwndActive == top->hwnd && WS().hwndForeground == top->hwnd)) return;
    }
    ActivateWindow(top, WA_CLICKACTIVE);
}

void SetFocusInternal(CThreadQueue& q, HWND hwnd)
{
    HWND hOld;
    {
        std::lock_guard lock(WS().Lock());
        hOld = q.hwndFocus;
        if (hOld == hwnd) return;
        q.hwndFocus = hwnd;
    }
    if (hOld && IsWindow(hOld)) SendMessageW(hOld, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
}

HWND SetFocus(HWND hWnd)
{
    auto q = WS().CurrentQueue();
    if (hWnd) {
        CWindowRec* top = nullptr;
        {
            std::lock_guard lock(WS().Lock());
            CWindowRec* w = WS().FindRaw(hWnd);
            if (!w || w->tid != GetCurrentThreadId() || !w->IsEnabled()) {
                SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            top = w->TopLevel();
            if (q->hwndActive == top->hwnd) top = nullptr;
        }
        if (top) ActivateWindow(top, WA_ACTIVE);
        if (!IsWindow(hWnd)) return nullptr;
    }
    HWND hOld;
    {
        std::lock_guard lock(WS().Lock());
        hOld = q->hwndFocus;
    }
    SetFocusInternal(*q, hWnd);
    return hOld;
}

HWND GetFocus(void)
{
    auto q = WS().CurrentQueue();
    std::lock_guard lock(WS().Lock());
    return WS().FindRaw(q->hwndFocus) ? q->hwndFocus : nullptr;
}

HWND SetActiveWindow(HWND hWnd)
{
    auto q = WS().CurrentQueue();
    HWND hOld;
    CWindowRec* top;
    {
        std::lock_guard lock(WS().Lock());
        hOld = q->hwndActive;
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return nullptr;
        top = w->TopLevel();
    }
    ActivateWindow(top, WA_ACTIVE);
    return hOld;
}

HWND GetActiveWindow(void)
{
    auto q = WS().CurrentQueue();
    std::lock_guard lock(WS().Lock());
    return WS().FindRaw(q->hwndActive) ? q->hwndActive : nullptr;
}

BOOL SetForegroundWindow(HWND hWnd)
{
    CWindowRec* top;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) return FALSE;
        top = w->TopLevel();
    }
    ActivateWindow(top, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow(void)
{
    std::lock_guard lock(WS().Lock());
    return WS().FindRaw(WS().hwndForeground) ? WS().hwndForeground : nullptr;
}

HWND SetCapture(HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    HWND hOld = WS().hwndCapture;
    WS().hwndCapture = WS().FindRaw(hWnd) ? hWnd : nullptr;
    return hOld;
}

BOOL ReleaseCapture(void)
{
    std::lock_guard lock(WS().Lock());
    if (CWindowRec* w = WS().FindRaw(WS().hwndCapture)) w->nTrackBar = -1;
    WS().hwndCapture = nullptr;
    return TRUE;
}

HWND GetCapture(void)
{
    std::lock_guard lock(WS().Lock());
    return WS().FindRaw(WS().hwndCapture) ? WS().hwndCapture : nullptr;
}

void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, DWORD)
{
    std::lock_guard lock(WS().Lock());
    const bool bDown = !(dwFlags & KEYEVENTF_KEYUP);
    const bool bWasDown = (WS().asyncKeys[bVk] & 0x80) != 0;
    if (bDown) {
        if (!bWasDown) WS().asyncKeys[bVk] ^= 0x01;
        WS().asyncKeys[bVk] |= 0x80;
    } else {
        WS().asyncKeys[bVk] &= BYTE(~0x80);
    }
    CWindowRec* fg = WS().FindRaw(WS().hwndForeground);
    if (!fg) return;
    auto q = WS().QueueFor(fg->tid, true);
    const bool bAlt = (WS().asyncKeys[VK_MENU] & 0x80) != 0;
    const bool bSys = bAlt || bVk == VK_MENU || bVk == VK_F10;
    const UINT msg = bDown ? (bSys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (bSys ? WM_SYSKEYUP : WM_KEYUP);
    const LPARAM lParam = LPARAM(1u | (DWORD(bScan) << 16) | ((bWasDown ? 1u : 0u) << 30) | ((bDown ? 0u : 1u) << 31));
    // The window is chosen when the thread reads the key: the focus may move
    // before then (a tap on an edit field just ahead of the typing).
    q->input.push_back(MSG{nullptr, msg, bVk, lParam, GetTickCount(), WS().ptCursor});
    WS().Wake(*q);
}

void mouse_event(DWORD dwFlags, DWORD dx, DWORD dy, DWORD, DWORD)
{
    const int x = (dwFlags & MOUSEEVENTF_ABSOLUTE) ? int(int64_t(dx) * GetSystemMetrics(SM_CXSCREEN) / 65536) : int(dx);
    const int y = (dwFlags & MOUSEEVENTF_ABSOLUTE) ? int(int64_t(dy) * GetSystemMetrics(SM_CYSCREEN) / 65536) : int(dy);
    if (dwFlags & MOUSEEVENTF_LEFTDOWN) UiStylusDown(x, y);
    else if (dwFlags & MOUSEEVENTF_LEFTUP) UiStylusUp(x, y);
    else if (dwFlags & MOUSEEVENTF_MOVE) UiStylusMove(x, y);
}

SHORT GetKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255) return 0;
    auto q = WS().CurrentQueue();
    std::lock_guard lock(WS().Lock());
    const BYTE b = q->keyState[nVirtKey];
    return SHORT(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255) return 0;
    std::lock_guard lock(WS().Lock());
    return SHORT((WS().asyncKeys[nVirtKey] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT pPoint)
{
    if (!pPoint) return FALSE;
    std::lock_guard lock(WS().Lock());
    *pPoint = WS().ptCursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    std::lock_guard lock(WS().Lock());
    WS().ptCursor = POINT{x, y};
    return TRUE;
}

HCURSOR SetCursor(HCURSOR) { return nullptr; }
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return nullptr; }
BOOL MessageBeep(UINT) { return TRUE; }

namespace {
void Stylus(UINT kind, int x, int y)
{
    std::lock_guard lock(WS().Lock());
    const POINT pt{x, y};
    WS().ptCursor = pt;
    if (kind == WM_LBUTTONDOWN) {
        WS().bButtonDown = true;
        WS().asyncKeys[VK_LBUTTON] |= 0x80;
    } else if (kind == WM_LBUTTONUP) {
        WS().bButtonDown = false;
        WS().asyncKeys[VK_LBUTTON] &= BYTE(~0x80);
    }
    CWindowRec* w = WS().FindRaw(WS().hwndCapture);
    int nHit = HTCLIENT;
    if (w) {
        if (w->nTrackBar >= 0) nHit = w->nTrackBar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    } else {
        if (kind == WM_MOUSEMOVE && !WS().bButtonDown) return;  // the stylus only moves while it touches
        w = HitTest(pt, &nHit);
        if (!w || nHit == HTERROR || nHit == HTNOWHERE) return;
    }
    if (nHit == HTCLIENT) {
        const POINT o = ClientScreenOrigin(*w);
        Queue(*w, kind, WS().bButtonDown ? MK_LBUTTON : 0, MAKELPARAM(x - o.x, y - o.y));
    } else {
        Queue(*w, kind - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(nHit), MAKELPARAM(x, y));
    }
}
}

void UiStylusDown(int x, int y) { Stylus(WM_LBUTTONDOWN, x, y); }
void UiStylusMove(int x, int y) { Stylus(WM_MOUSEMOVE, x, y); }
void UiStylusUp(int x, int y) { Stylus(WM_LBUTTONUP, x, y); }
