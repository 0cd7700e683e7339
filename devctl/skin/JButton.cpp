/*
 * Paints an owner-drawn push button whose look follows a 16-entry colour table (four groups of
 * four state colours) and up to four state bitmaps. DrawItem reduces the draw-item flags to one
 * state code, reads that state's colours through StateIndex and GetStateColors, and picks a bitmap
 * through GetStateBitmap, which falls back to the normal bitmap. It then paints one of six styles:
 * plain or rounded, with a gradient or a bitmap face, with or without a caption. Composition
 * happens in COffscreen memory contexts and is then blitted to the button. PreSubclassWindow makes
 * an attached button owner-drawn, so that DrawItem is called.
 */
#include "JButton.h"

#include <algorithm>

namespace {
// Each row is ordered normal, focus, selected, disabled, and GetStateColors reads entry group * 4
// + column: the disabled text colour is entry 1 * 4 + 3 = 7, 0xC0C0C0.
constexpr COLORREF DEFAULT_COLORS[CJButton::COLOR_COUNT] = {
    0x000000, 0x000080, 0x400000, 0x000000,  // border
    0x000000, 0x000000, 0x800000, 0xC0C0C0,  // text
    0x0A0A0A, 0x141414, 0xFAFAFA, 0x787878,  // gradient top
    0xB4B4B4, 0xBEBEBE, 0x0000FF, 0xF0D2D2,  // gradient bottom
};
// The corner ellipse size in pixels, shared by the mask and the outline in DrawRounded so that the
// two shapes line up exactly.
constexpr int CORNER = 10;

// A memory context holding a new bitmap, undone at the end of the scope.
class COffscreen
{
public:
    COffscreen(CDC* pDC, int cx, int cy)
    {
        m_dc.CreateCompatibleDC(pDC);
        // std::max keeps the bitmap at least one pixel each way when the button rectangle is
        // empty.
        m_bitmap.CreateCompatibleBitmap(pDC, std::max(1, cx), std::max(1, cy));
        m_pOld = m_dc.SelectObject(&m_bitmap);
    }
    // Putting the previous bitmap back frees m_bitmap from the context before the members are
    // destroyed, since GDI does not delete a bitmap that is still selected into a DC.
    ~COffscreen() { m_dc.SelectObject(m_pOld); }
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;
    CDC& Dc() { return m_dc; }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_pOld = nullptr;
};

// Gives 0 x 0 when the pointer is null or the CBitmap holds no handle, so a blit of that size
// copies nothing.
CSize BitmapSize(CBitmap* pBitmap)
{
    BITMAP bm{};
    if (pBitmap && pBitmap->m_hObject) pBitmap->GetBitmap(&bm);
    return CSize(bm.bmWidth, bm.bmHeight);
}
}

IMPLEMENT_DYNAMIC(CJButton, CButton)

BEGIN_MESSAGE_MAP(CJButton, CButton)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CJButton::CJButton() { std::copy(std::begin(DEFAULT_COLORS), std::end(DEFAULT_COLORS), m_crTable); }

CJButton::~CJButton() { DeleteBitmaps(); }

void CJButton::SetDrawStyle(int nStyle)
{
    if (nStyle >= 1 && nStyle <= 6) m_nDrawStyle = nStyle;
}

void CJButton::GetColorTable(COLORREF* pTable) const
{
    if (pTable) std::copy(std::begin(m_crTable), std::end(m_crTable), pTable);
}

// pTable must hold COLOR_COUNT entries; a null pointer leaves the table unchanged.
void CJButton::SetColorTable(const COLORREF* pTable)
{
    if (pTable) std::copy(pTable, pTable + COLOR_COUNT, m_crTable);
}

BOOL CJButton::LoadBitmaps(UINT nIdNormal, UINT nIdSelected, UINT nIdFocus, UINT nIdDisabled)
{
    // Reorders the arguments (normal, selected, focus, disabled) into the slot order of m_bmpState
    // (normal, focus, selected, disabled), which is the order StateIndex returns.
    const UINT ids[4] = {nIdNormal, nIdFocus, nIdSelected, nIdDisabled};
    for (int i = 0; i < 4; ++i) {
        // A zero id keeps whatever that slot already holds.
        if (!ids[i]) continue;
        // Emptying the slot first lets LoadBitmap attach the new handle to a CBitmap that has
        // none. A load that fails leaves the slot empty, so that state falls back to the normal
        // bitmap.
        m_bmpState[i].DeleteObject();
        if (!m_bmpState[i].LoadBitmap(ids[i])) return FALSE;
    }
    return TRUE;
}

// Turns a state code into a column: STATE_FOCUS (16) gives 1. Any unlisted code, combined flags
// included, gives the normal column 0.
int CJButton::StateIndex(int nState)
{
    switch (nState) {
    case STATE_FOCUS: return 1;
    case STATE_SELECTED: return 2;
    case STATE_DISABLED: return 3;
    default: return 0;
    }
}

