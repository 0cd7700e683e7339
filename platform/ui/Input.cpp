// Input: the stylus and the keys reach the window under the stylus or the
// focus window of the foreground thread, as queued input; activation,
// focus and capture.
#include <algorithm>

#include "core/Clock.h"
#include "core/LastError.h"
#include "core/LockKeys.h"
#include "core/Sync.h"
#include "ui/UiTesting.h"
#include "ui/internal/WindowSystem.h"

namespace {
// Classifies a point given relative to the window's top-left, with rcClient in the same
// coordinates. The client area wins first, then a vertical bar strip right of the client rows,
// then a horizontal strip below the client columns. The caption comes last, above the client, when
// both WS_CAPTION bits are set. The corner right of and below the client matches neither bar and
// gives HTBORDER.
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

// ptInParent is in rcWindow's coordinates. A window region is tested relative to the window's
// top-left; without one, the whole rectangle counts.
bool Contains(const CWindowRec& w, POINT ptInParent)
{
    if (!PtInRect(&w.rcWindow, ptInParent)) return false;
    if (w.windowRgn && !w.windowRgn->Contains(ptInParent.x - w.rcWindow.left, ptInParent.y - w.rcWindow.top))
        return false;
    return true;
}

}

// Takes the first visible top-level window in topLevels that contains pt, and returns HTERROR if
// it is disabled. It then descends into the first visible, enabled child that is not transparent
// to input and contains the point. It stops at a non-client hit or when no child qualifies, so
// disabled children pass clicks to their parent.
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
        // Coordinates shift at each level. For example, pt.x 130 in a top-level at left 100 is 30
        // in the window, 26 in a client starting at 4, and 6 in a child whose rcWindow.left is 20.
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

// Makes a top-level window the foreground and raises it. For another thread's window, it only
// posts a message carrying nHow to that thread's queue. On the calling thread, the old and new
// foreground windows are marked bNcDirty. WM_ACTIVATE is sent after the lock is released: first
// WA_INACTIVE to the old active window, then nHow to the new one.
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
            w->nActivated = NextScreenStamp();
            BringToTopLocked(w);
            ScreenNoteForeground();
            auto q = WS().QueueFor(w->tid, true);
            q->posted.push_back(MSG{hwnd, 0x03F0, WPARAM(nHow), 0, GetTickCount(), WS().ptCursor});
            WS().Wake(*q);
            return;
        }
        auto q = WS().CurrentQueue();
        hOld = q->hwndActive;
        HWND hOldForeground = WS().hwndForeground;
        WS().hwndForeground = hwnd;
        w->nActivated = NextScreenStamp();
        BringToTopLocked(w);
        ScreenNoteForeground();
        w->bNcDirty = true;
        if (CWindowRec* old = WS().FindRaw(hOldForeground)) old->bNcDirty = true;
        WS().Wake(*q);
        // Already active: the foreground and stacking are refreshed, but no WM_ACTIVATE pair is
        // sent.
        if (hOld == hwnd) return;
        q->hwndActive = hwnd;
    }
    if (hOld && IsWindow(hOld)) SendMessageW(hOld, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_ACTIVATE, WPARAM(nHow), reinterpret_cast<LPARAM>(hOld));
}

// No activation for WS_EX_NOACTIVATE windows, or for a top-level that is already both this
// thread's active window and the foreground window.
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

// Swaps the thread's focus under the lock. It then sends WM_KILLFOCUS to the old window, naming
// the new one, and WM_SETFOCUS to the new window, naming the old one. A null hwnd only clears
// focus.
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

// Only an enabled window of the calling thread may take focus. Otherwise the error is
// ERROR_ACCESS_DENIED, or ERROR_INVALID_WINDOW_HANDLE for an unknown handle. The window's
// top-level is activated first unless already active, and the window is checked again because
// activation handlers may destroy it. A null hWnd removes focus.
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
    // Read after activation, which may already have moved focus.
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

// The previous active window is read before activating. An unknown handle returns null with no
// error set. Another thread's window goes through ActivateWindow's posting path.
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

// Capture is global, not per thread. An unknown handle clears it, and the previous capture is
// still returned.
HWND SetCapture(HWND hWnd)
{
    std::lock_guard lock(WS().Lock());
    HWND hOld = WS().hwndCapture;
    WS().hwndCapture = WS().FindRaw(hWnd) ? hWnd : nullptr;
    return hOld;
}

// Resetting nTrackBar ends the scroll bar hit that Resolve gives captured stylus input.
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

namespace {
// Key events join the same raw queue as stylus events. Every thread is woken because the target is
// chosen only when a thread takes the event.
void PushKeyInput(UINT msg, BYTE bVk, LPARAM lParam)
{
    std::lock_guard lock(WS().Lock());
    CRawInput raw;
    raw.bKey = true;
    raw.kind = msg;
    raw.vk = bVk;
    raw.lParam = lParam;
    raw.time = GetTickCount();
    WS().rawInput.push_back(raw);
    for (auto& [tid, q] : WS().queues) WS().Wake(*q);
}
}

