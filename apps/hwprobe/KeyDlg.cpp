// The keypad test.
#include "KeyDlg.h"

#include "ImgKit.h"
#include "Resources.h"

namespace {
// Top and bottom colours of the vertical gradients, in COLORREF's 0x00BBGGRR layout: the pad, an
// unlit key and a lit key, then the key outlines and label colours.
constexpr COLORREF PAD_TOP = 0xB4B4B4, PAD_BOTTOM = 0x786E50;
constexpr COLORREF KEY_TOP = 0x464646, KEY_BOTTOM = 0xC8C8C8;
constexpr COLORREF LIT_TOP = 0xC8C8C8, LIT_BOTTOM = 0x00DC00;
constexpr COLORREF KEY_EDGE = 0x787878, LIT_EDGE = 0x000000;
constexpr COLORREF LABEL = 0xE6E6E6, LIT_LABEL = 0x000080;
constexpr COLORREF SHOWN_LABEL = 0x00FF00;   // the last key's label under the picture
// Key code 16 is tracked apart from the table to choose between a key's two signs.
constexpr UINT KEY_SHIFT = 16;

// The rectangles are moved from the picture into the dialog once a
// process: a second run must not move them again.
bool s_bPlaced = false;

// Widens an 8-bit channel to the 16-bit channel that TRIVERTEX takes; for example, 0xB4 becomes
// 0xB400.
COLOR16 Channel(BYTE b) { return COLOR16(b << 8); }
}

BEGIN_MESSAGE_MAP(CKeyDlg, CDialog)
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_KEY_CLEAR, &CKeyDlg::OnClear)
    ON_BN_CLICKED(IDC_KEY_OK, &CKeyDlg::OnExit)
    ON_BN_CLICKED(IDC_KEY_EXIT, &CKeyDlg::OnExit)
    ON_EN_SETFOCUS(IDC_KEY_EDIT, &CKeyDlg::OnEditSetFocus)
    ON_EN_KILLFOCUS(IDC_KEY_EDIT, &CKeyDlg::OnEditKillFocus)
END_MESSAGE_MAP()

CKeyDlg::CKeyDlg(CProbeCalls&, CWnd* pParent) : CDialog(IDD_KEY, pParent) {}

BOOL CKeyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LOGFONT lf{};
    if (CFont* pFont = GetFont()) pFont->GetLogFont(&lf);
    // Grows the dialog font by 4 in magnitude whatever its sign, so -12 becomes -16 and 12 becomes
    // 16. Without a font, lf stays zeroed and the height becomes 4.
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 4 : lf.lfHeight + 4;
    lf.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&lf);
    for (UINT nId : {IDC_KEY_EDIT, IDC_KEY_LABEL})
        if (CWnd* pControl = GetDlgItem(int(nId))) pControl->SetFont(&m_fontBold);

    // g_keyTable is global, so lit flags left from an earlier run are cleared on every open.
    for (KeyTestEntry& entry : g_keyTable) entry.flags = 0;
    if (CWnd* pPicture = GetDlgItem(IDC_KEY_PICTURE)) {
        pPicture->GetWindowRect(&m_rcPicture);
        ScreenToClient(&m_rcPicture);
    }
    if (!s_bPlaced) {
        // The table holds rectangles relative to the picture; this turns them into dialog client
        // coordinates. It relies on the picture sitting at the same place on every run.
        for (KeyTestEntry& entry : g_keyTable) OffsetRect(&entry.rcKey, m_rcPicture.left, m_rcPicture.top);
        s_bPlaced = true;
    }
    return TRUE;
}

BOOL CKeyDlg::PreTranslateMessage(MSG* pMsg)
{
    const UINT nKey = UINT(pMsg->wParam);
    // Every key message passes through here before the dialog handles it. A key is shown before it
    // may be swallowed below, and 3 is the code the table gives Esc.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // Key-down of the shift code sets m_bShift, and any other key message carrying that code
        // clears it.
        if (nKey == KEY_SHIFT) {
            m_bShift = pMsg->message == WM_KEYDOWN;
        } else if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) {
            ShowKey(nKey);
        }
        // Escape never closes the test and spaces never reach the field;
        // Enter reaches it only while it has the focus.
        if ((nKey == 13 && m_bSwallowEnter) || nKey == 27 || nKey == 3 || nKey == 32) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CKeyDlg::ShowKey(UINT nKey)
{
    // No font of its own: the label keeps the bold font it was given.
    HWND hLabel = ::GetDlgItem(m_hWnd, IDC_KEY_LABEL);
    // FindKey picks the row and which of its two meanings matched. An unknown key blanks the label
    // to a space and lights nothing.
    const KeyMatch match = FindKey(g_keyTable, nKey, m_bShift);
    if (match.nIndex < 0) {
        IMG_DisplayTextInWnd(hLabel, L" ", nullptr, SHOWN_LABEL);
        return;
    }
    KeyTestEntry& entry = g_keyTable[match.nIndex];
    // Flags accumulate, so a key pressed in both meanings keeps both bits until OnClear.
    entry.flags |= match.bit;
    IMG_DisplayTextInWnd(hLabel, match.bit == KEY_LIT_PRIMARY ? entry.szPrimary : entry.szSecondary, nullptr,
                         SHOWN_LABEL);
    // Only this key is redrawn, straight onto the client DC, rather than invalidating the whole
    // pad.
    CClientDC dc(this);
    DrawKey(dc, entry);
}

