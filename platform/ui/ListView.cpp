// The list view in report form: columns with a header, rows with subitems,
// small images, one or more selected rows, and the WM_NOTIFY reports.
#include <algorithm>
#include <cwctype>

#include "ui/internal/ControlPaint.h"

namespace {
// One column: header text, width in pixels (60 unless given), and LVCFMT alignment bits.
struct CColumn {
    std::wstring text;
    int cx = 60;
    int fmt = LVCFMT_LEFT;
};

// texts[0] is the item text and later entries are subitems. A row may hold fewer texts than there
// are columns, and missing ones read and paint as empty. nImage -1 draws no image, and state holds
// LVIS bits.
struct CRow {
    std::vector<std::wstring> texts;
    int nImage = -1;
    UINT state = 0;
    LPARAM lParam = 0;
};

struct CListViewState final : CControlState {
    std::vector<CColumn> columns;
    std::vector<CRow> rows;
    // Indexed by the wParam of LVM_SETIMAGELIST, 0 to 2. Only the LVSIL_SMALL list is drawn and
    // used for row height.
    HIMAGELIST lists[3] = {nullptr, nullptr, nullptr};
    DWORD exStyle = 0;
    // CLR_DEFAULT colours are resolved to system colours when painting and when queried.
    COLORREF crBk = CLR_DEFAULT;
    COLORREF crText = CLR_DEFAULT;
    COLORREF crTextBk = CLR_DEFAULT;
    int nTop = 0;
    int nScrollX = 0;  // pixels the header and the rows are scrolled to the left
    // Selection mark: the row last chosen by click or key, where arrow keys start moving from, or
    // -1.
    int nMark = -1;
    bool bFocused = false;
    // -2 means no press is in progress. Otherwise it holds the row under the button press, which
    // may be -1; WM_LBUTTONUP reports a click only after a press seen here.
    int nPressed = -2;
};

// The window font's LOGFONT, or the default GUI font.
LOGFONTW FontOf(HWND hwnd)
{
    if (auto font = GdiLookupAs<CFontObject>(WindowFont(hwnd))) return font->lf;
    return DefaultLogFont(DEFAULT_GUI_FONT);
}

// Zero with LVS_NOCOLUMNHEADER, so rows then start at the top edge.
int HeaderHeight(HWND hwnd)
{
    if (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) return 0;
    return FontMetrics(FontOf(hwnd)).nHeight + 4;
}

// The font height plus 2, raised to the small icon height plus 1; a 13-pixel font with 16-pixel
// icons gives 17.
int RowHeight(HWND hwnd, const CListViewState& s)
{
    int h = FontMetrics(FontOf(hwnd)).nHeight + 2;
    int cx = 0, cy = 0;
    if (s.lists[LVSIL_SMALL] && ImageList_GetIconSize(s.lists[LVSIL_SMALL], &cx, &cy)) h = std::max(h, cy + 1);
    return h;
}

// Rows that fit below the header, never fewer than 1.
int RowsIn(HWND hwnd, const CListViewState& s, int cy) { return std::max(1, (cy - HeaderHeight(hwnd)) / RowHeight(hwnd, s)); }

int PerPage(HWND hwnd, const CListViewState& s)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return RowsIn(hwnd, s, rc.bottom);
}

// Columns with negative widths count as 0.
int ColumnsWidth(const CListViewState& s)
{
    int cx = 0;
    for (const auto& col : s.columns) cx += std::max(0, col.cx);
    return cx;
}

// How far the columns can scroll; 500 pixels of columns in a 300-pixel client gives 200.
int MaxScrollX(HWND hwnd, const CListViewState& s)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(0, ColumnsWidth(s) - int(rc.right));
}