// In asyncKeys, 0x80 means held and 0x01 flips on each fresh press, not on repeats. lParam holds
// repeat count 1, the scan code from bit 16, the previous state in bit 30 and release in bit 31.
// For example, pressing A with Alt held gives WM_SYSKEYDOWN; a second press while A is held sets
// bit 30 and flips nothing.
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, DWORD)
{
    UINT msg;
    LPARAM lParam;
    {
        std::lock_guard lock(WS().Lock());
        const bool bDown = !(dwFlags & KEYEVENTF_KEYUP);
        const bool bWasDown = (WS().asyncKeys[bVk] & 0x80) != 0;
        if (bDown) {
            if (!bWasDown) {
                WS().asyncKeys[bVk] ^= 0x01;
                // A lock key's toggle is the terminal's: every process sees this press.
                PressLockKey(bVk);
            }
            WS().asyncKeys[bVk] |= 0x80;
        } else {
            WS().asyncKeys[bVk] &= BYTE(~0x80);
        }
        const bool bAlt = (WS().asyncKeys[VK_MENU] & 0x80) != 0;
        const bool bSys = bAlt || bVk == VK_MENU || bVk == VK_F10;
        msg = bDown ? (bSys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (bSys ? WM_SYSKEYUP : WM_KEYUP);
        lParam = LPARAM(1u | (DWORD(bScan) << 16) | ((bWasDown ? 1u : 0u) << 30) | ((bDown ? 0u : 1u) << 31));
    }
    // On the shared screen a key goes to the process of the foreground window.
    if (ScreenForwardKey(msg, bVk, lParam)) return;
    PushKeyInput(msg, bVk, lParam);
}

// The message kind and lParam arrive already built. Only this process's held and toggle bits are
// updated, without PressLockKey.
void QueueKeyInput(UINT msg, BYTE bVk, LPARAM lParam)
{
    {
        // Held down as this process sees it; the lock keys' toggles were flipped by the sender.
        std::lock_guard lock(WS().Lock());
        const bool bDown = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        if (bDown) {
            if (!(WS().asyncKeys[bVk] & 0x80)) WS().asyncKeys[bVk] ^= 0x01;
            WS().asyncKeys[bVk] |= 0x80;
        } else {
            WS().asyncKeys[bVk] &= BYTE(~0x80);
        }
    }
    PushKeyInput(msg, bVk, lParam);
}

// Absolute coordinates run from 0 to 65535 across the screen, so dx 32768 on a 480 wide screen
// gives 240. Otherwise dx and dy are used as positions. Only the left button is handled, with down
// taking precedence over up, and up over move.
void mouse_event(DWORD dwFlags, DWORD dx, DWORD dy, DWORD, DWORD)
{
    const int x = (dwFlags & MOUSEEVENTF_ABSOLUTE) ? int(int64_t(dx) * GetSystemMetrics(SM_CXSCREEN) / 65536) : int(dx);
    const int y = (dwFlags & MOUSEEVENTF_ABSOLUTE) ? int(int64_t(dy) * GetSystemMetrics(SM_CYSCREEN) / 65536) : int(dy);
    if (dwFlags & MOUSEEVENTF_LEFTDOWN) UiStylusDown(x, y);
    else if (dwFlags & MOUSEEVENTF_LEFTUP) UiStylusUp(x, y);
    else if (dwFlags & MOUSEEVENTF_MOVE) UiStylusMove(x, y);
}

// The held bit comes from the thread's keyState. The result is 0x8000 for held plus 1 for toggled,
// and 0 for a key out of range.
SHORT GetKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255) return 0;
    auto q = WS().CurrentQueue();
    std::lock_guard lock(WS().Lock());
    const BYTE b = q->keyState[nVirtKey];
    // Held down is the thread's own view; a lock key's toggle is the terminal's.
    const bool bToggled = IsLockKey(nVirtKey) ? IsLockKeyOn(nVirtKey) : (b & 0x01) != 0;
    return SHORT(((b & 0x80) ? 0x8000 : 0) | (bToggled ? 1 : 0));
}

SHORT GetAsyncKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255) return 0;
    const bool bToggled = IsLockKeyOn(nVirtKey);
    std::lock_guard lock(WS().Lock());
    return SHORT(((WS().asyncKeys[nVirtKey] & 0x80) ? 0x8000 : 0) | (bToggled ? 1 : 0));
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