void CKeyDlg::DrawGradient(CDC& dc, const CRect& rc, COLORREF crTop, COLORREF crBottom)
{
    // Equal colours take a plain fill.
    if (crTop == crBottom) {
        dc.FillSolidRect(&rc, crTop);
        return;
    }
    TRIVERTEX vertices[2] = {
        {rc.left, rc.top, Channel(GetRValue(crTop)), Channel(GetGValue(crTop)), Channel(GetBValue(crTop)), 0},
        {rc.right, rc.bottom, Channel(GetRValue(crBottom)), Channel(GetGValue(crBottom)), Channel(GetBValue(crBottom)),
         0},
    };
    // One rectangle runs from vertex 0 at the top-left to vertex 1 at the bottom-right, shaded
    // from top to bottom.
    GRADIENT_RECT mesh{0, 1};
    dc.GradientFill(vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

void CKeyDlg::DrawKey(CDC& dc, const KeyTestEntry& entry)
{
    // Any lit bit colours the whole key, while each label turns LIT_LABEL only for its own bit.
    const bool bLit = entry.flags != 0;
    CRect rc(entry.rcKey);
    CPen pen(PS_SOLID, 1, bLit ? LIT_EDGE : KEY_EDGE);
    CPen* pOldPen = dc.SelectObject(&pen);
    // The null brush makes Rectangle draw only the outline; the inside is then filled 1 px in by
    // the gradient.
    HGDIOBJ hOldBrush = ::SelectObject(dc.m_hDC, ::GetStockObject(NULL_BRUSH));
    dc.Rectangle(&rc);
    ::SelectObject(dc.m_hDC, hOldBrush);
    dc.SelectObject(pOldPen);
    CRect rcInside(rc);
    rcInside.DeflateRect(1, 1);
    DrawGradient(dc, rcInside, bLit ? LIT_TOP : KEY_TOP, bLit ? LIT_BOTTOM : KEY_BOTTOM);

    dc.SetBkMode(TRANSPARENT);
    const UINT uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (entry.wSecondaryCode != 0 && entry.szSecondary[0] != 0) {
        CRect rcText(rc);
        // With both meanings, the secondary label moves up and right (left+10, bottom-15) and the
        // primary label moves down (top+8). A key with only one meaning is centred.
        if (entry.wPrimaryCode != 0) {
            rcText.left += 10;
            rcText.bottom -= 15;
        }
        dc.SetTextColor(entry.flags & KEY_LIT_SECONDARY ? LIT_LABEL : LABEL);
        dc.DrawText(entry.szSecondary, -1, &rcText, uFormat);
    }
    if (entry.wPrimaryCode != 0 && entry.szPrimary[0] != 0) {
        CRect rcText(rc);
        if (entry.wSecondaryCode != 0) rcText.top += 8;
        dc.SetTextColor(entry.flags & KEY_LIT_PRIMARY ? LIT_LABEL : LABEL);
        CFont* pOldFont = dc.SelectObject(&m_fontBold);
        dc.DrawText(entry.szPrimary, -1, &rcText, uFormat);
        dc.SelectObject(pOldFont);
    }
}

void CKeyDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect rcFrame(m_rcPicture);
    // The frame is drawn 2 px outside the picture with the DC's default pen and brush. The
    // gradient then fills back to exactly m_rcPicture.
    rcFrame.InflateRect(2, 2);
    dc.Rectangle(&rcFrame);
    CRect rcInside(rcFrame);
    rcInside.DeflateRect(2, 2);
    DrawGradient(dc, rcInside, PAD_TOP, PAD_BOTTOM);
    for (const KeyTestEntry& entry : g_keyTable) DrawKey(dc, entry);
}

void CKeyDlg::OnClear()
{
    // Clearing resets every flag and repaints the whole pad unlit.
    for (KeyTestEntry& entry : g_keyTable) entry.flags = 0;
    SetDlgItemText(IDC_KEY_LABEL, L"");
    Invalidate();
}

// Enter passes to the field only while it has the focus. Elsewhere PreTranslateMessage swallows
// it, where dialog handling would otherwise press the default button.
void CKeyDlg::OnEditSetFocus() { m_bSwallowEnter = false; }
void CKeyDlg::OnEditKillFocus() { m_bSwallowEnter = true; }

void CKeyDlg::OnExit() { EndDialog(IDOK); }
