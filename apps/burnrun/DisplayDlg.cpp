// The display test of the endurance loop.
#include "DisplayDlg.h"

#include "UtilBase.h"

namespace {
// The display tick is 1 s, so the five colours plus the closing tick take 5 s.
constexpr UINT TICK_MS = 1000;
// The order the colours follow; after the last one the dialog closes.
constexpr COLORREF COLOURS[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000};
}

BEGIN_MESSAGE_MAP(CDisplayDlg, CAutoCheckDlg)
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDisplayDlg::CDisplayDlg(CBurnCalls& calls) : CAutoCheckDlg(IDD_DISPLAY_DIALOG, calls, TRUE) {}

BOOL CDisplayDlg::OnInitDialog()
{
    CAutoCheckDlg::OnInitDialog();
    // m_bCycling is set before the first colour so OnCtlColor paints it from the start.
    m_bCycling = TRUE;
    SetColour(COLOURS[0]);
    PlaceOnTop();
    SetTimer(TIMER_CHECK, TICK_MS);
    RetailMsg(L"CDisplayDlg::OnInitDialog...");
    return TRUE;
}

// The old brush must be released before CreateSolidBrush can attach a new one. Invalidate makes
// the dialog repaint and ask for its background brush again.
void CDisplayDlg::SetColour(COLORREF crColour)
{
    m_crColour = crColour;
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(crColour);
    Invalidate();
}

void CDisplayDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_CHECK) return;
    // The index of the current colour is found and then stepped one past it. From the fifth colour
    // this gives 5, which ends the run. A colour not in the list gives 6, which ends it as well.
    size_t nNext = 0;
    while (nNext < std::size(COLOURS) && COLOURS[nNext] != m_crColour) ++nNext;
    ++nNext;
    if (nNext >= std::size(COLOURS)) {
        m_bCycling = FALSE;
        KillTimer(TIMER_CHECK);
        CloseSelf();
        return;
    }
    SetColour(COLOURS[nNext]);
}

HBRUSH CDisplayDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // Only the dialog background takes the test colour, and only while cycling. After that the
    // base class decides.
    if (m_bCycling && nCtlColor == CTLCOLOR_DLG) return static_cast<HBRUSH>(m_brush.m_hObject);
    return CAutoCheckDlg::OnCtlColor(pDC, pWnd, nCtlColor);
}