// Records the cursor and button state, so each event carries whether the stylus touched at that
// moment. A move replaces the last queued entry only when that entry is also a stylus move. A key
// event in between therefore keeps both moves, in order.
void QueueStylusInput(UINT kind, int x, int y)
{
    std::lock_guard lock(WS().Lock());
    WS().ptCursor = POINT{x, y};
    if (kind == WM_LBUTTONDOWN) {
        WS().bButtonDown = true;
        WS().asyncKeys[VK_LBUTTON] |= 0x80;
    } else if (kind == WM_LBUTTONUP) {
        WS().bButtonDown = false;
        WS().asyncKeys[VK_LBUTTON] &= BYTE(~0x80);
    }
    CRawInput raw;
    raw.kind = kind;
    raw.pt = POINT{x, y};
    raw.bButtonDown = WS().bButtonDown;
    raw.time = GetTickCount();
    // Moves of the stylus coalesce: only the latest position matters.
    if (kind == WM_MOUSEMOVE && !WS().rawInput.empty() && !WS().rawInput.back().bKey && WS().rawInput.back().kind == WM_MOUSEMOVE)
        WS().rawInput.back() = raw;
    else
        WS().rawInput.push_back(raw);
    for (auto& [tid, q] : WS().queues) WS().Wake(*q);
}

namespace {
void Stylus(UINT kind, int x, int y)
{
    // On the shared screen the stylus goes to the process whose window is on top there.
    if (ScreenForwardStylus(kind, x, y, false)) return;
    QueueStylusInput(kind, x, y);
}

// The window a raw input event goes to now, and its message.
CWindowRec* Resolve(const CRawInput& raw, MSG& msg)
{
    // Keys go to the focus window of the foreground window's thread. They fall back to that
    // thread's active window, then to the foreground window itself.
    if (raw.bKey) {
        CWindowRec* fg = WS().FindRaw(WS().hwndForeground);
        if (!fg) return nullptr;
        auto q = WS().QueueFor(fg->tid, true);
        CWindowRec* target = WS().FindRaw(q->hwndFocus);
        if (!target) target = WS().FindRaw(q->hwndActive);
        if (!target) target = fg;
        msg = MSG{target->hwnd, raw.kind, raw.vk, raw.lParam, raw.time, raw.pt};
        return target;
    }
    // With capture, every stylus event, touching or not, goes to the capture window, as a scroll
    // bar hit while nTrackBar is set. Without capture, points over nothing or over a disabled
    // top-level are dropped.
    CWindowRec* w = WS().FindRaw(WS().hwndCapture);
    int nHit = HTCLIENT;
    if (w) {
        if (w->nTrackBar >= 0) nHit = w->nTrackBar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    } else {
        if (raw.kind == WM_MOUSEMOVE && !raw.bButtonDown) return nullptr;  // the stylus only moves while it touches
        w = HitTest(raw.pt, &nHit);
        if (!w || nHit == HTERROR || nHit == HTNOWHERE) return nullptr;
    }
    if (nHit == HTCLIENT) {
        const POINT o = ClientScreenOrigin(*w);
        msg = MSG{w->hwnd, raw.kind, WPARAM(raw.bButtonDown ? MK_LBUTTON : 0), MAKELPARAM(raw.pt.x - o.x, raw.pt.y - o.y),
                  raw.time, raw.pt};
    } else {
        // Non-client messages keep their offset within the family, so WM_LBUTTONDOWN becomes
        // WM_NCLBUTTONDOWN. wParam is the hit code, and lParam stays in screen coordinates, unlike
        // the client branch.
        msg = MSG{w->hwnd, raw.kind - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(nHit), MAKELPARAM(raw.pt.x, raw.pt.y), raw.time, raw.pt};
    }
    return w;
}
}

// The target is worked out when the event is taken, so focus or capture changes made after
// queueing decide where it goes. Events with no target are dropped. The first event for another
// thread stops the scan and wakes that thread, which keeps input in order across threads. With
// bRemove false, the event is only peeked.
bool TakeRawInput(CThreadQueue& q, MSG* pMsg, bool bRemove)
{
    auto& raw = WS().rawInput;
    while (!raw.empty()) {
        MSG msg{};
        CWindowRec* target = Resolve(raw.front(), msg);
        if (!target) {
            raw.pop_front();  // nothing takes it
            continue;
        }
        if (target->tid != q.tid) {
            // Another thread's input: it stays first in line for that thread.
            if (auto other = WS().QueueFor(target->tid, false)) WS().Wake(*other);
            return false;
        }
        *pMsg = msg;
        if (bRemove) raw.pop_front();
        return true;
    }
    return false;
}

void UiStylusDown(int x, int y) { Stylus(WM_LBUTTONDOWN, x, y); }
void UiStylusMove(int x, int y) { Stylus(WM_MOUSEMOVE, x, y); }
void UiStylusUp(int x, int y) { Stylus(WM_LBUTTONUP, x, y); }
