// The edit control: single and multi-line text with a selection, a caret,
// a length limit, read-only and password forms, word wrap and scrolling.
#include <algorithm>
#include <mutex>

#include "ui/internal/ControlPaint.h"

namespace {
// Horizontal inset in pixels between the client edge and the text. Layout width, painting, hit
// testing and EM_GETRECT all subtract it, so changing it moves every one of them together.
constexpr int MARGIN = 2;

// Per-window state fetched through ControlState. The selection offsets index the window text and
// may be in either order; every consumer takes the min and max before using them as a range.
struct CEditState final : CControlState {
    size_t nSelStart = 0;  // anchor
    size_t nSelEnd = 0;    // caret
    // Only input passed to Replace with bUser set is checked against this (typing, Enter, paste).
    // WM_SETTEXT and EM_REPLACESEL can exceed it.
    size_t nLimit = 30000;
    // A zero character turns masking off, because Shown tests it before substituting.
    wchar_t chPassword = L'*';
    // Set by every change that goes through Replace. Cleared by WM_SETTEXT and changed by
    // EM_SETMODIFY.
    bool bModified = false;
    bool bFocused = false;
    // True from a button press inside the control until its release, while mouse moves extend the
    // selection.
    bool bDragging = false;
    // Multi-line controls use nFirstLine, the index of the top visual line. Single-line controls
    // use nScrollX, a pixel offset into the shown text.
    int nFirstLine = 0;
    int nScrollX = 0;
};

// A span of the window text, given as offsets into it. It never includes the "\r\n" or "\n" that
// ends a hard line.
struct CVisualLine {
    size_t nStart;
    size_t nLength;
};

// One string shared by every edit control in the process for copy, cut and paste. It is created on
// first use and never deleted.
std::wstring& Clipboard()
{
    static std::wstring* s_pClipboard = new std::wstring;
    return *s_pClipboard;
}

// Falls back to the default GUI font's description when the window has no font or its handle is
// not a font.
LOGFONTW FontOf(HWND hwnd)
{
    if (auto font = GdiLookupAs<CFontObject>(WindowFont(hwnd))) return font->lf;
    return DefaultLogFont(DEFAULT_GUI_FONT);
}

// Copies the text while holding the window-store lock; an unknown window yields an empty string.
std::wstring GetText(HWND hwnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hwnd);
    return w ? w->text : std::wstring();
}

// Writes nothing when the window is not found.
void PutText(HWND hwnd, const std::wstring& text)
{
    std::lock_guard lock(WS().Lock());
    if (CWindowRec* w = WS().FindRaw(hwnd)) w->text = text;
}

bool IsMultiline(HWND hwnd) { return (StyleOf(hwnd) & ES_MULTILINE) != 0; }

// Only single-line password controls with a nonzero mask character are masked. The mask has the
// same length as the text, so indices into either string agree.
std::wstring Shown(HWND hwnd, const CEditState& s, const std::wstring& text)
{
    if ((StyleOf(hwnd) & ES_PASSWORD) && !IsMultiline(hwnd) && s.chPassword) return std::wstring(text.size(), s.chPassword);
    return text;
}

// Never below 1, so the wrap loop in Layout always has a positive width to fit against. For
// example, a 3-pixel client gives max(1, 3 - 4) = 1.
int ClientWidth(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(1, int(rc.right) - 2 * MARGIN);
}