void CJButton::GetStateColors(int nState, COLORREF* pcrBorder, COLORREF* pcrText, COLORREF* pcrTop, COLORREF* pcrBottom) const
{
    const int i = StateIndex(nState);
    if (pcrBorder) *pcrBorder = m_crTable[GROUP_BORDER * 4 + i];
    if (pcrText) *pcrText = m_crTable[GROUP_TEXT * 4 + i];
    if (pcrTop) *pcrTop = m_crTable[GROUP_TOP * 4 + i];
    if (pcrBottom) *pcrBottom = m_crTable[GROUP_BOTTOM * 4 + i];
}

CBitmap* CJButton::GetStateBitmap(int nState)
{
    CBitmap* pBitmap = &m_bmpState[StateIndex(nState)];
    if (pBitmap->m_hObject) return pBitmap;
    // Example: with only the normal bitmap loaded, STATE_DISABLED finds slot 3 empty and returns
    // slot 0. With nothing loaded it returns null, and DrawItem then paints nothing for styles 3
    // to 6.
    return m_bmpState[0].m_hObject ? &m_bmpState[0] : nullptr;
}

void CJButton::FillGradient(CDC* pDC, const CRect& rc, COLORREF crTop, COLORREF crBottom)
{
    if (crTop == crBottom) {
        pDC->FillSolidRect(&rc, crTop);
        return;
    }
    // TRIVERTEX channels are 16 bit, so each 8-bit value moves to the high byte (0xFA becomes
    // 0xFA00). The first vertex is the top-left corner with the top colour, the second the
    // bottom-right corner with the bottom colour.
    TRIVERTEX vertices[2] = {
        {rc.left, rc.top, COLOR16(GetRValue(crTop) << 8), COLOR16(GetGValue(crTop) << 8), COLOR16(GetBValue(crTop) << 8), 0},
        {rc.right, rc.bottom, COLOR16(GetRValue(crBottom) << 8), COLOR16(GetGValue(crBottom) << 8),
         COLOR16(GetBValue(crBottom) << 8), 0},
    };
    GRADIENT_RECT mesh{0, 1};
    // GRADIENT_FILL_RECT_V blends from the top edge to the bottom edge, with one colour along each
    // row.
    pDC->GradientFill(vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

void CJButton::PreSubclassWindow()
{
    // Every button a dialog attaches is painted here.
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

void CJButton::DrawCaption(CDC* pDC, const CRect& rc, COLORREF crText, CFont* pFont)
{
    CString caption;
    GetWindowText(caption);
    CGdiSelect font(*pDC, pFont);
    // Transparent text keeps the face behind the glyphs. The old mode and colour are put back so
    // the caller's DC is left as it was.
    const int nMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF crOld = pDC->SetTextColor(crText);
    CRect rcText = rc;
    // DT_VCENTER takes effect only together with DT_SINGLELINE. DrawText takes a non-const
    // rectangle, hence the copy.
    pDC->DrawText(caption, &rcText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    pDC->SetTextColor(crOld);
    pDC->SetBkMode(nMode);
}

// The rounded forms: the face (gradient or bitmap) cut to a rounded shape by
// an AND mask, outlined on the button, then ORed in so the corners keep what
// was under the button.
void CJButton::DrawRounded(CDC* pDC, const CRect& rc, int nState, CBitmap* pFace, bool bCaption, bool bOwnFont)
{
    COLORREF crBorder, crText, crTop, crBottom;
    GetStateColors(nState, &crBorder, &crText, &crTop, &crBottom);
    const int cx = rc.Width(), cy = rc.Height();
    const CRect rcLocal(0, 0, cx, cy);
    // a holds the face at button size in local coordinates, with the origin at the button's
    // top-left.
    COffscreen a(pDC, cx, cy);
    if (pFace) {
        const CSize sz = BitmapSize(pFace);
        CDC dcFace;
        dcFace.CreateCompatibleDC(pDC);
        CBitmap* pOld = dcFace.SelectObject(pFace);
        // The bitmap is copied at its own size, not stretched; when it is smaller than the button,
        // the rest of a keeps whatever the new bitmap held.
        a.Dc().BitBlt(0, 0, sz.cx, sz.cy, &dcFace, 0, 0, SRCCOPY);
        dcFace.SelectObject(pOld);
    } else {
        FillGradient(&a.Dc(), rcLocal, crTop, crBottom);
    }
    // b becomes the mask: black everywhere, then white inside the rounded shape. The memory DC's
    // default pen is black, so the outline is black in the mask as well.
    COffscreen b(pDC, cx, cy);
    b.Dc().FillSolidRect(&rcLocal, 0x000000);
    {
        CGdiSelect brush(b.Dc(), ::GetStockObject(WHITE_BRUSH));
        b.Dc().RoundRect(&rcLocal, CPoint(CORNER, CORNER));
    }
    // SRCAND keeps the face inside the shape and leaves zero outside it and on the outline.
    b.Dc().BitBlt(0, 0, cx, cy, &a.Dc(), 0, 0, SRCAND);
    // The caption goes onto the masked face so that it is ORed in with it. bOwnFont chooses the
    // window's font, otherwise pFont is null.
    if (bCaption) DrawCaption(&b.Dc(), rcLocal, crText, bOwnFont ? GetFont() : nullptr);
    // The braces restore the screen DC's pen and brush before the pen is destroyed.
    CPen pen(PS_SOLID, 1, crBorder);
    {
        CGdiSelect selPen(*pDC, &pen);
        CGdiSelect selBrush(*pDC, ::GetStockObject(BLACK_BRUSH));
        // On the button itself the rounded shape is filled black and outlined in the border
        // colour; the corners outside the shape are not touched.
        pDC->RoundRect(&rc, CPoint(CORNER, CORNER));
    }
    // ORing with black leaves the other side unchanged: inside, black | face gives the face; on
    // the outline, border | 0 gives the border; in the corners, background | 0 gives the
    // background.
    pDC->BitBlt(rc.left, rc.top, cx, cy, &b.Dc(), 0, 0, SRCPAINT);
}

void CJButton::DrawItem(LPDRAWITEMSTRUCT pDrawItemStruct)
{
    if (!pDrawItemStruct) return;
    CDC* pDC = CDC::FromHandle(pDrawItemStruct->hDC);
    const CRect rc(pDrawItemStruct->rcItem);
    const UINT uState = pDrawItemStruct->itemState;
    // Priority is selected, then focus, then disabled. A pressed button that also has the focus
    // carries both ODS_SELECTED and ODS_FOCUS and is drawn as selected.
    const int nState = (uState & ODS_SELECTED) ? STATE_SELECTED
                       : (uState & ODS_FOCUS)  ? STATE_FOCUS
                       : (uState & ODS_DISABLED) ? STATE_DISABLED
                                                  : STATE_NORMAL;
    COLORREF crBorder, crText, crTop, crBottom;
    GetStateColors(nState, &crBorder, &crText, &crTop, &crBottom);
    switch (m_nDrawStyle) {
    // Style 1 builds the rectangular gradient and the caption offscreen, then copies them in one
    // blit.
    case 1: {
        COffscreen off(pDC, rc.Width(), rc.Height());
        const CRect rcLocal(0, 0, rc.Width(), rc.Height());
        FillGradient(&off.Dc(), rcLocal, crTop, crBottom);
        DrawCaption(&off.Dc(), rcLocal, crText, GetFont());
        pDC->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &off.Dc(), 0, 0, SRCCOPY);
        break;
    }
    // Style 2 draws the rounded gradient without a caption, then draws the caption straight onto
    // the button with pFont null.
    case 2:
        DrawRounded(pDC, rc, nState, nullptr, false, false);
        DrawCaption(pDC, rc, crText, nullptr);
        break;
    // Styles 3 and 4 copy a button-sized area from the top-left of the state bitmap, with no
    // scaling; style 4 adds a caption.
    case 3:
    case 4: {
        CBitmap* pBitmap = GetStateBitmap(nState);
        if (!pBitmap) break;
        const CSize sz = BitmapSize(pBitmap);
        CDC dcBitmap;
        dcBitmap.CreateCompatibleDC(pDC);
        CBitmap* pOld = dcBitmap.SelectObject(pBitmap);
        if (m_nDrawStyle == 4) {
            // Composing at bitmap size centres the caption on the bitmap rather than on the
            // button, then the button-sized area is copied out.
            COffscreen off(pDC, sz.cx, sz.cy);
            off.Dc().BitBlt(0, 0, sz.cx, sz.cy, &dcBitmap, 0, 0, SRCCOPY);
            DrawCaption(&off.Dc(), CRect(0, 0, sz.cx, sz.cy), crText, GetFont());
            pDC->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &off.Dc(), 0, 0, SRCCOPY);
        } else {
            pDC->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &dcBitmap, 0, 0, SRCCOPY);
        }
        dcBitmap.SelectObject(pOld);
        break;
    }
    // Styles 5 and 6 use the bitmap as the face of the rounded shape; only style 6 adds a caption,
    // in the window's font.
    case 5:
    case 6: {
        CBitmap* pBitmap = GetStateBitmap(nState);
        if (!pBitmap) break;
        DrawRounded(pDC, rc, nState, pBitmap, m_nDrawStyle == 6, true);
        break;
    }
    default:
        break;
    }
}

void CJButton::DeleteBitmaps()
{
    // DeleteObject on a CBitmap with no handle does nothing. Running this from both OnDestroy and
    // the destructor is therefore harmless, and it frees the bitmaps of a button that was never
    // created.
    for (auto& bitmap : m_bmpState) bitmap.DeleteObject();
}

void CJButton::OnDestroy()
{
    // The base handler runs first, then the state bitmaps are released with the window.
    CButton::OnDestroy();
    DeleteBitmaps();
}
