// The built-in control classes: static, button, progress bar, slider and
// scroll bar, and the registration of every system class.
#include <algorithm>
#include <mutex>

#include "ui/internal/ControlPaint.h"

// Makes a temporary brush of the colour for each call and deletes it after the fill, so callers
// never hold a GDI object. Statics, button faces, progress bars and slider thumbs use it for their
// fixed-colour areas.
void FillSolid(HDC hdc, const RECT& rc, COLORREF cr)
{
    HBRUSH hbr = CreateSolidBrush(cr);
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

// Uses the same temporary brush pattern as FillSolid, but FrameRect paints only a one-pixel border
// just inside rc.
void FrameSolid(HDC hdc, const RECT& rc, COLORREF cr)
{
    HBRUSH hbr = CreateSolidBrush(cr);
    FrameRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

namespace {
// Static controls.
struct CStaticState final : CControlState {
    // The bitmap that SS_BITMAP statics draw. It is loaded from the instance at creation, or
    // handed in through STM_SETIMAGE.
    HBITMAP hBitmap = nullptr;
    HICON hIcon = nullptr;
    // True only when WM_CREATE loaded hBitmap itself. The destructor and STM_SETIMAGE delete the
    // bitmap only in that case, so a bitmap supplied by the caller stays the caller's.
    bool bOwnsImage = false;
    // Only a loaded bitmap is freed here. The icon handle is left alone.
    ~CStaticState() override
    {
        if (bOwnsImage && hBitmap) DeleteObject(hBitmap);
    }
};

// Resizes the control to the bitmap's pixel size and keeps its position and z-order. It does
// nothing for a null or unreadable bitmap. With SS_CENTERIMAGE the control keeps its size, because
// the bitmap is then centred inside it.
void SizeToBitmap(HWND hwnd, HBITMAP hbm)
{
    BITMAP bm{};
    if (!hbm || !GetObjectW(hbm, sizeof bm, &bm)) return;
    if (StyleOf(hwnd) & SS_CENTERIMAGE) return;
    SetWindowPos(hwnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Paints one static according to its type. Only the types that show the parent's background call
// FillBackground. The solid rectangles and frames paint straight over the control, and owner draw
// leaves everything to the parent.
void PaintStatic(HWND hwnd)
{
    // The state may be null, so the bitmap and icon cases test it before use.
    auto* s = ControlState<CStaticState>(hwnd);
    const DWORD style = StyleOf(hwnd);
    // The type bits hold a single value rather than flags, which is why every case compares with
    // equality.
    const DWORD type = style & SS_TYPEMASK;
    CControlPaint p(hwnd, WM_CTLCOLORSTATIC);
    HDC hdc = p.Dc();
    const RECT& rc = p.Rect();
    switch (type) {
    case SS_BITMAP: {
        p.FillBackground();
        // A bitmap static with no bitmap shows only the filled background.
        if (!s || !s->hBitmap) return;
        BITMAP bm{};
        // If GetObjectW fails, bm stays zeroed and the BitBlt below copies nothing.
        GetObjectW(s->hBitmap, sizeof bm, &bm);
        HDC hMem = CreateCompatibleDC(hdc);
        HGDIOBJ hOld = SelectObject(hMem, s->hBitmap);
        int x = 0, y = 0;
        // The rectangle's right and bottom serve as its width and height. For example, a
        // 100-pixel-wide control and a 60-pixel bitmap give x = 20.
        if (style & SS_CENTERIMAGE) {
            x = (rc.right - bm.bmWidth) / 2;
            y = (rc.bottom - bm.bmHeight) / 2;
        }
        BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, hMem, 0, 0, SRCCOPY);
        // The original bitmap is put back before the memory DC is deleted, so the static's bitmap
        // is never left selected into a dead DC.
        SelectObject(hMem, hOld);
        DeleteDC(hMem);
        return;
    }
    case SS_ICON:
        p.FillBackground();
        // Icons are drawn at the top-left corner with no centring or scaling.
        if (s && s->hIcon) DrawIcon(hdc, 0, 0, s->hIcon);
        return;
    case SS_BLACKRECT: FillSolid(hdc, rc, 0x000000); return;
    case SS_GRAYRECT: FillSolid(hdc, rc, 0x808080); return;
    case SS_WHITERECT: FillSolid(hdc, rc, 0xFFFFFF); return;
    case SS_BLACKFRAME: FrameSolid(hdc, rc, 0x000000); return;
    case SS_GRAYFRAME: FrameSolid(hdc, rc, 0x808080); return;
    case SS_WHITEFRAME: FrameSolid(hdc, rc, 0xFFFFFF); return;
    case SS_ETCHEDFRAME: {
        // DrawEdge takes a writable rectangle, so a copy keeps the painter's rectangle untouched.
        RECT r = rc;
        DrawEdge(hdc, &r, EDGE_ETCHED, BF_RECT);
        return;
    }
    case SS_OWNERDRAW: {
        // The parent receives item id 0, a full-draw action and, as its only state flag,
        // ODS_DISABLED when the control is disabled. It paints into the control's own DC.
        DRAWITEMSTRUCT dis{ODT_STATIC, UINT(ControlId(hwnd)), 0, ODA_DRAWENTIRE,
                           IsEnabledWindow(hwnd) ? 0u : UINT(ODS_DISABLED), hwnd, hdc, rc, 0};
        SendMessageW(GetParent(hwnd), WM_DRAWITEM, WPARAM(ControlId(hwnd)), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    default: {
        p.FillBackground();
        // Text starts out word-wrapped with tabs expanded, and is left-aligned unless the type is
        // SS_CENTER or SS_RIGHT.
        UINT uFormat = DT_WORDBREAK | DT_EXPANDTABS;
        if (type == SS_CENTER) uFormat |= DT_CENTER;
        else if (type == SS_RIGHT) uFormat |= DT_RIGHT;
        // SS_SIMPLE and SS_LEFTNOWORDWRAP replace the whole format with a plain single line, which
        // drops the alignment and tab expansion set above.
        if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) uFormat = DT_SINGLELINE;
        // SS_CENTERIMAGE turns wrapped text into one vertically centred line and keeps the
        // horizontal alignment. For example, SS_CENTER with SS_CENTERIMAGE gives DT_CENTER,
        // DT_EXPANDTABS, DT_SINGLELINE and DT_VCENTER.
        if (style & SS_CENTERIMAGE) uFormat = (uFormat & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_NOPREFIX) uFormat |= DT_NOPREFIX;
        // Disabled text is grey. Otherwise the text colour is whatever the colour message left in
        // the DC.
        if (!IsEnabledWindow(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        RECT r = rc;
        const std::wstring text = TextOf(hwnd);
        DrawTextW(hdc, text.c_str(), int(text.size()), &r, uFormat);
        return;
    }
    }
}
}

// Handles the "static" class. All drawing happens in WM_PAINT with background erasing suppressed,
// and the image messages swap handles and then repaint.
LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const DWORD type = StyleOf(hwnd) & SS_TYPEMASK;
        const auto* pcs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The IS_INTRESOURCE test makes sure lpszName is a real string before its first character
        // is read. Only names beginning with '#' are loaded.
        if ((type == SS_BITMAP || type == SS_ICON) && pcs && pcs->lpszName && !IS_INTRESOURCE(pcs->lpszName) &&
            pcs->lpszName[0] == L'#') {
            // A picture control of a template names its picture "#id".
            auto* s = ControlState<CStaticState>(hwnd);
            if (type == SS_BITMAP) {
                // The whole "#id" string is passed to the loader. Ownership is taken only when the
                // load succeeds.
                s->hBitmap = LoadBitmapW(pcs->hInstance, pcs->lpszName);
                s->bOwnsImage = s->hBitmap != nullptr;
                SizeToBitmap(hwnd, s->hBitmap);
            } else {
                s->hIcon = LoadIconW(pcs->hInstance, pcs->lpszName);
            }
        }
        // Creation continues even when the image could not be loaded; the control then just shows
        // its background.
        return 0;
    }
    case WM_PAINT:
        PaintStatic(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Reporting the background as erased leaves all drawing to WM_PAINT, so the background is
        // not filled twice.
        return 1;
    case WM_SETTEXT: {
        // DefWindowProcW stores the new text first, so the repaint queued afterwards reads the new
        // string.
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        auto* s = ControlState<CStaticState>(hwnd);
        HANDLE hOld;
        // STM_SETICON carries the icon in wParam. STM_SETIMAGE carries the image type in wParam
        // and the handle in lParam, and any type other than IMAGE_ICON is treated as a bitmap.
        if (msg == STM_SETICON || wParam == IMAGE_ICON) {
            // The previous icon is returned to the caller and is not destroyed here.
            hOld = s->hIcon;
            s->hIcon = reinterpret_cast<HICON>(msg == STM_SETICON ? wParam : lParam);
        } else {
            // The old bitmap is returned only if the caller supplied it. A bitmap loaded at
            // creation is deleted here, and nullptr is returned for it.
            hOld = s->bOwnsImage ? nullptr : s->hBitmap;
            if (s->bOwnsImage && s->hBitmap) DeleteObject(s->hBitmap);
            s->bOwnsImage = false;
            s->hBitmap = reinterpret_cast<HBITMAP>(lParam);
            // The control takes the new bitmap's size unless SS_CENTERIMAGE is set; a null bitmap
            // leaves the size alone.
            SizeToBitmap(hwnd, s->hBitmap);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(hOld);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
        auto* s = ControlState<CStaticState>(hwnd);
        // The getter uses the same type rule as the setter: STM_GETICON or IMAGE_ICON returns the
        // icon, and anything else returns the bitmap.
        if (msg == STM_GETICON || wParam == IMAGE_ICON) return reinterpret_cast<LRESULT>(s->hIcon);
        return reinterpret_cast<LRESULT>(s->hBitmap);
    }
    case WM_LBUTTONUP:
        // No button-down tracking happens, so with SS_NOTIFY any left-button release delivered to
        // the control reports a click.
        if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Buttons.
namespace {
// Per-button state, read by PaintButton and changed by mouse, keyboard and BM_ messages.
struct CButtonState final : CControlState {
    // Holds whatever BM_SETCHECK stored, or the values Click cycles through. Any nonzero value
    // draws the mark, so the indeterminate state draws the same tick as checked.
    UINT nCheck = BST_UNCHECKED;
    // Drives the sunken look. It is set by mouse tracking, the space bar and BM_SETSTATE.
    bool bPushed = false;
    // Kept up to date by WM_SETFOCUS and WM_KILLFOCUS. It draws the focus rectangle and feeds
    // BST_FOCUS in BM_GETSTATE.
    bool bFocused = false;
    // True from a button-down on the control until the button is released or focus is lost; mouse
    // capture is held throughout.
    bool bTracking = false;
    // Set by BM_SETIMAGE and never freed here. It is drawn only when the style has BS_BITMAP.
    HANDLE hImage = nullptr;
};

// The type is a value inside the low style bits, not a set of flags.
DWORD ButtonType(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

// rc is taken by value because DrawTextW may change the rectangle it is given.
void DrawButtonText(HDC hdc, HWND hwnd, RECT rc, UINT uFormat)
{
    const std::wstring text = TextOf(hwnd);
    DrawTextW(hdc, text.c_str(), int(text.size()), &rc, uFormat);
}

// Owner-draw buttons are handed to the parent first. The other types pick a colour message, apply
// the disabled text colour, then draw by type.
void PaintButton(HWND hwnd)
{
    auto* s = ControlState<CButtonState>(hwnd);
    const DWORD type = ButtonType(hwnd);
    const bool bEnabled = IsEnabledWindow(hwnd);
    if (type == BS_OWNERDRAW) {
        // No colour message is named here, because the parent's WM_DRAWITEM handler paints
        // everything.
        CControlPaint p(hwnd, 0);
        UINT uState = 0;
        if (s->bPushed) uState |= ODS_SELECTED;
        if (s->bFocused) uState |= ODS_FOCUS;
        if (!bEnabled) uState |= ODS_DISABLED;
        DRAWITEMSTRUCT dis{ODT_BUTTON, UINT(ControlId(hwnd)), 0, ODA_DRAWENTIRE, uState, hwnd, p.Dc(), p.Rect(), 0};
        SendMessageW(GetParent(hwnd), WM_DRAWITEM, WPARAM(ControlId(hwnd)), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Check boxes, radio buttons and group boxes are text on the parent's
    // background: they ask for a static's colours, push buttons for a button's.
    const bool bPush = type != BS_GROUPBOX && type != BS_CHECKBOX && type != BS_AUTOCHECKBOX && type != BS_3STATE &&
                       type != BS_AUTO3STATE && type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON;
    CControlPaint p(hwnd, bPush ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    HDC hdc = p.Dc();
    RECT rc = p.Rect();
    // This grey applies to group boxes, check boxes and radio buttons. Push buttons set their own
    // text colour further down.
    if (!bEnabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    switch (type) {
    case BS_GROUPBOX: {
        TEXTMETRICW tm;
        GetTextMetricsW(hdc, &tm);
        // The frame's top sits half a text line down, so the caption straddles it. With tmHeight
        // 13 the frame starts 6 pixels below the top.
        RECT rcFrame{rc.left, rc.top + tm.tmHeight / 2, rc.right, rc.bottom};
        FrameSolid(hdc, rcFrame, GetSysColor(COLOR_BTNSHADOW));
        const std::wstring text = TextOf(hwnd);
        if (!text.empty()) {
            SIZE sz{};
            GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &sz);
            // The caption gap runs from 6 pixels in to 4 pixels past the text. For example, a
            // 40-pixel caption clears left+6 to left+50 of frame line, and the text then starts at
            // left+8.
            RECT rcText{rc.left + 6, rc.top, rc.left + 10 + sz.cx, rc.top + tm.tmHeight};
            // Without a brush from the colour message, the gap is not cleared and the frame line
            // shows behind the caption.
            if (p.Brush()) FillRect(hdc, &rcText, p.Brush());
            rcText.left += 2;
            SetBkMode(hdc, TRANSPARENT);
            DrawButtonText(hdc, hwnd, rcText, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        }
        return;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        p.FillBackground();
        const bool bRadio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        // The box is a fixed 13-pixel square, vertically centred with the bottom as the height. A
        // 20-pixel-tall control gives yBox = 3.
        const int nBox = 13;
        const int yBox = (rc.bottom - nBox) / 2;
        RECT rcBox{rc.left, yBox, rc.left + nBox, yBox + nBox};
        // The box interior takes the button-face colour while the button is pressed, and is white
        // otherwise.
        HBRUSH hWhite = CreateSolidBrush(s->bPushed ? GetSysColor(COLOR_BTNFACE) : 0xFFFFFF);
        HPEN hPen = CreatePen(PS_SOLID, 1, 0x404040);
        // Both objects are put back before they are deleted, so the DC never keeps a deleted brush
        // or pen selected.
        HGDIOBJ hOldBrush = SelectObject(hdc, hWhite), hOldPen = SelectObject(hdc, hPen);
        if (bRadio) Ellipse(hdc, rcBox.left, rcBox.top, rcBox.right, rcBox.bottom);
        else Rectangle(hdc, rcBox.left, rcBox.top, rcBox.right, rcBox.bottom);
        SelectObject(hdc, hOldBrush);
        SelectObject(hdc, hOldPen);
        DeleteObject(hWhite);
        DeleteObject(hPen);
        if (s->nCheck) {
            const COLORREF crMark = bEnabled ? 0x000000 : 0x808080;
            if (bRadio) {
                HBRUSH hDot = CreateSolidBrush(crMark);
                HGDIOBJ hOld = SelectObject(hdc, hDot);
                HGDIOBJ hOldP = SelectObject(hdc, GetStockObject(NULL_PEN));
                // Ellipse excludes the right and bottom edges, so the 4 and 3 pixel insets leave a
                // 6 by 6 dot inside the 13-pixel circle.
                Ellipse(hdc, rcBox.left + 4, rcBox.top + 4, rcBox.right - 3, rcBox.bottom - 3);
                SelectObject(hdc, hOld);
                SelectObject(hdc, hOldP);
                DeleteObject(hDot);
            } else {
                // The tick is a two-pixel line from (3,6) down to (5,9) and up to (10,3), measured
                // from the box's corner.
                HPEN hMark = CreatePen(PS_SOLID, 2, crMark);
                HGDIOBJ hOld = SelectObject(hdc, hMark);
                MoveToEx(hdc, rcBox.left + 3, rcBox.top + 6, nullptr);
                LineTo(hdc, rcBox.left + 5, rcBox.top + 9);
                LineTo(hdc, rcBox.left + 10, rcBox.top + 3);
                SelectObject(hdc, hOld);
                DeleteObject(hMark);
            }
        }
        // The label starts 4 pixels after the box, which is 17 pixels from the left edge.
        RECT rcText{rc.left + nBox + 4, rc.top, rc.right, rc.bottom};
        SetBkMode(hdc, TRANSPARENT);
        DrawButtonText(hdc, hwnd, rcText, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        if (s->bFocused) {
            RECT rcFocus = rcText;
            // The focus rectangle is one pixel wider on each side and one pixel shorter at top and
            // bottom than the text area.
            InflateRect(&rcFocus, 1, -1);
            DrawFocusRect(hdc, &rcFocus);
        }
        return;
    }
    default: {
        // This branch also covers any other type value not handled above.
        const bool bDefault = type == BS_DEFPUSHBUTTON;
        FillSolid(hdc, rc, GetSysColor(COLOR_BTNFACE));
        // The default button gets a one-pixel black outline, and everything else is then drawn one
        // pixel inside it.
        if (bDefault) {
            FrameSolid(hdc, rc, 0x000000);
            InflateRect(&rc, -1, -1);
        }
        RECT rcEdge = rc;
        DrawEdge(hdc, &rcEdge, s->bPushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, bEnabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
        RECT rcText = rc;
        // Only text shifts by one pixel while pressed. A bitmap is centred on rc whether pressed
        // or not.
        if (s->bPushed) OffsetRect(&rcText, 1, 1);
        // An image set without BS_BITMAP is ignored, and the text is drawn instead.
        if (s->hImage && (StyleOf(hwnd) & BS_BITMAP)) {
            BITMAP bm{};
            GetObjectW(s->hImage, sizeof bm, &bm);
            HDC hMem = CreateCompatibleDC(hdc);
            HGDIOBJ hOld = SelectObject(hMem, s->hImage);
            BitBlt(hdc, (rc.left + rc.right - bm.bmWidth) / 2, (rc.top + rc.bottom - bm.bmHeight) / 2, bm.bmWidth,
                   bm.bmHeight, hMem, 0, 0, SRCCOPY);
            SelectObject(hMem, hOld);
            DeleteDC(hMem);
        } else {
            // BS_MULTILINE text wraps from the top, centred across. Otherwise one line is centred
            // both ways.
            DrawButtonText(hdc, hwnd, rcText,
                           (StyleOf(hwnd) & BS_MULTILINE) ? DT_CENTER | DT_WORDBREAK : DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        if (s->bFocused) {
            RECT rcFocus = rc;
            // The focus rectangle sits 3 pixels inside the edge, or inside the outline on a
            // default button.
            InflateRect(&rcFocus, -3, -3);
            DrawFocusRect(hdc, &rcFocus);
        }
        return;
    }
    }
}

// Auto check boxes toggle, auto three-state boxes cycle 0, 1, 2, 0, and auto radio buttons check
// themselves after clearing their group. The other types only repaint and notify, so their state
// is left to the parent.
void Click(HWND hwnd)
{
    auto* s = ControlState<CButtonState>(hwnd);
    const DWORD type = ButtonType(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        s->nCheck = s->nCheck ? BST_UNCHECKED : BST_CHECKED;
    } else if (type == BS_AUTO3STATE) {
        s->nCheck = (s->nCheck + 1) % 3;
    } else if (type == BS_AUTORADIOBUTTON) {
        // Checking one radio button clears the others of its group.
        HWND hParent = GetParent(hwnd);
        HWND h = hwnd;
        // Walks the group from this button until the walk returns here or yields null, unchecking
        // each auto radio button on the way. Hidden or disabled members are skipped by
        // GetNextDlgGroupItem, so they keep their check.
        for (HWND g = GetNextDlgGroupItem(hParent, hwnd, FALSE); g && g != hwnd; g = GetNextDlgGroupItem(hParent, g, FALSE)) {
            if (ButtonType(g) == BS_AUTORADIOBUTTON) SendMessageW(g, BM_SETCHECK, BST_UNCHECKED, 0);
            h = g;
        }
        (void)h;
        s->nCheck = BST_CHECKED;
    }
    // The repaint is queued before the parent hears BN_CLICKED, so the parent already sees the new
    // check state.
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, BN_CLICKED);
}

// Repaints only when the pressed look actually changes. No erase is needed because painting covers
// the whole control.
void SetPushed(HWND hwnd, bool bPushed)
{
    auto* s = ControlState<CButtonState>(hwnd);
    if (s->bPushed == bPushed) return;
    s->bPushed = bPushed;
    InvalidateRect(hwnd, nullptr, FALSE);
}
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        PaintButton(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        // Group boxes ignore clicks: they take no focus, no capture and no pressed look.
        if (ButtonType(hwnd) == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        // Capture makes the button-up arrive here even when it happens outside the control.
        SetCapture(hwnd);
        ControlState<CButtonState>(hwnd)->bTracking = true;
        SetPushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        if (ControlState<CButtonState>(hwnd)->bTracking) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            // During a drag the pressed look follows whether the cursor is inside the client area.
            SetPushed(hwnd, PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        }
        return 0;
    case WM_LBUTTONUP: {
        auto* s = ControlState<CButtonState>(hwnd);
        // A button-up without a matching button-down on this control is ignored.
        if (!s->bTracking) return 0;
        s->bTracking = false;
        ReleaseCapture();
        RECT rc;
        GetClientRect(hwnd, &rc);
        const bool bInside = PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // The button is released before Click so the repaint shows it up. A click counts only when
        // the mouse is released inside.
        SetPushed(hwnd, false);
        if (bInside) Click(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        // Auto-repeated key-downs change nothing, because SetPushed ignores a state that is
        // already set.
        if (wParam == VK_SPACE) SetPushed(hwnd, true);
        return 0;
    case WM_KEYUP:
        // The click fires only if the button is still shown pressed, so a BM_SETSTATE(FALSE)
        // between key-down and key-up cancels it.
        if (wParam == VK_SPACE && ControlState<CButtonState>(hwnd)->bPushed) {
            SetPushed(hwnd, false);
            Click(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        ControlState<CButtonState>(hwnd)->bFocused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: {
        auto* s = ControlState<CButtonState>(hwnd);
        s->bFocused = false;
        // Losing focus in mid-drag ends tracking and clears the pressed look without a click. The
        // invalidation below repaints it.
        if (s->bTracking) {
            s->bTracking = false;
            ReleaseCapture();
            s->bPushed = false;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case BM_GETCHECK:
        // Push buttons and group boxes always report 0, because BM_SETCHECK never changes them.
        return ControlState<CButtonState>(hwnd)->nCheck;
    case BM_SETCHECK: {
        auto* s = ControlState<CButtonState>(hwnd);
        const DWORD type = ButtonType(hwnd);
        // For the other types wParam is stored as given, and the repaint happens only when the
        // value changes.
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX) return 0;
        if (s->nCheck != UINT(wParam)) {
            s->nCheck = UINT(wParam);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case BM_GETSTATE: {
        auto* s = ControlState<CButtonState>(hwnd);
        // Combines the check bits with BST_PUSHED and BST_FOCUS from the tracked flags.
        return LRESULT(s->nCheck | (s->bPushed ? BST_PUSHED : 0) | (s->bFocused ? BST_FOCUS : 0));
    }
    case BM_SETSTATE:
        // Changes only the pressed look; no click is sent.
        SetPushed(hwnd, wParam != 0);
        return 0;
    case BM_CLICK:
        // Runs the toggle and the notification directly, without a pressed look. A disabled button
        // ignores it.
        if (IsEnabledWindow(hwnd)) Click(hwnd);
        return 0;
    case BM_SETSTYLE: {
        // Replaces only the type bits and keeps every other style bit. lParam asks for a redraw.
        const DWORD style = (StyleOf(hwnd) & ~BS_TYPEMASK) | (DWORD(wParam) & BS_TYPEMASK);
        SetWindowLongW(hwnd, GWL_STYLE, LONG(style));
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case BM_SETIMAGE: {
        auto* s = ControlState<CButtonState>(hwnd);
        HANDLE hOld = s->hImage;
        // The previous handle is returned and neither handle is freed.
        s->hImage = reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(hOld);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(ControlState<CButtonState>(hwnd)->hImage);
    case WM_GETDLGCODE: {
        const DWORD type = ButtonType(hwnd);
        // Radio buttons report DLGC_RADIOBUTTON, so arrow-key group moves in IsDialogMessageW
        // click them. The push codes let the dialog tell default from ordinary buttons.
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_RADIOBUTTON | DLGC_BUTTON;
        if (type == BS_DEFPUSHBUTTON) return DLGC_DEFPUSHBUTTON | DLGC_BUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON;
        return DLGC_BUTTON;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Progress bars.
namespace {
// Progress bar state. The position is kept within nLow and the larger of nLow and nHigh.
struct CProgressState final : CControlState {
    int nLow = 0;
    int nHigh = 100;
    int nPos = 0;
    // The amount PBM_STEPIT adds. It may be negative.
    int nStep = 10;
    // CLR_DEFAULT means the system highlight colour, looked up at paint time.
    COLORREF crBar = CLR_DEFAULT;
    // CLR_DEFAULT means the button-face colour, looked up at paint time.
    COLORREF crBk = CLR_DEFAULT;
};

// Clamps the position into the range and returns the previous one. A reversed range collapses
// every position to nLow. For example, with 0..100 a request of 150 stores 100. It repaints only
// on a change.
LRESULT SetProgressPos(HWND hwnd, CProgressState& s, int nPos)
{
    const int nOld = s.nPos;
    s.nPos = std::clamp(nPos, s.nLow, std::max(s.nLow, s.nHigh));
    if (s.nPos != nOld) InvalidateRect(hwnd, nullptr, FALSE);
    return nOld;
}
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        auto* s = ControlState<CProgressState>(hwnd);
        CControlPaint p(hwnd, 0);
        RECT rc = p.Rect();
        // Fills the background, draws a one-pixel shadow frame, then draws the bar inside the
        // frame.
        FillSolid(p.Dc(), rc, s->crBk == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s->crBk);
        FrameSolid(p.Dc(), rc, GetSysColor(COLOR_BTNSHADOW));
        InflateRect(&rc, -1, -1);
        // The 64-bit difference keeps wide ranges from overflowing. An empty or reversed range
        // draws no bar.
        const int64_t nRange = int64_t(s->nHigh) - s->nLow;
        if (nRange > 0) {
            const bool bVertical = (StyleOf(hwnd) & PBS_VERTICAL) != 0;
            const int64_t nDone = int64_t(s->nPos) - s->nLow;
            // For example, an inner width of 198 with range 0..100 and position 25 gives
            // 198*25/100 = 49 pixels. Vertical bars grow up from the bottom.
            if (bVertical) rc.top = rc.bottom - LONG((rc.bottom - rc.top) * nDone / nRange);
            else rc.right = rc.left + LONG((rc.right - rc.left) * nDone / nRange);
            FillSolid(p.Dc(), rc, s->crBar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s->crBar);
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        auto* s = ControlState<CProgressState>(hwnd);
        // The old range is packed as two 16-bit halves, so 32-bit limits come back truncated.
        const LRESULT nOld = MAKELRESULT(s->nLow, s->nHigh);
        if (msg == PBM_SETRANGE) {
            // Each half is sign-extended as 16 bits, so a low word of 0xFFFF gives -1.
            s->nLow = int(short(LOWORD(lParam)));
            s->nHigh = int(short(HIWORD(lParam)));
        } else {
            s->nLow = int(wParam);
            s->nHigh = int(lParam);
        }
        // The current position is clamped into the new range.
        SetProgressPos(hwnd, *s, s->nPos);
        InvalidateRect(hwnd, nullptr, FALSE);
        return nOld;
    }
    case PBM_GETRANGE: {
        auto* s = ControlState<CProgressState>(hwnd);
        if (auto* pRange = reinterpret_cast<PBRANGE*>(lParam)) *pRange = PBRANGE{s->nLow, s->nHigh};
        // A nonzero wParam asks for the low limit and zero for the high one. A PBRANGE is filled
        // only if a pointer is given.
        return wParam ? s->nLow : s->nHigh;
    }
    case PBM_SETPOS: return SetProgressPos(hwnd, *ControlState<CProgressState>(hwnd), int(wParam));
    case PBM_DELTAPOS: {
        auto* s = ControlState<CProgressState>(hwnd);
        return SetProgressPos(hwnd, *s, int(int64_t(s->nPos) + int(wParam)));
    }
    case PBM_SETSTEP: {
        auto* s = ControlState<CProgressState>(hwnd);
        const int nOld = s->nStep;
        s->nStep = int(wParam);
        return nOld;
    }
    case PBM_STEPIT: {
        auto* s = ControlState<CProgressState>(hwnd);
        // Stepping past the end starts again from the beginning.
        int64_t nNew = int64_t(s->nPos) + s->nStep;
        // Wraps past the top: range 0..100, position 95 and step 10 give 105, then 0 + 5 % 100 =
        // 5. An empty or reversed range, or a step that goes below nLow, is clamped instead.
        if (nNew > s->nHigh && s->nHigh > s->nLow) nNew = s->nLow + (nNew - s->nHigh) % (int64_t(s->nHigh) - s->nLow);
        return SetProgressPos(hwnd, *s, int(nNew));
    }
    case PBM_GETPOS: return ControlState<CProgressState>(hwnd)->nPos;
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
        auto* s = ControlState<CProgressState>(hwnd);
        // The reference selects which colour field to replace. The old colour is returned.
        COLORREF& cr = msg == PBM_SETBARCOLOR ? s->crBar : s->crBk;
        const COLORREF old = cr;
        cr = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(old);
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Sliders.
namespace {
// Slider state. The position stays within nMin and the larger of nMin and nMax.
struct CTrackState final : CControlState {
    int nMin = 0;
    int nMax = 100;
    int nPos = 0;
    // The step used by the arrow keys.
    int nLine = 1;
    // The step used by clicks beside the thumb and by Page Up and Page Down. Every range message
    // recomputes it.
    int nPage = 20;
    // True while the button that went down on the thumb is held; mouse moves then drag the thumb.
    bool bDragging = false;
    // True while the button that went down beside the thumb is held. Each press moves one page and
    // does not repeat.
    bool bPaging = false;
};

// The thumb's length along the channel, in pixels. The channel has a 4-pixel margin at each end.
constexpr int THUMB_SIZE = 10;

bool Vertical(HWND hwnd) { return (StyleOf(hwnd) & TBS_VERT) != 0; }

// The thumb's rectangle for a position.
RECT ThumbRect(HWND hwnd, const CTrackState& s)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    const bool bVert = Vertical(hwnd);
    // nLength is how far the thumb's leading edge can travel: the client length minus both margins
    // and the thumb. A 118-pixel width gives 100.
    const int nLength = (bVert ? rc.bottom : rc.right) - 2 * 4 - THUMB_SIZE;
    const int64_t nRange = int64_t(s.nMax) - s.nMin;
    // The offset is proportional to the position. With 100 pixels of travel, range 0..100 and
    // position 30, the thumb spans 34 to 44. Negative travel counts as 0, and an empty range puts
    // the thumb at the start.
    const int nOffset = nRange > 0 ? int(int64_t(std::max(0, nLength)) * (s.nPos - s.nMin) / nRange) : 0;
    if (bVert) return RECT{rc.left + 2, 4 + nOffset, rc.right - 2, 4 + nOffset + THUMB_SIZE};
    return RECT{4 + nOffset, rc.top + 2, 4 + nOffset + THUMB_SIZE, rc.bottom - 2};
}

// Inverse of ThumbRect: it turns a point into the position whose thumb centre lies nearest to it.
int PosFromPoint(HWND hwnd, const CTrackState& s, POINT pt)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    const bool bVert = Vertical(hwnd);
    const int nLength = (bVert ? rc.bottom : rc.right) - 2 * 4 - THUMB_SIZE;
    // Subtracting the margin and half the thumb makes the thumb's centre follow the cursor.
    const int nAt = (bVert ? pt.y : pt.x) - 4 - THUMB_SIZE / 2;
    // With no travel left, every point maps to the minimum.
    if (nLength <= 0) return s.nMin;
    const int64_t nRange = int64_t(s.nMax) - s.nMin;
    // Rounds to the nearest position. With 100 pixels of travel, range 0..50 and x = 59, nAt is
    // 50, giving (50*50+50)/100 = 25.
    return s.nMin + int((int64_t(std::clamp(nAt, 0, nLength)) * nRange + nLength / 2) / nLength);
}

// The parent gets WM_VSCROLL or WM_HSCROLL, with the code in the low word, the position in the
// high 16 bits and the slider's handle in lParam.
void NotifyTrack(HWND hwnd, int nCode, int nPos)
{
    SendMessageW(GetParent(hwnd), Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(nCode, nPos),
                 reinterpret_cast<LPARAM>(hwnd));
}

// Clamps, repaints on a change, and always notifies, even when the position is already at an end.
// Only thumb codes carry the position; the others send 0.
void MoveTrack(HWND hwnd, CTrackState& s, int nPos, int nCode)
{
    nPos = std::clamp(nPos, s.nMin, std::max(s.nMin, s.nMax));
    if (nPos != s.nPos) {
        s.nPos = nPos;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    NotifyTrack(hwnd, nCode, nCode == TB_THUMBTRACK || nCode == TB_THUMBPOSITION ? nPos : 0);
}
}

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        auto* s = ControlState<CTrackState>(hwnd);
        CControlPaint p(hwnd, WM_CTLCOLORSTATIC);
        p.FillBackground();
        const RECT& rc = p.Rect();
        const bool bVert = Vertical(hwnd);
        // The channel is 4 pixels wide, centred across the control, with 4-pixel margins along its
        // length.
        RECT rcChannel = bVert ? RECT{rc.right / 2 - 2, 4, rc.right / 2 + 2, rc.bottom - 4}
                               : RECT{4, rc.bottom / 2 - 2, rc.right - 4, rc.bottom / 2 + 2};
        RECT rcEdge = rcChannel;
        DrawEdge(p.Dc(), &rcEdge, EDGE_SUNKEN, BF_RECT);
        RECT rcThumb = ThumbRect(hwnd, *s);
        // A disabled slider draws its thumb in the shadow colour.
        FillSolid(p.Dc(), rcThumb, IsEnabledWindow(hwnd) ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_BTNSHADOW));
        DrawEdge(p.Dc(), &rcThumb, EDGE_RAISED, BF_RECT);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        auto* s = ControlState<CTrackState>(hwnd);
        // Any press takes focus and capture. WM_LBUTTONUP releases the capture.
        SetFocus(hwnd);
        SetCapture(hwnd);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT rcThumb = ThumbRect(hwnd, *s);
        // A press on the thumb starts a drag without moving anything. A press elsewhere moves one
        // page toward the click.
        if (PtInRect(&rcThumb, pt)) {
            s->bDragging = true;
        } else {
            s->bPaging = true;
            // A press above or left of the thumb means Page Up, which lowers the position.
            const bool bBefore = Vertical(hwnd) ? pt.y < rcThumb.top : pt.x < rcThumb.left;
            MoveTrack(hwnd, *s, bBefore ? s->nPos - s->nPage : s->nPos + s->nPage, bBefore ? TB_PAGEUP : TB_PAGEDOWN);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        auto* s = ControlState<CTrackState>(hwnd);
        // Every move during a drag sends TB_THUMBTRACK, even when the position does not change.
        if (s->bDragging) MoveTrack(hwnd, *s, PosFromPoint(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), TB_THUMBTRACK);
        return 0;
    }
    case WM_LBUTTONUP: {
        auto* s = ControlState<CTrackState>(hwnd);
        // A button-up without a matching press on this control is ignored.
        if (!s->bDragging && !s->bPaging) return 0;
        const bool bDragging = s->bDragging;
        s->bDragging = s->bPaging = false;
        ReleaseCapture();
        // A drag ends with TB_THUMBPOSITION carrying the final position. Both drags and page
        // presses then send TB_ENDTRACK.
        if (bDragging) NotifyTrack(hwnd, TB_THUMBPOSITION, s->nPos);
        NotifyTrack(hwnd, TB_ENDTRACK, 0);
        return 0;
    }
    case WM_KEYDOWN: {
        auto* s = ControlState<CTrackState>(hwnd);
        switch (wParam) {
        case VK_LEFT:
        // Left and Up lower the position, Right and Down raise it. On a vertical slider a higher
        // value moves the thumb down.
        case VK_UP: MoveTrack(hwnd, *s, s->nPos - s->nLine, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: MoveTrack(hwnd, *s, s->nPos + s->nLine, TB_LINEDOWN); break;
        case VK_PRIOR: MoveTrack(hwnd, *s, s->nPos - s->nPage, TB_PAGEUP); break;
        case VK_NEXT: MoveTrack(hwnd, *s, s->nPos + s->nPage, TB_PAGEDOWN); break;
        case VK_HOME: MoveTrack(hwnd, *s, s->nMin, TB_TOP); break;
        case VK_END: MoveTrack(hwnd, *s, s->nMax, TB_BOTTOM); break;
        // Other keys send no notification.
        default: return 0;
        }
        return 0;
    }
    case WM_KEYUP:
        // Releasing any of the keys handled on key-down ends the track.
        if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR ||
            wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
            NotifyTrack(hwnd, TB_ENDTRACK, 0);
        return 0;
    case WM_GETDLGCODE:
        // Asking for arrows keeps IsDialogMessageW from using them for group navigation.
        return DLGC_WANTARROWS;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETPOS: return ControlState<CTrackState>(hwnd)->nPos;
    case TBM_GETRANGEMIN: return ControlState<CTrackState>(hwnd)->nMin;
    case TBM_GETRANGEMAX: return ControlState<CTrackState>(hwnd)->nMax;
    case TBM_SETPOS: {
        auto* s = ControlState<CTrackState>(hwnd);
        // Clamps lParam and sends no notification. wParam asks for a redraw.
        s->nPos = std::clamp(int(lParam), s->nMin, std::max(s->nMin, s->nMax));
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
        auto* s = ControlState<CTrackState>(hwnd);
        if (msg == TBM_SETRANGE) {
            // Min and max come as 16-bit halves, sign-extended and swapped if reversed. A high
            // word above 0x7FFF is then reread unsigned as the maximum.
            s->nMin = int(short(LOWORD(lParam)));
            s->nMax = int(short(HIWORD(lParam)));
            if (s->nMin > s->nMax) std::swap(s->nMin, s->nMax);
            // Ranges beyond 16 bits come as unsigned halves.
            if (HIWORD(lParam) > 0x7FFF) s->nMax = int(HIWORD(lParam));
        } else if (msg == TBM_SETRANGEMIN) {
            s->nMin = int(lParam);
        } else {
            s->nMax = int(lParam);
        }
        // The page size becomes a fifth of the range, and at least 1. Range 0..100 gives 20, and
        // 0..3 gives 1. This replaces any size set earlier.
        s->nPage = std::max(1, (s->nMax - s->nMin) / 5);
        s->nPos = std::clamp(s->nPos, s->nMin, std::max(s->nMin, s->nMax));
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case TBM_SETPAGESIZE: {
        auto* s = ControlState<CTrackState>(hwnd);
        const int nOld = s->nPage;
        // The value is stored as given and the old one is returned.
        s->nPage = int(lParam);
        return nOld;
    }
    case TBM_GETPAGESIZE: return ControlState<CTrackState>(hwnd)->nPage;
    case TBM_SETLINESIZE: {
        auto* s = ControlState<CTrackState>(hwnd);
        const int nOld = s->nLine;
        s->nLine = int(lParam);
        return nOld;
    }
    case TBM_GETLINESIZE: return ControlState<CTrackState>(hwnd)->nLine;
    case TBM_SETTICFREQ:
    case TBM_SETTIC:
    // Tick messages are accepted and ignored; no ticks are drawn.
    case TBM_CLEARTICS: return 0;
    case TBM_GETTHUMBRECT:
        // Fills the caller's rectangle only when the pointer is non-null.
        if (auto* pRect = reinterpret_cast<RECT*>(lParam)) *pRect = ThumbRect(hwnd, *ControlState<CTrackState>(hwnd));
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// A scroll bar control: the window's own bar drawn over its whole area.
LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        CControlPaint p(hwnd, WM_CTLCOLORSCROLLBAR);
        p.FillBackground();
        // Reads the scroll info kept on the control itself.
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_CTL, &si);
        // The low style bit selects the vertical layout.
        const bool bVert = (StyleOf(hwnd) & 1) != 0;
        const RECT& rc = p.Rect();
        const int nLength = bVert ? rc.bottom : rc.right;
        const int64_t nRange = int64_t(si.nMax) - si.nMin;
        const int nThumb = 13;
        // The thumb is a fixed 13 pixels and the page size plays no part. A 113-pixel length,
        // range 0..100 and position 50 give an offset of 50.
        const int nOffset = nRange > 0 ? int(int64_t(nLength - nThumb) * (si.nPos - si.nMin) / nRange) : 0;
        RECT rcThumb = bVert ? RECT{0, nOffset, rc.right, nOffset + nThumb} : RECT{nOffset, 0, nOffset + nThumb, rc.bottom};
        // Only the thumb is drawn over the background. There are no arrows or track.
        FillSolid(p.Dc(), rcThumb, GetSysColor(COLOR_BTNSHADOW));
        return 0;
    }
    case WM_LBUTTONDOWN: {
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_CTL, &si);
        const bool bVert = (StyleOf(hwnd) & 1) != 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        const int nAt = bVert ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
        const int nLength = bVert ? rc.bottom : rc.right;
        // A press in the first half sends SB_PAGEUP and in the second half SB_PAGEDOWN, wherever
        // the thumb is. The position is not changed here.
        const int nCode = nAt < nLength / 2 ? SB_PAGEUP : SB_PAGEDOWN;
        SendMessageW(GetParent(hwnd), bVert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(nCode, 0), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// call_once makes the table register only once per process. Concurrent callers wait until the
// first call has finished.
void RegisterSystemClasses()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        struct CDef {
            const wchar_t* name;
            WNDPROC proc;
        };
        // Maps each class name to its procedure. "#32770" is the dialog class that
        // CreateDialogIndirectParamW uses.
        static const CDef DEFS[] = {
            {L"button", ButtonProc},           {L"edit", EditProc},
            {L"static", StaticProc},           {L"listbox", ListBoxProc},
            {L"combobox", ComboBoxProc},       {L"scrollbar", ScrollBarProc},
            {L"syslistview32", ListViewProc},  {L"msctls_trackbar32", TrackbarProc},
            {L"msctls_progress32", ProgressProc}, {L"#32770", DialogClassProc},
        };
        // The window system's lock is held while the class table is written.
        std::lock_guard lock(WS().Lock());
        for (const auto& d : DEFS) {
            auto cls = std::make_shared<CClassRec>();
            cls->name = d.name;
            cls->proc = d.proc;
            cls->bSystem = true;
            // Each class gets 32 bytes of extra window data and the system flag. It replaces any
            // entry with the same name.
            cls->cbWndExtra = 32;
            WS().classes[d.name] = cls;
        }
    });
}

// Only registers the built-in classes, and always returns TRUE.
BOOL SHInitExtraControls(void)
{
    RegisterSystemClasses();
    return TRUE;
}
