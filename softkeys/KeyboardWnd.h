// CKeyboardWnd: what both keyboards share: the window they type into, the
// pen held down on a key and the key drawn pressed, the magnifier, whether
// the keyboard may hide itself, and a keyboard that never keeps the
// activation a tap gives it.
#pragma once

#include "CharMagnifier.h"
#include "ui/Afx.h"

class CKeyboardWnd : public CWnd
{
public:
    void SetReceiveWindow(CWnd* pWnd);
    void SetHidePermission(BOOL bDisable) { m_bCanHide = bDisable ? FALSE : TRUE; }
    CCharMagnifier& Magnifier() { return m_magnifier; }

protected:
    // Creates the window afresh: no receive window, the pen up, no key
    // pressed. A pop-up gets no control id.
    BOOL CreateKeyboardWindow(CWnd* pParent, const RECT* pRect, BOOL bPopup, UINT nId);
    // Whether the pen, held down on the keyboard, has gone off the window;
    // the pen then counts as lifted.
    bool PenLeftWindow();

    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnDestroy();

    BOOL m_bCanHide = TRUE;
    BOOL m_bPenDown = FALSE;
    HWND m_hReceive = nullptr;
    CRect m_rcPressed;
    CCharMagnifier m_magnifier;
};
