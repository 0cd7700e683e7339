/*
 * Paints a progress control itself: a grey one-pixel outline, a gradient background inside it, a
 * bar rising from the bottom in proportion to the position, and the window text centred over the
 * whole inner area. SetColors and SetTextFont only store values, and the next paint uses them.
 */
#include "ScoreCtrl.h"

#include "JButton.h"

IMPLEMENT_DYNAMIC(CScoreCtrl, CProgressCtrl)

BEGIN_MESSAGE_MAP(CScoreCtrl, CProgressCtrl)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CScoreCtrl::SetColors(COLORREF crBkTop, COLORREF crBkBottom, COLORREF crBar, COLORREF crText)
{
    m_crBkTop = crBkTop;
    m_crBkBottom = crBkBottom;
    m_crBar = crBar;
    m_crText = crText;
    if (m_hWnd) Invalidate();
}

void CScoreCtrl::SetTextFont(CFont* pFont)
{
    if (pFont) m_pFont = pFont;
}

void CScoreCtrl::OnPaint()
{
    CPaintDC dc(this);
    int nLower = 0, nUpper = 0;
    GetRange(nLower, nUpper);
    const int nPos = GetPos();
    // Outside its range the bar paints nothing, not even its background.
    if (!(nLower < nUpper && nLower <= nPos && nPos <= nUpper)) return;
    CRect rc;
    GetClientRect(&rc);
    // The inner area is deflated by one pixel all round, so this fill shows only as the outline.
    dc.FillSolidRect(&rc, 0x808080);
    rc.DeflateRect(1, 1);
    CJButton::FillGradient(&dc, rc, m_crBkTop, m_crBkBottom);
    const CRect rcText = rc;
    rc.DeflateRect(1, 0);
    // The 64-bit product avoids overflow for wide ranges. Example: an inner height of 100, range 0
    // to 99, position 50 gives 100 * 50 / 99 = 50 rows, truncated.
    const int nBar = int(int64_t(rc.Height()) * (nPos - nLower) / (int64_t(nUpper) - nLower));
    dc.FillSolidRect(rc.left, rc.bottom - nBar, rc.Width(), nBar, m_crBar);
    CString text;
    GetWindowText(text);
    if (!text.IsEmpty()) {
        CGdiSelect font(dc, m_pFont);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_crText);
        CRect r = rcText;
        dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}
