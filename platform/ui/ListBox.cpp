// List boxes and combo boxes: items with data, one selection, sorting,
// scrolling, and a combo's drop-down list as a pop-up list box.
#include <algorithm>
#include <cwctype>

#include "ui/internal/ControlPaint.h"

namespace {
// One list entry. data is the caller's value for LB_GETITEMDATA/LB_SETITEMDATA. bSelected is
// changed only by LB_SETSEL, and PaintList and LB_GETSEL treat it as selected alongside nSel.
struct CItem {
    std::wstring text;
    LPARAM data = 0;
    bool bSelected = false;
};

// Item store and view state. A list box window has its own instance, and a combo box embeds one as
// its item store. Both handlers look it up with ControlState.
struct CListState final : CControlState {
    std::vector<CItem> items;
    // Index of the single current selection, or -1 for none. Insertion and deletion shift it so
    // that it keeps naming the same item.
    int nSel = -1;
    // Index of the item drawn in the first row. Painting, hit testing and item rectangles are all
    // offset by it.
    int nTop = 0;
    // Zero means the height comes from the font in ItemHeight. LB_SETITEMHEIGHT and
    // CB_SETITEMHEIGHT store a fixed value here.
    int nItemHeight = 0;
    // Width in pixels set by LB_SETHORIZONTALEXTENT. It is the horizontal scroll range and the
    // minimum width of each text rectangle.
    int nExtent = 0;
    // Pixels the text is shifted left. WM_HSCROLL changes it, clamped between 0 and the extent
    // minus the client width.
    int nScrollX = 0;
    bool bFocused = false;
    // Set by a button press and cleared by the release, so a drop-down list reports its choice
    // only once per press made inside it.
    bool bTracking = false;
    DWORD dwBars = 0;       // the scroll bars asked for at creation, shown while there is more to see
    HWND hCombo = nullptr;  // the combo box a drop-down list belongs to
};

// Folds each character with towlower so that sorting and searching ignore case; "Apple" and
// "APPLE" both become "apple".
std::wstring Lower(const std::wstring& s)
{
    std::wstring out(s);
    for (auto& c : out) c = wchar_t(std::towlower(c));
    return out;
}

// A height set by message wins. Otherwise it is the font height plus 2, taken from the window font
// when it resolves to a CFontObject and from the default GUI font if not. Nothing is cached, so a
// font change shows on the next call.
int ItemHeight(HWND hwnd, CListState& s)
{
    if (s.nItemHeight > 0) return s.nItemHeight;
    LOGFONTW lf = DefaultLogFont(DEFAULT_GUI_FONT);
    if (auto font = GdiLookupAs<CFontObject>(WindowFont(hwnd))) lf = font->lf;
    return FontMetrics(lf).nHeight + 2;
}

// Whole rows that fit in cy, never fewer than 1. For example, cy 50 with 16-pixel rows gives 3,
// and cy 0 still gives 1, so paging always moves by at least one row.
int RowsIn(HWND hwnd, CListState& s, int cy) { return std::max(1, cy / ItemHeight(hwnd, s)); }

// Uses the current client height, which already excludes a shown horizontal bar.
int VisibleCount(HWND hwnd, CListState& s)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return RowsIn(hwnd, s, rc.bottom);
}

