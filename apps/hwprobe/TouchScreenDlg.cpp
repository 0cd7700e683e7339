// The touch screen test.
#include "TouchScreenDlg.h"

#include "Resources.h"

namespace {
// Strokes are red and the frame is black. A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is
// pure red. Both pens share the same width.
constexpr COLORREF STROKE_COLOUR = 0x0000FF;
constexpr int PEN_WIDTH = 2;
}

BEGIN_MESSAGE_MAP(CTouchScreenDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_BN_CLICKED(IDC_TOUCH_CLEAR, &CTouchScreenDlg::OnClear)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CTouchScreenDlg::OnExit)
END_MESSAGE_MAP()

CTouchScreenDlg::CTouchScreenDlg(CProbeCalls&, CWnd* pParent)
    : CDialog(IDD_TOUCHSCREEN, pParent),
      m_hRedPen(CreatePen(PS_SOLID, PEN_WIDTH, STROKE_COLOUR)),
      m_hBlackPen(CreatePen(PS_SOLID, PEN_WIDTH, 0x000000))
{
}

// Both pens are created in the constructor and live as long as the dialog. The paint and move
// handlers only select them for one drawing and then put the old pen back, so deleting them here
// is safe.
CTouchScreenDlg::~CTouchScreenDlg()
{
    DeleteObject(m_hRedPen);
    DeleteObject(m_hBlackPen);
}

// Key messages whose wParam is 13, 27 or 3 are reported as handled, so the dialog's own key
// handling never sees them. Every other message follows the usual path.
BOOL CTouchScreenDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CTouchScreenDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The placeholder control's rectangle arrives in screen coordinates and is converted to dialog
    // client coordinates, the ones mouse messages carry. If the control is missing, the rectangle
    // stays empty and no point ever counts as inside it.
    if (CWnd* pArea = GetDlgItem(IDC_TOUCH_AREA)) {
        pArea->GetWindowRect(&m_rcArea);
        ScreenToClient(&m_rcArea);
    }
    return TRUE;
}

// Only the frame is repainted. Strokes are drawn straight to the screen and never stored, so any
// invalidation wipes them.
void CTouchScreenDlg::OnPaint()
{
    CPaintDC dc(this);
    HGDIOBJ hOldPen = SelectObject(dc.m_hDC, m_hBlackPen);
    MoveToEx(dc.m_hDC, m_rcArea.left, m_rcArea.top, nullptr);
    LineTo(dc.m_hDC, m_rcArea.right, m_rcArea.top);
    LineTo(dc.m_hDC, m_rcArea.right, m_rcArea.bottom);
    LineTo(dc.m_hDC, m_rcArea.left, m_rcArea.bottom);
    LineTo(dc.m_hDC, m_rcArea.left, m_rcArea.top);
    SelectObject(dc.m_hDC, hOldPen);
}

void CTouchScreenDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_bPenDown = true;
    // A press outside the area leaves no start point. The first move inside then begins a new
    // stroke there, instead of drawing a line in from outside.
    m_ptLast = m_rcArea.PtInRect(point) ? point : CPoint(0, 0);
    CDialog::OnLButtonDown(nFlags, point);
}

void CTouchScreenDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bPenDown) {
        if (!m_rcArea.PtInRect(point)) {
            // Leaving the area breaks the stroke: the next one starts where
            // the pen comes back in.
            m_ptLast = CPoint(0, 0);
        } else {
            // Example: press at (50,60) inside the area, then move to (55,62). A line is drawn
            // from (50,60) to (55,62), and (55,62) becomes the start of the next segment.
            if (m_ptLast.x != 0 || m_ptLast.y != 0) {
                CClientDC dc(this);
                HGDIOBJ hOldPen = SelectObject(dc.m_hDC, m_hRedPen);
                MoveToEx(dc.m_hDC, m_ptLast.x, m_ptLast.y, nullptr);
                LineTo(dc.m_hDC, point.x, point.y);
                SelectObject(dc.m_hDC, hOldPen);
            }
            m_ptLast = point;
        }
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CTouchScreenDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bPenDown = false;
    CDialog::OnLButtonUp(nFlags, point);
}

// Invalidate makes OnPaint redraw only the frame, which erases every stroke.
void CTouchScreenDlg::OnClear() { Invalidate(); }

void CTouchScreenDlg::OnExit() { EndDialog(IDOK); }
