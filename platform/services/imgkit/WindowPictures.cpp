// The wrapped procedure looks its window up in a table under a lock, copies
// what it needs and lets go before it paints or calls the window's own procedure, so a
// window may be drawn on one thread while another shows a new frame.
#include "WindowPictures.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "ImgKit.h"
#include "Painter.h"

namespace {
// pfnOriginal is the procedure the window had before Attach, used both to forward messages and to
// restore it on WM_NCDESTROY. The frame is held by shared_ptr so the copy taken by Lookup keeps it
// alive through a paint, even if another thread swaps in a new frame meanwhile.
struct Attachment {
    WNDPROC pfnOriginal = nullptr;
    std::variant<std::shared_ptr<const RgbImage>, WindowText> content;
};

std::mutex& TableLock()
{
    static auto* s_pLock = new std::mutex;  // outlives every window: never destroyed
    return *s_pLock;
}

// Heap-allocated and never deleted, like the lock, so it is never destroyed.
std::map<HWND, Attachment>& Table()
{
    static auto* s_pTable = new std::map<HWND, Attachment>;
    return *s_pTable;
}


// Returns a copy so the lock is released before any painting or forwarding; empty when the window
// has no entry.
std::optional<Attachment> Lookup(HWND hWnd)
{
    std::lock_guard lock(TableLock());
    auto it = Table().find(hWnd);
    if (it == Table().end()) return std::nullopt;
    return it->second;
}

// The black margins cover whatever the fitted picture leaves, which matters because WM_ERASEBKGND
// is swallowed below.
void PaintFrame(HWND hWnd, const RgbImage& frame)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    if (!hdc) return;
    RECT rcClient;
    GetClientRect(hWnd, &rcClient);
    PaintFitted(hdc, rcClient, frame, true);
    EndPaint(hWnd, &ps);
}

// Later checks override earlier ones: SS_SIMPLE and SS_LEFTNOWORDWRAP replace all flags with
// DT_SINGLELINE, dropping any alignment, and SS_CENTERIMAGE then swaps word breaking for
// single-line vertical centring.
UINT TextFormatOf(HWND hWnd)
{
    const DWORD dwStyle = DWORD(GetWindowLongW(hWnd, GWL_STYLE));
    const DWORD dwType = dwStyle & SS_TYPEMASK;
    UINT uFormat = DT_WORDBREAK | DT_EXPANDTABS;
    if (dwType == SS_CENTER) uFormat |= DT_CENTER;
    else if (dwType == SS_RIGHT) uFormat |= DT_RIGHT;
    if (dwType == SS_SIMPLE || dwType == SS_LEFTNOWORDWRAP) uFormat = DT_SINGLELINE;
    if (dwStyle & SS_CENTERIMAGE) uFormat = (uFormat & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
    if (dwStyle & SS_NOPREFIX) uFormat |= DT_NOPREFIX;
    return uFormat;
}

// Paints as a static control would (the background its parent chooses, the
// window's alignment), but in our colour.
void PaintText(HWND hWnd, const WindowText& style)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    if (!hdc) return;
    RECT rcClient;
    GetClientRect(hWnd, &rcClient);
    HWND hParent = GetParent(hWnd);
    if (!hParent) hParent = hWnd;
    const WPARAM wDc = reinterpret_cast<WPARAM>(hdc);
    const LPARAM lWnd = reinterpret_cast<LPARAM>(hWnd);
    // The parent chooses the background brush, as it would for a real static control. When it
    // answers 0, the default handling supplies one.
    auto hbr = reinterpret_cast<HBRUSH>(SendMessageW(hParent, WM_CTLCOLORSTATIC, wDc, lWnd));
    if (!hbr) hbr = reinterpret_cast<HBRUSH>(DefWindowProcW(hParent, WM_CTLCOLORSTATIC, wDc, lWnd));
    if (hbr) FillRect(hdc, &rcClient, hbr);

    // Our font first, then the window's own, then the stock GUI font; the previous font goes back
    // into the DC before EndPaint.
    HFONT hFont = style.hFont ? style.hFont : reinterpret_cast<HFONT>(SendMessageW(hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ hOldFont = SelectObject(hdc, hFont ? static_cast<HGDIOBJ>(hFont) : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(hdc, style.crText);
    SetBkMode(hdc, TRANSPARENT);
    const int nLength = GetWindowTextLengthW(hWnd);
    // Room for the terminator GetWindowTextW writes; the resize then drops it.
    std::wstring text(size_t(nLength) + 1, L'\0');
    GetWindowTextW(hWnd, text.data(), nLength + 1);
    text.resize(size_t(nLength));
    DrawTextW(hdc, text.c_str(), int(text.size()), &rcClient, TextFormatOf(hWnd));
    SelectObject(hdc, hOldFont);
    EndPaint(hWnd, &ps);
}

LRESULT CALLBACK PictureWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    std::optional<Attachment> attachment = Lookup(hWnd);
    // A window with no entry, as after its WM_NCDESTROY, gets default handling.
    if (!attachment) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case WM_PAINT:
        if (auto* pFrame = std::get_if<std::shared_ptr<const RgbImage>>(&attachment->content)) PaintFrame(hWnd, **pFrame);
        else PaintText(hWnd, std::get<WindowText>(attachment->content));
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers the whole client area
    // Last message a window receives: the entry is erased and the original procedure restored
    // before forwarding, so the table keeps no handle that could be reused.
    case WM_NCDESTROY: {
        {
            std::lock_guard lock(TableLock());
            Table().erase(hWnd);
        }
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, LONG_PTR(reinterpret_cast<uintptr_t>(attachment->pfnOriginal)));
        break;
    }
    default:
        break;
    }
    return CallWindowProcW(attachment->pfnOriginal, hWnd, uMsg, wParam, lParam);
}