// The lines as shown: hard breaks at "\r\n" or "\n", soft breaks at blanks
// when the control wraps.
std::vector<CVisualLine> Layout(HWND hwnd, const std::wstring& text)
{
    std::vector<CVisualLine> lines;
    if (!IsMultiline(hwnd)) {
        lines.push_back(CVisualLine{0, text.size()});
        return lines;
    }
    // Multi-line controls wrap at the window width unless they scroll horizontally.
    const bool bWrap = !(StyleOf(hwnd) & ES_AUTOHSCROLL);
    const LOGFONTW lf = FontOf(hwnd);
    const int nWidth = ClientWidth(hwnd);
    size_t i = 0;
    while (true) {
        size_t nEnd = text.find(L'\n', i);
        // nNext is where the following hard line begins, just past the "\n". When no "\n" remains,
        // it is the end of the text.
        const size_t nNext = nEnd == std::wstring::npos ? text.size() : nEnd + 1;
        if (nEnd == std::wstring::npos) nEnd = text.size();
        size_t nLineEnd = nEnd;
        // Drops the "\r" of a "\r\n" pair, so the visual line holds only printable text.
        if (nLineEnd > i && text[nLineEnd - 1] == L'\r') --nLineEnd;
        size_t nStart = i;
        if (bWrap) {
            // Splits off soft lines while the rest of the hard line is wider than the client. nFit
            // starts one past nStart, so each soft line holds at least one character and the loop
            // always advances, even when one character is wider than the client.
            while (nStart < nLineEnd && TextWidth(lf, text.substr(nStart, nLineEnd - nStart)) > nWidth) {
                // Longest prefix that fits, broken after a blank when there is one.
                size_t nFit = nStart + 1;
                while (nFit < nLineEnd && TextWidth(lf, text.substr(nStart, nFit + 1 - nStart)) <= nWidth) ++nFit;
                // Looks back from the fit point for a blank and breaks just after it, leaving the
                // blank at the end of the upper line. For example, with "ab cd" where four
                // characters fit, nFit is 4, the blank at 2 gives a break at 3, and the lines are
                // "ab " and "cd". Without a blank the line breaks at nFit.
                size_t nBreak = nFit;
                for (size_t k = nFit; k > nStart; --k)
                    if (text[k - 1] == L' ') {
                        nBreak = k;
                        break;
                    }
                lines.push_back(CVisualLine{nStart, nBreak - nStart});
                nStart = nBreak;
            }
        }
        // The remaining part of the hard line, which is the whole line when nothing wrapped. It is
        // pushed before any exit, so every layout, including that of empty text, has at least one
        // line.
        lines.push_back(CVisualLine{nStart, nLineEnd - nStart});
        // Stops once the last search found no "\n".
        if (nNext >= text.size() && nEnd == text.size()) break;
        i = nNext;
        // Text ending in a line break gets an empty final line for the caret to sit on. For
        // example, "a\n" lays out as {0,1} and {2,0}.
        if (i == text.size()) {
            lines.push_back(CVisualLine{i, 0});
            break;
        }
    }
    return lines;
}

// Returns the last line whose start is at or before nIndex, scanning from the end. An offset equal
// to a soft-wrap point belongs to the lower line, and an offset inside a stripped "\r\n" belongs
// to the line above it.
int LineOf(const std::vector<CVisualLine>& lines, size_t nIndex)
{
    for (size_t k = lines.size(); k-- > 0;)
        if (nIndex >= lines[k].nStart) return int(k);
    return 0;
}

// At least 1, because VisibleLines and IndexFromPoint divide by it.
int LineHeight(HWND hwnd) { return std::max(1, FontMetrics(FontOf(hwnd)).nHeight); }

// Counts only whole lines and returns at least 1. For example, a 50-pixel client with 16-pixel
// lines gives 3.
int VisibleLines(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(1, int(rc.bottom) / LineHeight(hwnd));
}

void Notify(HWND hwnd, UINT nCode) { NotifyParent(hwnd, nCode); }

// Maps visual lines to the vertical bar: range 0 to lines - 1, page equal to the visible lines,
// position equal to the first visible line. Controls without WS_VSCROLL are left alone.
void UpdateScrollBar(HWND hwnd, CEditState& s, const std::vector<CVisualLine>& lines)
{
    if (!(StyleOf(hwnd) & WS_VSCROLL)) return;
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, int(lines.size()) - 1), UINT(VisibleLines(hwnd)),
                  s.nFirstLine, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Recomputes the layout from the current text, then moves the view just enough to show the caret,