// The bars come and go with what there is to see: a vertical one while there
// are more rows than fit, a horizontal one while the columns are wider than
// the list; each takes room from the other's direction.
void UpdateBar(HWND hwnd, CListViewState& s)
{
    const DWORD style = StyleOf(hwnd);
    // With LVS_NOSCROLL the bars and the scroll positions are left untouched.
    if (style & LVS_NOSCROLL) return;
    const int cxBar = GetSystemMetrics(SM_CXVSCROLL), cyBar = GetSystemMetrics(SM_CYHSCROLL);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A shown bar is added back so the decisions below do not depend on which bars are shown now.
    const int cxFull = rc.right + ((style & WS_VSCROLL) ? cxBar : 0);
    const int cyFull = rc.bottom + ((style & WS_HSCROLL) ? cyBar : 0);
    const int cxColumns = ColumnsWidth(s);
    bool bNeedH = cxColumns > cxFull;
    // The rows are counted in the height left after a horizontal bar, if one is needed.
    const bool bNeedV = int(s.rows.size()) > RowsIn(hwnd, s, cyFull - (bNeedH ? cyBar : 0));
    // A vertical bar narrows the width, so the columns may now overflow.
    if (bNeedV && !bNeedH) bNeedH = cxColumns > cxFull - cxBar;
    // The style is read again because the first ShowScrollBar changes it.
    if (bool(StyleOf(hwnd) & WS_VSCROLL) != bNeedV) ShowScrollBar(hwnd, SB_VERT, bNeedV);
    if (bool(StyleOf(hwnd) & WS_HSCROLL) != bNeedH) ShowScrollBar(hwnd, SB_HORZ, bNeedH);
    // After the bars settle, nTop is clamped so the last page is full and nScrollX is clamped to
    // its range. This is where shrinking content pulls the view back.
    s.nTop = std::clamp(s.nTop, 0, std::max(0, int(s.rows.size()) - PerPage(hwnd, s)));
    s.nScrollX = std::clamp(s.nScrollX, 0, MaxScrollX(hwnd, s));
    // Scroll info is set only for bars that are shown.
    if (bNeedV) {
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, int(s.rows.size()) - 1, UINT(PerPage(hwnd, s)), s.nTop, 0};
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
    if (bNeedH) {
        GetClientRect(hwnd, &rc);
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, cxColumns - 1, UINT(rc.right), s.nScrollX, 0};
        SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    }
}

