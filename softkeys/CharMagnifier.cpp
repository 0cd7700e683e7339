// The key magnifier.
#include "CharMagnifier.h"

#include "KeyResources.h"

BEGIN_MESSAGE_MAP(CCharMagnifier, CBitmapShapedWnd)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CCharMagnifier::Create(CWnd* pParent, const RECT& rect, UINT nId, CBitmap* pBitmap, COLORREF crTransparent)
{
    // Fails with FALSE before anything changes when the bitmap is missing or empty. The shape
    // bitmap is set before CreateEx because OnCreate calls FitToBitmap during creation.
    if (pBitmap == nullptr || pBitmap->m_hObject == nullptr) return FALSE;
    SetShapeBitmap(pBitmap, crTransparent);
    // An owned pop-up, so that it can stand above the keyboard's own edge.
    return CreateEx(0, KeyboardClassName(), L"", MAGNIFIER_STYLE, rect, pParent, nId);
}

void CCharMagnifier::SetFont(CFont* pFont, COLORREF crText, int nGrow)
{
    if (pFont == nullptr || pFont->m_hObject == nullptr) return;
    // Any earlier copy is deleted first, so each call replaces the font instead of piling up GDI
    // fonts.
    m_font.DeleteObject();
    LOGFONT lf{};
    pFont->GetLogFont(&lf);
    // Negative heights are character heights: they grow away from zero too.
    lf.lfHeight = lf.lfHeight < 1 ? lf.lfHeight - nGrow : lf.lfHeight + nGrow;
    m_font.CreateFontIndirect(&lf);
    m_crText = crText;
}

void CCharMagnifier::ShowOverKey(const CRect& rcKey)
{
    CRect rcMagnifier;
    GetWindowRect(&rcMagnifier);
    const int nWidth = rcMagnifier.Width();
    const int nHeight = rcMagnifier.Height();
    // Centred across the key: a 30-pixel-wide key under the 48-pixel pop-up gives nLeft =
    // rcKey.left - 9.
    int nLeft = rcKey.left - (nWidth - rcKey.Width()) / 2;
    // Example: for a 30-pixel-high key and the 48-pixel pop-up, nTop = rcKey.top - 48 - 9, so the
    // pop-up's bottom edge sits 9 pixels above the key's top.
    int nTop = rcKey.top - nHeight - (nHeight - rcKey.Height()) / 2;
    // Only the left and top edges are checked, and a negative coordinate becomes 2, not 0.
    if (nLeft < 0) nLeft = 2;
    if (nTop < 0) nTop = 2;
    MoveWindow(nLeft, nTop, nWidth, nHeight, TRUE);
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNOACTIVATE);
}

void CCharMagnifier::SetCharacter(wchar_t c)
{
    if (c == m_chCharacter && IsWindowVisible()) return;
    m_chCharacter = c;
    Invalidate();
}

int CCharMagnifier::OnCreate(LPCREATESTRUCT pCreateStruct)
{
    if (CWnd::OnCreate(pCreateStruct) == -1) return -1;
    FitToBitmap();
    return 0;
}

BOOL CCharMagnifier::OnEraseBkgnd(CDC* pDC)
{
    PaintBitmap(pDC);
    return TRUE;
}

void CCharMagnifier::OnPaint()
{
    CPaintDC dc(this);
    // The member font is selected only once SetFont has created it; until then nullptr is passed.
    CGdiSelect selFont(dc, m_font.m_hObject ? &m_font : nullptr);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_crText);
    CRect rcClient;
    GetClientRect(&rcClient);
    // An ampersand alone would be taken for a prefix mark.
    const wchar_t szAmpersand[] = L"&&";
    const wchar_t szOne[2] = {m_chCharacter, L'\0'};
    dc.DrawText(m_chCharacter == L'&' ? szAmpersand : szOne, -1, &rcClient, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
