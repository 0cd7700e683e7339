// CCharMagnifier: the pop-up that shows the key under the pen enlarged,
// shaped by its bitmap (the pixels of the transparent colour are cut out).
#pragma once

#include "ui/Afx.h"

class CCharMagnifier : public CBitmapShapedWnd
{
public:
    CCharMagnifier() = default;
    using CBitmapShapedWnd::Create;

    // 0 without a bitmap. The window is created hidden.
    BOOL Create(CWnd* pParent, const RECT& rect, UINT nId, CBitmap* pBitmap, COLORREF crTransparent);
    // Takes a copy of the font grown by nGrow units; nothing for a null font.
    void SetFont(CFont* pFont, COLORREF crText, int nGrow);
    // Moves the pop-up over the key (screen coordinates): centred on it
    // across, its lower part over the key's top, kept off the screen's left
    // and top edges; then shows it without taking the activation.
    void ShowOverKey(const CRect& rcKey);
    // Repaints only when the character changes or the window is hidden.
    void SetCharacter(wchar_t c);
    wchar_t GetCharacter() const { return m_chCharacter; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT pCreateStruct);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
    COLORREF m_crText = 0x000000;
    wchar_t m_chCharacter = L' ';
};