// The whole call runs under the lock. An already attached window only gets new content;
// subclassing it again would record PictureWindowProc as its own original.
int Attach(HWND hWnd, std::variant<std::shared_ptr<const RgbImage>, WindowText> content)
{
    if (!IsWindow(hWnd)) return IMG_ERR_DRAW;
    std::lock_guard lock(TableLock());
    auto it = Table().find(hWnd);
    if (it != Table().end()) {
        it->second.content = std::move(content);
        return IMG_OK;
    }
    const auto pfnOurs = LONG_PTR(reinterpret_cast<uintptr_t>(&PictureWindowProc));
    const LONG_PTR nOriginal = GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
    if (nOriginal == 0) return IMG_ERR_DRAW;
    // The entry exists before the procedure is swapped, so every message that reaches
    // PictureWindowProc finds it.
    Table()[hWnd] = Attachment{reinterpret_cast<WNDPROC>(uintptr_t(nOriginal)), std::move(content)};
    // The previous procedure is returned on success, so 0 here means the swap failed.
    if (SetWindowLongPtrW(hWnd, GWLP_WNDPROC, pfnOurs) == 0) {
        Table().erase(hWnd);  // destroyed in between
        return IMG_ERR_DRAW;
    }
    return IMG_OK;
}
}

int ShowFrameInWindow(HWND hWnd, std::shared_ptr<const RgbImage> frame)
{
    if (int n = Attach(hWnd, std::move(frame)); n != IMG_OK) return n;
    // UpdateWindow paints the new frame at once; text is only invalidated, so it waits for the
    // next WM_PAINT.
    InvalidateRect(hWnd, nullptr, FALSE);
    UpdateWindow(hWnd);
    return IMG_OK;
}

int ShowTextInWindow(HWND hWnd, const WindowText& style)
{
    if (int n = Attach(hWnd, style); n != IMG_OK) return n;
    InvalidateRect(hWnd, nullptr, TRUE);
    return IMG_OK;
}
