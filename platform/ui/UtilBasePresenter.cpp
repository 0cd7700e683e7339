// UtilBase's message boxes and progress window drawn on the screen: the
// boxes in the skin's dark look and the font SetMessageBoxFont chose, the
// progress window sweeping by itself on its own timer.
#include <algorithm>

#include "UtilBaseTesting.h"
#include "ui/AfxGdi.h"
#include "ui/internal/WindowSystem.h"

namespace {
// The only timer id the window procedure acts on; a WM_TIMER with any other id is ignored.
constexpr UINT_PTR PROGRESS_TIMER = 1;
constexpr wchar_t PROGRESS_CLASS_NAME[] = L"UtilBaseProgress";

// Lives on the heap behind the opaque pointer CreateProgress returns, and CloseProgress destroys
// its window and deletes it; nStep runs from 0 to nLength.
struct CProgressWindow {
    HWND hWnd = nullptr;
    int nLength = 8;
    int nStep = 0;
    COLORREF crBack = 0;
    COLORREF crBar = 0;
};

LRESULT CALLBACK ProgressWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* p = reinterpret_cast<CProgressWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    switch (msg) {
    case WM_TIMER:
        if (p && wParam == PROGRESS_TIMER) {
            // The step wraps after nLength: with nLength 8 it goes 0, 1, …, 8, 0. The bar is empty
            // at 0 and full at 8.
            p->nStep = (p->nStep + 1) % (p->nLength + 1);
            InvalidateRect(hWnd, nullptr, FALSE);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        RECT rc;
        GetClientRect(hWnd, &rc);
        // p is null for any paint that comes before CreateProgress stores the pointer, and such a
        // paint only validates.
        if (p) {
            HBRUSH hBack = CreateSolidBrush(p->crBack);
            FillRect(hdc, &rc, hBack);
            DeleteObject(hBack);
            RECT rcBar = rc;
            InflateRect(&rcBar, -3, -3);
            // Bar width is the inset width times nStep over nLength: an inset width of 192 at step
            // 4 of 8 gives 96 pixels.
            rcBar.right = rcBar.left + LONG(int64_t(rcBar.right - rcBar.left) * p->nStep / std::max(1, p->nLength));
            HBRUSH hBar = CreateSolidBrush(p->crBar);
            FillRect(hdc, &rcBar, hBar);
            DeleteObject(hBar);
            FrameRect(hdc, &rc, hBar ? static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)) : nullptr);
        }
        EndPaint(hWnd, &ps);
        return 0;
    }
    // Claims the background as erased, so nothing clears the client between paints; WM_PAINT fills
    // it all.
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

int PresentBox(const WCHAR* pszText, const WCHAR* pszCaption, UINT nType, void* pFont)
{
    HFONT hFont = pFont ? static_cast<HFONT>(static_cast<CFont*>(pFont)->m_hObject) : nullptr;
    // Only the button set of nType (MB_TYPEMASK) reaches the box; pFont, when given, is a CFont.
    return UiShowMessageBox(GetActiveWindow(), pszText, pszCaption, nType & MB_TYPEMASK, hFont, true);
}

void* CreateProgress(HWND hParent, int nLength, int nIntervalMs, COLORREF crBack, COLORREF crBar)
{
    // Registers the class once per process, on the first call.
    static bool s_bRegistered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ProgressWindowProc;
        wc.lpszClassName = PROGRESS_CLASS_NAME;
        return RegisterClassW(&wc) != 0;
    }();
    (void)s_bRegistered;
    RECT rcOver{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (hParent) GetWindowRect(hParent, &rcOver);
    // The bar is at most 200 wide and 20 narrower than the area it centres on: a 160-pixel-wide
    // parent gives 140.
    const int cx = std::min(200, int(rcOver.right - rcOver.left) - 20), cy = 24;
    const int x = (rcOver.left + rcOver.right - cx) / 2, y = (rcOver.top + rcOver.bottom - cy) / 2;
    auto* p = new CProgressWindow;
    p->nLength = std::max(1, nLength);
    p->crBack = crBack;
    p->crBar = crBar;
    p->hWnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, PROGRESS_CLASS_NAME, L"", WS_POPUP | WS_BORDER, x, y, cx,
                              cy, hParent, nullptr, nullptr, nullptr);
    if (!p->hWnd) {
        delete p;
        return nullptr;
    }
    // Until this runs, the procedure sees a null p.
    SetWindowLongPtrW(p->hWnd, GWLP_USERDATA, LONG_PTR(reinterpret_cast<uintptr_t>(p)));
    // Intervals under 10 ms are raised to 10.
    SetTimer(p->hWnd, PROGRESS_TIMER, UINT(std::max(10, nIntervalMs)), nullptr);
    return p;
}

void ShowProgress(void* pProgress, int nShow)
{
    auto* p = static_cast<CProgressWindow*>(pProgress);
    if (p && IsWindow(p->hWnd)) ShowWindow(p->hWnd, nShow ? SW_SHOWNA : SW_HIDE);
}

void CloseProgress(void* pProgress)
{
    auto* p = static_cast<CProgressWindow*>(pProgress);
    if (!p) return;
    if (IsWindow(p->hWnd)) DestroyWindow(p->hWnd);
    delete p;
}

// The order of these entries must follow the field order of UtilBaseDialogPresenter.
const UtilBaseDialogPresenter s_presenter = {PresentBox, CreateProgress, ShowProgress, CloseProgress};
}

void UiInstallUtilBasePresenter() { UtilBaseSetDialogPresenter(&s_presenter); }