// Resets the bars and positions, then repaints everything with erase.
void Changed(HWND hwnd, CListViewState& s)
{
    UpdateBar(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Fills an NMITEMACTIVATE and sends it as WM_NOTIFY to the parent with the control id, returning
// the parent's answer. The send is synchronous, so the parent runs before the caller continues.
LRESULT Notify(HWND hwnd, UINT nCode, int iItem, int iSubItem, UINT uNew, UINT uOld, UINT uChanged, POINT pt, LPARAM lParam)
{
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = UINT_PTR(ControlId(hwnd));
    nm.hdr.code = nCode;
    nm.iItem = iItem;
    nm.iSubItem = iSubItem;
    nm.uNewState = uNew;
    nm.uOldState = uOld;
    nm.uChanged = uChanged;
    nm.ptAction = pt;
    nm.lParam = lParam;
    return SendMessageW(GetParent(hwnd), WM_NOTIFY, WPARAM(ControlId(hwnd)), reinterpret_cast<LPARAM>(&nm));
}

// Changes a row's state and reports it as the control does.
void SetState(HWND hwnd, CListViewState& s, int i, UINT state, UINT mask)
{
    // Only the masked bits change. Out-of-range rows and unchanged states send nothing. For
    // example, old SELECTED|FOCUSED with state 0 and mask SELECTED leaves FOCUSED.
    if (i < 0 || i >= int(s.rows.size())) return;
    CRow& row = s.rows[size_t(i)];
    const UINT old = row.state;
    const UINT now = (old & ~mask) | (state & mask);
    if (now == old) return;
    row.state = now;
    InvalidateRect(hwnd, nullptr, FALSE);
    // LVN_ITEMCHANGED goes out after the row is updated, so a parent that queries the row sees the
    // new state.
    Notify(hwnd, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, POINT{0, 0}, row.lParam);
}

// Clears selection and focus from every other row first, then sets both on nItem and moves the
// mark to it. Each change is reported. With -1, selection is cleared and the mark is kept.
void SelectOnly(HWND hwnd, CListViewState& s, int nItem)
{
    for (int i = 0; i < int(s.rows.size()); ++i)
        if (i != nItem && (s.rows[size_t(i)].state & (LVIS_SELECTED | LVIS_FOCUSED)))
            SetState(hwnd, s, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (nItem >= 0) {
        SetState(hwnd, s, nItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        s.nMark = nItem;
    }
}

// Returns -1 in the header or below the last row. The subitem is the column under x after
// scrolling. A point outside every column still hits the row with LVS_EX_FULLROWSELECT. Early
// returns leave *pnSub unset, so callers initialise it.
int ItemAt(HWND hwnd, const CListViewState& s, POINT pt, int* pnSub)
{
    const int y = pt.y - HeaderHeight(hwnd);
    if (y < 0) return -1;
    const int i = s.nTop + y / RowHeight(hwnd, s);
    if (i >= int(s.rows.size())) return -1;
    int x = -s.nScrollX, nSub = -1;
    for (size_t c = 0; c < s.columns.size(); ++c) {
        if (pt.x >= x && pt.x < x + s.columns[c].cx) nSub = int(c);
        x += s.columns[c].cx;
    }
    if (pnSub) *pnSub = nSub;
    if (nSub < 0 && !(s.exStyle & LVS_EX_FULLROWSELECT)) return -1;
    return i;
}

// Scrolls as little as possible; Changed then clamps nTop and repaints.
void EnsureVisible(HWND hwnd, CListViewState& s, int i)
{
    const int nPage = PerPage(hwnd, s);
    if (i < s.nTop) s.nTop = i;
    else if (i >= s.nTop + nPage) s.nTop = i - nPage + 1;
    Changed(hwnd, s);
}

// The header is drawn first. The clip region then keeps rows below it, so rows under a scrolled
// header never paint over it.
void Paint(HWND hwnd, CListViewState& s)
{
    CControlPaint p(hwnd, 0);
    HDC hdc = p.Dc();
    const RECT& rc = p.Rect();
    const COLORREF crBk = s.crBk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s.crBk;
    const COLORREF crText = s.crText == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.crText;
    FillSolid(hdc, rc, crBk);
    SetBkMode(hdc, TRANSPARENT);
    const int nHeader = HeaderHeight(hwnd);
    int x = -s.nScrollX;
    if (nHeader > 0) {
        for (const auto& col : s.columns) {
            RECT rcCol{x, 0, x + col.cx, nHeader};
            FillSolid(hdc, rcCol, GetSysColor(COLOR_BTNFACE));
            RECT rcEdge = rcCol;
            DrawEdge(hdc, &rcEdge, EDGE_RAISED, BF_RECT);
            SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
            RECT rcText{x + 4, 0, x + col.cx - 2, nHeader};
            DrawTextW(hdc, col.text.c_str(), -1, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            x += col.cx;
        }
        // Any header space right of the last column is filled as blank header.
        if (x < rc.right) FillSolid(hdc, RECT{x, 0, rc.right, nHeader}, GetSysColor(COLOR_BTNFACE));
    }
    const int nRow = RowHeight(hwnd, s);
    int cxImage = 0, cyImage = 0;
    if (s.lists[LVSIL_SMALL]) ImageList_GetIconSize(s.lists[LVSIL_SMALL], &cxImage, &cyImage);
    // SelectClipRgn copies the region, so its handle can be deleted right away.
    HRGN hClip = CreateRectRgn(0, nHeader, rc.right, rc.bottom);
    SelectClipRgn(hdc, hClip);
    DeleteObject(hClip);
    for (int i = s.nTop; i < int(s.rows.size()); ++i) {
        const int y = nHeader + (i - s.nTop) * nRow;
        if (y >= rc.bottom) break;
        const CRow& row = s.rows[size_t(i)];
        // Selected rows are highlighted only while the list is focused or has LVS_SHOWSELALWAYS.
        // Without focus the highlight uses the button face colour.
        const bool bSelected = (row.state & LVIS_SELECTED) && (s.bFocused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS));
        const COLORREF crSel = s.bFocused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
        const COLORREF crSelText = s.bFocused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
        int cx = -s.nScrollX;
        for (size_t c = 0; c < s.columns.size(); ++c) {
            const int w = s.columns[c].cx;
            RECT rcCell{cx, y, cx + w, y + nRow};
            int xText = cx + 4;
            // The image width is reserved in column 0 whenever a small list is set, even for rows
            // without an image, so the texts line up.
            if (c == 0 && s.lists[LVSIL_SMALL]) {
                if (row.nImage >= 0) ImageList_Draw(s.lists[LVSIL_SMALL], row.nImage, hdc, cx + 2, y + (nRow - cyImage) / 2, ILD_TRANSPARENT);
                xText = cx + 4 + cxImage;
            }
            // Only column 0 is highlighted unless LVS_EX_FULLROWSELECT. In column 0 the highlight
            // starts 2 pixels before the text, leaving the image unhighlighted.
            const bool bHighlight = bSelected && (c == 0 || (s.exStyle & LVS_EX_FULLROWSELECT));
            if (bHighlight) FillSolid(hdc, RECT{c == 0 ? xText - 2 : cx, y, cx + w, y + nRow}, crSel);
            else if (s.crTextBk != CLR_DEFAULT && s.crTextBk != CLR_NONE) FillSolid(hdc, RECT{xText - 2, y, cx + w, y + nRow}, s.crTextBk);
            SetTextColor(hdc, bHighlight ? crSelText : crText);
            RECT rcText{xText, y, cx + w - 2, y + nRow};
            // A subitem the row has no text for draws as empty.
            const std::wstring& text = c < row.texts.size() ? row.texts[c] : std::wstring();
            UINT uFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
            if (s.columns[c].fmt & LVCFMT_RIGHT) uFormat |= DT_RIGHT;
            else if (s.columns[c].fmt & LVCFMT_CENTER) uFormat |= DT_CENTER;
            DrawTextW(hdc, text.c_str(), -1, &rcText, uFormat);
            if (s.exStyle & LVS_EX_GRIDLINES) FrameSolid(hdc, RECT{cx - 1, y - 1, cx + w, y + nRow}, GetSysColor(COLOR_BTNFACE));
            (void)rcCell;
            cx += w;
        }
    }
    SelectClipRgn(hdc, nullptr);
}

// The index is clamped to 0 to count, so large values append. Texts are sized to the column count,
// at least 1. Callback text is not stored, and the state is masked by stateMask. The insert sends
// no notification and does not apply single-selection.
int InsertRow(CListViewState& s, const LVITEMW& item)
{
    int i = std::clamp(item.iItem, 0, int(s.rows.size()));
    CRow row;
    row.texts.resize(std::max<size_t>(1, s.columns.size()));
    if ((item.mask & LVIF_TEXT) && item.pszText && item.pszText != LPSTR_TEXTCALLBACKW) row.texts[0] = item.pszText;
    if (item.mask & LVIF_IMAGE) row.nImage = item.iImage;
    if (item.mask & LVIF_PARAM) row.lParam = item.lParam;
    if (item.mask & LVIF_STATE) row.state = item.state & item.stateMask;
    s.rows.insert(s.rows.begin() + i, row);
    // The mark moves down with its row.
    if (s.nMark >= i) ++s.nMark;
    return i;
}
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = ControlState<CListViewState>(hwnd);
    if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case LVM_INSERTCOLUMNW: {
        const auto* pCol = reinterpret_cast<const LVCOLUMNW*>(lParam);
        // Returns -1 without a struct. The index is clamped, and the index actually used is
        // returned.
        if (!pCol) return -1;
        CColumn col;
        if (pCol->mask & LVCF_TEXT && pCol->pszText) col.text = pCol->pszText;
        if (pCol->mask & LVCF_WIDTH) col.cx = pCol->cx;
        if (pCol->mask & LVCF_FMT) col.fmt = pCol->fmt;
        const int i = std::clamp(int(wParam), 0, int(s->columns.size()));
        s->columns.insert(s->columns.begin() + i, col);
        // Each row gets an empty text at the new column so that subitem indexes keep lining up
        // with columns. The position is capped at the row's own length, and an empty row skips an
        // insert at 0.
        for (auto& row : s->rows)
            if (i > 0 || !row.texts.empty()) row.texts.insert(row.texts.begin() + std::min<ptrdiff_t>(i, ptrdiff_t(row.texts.size())), L"");
        Changed(hwnd, *s);
        return i;
    }
    case LVM_DELETECOLUMN: {
        const int i = int(wParam);
        if (i < 0 || i >= int(s->columns.size())) return FALSE;
        s->columns.erase(s->columns.begin() + i);
        for (auto& row : s->rows)
            if (size_t(i) < row.texts.size()) row.texts.erase(row.texts.begin() + i);
        Changed(hwnd, *s);
        return TRUE;
    }
    case LVM_SETCOLUMNWIDTH: {
        const int i = int(wParam);
        if (i < 0 || i >= int(s->columns.size())) return FALSE;
        // The width is the low word read as a signed 16-bit value and stored as given.
        s->columns[size_t(i)].cx = short(LOWORD(lParam));
        Changed(hwnd, *s);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        const int i = int(wParam);
        return i >= 0 && i < int(s->columns.size()) ? s->columns[size_t(i)].cx : 0;
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
        auto* pCol = reinterpret_cast<LVCOLUMNW*>(lParam);
        const int i = int(wParam);
        if (!pCol || i < 0 || i >= int(s->columns.size())) return FALSE;
        CColumn& col = s->columns[size_t(i)];
        if (msg == LVM_SETCOLUMNW) {
            if (pCol->mask & LVCF_TEXT && pCol->pszText) col.text = pCol->pszText;
            if (pCol->mask & LVCF_WIDTH) col.cx = pCol->cx;
            if (pCol->mask & LVCF_FMT) col.fmt = pCol->fmt;
            Changed(hwnd, *s);
        } else {
            if (pCol->mask & LVCF_WIDTH) pCol->cx = col.cx;
            if (pCol->mask & LVCF_FMT) pCol->fmt = col.fmt;
            if ((pCol->mask & LVCF_TEXT) && pCol->pszText && pCol->cchTextMax > 0) {
                // Copies at most cchTextMax-1 characters and always terminates.
                const size_t n = std::min(col.text.size(), size_t(pCol->cchTextMax - 1));
                std::copy_n(col.text.begin(), n, pCol->pszText);
                pCol->pszText[n] = 0;
            }
        }
        return TRUE;
    }
    case LVM_INSERTITEMW: {
        const auto* pItem = reinterpret_cast<const LVITEMW*>(lParam);
        // Only item rows can be inserted; an iSubItem other than 0 fails with -1.
        if (!pItem || pItem->iSubItem != 0) return -1;
        const int i = InsertRow(*s, *pItem);
        Changed(hwnd, *s);
        return i;
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
        auto* pItem = reinterpret_cast<LVITEMW*>(lParam);
        // LVM_SETITEMW takes the row from the struct; LVM_SETITEMTEXTW takes it from wParam.
        const int i = msg == LVM_SETITEMW ? (pItem ? pItem->iItem : -1) : int(wParam);
        if (!pItem || i < 0 || i >= int(s->rows.size()) || pItem->iSubItem < 0) return FALSE;
        CRow& row = s->rows[size_t(i)];
        const UINT mask = msg == LVM_SETITEMTEXTW ? LVIF_TEXT : pItem->mask;
        // Callback text is not stored, and null text becomes empty. The row's texts grow to reach
        // the subitem.
        if ((mask & LVIF_TEXT) && pItem->pszText != LPSTR_TEXTCALLBACKW) {
            if (size_t(pItem->iSubItem) >= row.texts.size()) row.texts.resize(size_t(pItem->iSubItem) + 1);
            row.texts[size_t(pItem->iSubItem)] = pItem->pszText ? pItem->pszText : L"";
        }
        // Image, param and state apply only to subitem 0 through LVM_SETITEMW. State goes through
        // SetState, so LVN_ITEMCHANGED is sent.
        if (pItem->iSubItem == 0 && msg == LVM_SETITEMW) {
            if (mask & LVIF_IMAGE) row.nImage = pItem->iImage;
            if (mask & LVIF_PARAM) row.lParam = pItem->lParam;
            if (mask & LVIF_STATE) SetState(hwnd, *s, i, pItem->state, pItem->stateMask);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case LVM_GETITEMTEXTW:
    case LVM_GETITEMW: {
        auto* pItem = reinterpret_cast<LVITEMW*>(lParam);
        const int i = msg == LVM_GETITEMW ? (pItem ? pItem->iItem : -1) : int(wParam);
        // Failure is FALSE for LVM_GETITEMW and a length of 0 for LVM_GETITEMTEXTW.
        if (!pItem || i < 0 || i >= int(s->rows.size())) return msg == LVM_GETITEMW ? FALSE : 0;
        const CRow& row = s->rows[size_t(i)];
        const UINT mask = msg == LVM_GETITEMTEXTW ? LVIF_TEXT : pItem->mask;
        LRESULT nLength = 0;
        if ((mask & LVIF_TEXT) && pItem->pszText && pItem->cchTextMax > 0) {
            // An out-of-range subitem reads as empty.
            const std::wstring& text = size_t(pItem->iSubItem) < row.texts.size() && pItem->iSubItem >= 0
                                           ? row.texts[size_t(pItem->iSubItem)] : std::wstring();
            const size_t n = std::min(text.size(), size_t(pItem->cchTextMax - 1));
            std::copy_n(text.begin(), n, pItem->pszText);
            pItem->pszText[n] = 0;
            nLength = LRESULT(n);
        }
        if (msg == LVM_GETITEMW) {
            if (mask & LVIF_IMAGE) pItem->iImage = row.nImage;
            if (mask & LVIF_PARAM) pItem->lParam = row.lParam;
            // The state is masked by the caller's stateMask.
            if (mask & LVIF_STATE) pItem->state = row.state & pItem->stateMask;
            return TRUE;
        }
        // LVM_GETITEMTEXTW returns the number of characters copied.
        return nLength;
    }
    case LVM_DELETEITEM: {
        const int i = int(wParam);
        if (i < 0 || i >= int(s->rows.size())) return FALSE;
        s->rows.erase(s->rows.begin() + i);
        // Deleting the marked row clears the mark, and deleting one before it shifts the mark.
        if (s->nMark == i) s->nMark = -1;
        else if (s->nMark > i) --s->nMark;
        Changed(hwnd, *s);
        return TRUE;
    }
    case LVM_DELETEALLITEMS:
        s->rows.clear();
        s->nMark = -1;
        s->nTop = 0;
        Changed(hwnd, *s);
        return TRUE;
    case LVM_GETITEMCOUNT: return LRESULT(s->rows.size());
    // Returns TRUE without changing storage.
    case LVM_SETITEMCOUNT: return TRUE;
    case LVM_SETITEMSTATE: {
        const auto* pItem = reinterpret_cast<const LVITEMW*>(lParam);
        if (!pItem) return FALSE;
        const int i = int(wParam);
        // An index of -1 applies to every row, and each row reports its own change.
        if (i == -1) {
            for (int k = 0; k < int(s->rows.size()); ++k) SetState(hwnd, *s, k, pItem->state, pItem->stateMask);
        } else {
            if (i < 0 || i >= int(s->rows.size())) return FALSE;
            // With LVS_SINGLESEL, selecting a row first deselects the others, so their
            // notifications come before the new selection's.
            if ((StyleOf(hwnd) & LVS_SINGLESEL) && (pItem->stateMask & LVIS_SELECTED) && (pItem->state & LVIS_SELECTED))
                for (int k = 0; k < int(s->rows.size()); ++k)
                    if (k != i) SetState(hwnd, *s, k, 0, LVIS_SELECTED);
            SetState(hwnd, *s, i, pItem->state, pItem->stateMask);
        }
        return TRUE;
    }
    case LVM_GETITEMSTATE: {
        const int i = int(wParam);
        if (i < 0 || i >= int(s->rows.size())) return 0;
        // The state is masked by lParam.
        return LRESULT(s->rows[size_t(i)].state & UINT(lParam));
    }
    case LVM_GETNEXTITEM: {
        const int nStart = int(wParam);
        const UINT flags = UINT(LOWORD(lParam));
        // Searches forward from the row after wParam, so -1 starts at row 0. Only LVNI_SELECTED
        // and LVNI_FOCUSED filter; with neither, the next row is returned.
        for (int i = nStart + 1; i < int(s->rows.size()); ++i) {
            const UINT st = s->rows[size_t(i)].state;
            if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
            if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
            return i;
        }
        return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (const auto& row : s->rows) n += (row.state & LVIS_SELECTED) ? 1 : 0;
        return n;
    }
    case LVM_SETSELECTIONMARK: {
        const int nOld = s->nMark;
        // Stores the new mark as given and returns the previous one.
        s->nMark = int(lParam);
        return nOld;
    }
    case LVM_GETSELECTIONMARK: return s->nMark;
    case LVM_SETIMAGELIST: {
        const int i = int(wParam);
        // Indexes outside 0 to 2 return 0. The old list is returned to the caller, not destroyed
        // here.
        if (i < 0 || i > 2) return 0;
        HIMAGELIST hOld = s->lists[i];
        s->lists[i] = reinterpret_cast<HIMAGELIST>(lParam);
        Changed(hwnd, *s);
        return reinterpret_cast<LRESULT>(hOld);
    }
    case LVM_GETIMAGELIST: {
        const int i = int(wParam);
        return i >= 0 && i <= 2 ? reinterpret_cast<LRESULT>(s->lists[i]) : 0;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = s->exStyle;
        // A mask of 0 means every bit. Mask LVS_EX_FULLROWSELECT with lParam 0 clears only that
        // style.
        const DWORD mask = wParam ? DWORD(wParam) : 0xFFFFFFFF;
        s->exStyle = (old & ~mask) | (DWORD(lParam) & mask);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return LRESULT(s->exStyle);
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR: {
        COLORREF& cr = msg == LVM_SETBKCOLOR ? s->crBk : msg == LVM_SETTEXTCOLOR ? s->crText : s->crTextBk;
        cr = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETBKCOLOR: return LRESULT(s->crBk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s->crBk);
    case LVM_GETTEXTCOLOR: return LRESULT(s->crText == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s->crText);
    // Returned as stored, so it may be CLR_DEFAULT.
    case LVM_GETTEXTBKCOLOR: return LRESULT(s->crTextBk);
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* pInfo = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!pInfo) return -1;
        int nSub = -1;
        const int i = ItemAt(hwnd, *s, pInfo->pt, &nSub);
        pInfo->iItem = i;
        // A point in no column reports subitem 0. The flags are only LVHT_ONITEMLABEL or
        // LVHT_NOWHERE.
        pInfo->iSubItem = std::max(0, nSub);
        pInfo->flags = i >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
        return i;
    }
    case LVM_ENSUREVISIBLE: {
        const int i = int(wParam);
        if (i < 0 || i >= int(s->rows.size())) return FALSE;
        EnsureVisible(hwnd, *s, i);
        return TRUE;
    }
    case LVM_GETTOPINDEX: return s->nTop;
    case LVM_GETCOUNTPERPAGE: return PerPage(hwnd, *s);
    case LVM_GETITEMRECT: {
        auto* pRect = reinterpret_cast<RECT*>(lParam);
        const int i = int(wParam);
        if (!pRect || i < 0 || i >= int(s->rows.size())) return FALSE;
        // The rectangle spans all columns shifted by the scroll, with y relative to nTop.
        const int y = HeaderHeight(hwnd) + (i - s->nTop) * RowHeight(hwnd, *s);
        *pRect = RECT{-s->nScrollX, y, ColumnsWidth(*s) - s->nScrollX, y + RowHeight(hwnd, *s)};
        return TRUE;
    }
    case LVM_FINDITEMW: {
        const auto* pFind = reinterpret_cast<const LVFINDINFOW*>(lParam);
        if (!pFind) return -1;
        // Starts after wParam and does not wrap. LVFI_PARAM is tested before the string. The
        // string test is case-sensitive, on the item text only, a prefix match with LVFI_PARTIAL.
        for (int i = int(wParam) + 1; i < int(s->rows.size()); ++i) {
            const CRow& row = s->rows[size_t(i)];
            if ((pFind->flags & LVFI_PARAM) && row.lParam == pFind->lParam) return i;
            if ((pFind->flags & LVFI_STRING) && pFind->psz && !row.texts.empty()) {
                const std::wstring& t = row.texts[0];
                if ((pFind->flags & LVFI_PARTIAL) ? t.compare(0, wcslen(pFind->psz), pFind->psz) == 0 : t == pFind->psz)
                    return i;
            }
        }
        return -1;
    }
    case LVM_SCROLL:
        // The pixel dy becomes whole rows, truncated; 40 pixels with 17-pixel rows scrolls 2. dx
        // applies only while the horizontal bar is shown. Changed then pulls nTop back to the last
        // full page.
        s->nTop = std::clamp(s->nTop + int(lParam) / std::max(1, RowHeight(hwnd, *s)), 0, std::max(0, int(s->rows.size()) - 1));
        if (StyleOf(hwnd) & WS_HSCROLL) s->nScrollX = std::clamp(s->nScrollX + int(wParam), 0, MaxScrollX(hwnd, *s));
        Changed(hwnd, *s);
        return TRUE;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        s = ControlState<CListViewState>(hwnd);
        if (!s) return 0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A header press sends LVN_COLUMNCLICK for the column under x, unless LVS_NOSORTHEADER,
        // and never changes the selection.
        if (pt.y < HeaderHeight(hwnd)) {
            int x = -s->nScrollX;
            for (size_t c = 0; c < s->columns.size(); ++c) {
                if (pt.x >= x && pt.x < x + s->columns[c].cx && !(StyleOf(hwnd) & LVS_NOSORTHEADER)) {
                    NMLISTVIEW nm{};
                    nm.hdr = NMHDR{hwnd, UINT_PTR(ControlId(hwnd)), LVN_COLUMNCLICK};
                    nm.iItem = -1;
                    nm.iSubItem = int(c);
                    SendMessageW(GetParent(hwnd), WM_NOTIFY, WPARAM(ControlId(hwnd)), reinterpret_cast<LPARAM>(&nm));
                }
                x += s->columns[c].cx;
            }
            return 0;
        }
        int nSub = 0;
        const int i = ItemAt(hwnd, *s, pt, &nSub);
        // A press on no row clears the selection.
        SelectOnly(hwnd, *s, i);
        s->nPressed = i;
        return 0;
    }
    case WM_LBUTTONUP: {
        if (s->nPressed == -2) return 0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int nSub = 0;
        const int i = ItemAt(hwnd, *s, pt, &nSub);
        s->nPressed = -2;
        // NM_CLICK names the row under the release point, which may differ from the pressed row.
        // The subitem is at least 0.
        Notify(hwnd, NM_CLICK, i, std::max(0, nSub), 0, 0, 0, pt, 0);
        return 0;
    }
    case WM_KEYDOWN: {
        // Arrows move from the mark; from -1 both VK_DOWN and VK_UP give 0. An empty list gives
        // -1, which is ignored.
        int i = s->nMark;
        if (wParam == VK_DOWN) i = std::min(int(s->rows.size()) - 1, i + 1);
        else if (wParam == VK_UP) i = std::max(0, i - 1);
        else return 0;
        if (i >= 0) {
            SelectOnly(hwnd, *s, i);
            EnsureVisible(hwnd, *s, i);
        }
        return 0;
    }
    case WM_VSCROLL: {
        int nTop = s->nTop;
        const int nPage = PerPage(hwnd, *s);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --nTop; break;
        case SB_LINEDOWN: ++nTop; break;
        case SB_PAGEUP: nTop -= nPage; break;
        case SB_PAGEDOWN: nTop += nPage; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: nTop = short(HIWORD(wParam)); break;
        default: return 0;
        }
        // The top is clamped so that the last page is full.
        s->nTop = std::clamp(nTop, 0, std::max(0, int(s->rows.size()) - nPage));
        Changed(hwnd, *s);
        return 0;
    }
    case WM_HSCROLL: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        int x = s->nScrollX;
        // A horizontal line step is the font's average character width, at least 1.
        const int nLine = std::max(1, FontMetrics(FontOf(hwnd)).nAveWidth);
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: x -= nLine; break;
        case SB_LINERIGHT: x += nLine; break;
        case SB_PAGELEFT: x -= rc.right; break;
        case SB_PAGERIGHT: x += rc.right; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = short(HIWORD(wParam)); break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = MaxScrollX(hwnd, *s); break;
        default: return 0;
        }
        x = std::clamp(x, 0, MaxScrollX(hwnd, *s));
        // An unchanged position skips the refresh.
        if (x == s->nScrollX) return 0;
        s->nScrollX = x;
        Changed(hwnd, *s);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        s->bFocused = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, FALSE);
        // The parent gets NM_SETFOCUS or NM_KILLFOCUS with iItem -1.
        Notify(hwnd, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, -1, 0, 0, 0, 0, POINT{0, 0}, 0);
        return 0;
    case WM_SIZE:
        Changed(hwnd, *s);
        return 0;
    case WM_SETFONT:
        // Default processing sees the font first; Changed then recomputes row heights and bars.
        DefWindowProcW(hwnd, msg, wParam, lParam);
        Changed(hwnd, *s);
        return 0;
    case WM_GETDLGCODE:
        // Asks a dialog to pass arrow keys to the list view.
        return DLGC_WANTARROWS;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