// As on Windows CE, a list box shows a bar it was made with only while it
// has more to show than fits (more items than rows, an extent wider than the
// list), and LBS_DISABLENOSCROLL keeps such a bar, disabled, when not.
void UpdateBars(HWND hwnd, CListState& s)
{
    const DWORD style = StyleOf(hwnd);
    const int cxBar = GetSystemMetrics(SM_CXVSCROLL), cyBar = GetSystemMetrics(SM_CYHSCROLL);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The client area shrinks while a bar is shown, so adding that bar back gives the size with no
    // bars at all. The decision then does not depend on which bars happen to be shown now; for
    // example, a 100-pixel client with a 13-pixel vertical bar gives cxFull 113.
    const int cxFull = rc.right + ((style & WS_VSCROLL) ? cxBar : 0);
    const int cyFull = rc.bottom + ((style & WS_HSCROLL) ? cyBar : 0);
    const bool bWantV = s.dwBars & WS_VSCROLL, bWantH = s.dwBars & WS_HSCROLL;
    // One bar takes room from the other's direction.
    bool bNeedH = bWantH && s.nExtent > cxFull;
    // The rows are counted in the height left after a horizontal bar, if one is needed.
    const bool bNeedV = bWantV && int(s.items.size()) > RowsIn(hwnd, s, cyFull - (bNeedH ? cyBar : 0));
    // A vertical bar narrows the width, so an extent that fit may no longer fit. With cxFull 113,
    // cxBar 13 and extent 105, the first test is false but 105 > 100 makes the horizontal bar
    // needed.
    if (bWantH && bNeedV && !bNeedH) bNeedH = s.nExtent > cxFull - cxBar;
    const bool bKeep = style & LBS_DISABLENOSCROLL;
    // With LBS_DISABLENOSCROLL a bar asked for at creation stays shown even when nothing scrolls;
    // it is disabled further down.
    const bool bShowV = bNeedV || (bWantV && bKeep), bShowH = bNeedH || (bWantH && bKeep);
    // The style is read again on each line because the first ShowScrollBar changes it.
    // ShowScrollBar is called only when the shown state must change.
    if (bool(StyleOf(hwnd) & WS_VSCROLL) != bShowV) ShowScrollBar(hwnd, SB_VERT, bShowV);
    if (bool(StyleOf(hwnd) & WS_HSCROLL) != bShowH) ShowScrollBar(hwnd, SB_HORZ, bShowH);
    if (bWantV) {
        // The range is 0 to count-1 and the page is the visible row count, so the thumb sits at
        // nTop. It is set after the bars are shown so that VisibleCount sees the final client
        // height; an empty list gives a maximum of 0.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, int(s.items.size()) - 1),
                      UINT(VisibleCount(hwnd, s)), s.nTop, 0};
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
        // A bar that is kept but not needed is greyed out rather than hidden.
        if (bShowV) EnableScrollBar(hwnd, SB_VERT, bNeedV ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
    if (bWantH) {
        // The client width is read again after the bars change, so the page equals the width that
        // can now be seen.
        GetClientRect(hwnd, &rc);
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, s.nExtent - 1), UINT(rc.right), s.nScrollX, 0};
        SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
        if (bShowH) EnableScrollBar(hwnd, SB_HORZ, bNeedH ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
}

// Called after any change to items, selection, top index or extent: it resets the bars, then
// repaints everything with erase. ListMessage skips it for a combo's item store, which has no list
// window of its own.
void Changed(HWND hwnd, CListState& s)
{
    UpdateBars(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls as little as possible. With nTop 0 and 5 visible rows, index 7 makes nTop 3 so that item
// 7 is the last row. Index -1 is ignored, and nothing is repainted; callers follow with Changed.
void EnsureVisible(HWND hwnd, CListState& s, int nIndex)
{
    if (nIndex < 0) return;
    const int nVisible = VisibleCount(hwnd, s);
    if (nIndex < s.nTop) s.nTop = nIndex;
    else if (nIndex >= s.nTop + nVisible) s.nTop = nIndex - nVisible + 1;
}

// When sorted, the given index is ignored and upper_bound places the text after every item that
// compares equal ignoring case, so equal texts keep their insertion order. Any out-of-range index,
// including the -1 from LB_ADDSTRING, appends. Returns the index actually used.
int InsertAt(CListState& s, int nIndex, const std::wstring& text, bool bSorted)
{
    if (bSorted) {
        const std::wstring key = Lower(text);
        nIndex = int(std::upper_bound(s.items.begin(), s.items.end(), key,
                                      [](const std::wstring& k, const CItem& it) { return k < Lower(it.text); }) -
                     s.items.begin());
    }
    if (nIndex < 0 || nIndex > int(s.items.size())) nIndex = int(s.items.size());
    s.items.insert(s.items.begin() + nIndex, CItem{text, 0, false});
    // A selection at or after the insertion point moves down with its item; with nSel 2, an insert
    // at 2 makes it 3.
    if (s.nSel >= nIndex) ++s.nSel;
    return nIndex;
}

// Looks for a case-insensitive prefix match, or a whole-text match when bExact. The search starts
// just after nStart and wraps, checking each item once, so items a, b, c with nStart 1 are tried
// as c, a, b. An nStart of -1 or one out of range starts at item 0.
int Find(const CListState& s, int nStart, const wchar_t* psz, bool bExact)
{
    if (!psz || s.items.empty()) return LB_ERR;
    const std::wstring key = Lower(psz);
    const int n = int(s.items.size());
    const int nFirst = (nStart < 0 || nStart >= n) ? 0 : nStart + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (nFirst + k) % n;
        const std::wstring t = Lower(s.items[size_t(i)].text);
        if (bExact ? t == key : t.compare(0, key.size(), key) == 0) return i;
    }
    return LB_ERR;
}

// The row is found from y alone; x is ignored. Returns -1 past the last item.
int ItemAt(HWND hwnd, CListState& s, POINT pt)
{
    const int nIndex = s.nTop + pt.y / ItemHeight(hwnd, s);
    return nIndex >= 0 && nIndex < int(s.items.size()) ? nIndex : -1;
}

// Selecting the current item again does nothing, so repeated clicks send no repeated notification.
// Otherwise the item is scrolled into view and repainted, and LBN_SELCHANGE is sent only when
// bNotify is set and the list has LBS_NOTIFY.
void Select(HWND hwnd, CListState& s, int nIndex, bool bNotify)
{
    if (nIndex == s.nSel) return;
    s.nSel = nIndex;
    EnsureVisible(hwnd, s, nIndex);
    Changed(hwnd, s);
    if (bNotify && (StyleOf(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_SELCHANGE);
}

// Draws rows from nTop down until one starts below the paint rectangle. A row counts as selected
// when it is nSel or has its bSelected flag set, and it gets a focus rectangle only while the list
// has focus.
void PaintList(HWND hwnd, CListState& s)
{
    CControlPaint p(hwnd, WM_CTLCOLORLISTBOX);
    p.FillBackground();
    HDC hdc = p.Dc();
    const int nHeight = ItemHeight(hwnd, s);
    // A disabled list draws gray text. An enabled one keeps the text colour the DC holds after
    // CControlPaint is set up.
    const COLORREF crText = IsEnabledWindow(hwnd) ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
    SetBkMode(hdc, TRANSPARENT);
    for (int i = s.nTop; i < int(s.items.size()); ++i) {
        const int y = (i - s.nTop) * nHeight;
        if (y > p.Rect().bottom) break;
        RECT rcItem{0, y, p.Rect().right, y + nHeight};
        const bool bSelected = i == s.nSel || s.items[size_t(i)].bSelected;
        if (bSelected) FillSolid(hdc, rcItem, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(hdc, bSelected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : crText);
        // The text starts at 2 - nScrollX and is at least nExtent wide, so scrolled text is drawn
        // from its shifted origin instead of being cut at the client width.
        RECT rcText{2 - s.nScrollX, y, std::max<LONG>(p.Rect().right, s.nExtent), y + nHeight};
        DrawTextW(hdc, s.items[size_t(i)].text.c_str(), -1, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (bSelected && s.bFocused) DrawFocusRect(hdc, &rcItem);
    }
}

// Item messages shared by list boxes (bCombo false) and combo boxes (bCombo true, after
// ListFromCombo maps them). For a combo, hwnd is the combo window, so Changed and EnsureVisible
// are skipped; ComboBoxProc repaints and syncs its edit afterwards. The sort flag comes from
// CBS_SORT or LBS_SORT to match.
LRESULT ListMessage(HWND hwnd, CListState& s, UINT msg, WPARAM wParam, LPARAM lParam, bool bCombo)
{
    const bool bSorted = bCombo ? (StyleOf(hwnd) & CBS_SORT) != 0 : (StyleOf(hwnd) & LBS_SORT) != 0;
    switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        const auto* psz = reinterpret_cast<LPCWSTR>(lParam);
        // Only LB_ADDSTRING sorts; LB_INSERTSTRING keeps the caller's index even in a sorted list.
        // A null text is inserted as an empty string.
        const int n = InsertAt(s, msg == LB_ADDSTRING ? -1 : int(wParam), psz ? psz : L"", msg == LB_ADDSTRING && bSorted);
        if (!bCombo) Changed(hwnd, s);
        return n;
    }
    case LB_DELETESTRING: {
        const int n = int(wParam);
        if (n < 0 || n >= int(s.items.size())) return LB_ERR;
        s.items.erase(s.items.begin() + n);
        // Deleting the selected item clears the selection, and deleting one before it shifts the
        // selection up.
        if (s.nSel == n) s.nSel = -1;
        else if (s.nSel > n) --s.nSel;
        // nTop is kept within 0 to count-1, or 0 when the list is empty. The return value is the
        // number of items left.
        s.nTop = std::clamp(s.nTop, 0, std::max(0, int(s.items.size()) - 1));
        if (!bCombo) Changed(hwnd, s);
        return LRESULT(s.items.size());
    }
    case LB_RESETCONTENT:
        s.items.clear();
        s.nSel = -1;
        s.nTop = 0;
        if (!bCombo) Changed(hwnd, s);
        return 0;
    case LB_GETCOUNT: return LRESULT(s.items.size());
    case LB_SETCURSEL: {
        const int n = int(wParam);
        // An index past the end clears the selection and returns LB_ERR. An index of -1 passes
        // this check but also ends with no selection and LB_ERR.
        if (n < -1 || n >= int(s.items.size())) {
            s.nSel = -1;
            if (!bCombo) Changed(hwnd, s);
            return LB_ERR;
        }
        s.nSel = n;
        if (!bCombo) {
            EnsureVisible(hwnd, s, n);
            Changed(hwnd, s);
        }
        return n < 0 ? LB_ERR : n;
    }
    case LB_GETCURSEL: return s.nSel;
    case LB_GETTEXT: {
        const int n = int(wParam);
        auto* psz = reinterpret_cast<LPWSTR>(lParam);
        if (n < 0 || n >= int(s.items.size()) || !psz) return LB_ERR;
        const std::wstring& t = s.items[size_t(n)].text;
        // No buffer size is passed in, so the caller must supply LB_GETTEXTLEN + 1 characters for
        // the text and its terminator.
        std::copy(t.begin(), t.end(), psz);
        psz[t.size()] = 0;
        return LRESULT(t.size());
    }
    case LB_GETTEXTLEN: {
        const int n = int(wParam);
        if (n < 0 || n >= int(s.items.size())) return LB_ERR;
        return LRESULT(s.items[size_t(n)].text.size());
    }
    case LB_FINDSTRING: return Find(s, int(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_FINDSTRINGEXACT: return Find(s, int(wParam), reinterpret_cast<LPCWSTR>(lParam), true);
    case LB_SELECTSTRING: {
        // Selects the first prefix match without scrolling or notifying. With no match, the
        // selection stays as it was and LB_ERR is returned.
        const int n = Find(s, int(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
        if (n >= 0) {
            s.nSel = n;
            if (!bCombo) Changed(hwnd, s);
        }
        return n;
    }
    case LB_GETITEMDATA: {
        const int n = int(wParam);
        if (n < 0 || n >= int(s.items.size())) return LB_ERR;
        return s.items[size_t(n)].data;
    }
    case LB_SETITEMDATA: {
        const int n = int(wParam);
        if (n < 0 || n >= int(s.items.size())) return LB_ERR;
        s.items[size_t(n)].data = lParam;
        return 0;
    }
    default: return LB_ERR;
    }
}

// Combo boxes keep their items like a list box, under the combo messages.
UINT ListFromCombo(UINT msg)
{
    switch (msg) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_SETCURSEL: return LB_SETCURSEL;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_SELECTSTRING: return LB_SELECTSTRING;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    default: return 0;
    }
}
}

// List box messages are handled first. Those that need the window or are list-box-only (top index,
// item height, item rectangle, extent, hit test, LB_SETSEL flags) are done here, and the rest go
// to ListMessage with bCombo false. A window whose hCombo is set is a combo's drop-down and
// behaves differently on mouse input.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = ControlState<CListState>(hwnd);
    if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg >= LB_ADDSTRING && msg <= LB_ITEMFROMPOINT) {
        switch (msg) {
        case LB_GETTOPINDEX: return s->nTop;
        case LB_SETTOPINDEX:
            // The top index may go up to count-1, so the last item can be made the first row.
            s->nTop = std::clamp(int(wParam), 0, std::max(0, int(s->items.size()) - 1));
            Changed(hwnd, *s);
            return 0;
        case LB_GETITEMHEIGHT: return ItemHeight(hwnd, *s);
        case LB_SETITEMHEIGHT:
            // Only the low word of lParam is used; 0 returns to the font-derived height.
            s->nItemHeight = LOWORD(lParam);
            Changed(hwnd, *s);
            return 0;
        case LB_GETITEMRECT: {
            auto* p = reinterpret_cast<RECT*>(lParam);
            const int n = int(wParam);
            if (!p || n < 0 || n >= int(s->items.size())) return LB_ERR;
            RECT rc;
            GetClientRect(hwnd, &rc);
            const int h = ItemHeight(hwnd, *s);
            *p = RECT{0, (n - s->nTop) * h, rc.right, (n - s->nTop + 1) * h};
            return 1;
        }
        case LB_SETHORIZONTALEXTENT:
            s->nExtent = int(wParam);
            Changed(hwnd, *s);
            return 0;
        case LB_GETHORIZONTALEXTENT: return s->nExtent;
        case LB_ITEMFROMPOINT: {
            const int n = ItemAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Below the last item, the low word is the item count and the high word is 1. A hit
            // returns the index with a high word of 0.
            return n < 0 ? MAKELRESULT(s->items.size(), 1) : n;
        }
        case LB_GETSEL: {
            const int n = int(wParam);
            if (n < 0 || n >= int(s->items.size())) return LB_ERR;
            return (n == s->nSel || s->items[size_t(n)].bSelected) ? 1 : 0;
        }
        case LB_SETSEL: {
            // An lParam of -1 applies to every item. Only the bSelected flags change, never nSel.
            const int n = int(lParam);
            for (int i = 0; i < int(s->items.size()); ++i)
                if (n == -1 || i == n) s->items[size_t(i)].bSelected = wParam != 0;
            Changed(hwnd, *s);
            return 0;
        }
        case LB_GETSELCOUNT: {
            int n = 0;
            for (const auto& it : s->items) n += it.bSelected ? 1 : 0;
            // The flags are counted, but LB_ERR is returned unless the list has LBS_MULTIPLESEL.
            return (StyleOf(hwnd) & LBS_MULTIPLESEL) ? n : LB_ERR;
        }
        default: return ListMessage(hwnd, *s, msg, wParam, lParam, false);
        }
    }
    switch (msg) {
    case WM_CREATE:
        // The bars asked for at creation are kept here because UpdateBars later adds and removes
        // WS_VSCROLL and WS_HSCROLL in the style itself.
        s->dwBars = StyleOf(hwnd) & (WS_VSCROLL | WS_HSCROLL);
        UpdateBars(hwnd, *s);
        return 0;
    case WM_PAINT:
        PaintList(hwnd, *s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        // A drop-down list does not take focus, so its combo keeps it. SetFocus runs other
        // windows' focus handlers, so the state is looked up again and the click is dropped if
        // this window's state is gone.
        if (!s->hCombo) SetFocus(hwnd);
        s = ControlState<CListState>(hwnd);
        if (!s) return 0;
        const int n = ItemAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Tracking starts even when the press misses every item.
        s->bTracking = true;
        if (n >= 0) Select(hwnd, *s, n, true);
        return 0;
    }
    case WM_LBUTTONUP:
        if (s->bTracking) {
            s->bTracking = false;
            // On release a drop-down sends its selection to the combo with the value the combo
            // calls DROP_SELECTED. The combo then closes and destroys this window, so nothing here
            // uses s after the send.
            if (s->hCombo) SendMessageW(s->hCombo, WM_USER + 0x3F0, WPARAM(s->nSel), 0);
        }
        return 0;
    case WM_KEYDOWN: {
        // Keys move from the current selection. From -1, both VK_DOWN and VK_UP give 0. With 10
        // items, nSel 8 and 4 visible rows, VK_NEXT gives min(9, 12) = 9.
        int n = s->nSel;
        switch (wParam) {
        case VK_UP: n = std::max(0, n - 1); break;
        case VK_DOWN: n = std::min(int(s->items.size()) - 1, n + 1); break;
        case VK_HOME: n = 0; break;
        case VK_END: n = int(s->items.size()) - 1; break;
        case VK_PRIOR: n = std::max(0, n - VisibleCount(hwnd, *s)); break;
        case VK_NEXT: n = std::min(int(s->items.size()) - 1, n + VisibleCount(hwnd, *s)); break;
        default: return 0;
        }
        // In an empty list every key gives a negative index, so it is skipped.
        if (!s->items.empty()) Select(hwnd, *s, n, true);
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // Vertical positions are item indexes with a line of 1 and a page of the visible rows.
        // Horizontal positions are pixels with a line of 10 and a page of the client width.
        const bool bVert = msg == WM_VSCROLL;
        int& nPos = bVert ? s->nTop : s->nScrollX;
        const int nLine = bVert ? 1 : 10;
        RECT rc;
        GetClientRect(hwnd, &rc);
        const int nPage = bVert ? VisibleCount(hwnd, *s) : std::max(1, int(rc.right));
        // The vertical maximum leaves a full page at the bottom; 20 items with 5 visible gives 15.
        // The horizontal maximum is the extent minus the client width.
        const int nMax = bVert ? std::max(0, int(s->items.size()) - nPage) : std::max(0, s->nExtent - int(rc.right));
        switch (LOWORD(wParam)) {
        case SB_LINEUP: nPos -= nLine; break;
        case SB_LINEDOWN: nPos += nLine; break;
        case SB_PAGEUP: nPos -= nPage; break;
        case SB_PAGEDOWN: nPos += nPage; break;
        case SB_THUMBTRACK:
        // The thumb position is the 16-bit high word, sign-extended through short.
        case SB_THUMBPOSITION: nPos = short(HIWORD(wParam)); break;
        case SB_TOP: nPos = 0; break;
        case SB_BOTTOM: nPos = nMax; break;
        default: return 0;
        }
        // Every action is clamped into 0 to nMax before the bars and the view are refreshed.
        nPos = std::clamp(nPos, 0, nMax);
        Changed(hwnd, *s);
        return 0;
    }
    case WM_SETFOCUS:
        s->bFocused = true;
        // Repaints without erasing so the focus rectangle on the selected row appears or goes
        // away.
        InvalidateRect(hwnd, nullptr, FALSE);
        if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->bFocused = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_SIZE:
    case WM_SETFONT:
    case WM_ENABLE:
        // Default processing sees WM_SETFONT before Changed recomputes the rows and bars from the
        // font.
        if (msg == WM_SETFONT) DefWindowProcW(hwnd, msg, wParam, lParam);
        Changed(hwnd, *s);
        return 0;
    case WM_GETDLGCODE:
        // Asks a dialog to pass arrow keys and characters to the list instead of using them for
        // navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Combo boxes.
namespace {
// A combo keeps its items in list, handled by ListMessage with bCombo true. hEdit exists for every
// type except CBS_DROPDOWNLIST, and hDrop is non-null only while the pop-up list is open.
struct CComboState final : CControlState {
    CListState list;
    HWND hEdit = nullptr;
    HWND hDrop = nullptr;
    // Set at WM_CREATE to the creation height, before the combo shrinks to one line. OpenDrop
    // subtracts the closed height from it to size the pop-up list.
    int nDroppedHeight = 100;
    // Minimum width of the pop-up list; 0 means the combo's own width.
    int nDroppedWidth = 0;
    DWORD dwListStyle = 0;  // the scroll styles the combo was made with, its drop-down list's
    bool bFocused = false;
};

constexpr int ARROW_WIDTH = 16;
// Sent by the drop-down list on button release with the chosen index in wParam. ListBoxProc sends
// the same value.
constexpr UINT DROP_SELECTED = WM_USER + 0x3F0;

DWORD ComboType(HWND hwnd) { return StyleOf(hwnd) & 3; }

// Does nothing when closed, so WM_KILLFOCUS, WM_DESTROY and toggles can all call it. hDrop is
// cleared before DestroyWindow so a nested call during destruction finds the list already closed.
// Then CBN_SELENDOK or CBN_SELENDCANCEL is sent, followed by CBN_CLOSEUP.
void CloseDrop(HWND hwnd, CComboState& s, bool bOk)
{
    if (!s.hDrop) return;
    HWND hDrop = s.hDrop;
    s.hDrop = nullptr;
    DestroyWindow(hDrop);
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyParent(hwnd, bOk ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(hwnd, CBN_CLOSEUP);
}

// The edit text follows the selection and is empty when there is none. Without an edit, PaintCombo
// draws the text itself.
void SyncEdit(CComboState& s)
{
    if (!s.hEdit) return;
    const std::wstring text = s.list.nSel >= 0 ? s.list.items[size_t(s.list.nSel)].text : L"";
    SetWindowTextW(s.hEdit, text.c_str());
}

// The pop-up list opens below the combo, at least as wide as it, and tall enough for
// nDroppedHeight minus the combo's height, with a minimum of 20. If it would run off the screen
// bottom, it opens above when there is room, or else is cut to the screen bottom. For a combo at y
// 500 to 520 with nDroppedHeight 200 on a 600-pixel screen: cy is 180, 700 > 600, and 500 - 180 =
// 320 ≥ 0, so y becomes 320.
void OpenDrop(HWND hwnd, CComboState& s)
{
    if (s.hDrop) return;
    NotifyParent(hwnd, CBN_DROPDOWN);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    const int cx = std::max<int>(s.nDroppedWidth, rc.right - rc.left);
    int cy = std::max(20, s.nDroppedHeight - (rc.bottom - rc.top));
    int y = rc.bottom;
    const int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    if (y + cy > cyScreen) {
        if (rc.top - cy >= 0) y = rc.top - cy;
        else cy = cyScreen - y;
    }
    HWND hTop = hwnd;
    // The pop-up's parent is the combo's topmost ancestor, not the combo.
    for (HWND p = GetParent(hwnd); p; p = GetParent(p)) hTop = p;
    // WS_EX_NOACTIVATE and SW_SHOWNA leave activation and focus with the combo's window. The list
    // gets LBS_NOTIFY plus the scroll styles the combo was created with.
    s.hDrop = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"listbox", L"", WS_POPUP | WS_BORDER | LBS_NOTIFY | s.dwListStyle,
                              rc.left, y, cx, cy, hTop, nullptr, nullptr, nullptr);
    if (!s.hDrop) return;
    SendMessageW(s.hDrop, WM_SETFONT, reinterpret_cast<WPARAM>(WindowFont(hwnd)), FALSE);
    auto* pDrop = ControlState<CListState>(s.hDrop);
    // The list gets a copy of the items and the selection as they are at open time. Only the
    // chosen index comes back, through DROP_SELECTED. hCombo makes the list skip SetFocus on click
    // and report on release.
    pDrop->items = s.list.items;
    pDrop->nSel = s.list.nSel;
    pDrop->hCombo = hwnd;
    UpdateBars(s.hDrop, *pDrop);  // a horizontal bar takes a row
    // Scrolling the selection into view uses the row count left after the first UpdateBars. The
    // second call then puts the new nTop into the vertical scroll info.
    EnsureVisible(s.hDrop, *pDrop, pDrop->nSel);
    UpdateBars(s.hDrop, *pDrop);
    ShowWindow(s.hDrop, SW_SHOWNA);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void PaintCombo(HWND hwnd, CComboState& s)
{
    // With an edit, only the arrow button is painted and the edit child covers the rest. Without
    // one, the closed combo draws its frame and the selected text.
    CControlPaint p(hwnd, s.hEdit ? 0 : WM_CTLCOLOREDIT);
    HDC hdc = p.Dc();
    RECT rc = p.Rect();
    if (!s.hEdit) {
        FillSolid(hdc, rc, IsEnabledWindow(hwnd) ? GetBkColor(hdc) : GetSysColor(COLOR_BTNFACE));
        FrameSolid(hdc, rc, GetSysColor(COLOR_BTNSHADOW));
        RECT rcText{3, 0, rc.right - ARROW_WIDTH - 2, rc.bottom};
        if (s.bFocused) {
            // The focused closed list highlights the whole text area, left of the arrow and inside
            // the frame.
            FillSolid(hdc, RECT{1, 1, rc.right - ARROW_WIDTH, rc.bottom - 1}, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!IsEnabledWindow(hwnd)) {
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        }
        SetBkMode(hdc, TRANSPARENT);
        if (s.list.nSel >= 0)
            DrawTextW(hdc, s.list.items[size_t(s.list.nSel)].text.c_str(), -1, &rcText,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    RECT rcArrow{rc.right - ARROW_WIDTH, 0, rc.right, rc.bottom};
    FillSolid(hdc, rcArrow, GetSysColor(COLOR_BTNFACE));
    RECT rcEdge = rcArrow;
    // The arrow button looks pressed while the list is open.
    DrawEdge(hdc, &rcEdge, s.hDrop ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // A downward triangle 8 pixels wide and 4 tall, centred in the arrow button.
    const int cx = (rcArrow.left + rcArrow.right) / 2, cy = rc.bottom / 2;
    POINT pts[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    HGDIOBJ hOldBrush = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ hOldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    Polygon(hdc, pts, 3);
    // The brush and pen that were selected before are put back after drawing with stock black.
    SelectObject(hdc, hOldBrush);
    SelectObject(hdc, hOldPen);
}
}

// Item messages are mapped by ListFromCombo and run against the embedded list. The edit is then
// synced for the messages that can change which text is selected, and a combo without an edit is
// repainted. All other messages fall through to the combo's own handling below.
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = ControlState<CComboState>(hwnd);
    if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (const UINT lbMsg = ListFromCombo(msg)) {
        const LRESULT r = ListMessage(hwnd, s->list, lbMsg, wParam, lParam, true);
        // CB_DELETESTRING syncs only when it removed the selected item and left no selection.
        // Adding or inserting never changes the shown text.
        if (msg == CB_SETCURSEL || msg == CB_SELECTSTRING || msg == CB_RESETCONTENT ||
            (msg == CB_DELETESTRING && s->list.nSel < 0))
            SyncEdit(*s);
        if (!s->hEdit) InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    switch (msg) {
    case WM_CREATE: {
        // On Windows CE a combo box's scroll styles are its list's: the closed
        // combo draws no bar of its own.
        const DWORD style = StyleOf(hwnd);
        // CBS_DISABLENOSCROLL becomes LBS_DISABLENOSCROLL for the pop-up list. The scroll styles
        // are then removed from the combo itself.
        s->dwListStyle = (style & (WS_VSCROLL | WS_HSCROLL)) | ((style & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0);
        if (style & (WS_VSCROLL | WS_HSCROLL)) SetWindowLongW(hwnd, GWL_STYLE, LONG(style & ~(WS_VSCROLL | WS_HSCROLL)));
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The creation height is kept as the dropped height. The combo is then resized to one
        // line: the default GUI font height plus 6.
        s->nDroppedHeight = rc.bottom;
        LOGFONTW lf = DefaultLogFont(DEFAULT_GUI_FONT);
        const int h = FontMetrics(lf).nHeight + 6;
        SetWindowPos(hwnd, nullptr, 0, 0, rc.right, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Every type except CBS_DROPDOWNLIST gets an edit child covering everything left of the
        // arrow.
        if (ComboType(hwnd) != CBS_DROPDOWNLIST) {
            s->hEdit = CreateWindowExW(0, L"edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER, 0, 0,
                                       rc.right - ARROW_WIDTH, h, hwnd, reinterpret_cast<HMENU>(intptr_t(1001)), nullptr, nullptr);
        }
        return 0;
    }
    case WM_PAINT:
        PaintCombo(hwnd, *s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        // Only a combo without an edit takes focus here; with an edit, WM_SETFOCUS hands focus on
        // anyway. The state is looked up again because SetFocus runs other handlers.
        if (!s->hEdit) SetFocus(hwnd);
        s = ControlState<CComboState>(hwnd);
        if (!s) return 0;
        // A click toggles the pop-up list.
        if (s->hDrop) CloseDrop(hwnd, *s, false);
        else OpenDrop(hwnd, *s);
        return 0;
    // The new index is stored and the edit synced before CloseDrop, so handlers of CBN_SELENDOK
    // already see the new selection. CBN_SELCHANGE follows only if the index changed.
    case DROP_SELECTED: {
        const int n = int(wParam);
        const bool bChanged = n != s->list.nSel;
        s->list.nSel = n;
        SyncEdit(*s);
        CloseDrop(hwnd, *s, true);
        if (bChanged) NotifyParent(hwnd, CBN_SELCHANGE);
        return 0;
    }
    case WM_KEYDOWN: {
        int n = s->list.nSel;
        // The arrow keys step through the items without opening the list. From -1, VK_UP gives 0;
        // in an empty list VK_DOWN gives -1, which the n >= 0 test below ignores.
        if (wParam == VK_DOWN) n = std::min(int(s->list.items.size()) - 1, n + 1);
        else if (wParam == VK_UP) n = std::max(0, n - 1);
        else if (wParam == VK_F4) {
            if (s->hDrop) CloseDrop(hwnd, *s, false);
            else OpenDrop(hwnd, *s);
            return 0;
        } else return 0;
        if (n != s->list.nSel && n >= 0) {
            s->list.nSel = n;
            SyncEdit(*s);
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyParent(hwnd, CBN_SELCHANGE);
        }
        return 0;
    }
    case WM_SETFOCUS:
        s->bFocused = true;
        // With an edit, focus passes on to it, but bFocused still records that the combo has
        // focus.
        if (s->hEdit) SetFocus(s->hEdit);
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->bFocused = false;
        // Losing focus closes an open list as cancelled.
        CloseDrop(hwnd, *s, false);
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_COMMAND:
        // Edit changes reach the parent as CBN_EDITCHANGE.
        if (HWND(lParam) == s->hEdit && HIWORD(wParam) == EN_CHANGE) NotifyParent(hwnd, CBN_EDITCHANGE);
        return 0;
    case WM_SETFONT:
        DefWindowProcW(hwnd, msg, wParam, lParam);
        // The font is passed on to the edit as well.
        if (s->hEdit) SendMessageW(s->hEdit, WM_SETFONT, wParam, lParam);
        return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        // With an edit, the text is the edit's. Otherwise it is the selected item's text, cut to
        // wParam-1 characters plus a terminator; wParam 4 with "Hello" gives "Hel" and returns 3,
        // and wParam 0 returns 0.
        if (s->hEdit) return SendMessageW(s->hEdit, msg, wParam, lParam);
        const std::wstring text = s->list.nSel >= 0 ? s->list.items[size_t(s->list.nSel)].text : L"";
        if (msg == WM_GETTEXTLENGTH) return LRESULT(text.size());
        auto* psz = reinterpret_cast<LPWSTR>(lParam);
        if (!psz || wParam == 0) return 0;
        const size_t n = std::min(text.size(), size_t(wParam) - 1);
        std::copy_n(text.begin(), n, psz);
        psz[n] = 0;
        return LRESULT(n);
    }
    case WM_SETTEXT:
        if (s->hEdit) return SendMessageW(s->hEdit, msg, wParam, lParam);
        // Without an edit, setting text selects the first item that matches exactly, ignoring
        // case. If none matches, the selection becomes LB_ERR, which is no selection. TRUE is
        // returned either way.
        s->list.nSel = Find(s->list, -1, reinterpret_cast<LPCWSTR>(lParam), true);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case WM_DESTROY:
        // The pop-up list is parented to the topmost window, not the combo, so it is destroyed
        // here together with the combo.
        CloseDrop(hwnd, *s, false);
        return 0;
    case WM_ENABLE:
        if (s->hEdit) EnableWindow(s->hEdit, BOOL(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case CB_SHOWDROPDOWN:
        if (wParam) OpenDrop(hwnd, *s);
        else CloseDrop(hwnd, *s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->hDrop ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (auto* p = reinterpret_cast<RECT*>(lParam)) {
            GetWindowRect(hwnd, p);
            // Reports the combo's screen rectangle stretched to nDroppedHeight from its top,
            // whether the list is open or not.
            p->bottom = p->top + s->nDroppedHeight;
        }
        return TRUE;
    case CB_SETDROPPEDWIDTH:
        s->nDroppedWidth = int(wParam);
        // Returns the new width, which takes effect the next time the list opens.
        return s->nDroppedWidth;
    case CB_LIMITTEXT:
        if (s->hEdit) SendMessageW(s->hEdit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL: return s->hEdit ? SendMessageW(s->hEdit, EM_GETSEL, wParam, lParam) : CB_ERR;
    // The start and end come from the low and high words of lParam.
    case CB_SETEDITSEL: return s->hEdit ? SendMessageW(s->hEdit, EM_SETSEL, LOWORD(lParam), HIWORD(lParam)) : CB_ERR;
    case CB_SETITEMHEIGHT:
        // The height goes into the item store; OpenDrop copies the items and selection but not
        // this height.
        s->list.nItemHeight = int(lParam);
        return 0;
    // With no height set, 16 is reported.
    case CB_GETITEMHEIGHT: return s->list.nItemHeight ? s->list.nItemHeight : 16;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