// and always repaints.
void ScrollToCaret(HWND hwnd, CEditState& s)
{
    const std::wstring text = GetText(hwnd);
    const auto lines = Layout(hwnd, text);
    if (IsMultiline(hwnd)) {
        const int nLine = LineOf(lines, s.nSelEnd);
        const int nVisible = VisibleLines(hwnd);
        if (nLine < s.nFirstLine) s.nFirstLine = nLine;
        else if (nLine >= s.nFirstLine + nVisible) s.nFirstLine = nLine - nVisible + 1;
        UpdateScrollBar(hwnd, s, lines);
    } else {
        const LOGFONTW lf = FontOf(hwnd);
        const std::wstring shown = Shown(hwnd, s, text);
        // Measures the masked text, so the caret position matches what Paint draws.
        const int x = TextWidth(lf, shown.substr(0, s.nSelEnd));
        const int nWidth = ClientWidth(hwnd);
        // Past the right edge, the view scrolls so the caret ends up three quarters of the way
        // across. For example, width 200 and x 260 give an offset of 110, placing the caret at
        // 150.
        if (x - s.nScrollX > nWidth) s.nScrollX = x - nWidth + nWidth / 4;
        // Before the left edge, the view scrolls so the caret sits a quarter width from the left,
        // never below 0.
        if (x < s.nScrollX) s.nScrollX = std::max(0, x - nWidth / 4);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Multi-line controls take the line from y, counted from the first visible line and clamped to the
// layout. Single-line controls add the horizontal scroll to x. The loop then returns the first
// boundary whose x lies left of the midpoint between the widths of k and k + 1 characters.
size_t IndexFromPoint(HWND hwnd, const CEditState& s, POINT pt)
{
    const std::wstring text = GetText(hwnd);
    const std::wstring shown = Shown(hwnd, s, text);
    const auto lines = Layout(hwnd, text);
    const LOGFONTW lf = FontOf(hwnd);
    int nLine = 0;
    int x = pt.x - MARGIN;
    if (IsMultiline(hwnd)) {
        nLine = std::clamp(s.nFirstLine + pt.y / LineHeight(hwnd), 0, int(lines.size()) - 1);
    } else {
        x += s.nScrollX;
    }
    const CVisualLine& line = lines[size_t(nLine)];
    size_t nBest = line.nStart;
    for (size_t k = 0; k <= line.nLength; ++k) {
        const int w = TextWidth(lf, shown.substr(line.nStart, k));
        const int wNext = k < line.nLength ? TextWidth(lf, shown.substr(line.nStart, k + 1)) : w;
        nBest = line.nStart + k;
        // For example, with prefix widths 0, 8 and 16 and x = 5: k = 0 has midpoint 4, which is
        // not greater than 5, so the loop continues; k = 1 has midpoint 12, so the result is
        // nStart + 1.
        if (x < (w + wNext) / 2) break;
    }
    return nBest;
}

// Replaces the selection, clamped to the text, with insert. The caret and anchor then sit just
// after the inserted text. Notifications go out in the order EN_MAXTEXT (if the insert was cut),
// EN_UPDATE, EN_CHANGE, after the text is stored and scrolled.
void Replace(HWND hwnd, CEditState& s, const std::wstring& insert, bool bUser)
{
    std::wstring text = GetText(hwnd);
    const size_t a = std::min({s.nSelStart, s.nSelEnd, text.size()});
    const size_t b = std::min(std::max(s.nSelStart, s.nSelEnd), text.size());
    std::wstring piece = insert;
    // Room is the limit minus the length left after the selection is removed. For example, limit
    // 10, length 9 and a 2-character selection leave 7, so room is 3. When the text already meets
    // or exceeds the limit, room is 0 instead of an unsigned wrap.
    const size_t nRoom = s.nLimit > text.size() - (b - a) ? s.nLimit - (text.size() - (b - a)) : 0;
    bool bTruncated = false;
    if (bUser && piece.size() > nRoom) {
        piece.resize(nRoom);
        bTruncated = true;
    }
    // With nothing to insert and nothing selected, the text is unchanged and no change is
    // reported. A fully truncated user insert still reports EN_MAXTEXT.
    if (piece.empty() && a == b) {
        if (bTruncated) Notify(hwnd, EN_MAXTEXT);
        return;
    }
    text.replace(a, b - a, piece);
    PutText(hwnd, text);
    s.nSelStart = s.nSelEnd = a + piece.size();
    s.bModified = true;
    ScrollToCaret(hwnd, s);
    if (bTruncated) Notify(hwnd, EN_MAXTEXT);
    Notify(hwnd, EN_UPDATE);
    Notify(hwnd, EN_CHANGE);
}

// The caret always moves. The anchor follows it unless bExtend is set, so Shift-arrows and drags
// grow the selection from a fixed anchor.
void MoveCaret(HWND hwnd, CEditState& s, size_t nIndex, bool bExtend)
{
    s.nSelEnd = nIndex;
    if (!bExtend) s.nSelStart = nIndex;
    ScrollToCaret(hwnd, s);
}

// Paints the whole client itself (WM_ERASEBKGND is suppressed). Read-only or disabled controls ask
// the parent for static colors, and others ask for edit colors.
void Paint(HWND hwnd, CEditState& s)
{
    const DWORD style = StyleOf(hwnd);
    const bool bStatic = (style & ES_READONLY) || !IsEnabledWindow(hwnd);
    CControlPaint p(hwnd, bStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    HDC hdc = p.Dc();
    if (p.Brush()) FillRect(hdc, &p.Rect(), p.Brush());
    if (!IsEnabledWindow(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    const std::wstring text = GetText(hwnd);
    const std::wstring shown = Shown(hwnd, s, text);
    const auto lines = Layout(hwnd, text);
    const LOGFONTW lf = FontOf(hwnd);
    const int nLineHeight = LineHeight(hwnd);
    const bool bMulti = IsMultiline(hwnd);
    const size_t a = std::min(s.nSelStart, s.nSelEnd), b = std::max(s.nSelStart, s.nSelEnd);
    // The selection is drawn only while focused, unless ES_NOHIDESEL keeps it visible.
    const bool bShowSel = a != b && (s.bFocused || (style & ES_NOHIDESEL));
    // Single-line text is centered vertically, and multi-line text starts at the top.
    const int yTop = bMulti ? 0 : std::max(0, (int(p.Rect().bottom) - nLineHeight) / 2);
    const COLORREF crText = GetTextColor(hdc);
    SetBkMode(hdc, TRANSPARENT);
    for (int k = bMulti ? s.nFirstLine : 0; k < int(lines.size()); ++k) {
        const int y = yTop + (k - (bMulti ? s.nFirstLine : 0)) * nLineHeight;
        // Stops once a line would start below the client.
        if (y > p.Rect().bottom) break;
        const CVisualLine& line = lines[size_t(k)];
        const std::wstring piece = shown.substr(line.nStart, line.nLength);
        // Single-line text is shifted left by the scroll offset. Center and right alignment below
        // then replace this position, so aligned single-line text does not scroll.
        int x = MARGIN - (bMulti ? 0 : s.nScrollX);
        const UINT align = style & (ES_CENTER | ES_RIGHT);
        if (bMulti || align) {
            const int w = TextWidth(lf, piece);
            if (align == ES_CENTER) x = (p.Rect().right - w) / 2;
            else if (align == ES_RIGHT) x = p.Rect().right - MARGIN - w;
        }
        // Fills the highlight behind only the part of the selection on this line, with sa and sb
        // clamped to the line.
        if (bShowSel && b > line.nStart && a < line.nStart + line.nLength + (bMulti ? 0 : 1)) {
            const size_t sa = std::max(a, line.nStart), sb = std::min(b, line.nStart + line.nLength);
            const int x0 = x + TextWidth(lf, shown.substr(line.nStart, sa - line.nStart));
            const int x1 = x + TextWidth(lf, shown.substr(line.nStart, sb - line.nStart));
            FillSolid(hdc, RECT{x0, y, x1, y + nLineHeight}, GetSysColor(COLOR_HIGHLIGHT));
        }
        // Draws the whole line in the normal color, then redraws the selected part over it in the
        // highlight text color.
        SetTextColor(hdc, crText);
        ExtTextOutW(hdc, x, y, 0, nullptr, piece.c_str(), UINT(piece.size()), nullptr);
        if (bShowSel) {
            const size_t sa = std::max(a, line.nStart), sb = std::min(b, line.nStart + line.nLength);
            if (sb > sa) {
                const int x0 = x + TextWidth(lf, shown.substr(line.nStart, sa - line.nStart));
                SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                const std::wstring sel = shown.substr(sa, sb - sa);
                ExtTextOutW(hdc, x0, y, 0, nullptr, sel.c_str(), UINT(sel.size()), nullptr);
            }
        }
        // The caret is a 1-pixel bar in the text color, drawn only while focused. Through LineOf,
        // a caret at a soft-wrap point appears at the start of the lower line.
        if (s.bFocused && LineOf(lines, s.nSelEnd) == k) {
            const int xc = x + TextWidth(lf, shown.substr(line.nStart, std::min(s.nSelEnd, text.size()) - line.nStart));
            FillSolid(hdc, RECT{xc, y, xc + 1, y + nLineHeight}, crText);
        }
    }
}
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Windows without edit state get default handling for every message.
    auto* s = ControlState<CEditState>(hwnd);
    if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        if (!IsMultiline(hwnd)) s->nLimit = 30000;
        if (StyleOf(hwnd) & WS_VSCROLL) UpdateScrollBar(hwnd, *s, Layout(hwnd, GetText(hwnd)));
        return 0;
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    // Claims the erase as done, because Paint fills the background itself.
    case WM_ERASEBKGND:
        return 1;
    // The default handler stores the text. The caret, anchor, scroll and modified flag are then
    // reset, so an old selection never indexes into the new text.
    case WM_SETTEXT: {
        DefWindowProcW(hwnd, msg, wParam, lParam);
        s->nSelStart = s->nSelEnd = 0;
        s->nFirstLine = 0;
        s->nScrollX = 0;
        s->bModified = false;
        UpdateScrollBar(hwnd, *s, Layout(hwnd, GetText(hwnd)));
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
        return TRUE;
    }
    // A read-only control ignores all typed characters, including backspace.
    case WM_CHAR: {
        if (StyleOf(hwnd) & ES_READONLY) return 0;
        const wchar_t c = wchar_t(wParam);
        // Backspace with no selection first selects the character before the caret, then deletes
        // the selection. It is passed as non-user input, since it never grows the text.
        if (c == 8) {
            if (s->nSelStart == s->nSelEnd && s->nSelEnd > 0) {
                const std::wstring text = GetText(hwnd);
                size_t n = s->nSelEnd - 1;
                // Steps back over a whole "\r\n" pair. For example, in "a\r\n" with the caret at
                // 3, n becomes 1 and the range [1,3) is deleted.
                if (n > 0 && text[n] == L'\n' && text[n - 1] == L'\r') --n;
                s->nSelStart = n;
            }
            Replace(hwnd, *s, L"", false);
            return 0;
        }
        if (c == L'\r') {
            // Enter inserts a line break only in multi-line controls, and the break counts against
            // the limit.
            if (IsMultiline(hwnd)) Replace(hwnd, *s, L"\r\n", true);
            return 0;
        }
        if (c < 32) return 0;
        // ES_NUMBER admits only the digits 0 to 9. If both case styles are set, the lowercase
        // mapping runs last and wins.
        if ((StyleOf(hwnd) & ES_NUMBER) && (c < L'0' || c > L'9')) return 0;
        wchar_t ch = c;
        if (StyleOf(hwnd) & ES_UPPERCASE) ch = wchar_t(towupper(ch));
        if (StyleOf(hwnd) & ES_LOWERCASE) ch = wchar_t(towlower(ch));
        Replace(hwnd, *s, std::wstring(1, ch), true);
        return 0;
    }
    case WM_KEYDOWN: {
        const std::wstring text = GetText(hwnd);
        // Shift held makes every movement below extend the selection instead of collapsing it.
        const bool bShift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        const auto lines = Layout(hwnd, text);
        switch (wParam) {
        case VK_LEFT:
            if (s->nSelEnd > 0) {
                size_t n = s->nSelEnd - 1;
                // Moving left from just after "\r\n" skips both characters, so the caret never
                // rests between them.
                if (n > 0 && text[n] == L'\n' && text[n - 1] == L'\r') --n;
                MoveCaret(hwnd, *s, n, bShift);
            } else {
                // At offset 0 this still calls MoveCaret, so an unshifted Left collapses a
                // selection.
                MoveCaret(hwnd, *s, 0, bShift);
            }
            break;
        case VK_RIGHT:
            if (s->nSelEnd < text.size()) {
                size_t n = s->nSelEnd + 1;
                if (text[s->nSelEnd] == L'\r' && n < text.size() && text[n] == L'\n') ++n;
                MoveCaret(hwnd, *s, n, bShift);
            }
            break;
        // Home and End use the visual line, so on wrapped text they stop at the soft break rather
        // than the hard one.
        case VK_HOME: MoveCaret(hwnd, *s, lines[size_t(LineOf(lines, s->nSelEnd))].nStart, bShift); break;
        case VK_END: {
            const auto& line = lines[size_t(LineOf(lines, s->nSelEnd))];
            MoveCaret(hwnd, *s, line.nStart + line.nLength, bShift);
            break;
        }
        case VK_UP:
        case VK_DOWN: {
            if (!IsMultiline(hwnd)) break;
            const int nLine = LineOf(lines, s->nSelEnd);
            const int nTarget = nLine + (wParam == VK_UP ? -1 : 1);
            if (nTarget < 0 || nTarget >= int(lines.size())) break;
            // Keeps the column as a character count, clamped to the target line's length. Pixel
            // width is not considered.
            const size_t nColumn = s->nSelEnd - lines[size_t(nLine)].nStart;
            const auto& target = lines[size_t(nTarget)];
            MoveCaret(hwnd, *s, target.nStart + std::min(nColumn, target.nLength), bShift);
            break;
        }
        case VK_DELETE:
            if (StyleOf(hwnd) & ES_READONLY) break;
            // Delete with no selection selects the next character, or the whole "\r\n" pair, then
            // removes it through Replace.
            if (s->nSelStart == s->nSelEnd && s->nSelEnd < text.size()) {
                size_t n = s->nSelEnd + 1;
                if (text[s->nSelEnd] == L'\r' && n < text.size() && text[n] == L'\n') ++n;
                s->nSelStart = n;
            }
            Replace(hwnd, *s, L"", false);
            break;
        default: break;
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // SetFocus and SetCapture may send messages to this and other windows, so the state is
        // fetched again afterward and the click is dropped if it is gone.
        SetFocus(hwnd);
        SetCapture(hwnd);
        s = ControlState<CEditState>(hwnd);
        if (!s) return 0;
        s->bDragging = true;
        MoveCaret(hwnd, *s, IndexFromPoint(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), false);
        return 0;
    }
    case WM_MOUSEMOVE:
        // Extends from the anchor set by the button press.
        if (s->bDragging)
            MoveCaret(hwnd, *s, IndexFromPoint(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), true);
        return 0;
    case WM_LBUTTONUP:
        if (s->bDragging) {
            s->bDragging = false;
            ReleaseCapture();
        }
        return 0;
    // Repaints so the caret and a hidden selection appear or disappear.
    case WM_SETFOCUS:
        s->bFocused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->bFocused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    // Layout depends on the client width and painting on the enabled state, so the scroll bar is
    // recomputed and the control repainted.
    case WM_ENABLE:
    case WM_SIZE:
        UpdateScrollBar(hwnd, *s, Layout(hwnd, GetText(hwnd)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        // The default handler stores the font first, so the layout below is measured with it.
        DefWindowProcW(hwnd, msg, wParam, lParam);
        UpdateScrollBar(hwnd, *s, Layout(hwnd, GetText(hwnd)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT nCode = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Multi-line controls take all keys from the dialog except Tab, Escape or Cancel, and
        // Enter when ES_WANTRETURN is absent. The dialog keeps those keys for its own navigation
        // and buttons.
        if (IsMultiline(hwnd)) {
            const bool bEnter = wParam == VK_RETURN, bEscape = wParam == VK_ESCAPE || wParam == VK_CANCEL;
            if (!(bEnter && !(StyleOf(hwnd) & ES_WANTRETURN)) && !bEscape && wParam != VK_TAB) nCode |= DLGC_WANTALLKEYS;
        }
        return nCode;
    }
    case WM_VSCROLL: {
        const auto lines = Layout(hwnd, GetText(hwnd));
        const int nVisible = VisibleLines(hwnd);
        int nFirst = s->nFirstLine;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --nFirst; break;
        case SB_LINEDOWN: ++nFirst; break;
        case SB_PAGEUP: nFirst -= nVisible; break;
        case SB_PAGEDOWN: nFirst += nVisible; break;
        case SB_THUMBTRACK:
        // The thumb position is taken through short, so it is read as a signed 16-bit value.
        case SB_THUMBPOSITION: nFirst = short(HIWORD(wParam)); break;
        case SB_TOP: nFirst = 0; break;
        case SB_BOTTOM: nFirst = int(lines.size()); break;
        // Unknown scroll codes change nothing and cause no repaint.
        default: return 0;
        }
        // Clamps so the last page stays full. For example, with 20 lines and 5 visible the top
        // line is at most 15, so SB_BOTTOM's 20 becomes 15.
        s->nFirstLine = std::clamp(nFirst, 0, std::max(0, int(lines.size()) - nVisible));
        UpdateScrollBar(hwnd, *s, lines);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_GETSEL: {
        // Both out pointers are optional and receive the ordered range. The return value packs
        // each end capped at 0xFFFF, so an end of 70000 reports 0xFFFF in the high word instead of
        // spilling.
        const DWORD a = DWORD(std::min(s->nSelStart, s->nSelEnd)), b = DWORD(std::max(s->nSelStart, s->nSelEnd));
        if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = a;
        if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = b;
        return MAKELRESULT(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
        const size_t nSize = GetText(hwnd).size();
        const int nStart = int(wParam), nEnd = int(lParam);
        // A negative start drops the selection and keeps the caret. Otherwise both ends are
        // clamped to the text, and a negative end means the end of the text, so (0, -1) selects
        // everything. No scrolling happens here.
        if (nStart < 0) {
            s->nSelStart = s->nSelEnd;
        } else {
            s->nSelStart = std::min(size_t(nStart), nSize);
            s->nSelEnd = nEnd < 0 ? nSize : std::min(size_t(nEnd), nSize);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL:
        // A null pointer inserts nothing. The insert is non-user input, so it is not cut to the
        // limit.
        Replace(hwnd, *s, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", false);
        return 0;
    case EM_LIMITTEXT:
        // Zero selects the largest limit.
        s->nLimit = wParam ? size_t(wParam) : size_t(0x7FFFFFFE);
        return 0;
    case EM_GETLIMITTEXT: return LRESULT(s->nLimit);
    case EM_SETREADONLY: {
        const DWORD style = StyleOf(hwnd);
        // Only the style bit changes. Typing, Delete, cut, paste and clear each test the style
        // when their message arrives.
        SetWindowLongW(hwnd, GWL_STYLE, LONG(wParam ? (style | ES_READONLY) : (style & ~DWORD(ES_READONLY))));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    // Counts visual lines, so soft-wrapped lines are included.
    case EM_GETLINECOUNT: return LRESULT(Layout(hwnd, GetText(hwnd)).size());
    case EM_LINEINDEX: {
        const auto lines = Layout(hwnd, GetText(hwnd));
        // A negative line means the caret's line. Lines past the end give -1.
        const int nLine = int(wParam) < 0 ? LineOf(lines, s->nSelEnd) : int(wParam);
        return nLine < int(lines.size()) ? LRESULT(lines[size_t(nLine)].nStart) : -1;
    }
    case EM_LINEFROMCHAR: {
        const auto lines = Layout(hwnd, GetText(hwnd));
        return LineOf(lines, int(wParam) < 0 ? s->nSelEnd : size_t(wParam));
    }
    case EM_LINELENGTH: {
        const auto lines = Layout(hwnd, GetText(hwnd));
        const size_t nIndex = int(wParam) < 0 ? s->nSelEnd : size_t(wParam);
        // Returns the length of the visual line holding the offset, without its line break. A
        // negative offset means the caret.
        return LRESULT(lines[size_t(LineOf(lines, nIndex))].nLength);
    }
    case EM_GETLINE: {
        const std::wstring text = GetText(hwnd);
        const auto lines = Layout(hwnd, text);
        auto* pBuffer = reinterpret_cast<LPWSTR>(lParam);
        // Line numbers here are visual lines, and an index past the last one returns 0.
        if (!pBuffer || int(wParam) < 0 || size_t(wParam) >= lines.size()) return 0;
        // The caller stores the buffer's capacity in characters in its first WORD. Copying
        // overwrites that word. Characters come from the real text, not the masked one; no
        // terminator is added, and the count copied is returned.
        const size_t nMax = *reinterpret_cast<WORD*>(pBuffer);
        const size_t n = std::min(nMax, lines[wParam].nLength);
        std::copy_n(text.begin() + ptrdiff_t(lines[wParam].nStart), n, pBuffer);
        return LRESULT(n);
    }
    case EM_GETFIRSTVISIBLELINE: return s->nFirstLine;
    case EM_LINESCROLL: {
        const auto lines = Layout(hwnd, GetText(hwnd));
        // Only the line count in lParam is used. The clamp allows any line up to the last to be on
        // top, unlike WM_VSCROLL, which keeps the last page full.
        s->nFirstLine = std::clamp(s->nFirstLine + int(lParam), 0, std::max(0, int(lines.size()) - 1));
        UpdateScrollBar(hwnd, *s, lines);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SCROLL:
        // Runs the same path as a scroll-bar action, including its clamp and repaint.
        SendMessageW(hwnd, WM_VSCROLL, wParam, 0);
        return TRUE;
    case EM_SCROLLCARET:
        ScrollToCaret(hwnd, *s);
        return TRUE;
    case EM_SETPASSWORDCHAR:
        // Zero turns masking off. The character is used only for display.
        s->chPassword = wchar_t(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR: return s->chPassword;
    case EM_GETMODIFY: return s->bModified;
    case EM_SETMODIFY:
        s->bModified = wParam != 0;
        return 0;
    // Undo is not kept: these report 0 and do nothing.
    case EM_CANUNDO:
    case EM_UNDO:
    case EM_EMPTYUNDOBUFFER: return 0;
    case EM_GETRECT:
        if (auto* p = reinterpret_cast<RECT*>(lParam)) {
            GetClientRect(hwnd, p);
            // Reports the client rectangle narrowed on both sides by the same margin the text
            // uses.
            InflateRect(p, -MARGIN, 0);
        }
        return 0;
    case WM_COPY:
    case WM_CUT: {
        const std::wstring text = GetText(hwnd);
        const size_t a = std::min(s->nSelStart, s->nSelEnd), b = std::max(s->nSelStart, s->nSelEnd);
        // Password controls never put their text on the shared clipboard. Cut still removes the
        // selection from a password control unless it is read-only.
        if (b > a && !(StyleOf(hwnd) & ES_PASSWORD)) Clipboard() = text.substr(a, b - a);
        if (msg == WM_CUT && !(StyleOf(hwnd) & ES_READONLY)) Replace(hwnd, *s, L"", false);
        return 0;
    }
    case WM_PASTE:
        // Pasting counts as user input, so the clipboard text is cut to the limit and EN_MAXTEXT
        // is sent.
        if (!(StyleOf(hwnd) & ES_READONLY)) Replace(hwnd, *s, Clipboard(), true);
        return 0;
    case WM_CLEAR:
        if (!(StyleOf(hwnd) & ES_READONLY)) Replace(hwnd, *s, L"", false);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
