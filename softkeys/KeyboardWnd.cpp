// What both keyboards share.
#include "KeyboardWnd.h"

#include "KeyResources.h"

void CKeyboardWnd::SetReceiveWindow(CWnd* pWnd)
{
    // A null window keeps the current receiver rather than clearing it.
    if (pWnd != nullptr) m_hReceive = pWnd->m_hWnd;
}

BOOL CKeyboardWnd::CreateKeyboardWindow(CWnd* pParent, const RECT* pRect, BOOL bPopup, UINT nId)
{
    m_hReceive = nullptr;
    m_bPenDown = FALSE;
    m_rcPressed.SetRectEmpty();
    return CreateEx(0, KeyboardClassName(), L"", bPopup ? KEYBOARD_POPUP_STYLE : KEYBOARD_CHILD_STYLE, *pRect, pParent,
                    bPopup ? 0 : nId);
}

// The cursor is compared with the window rectangle in screen coordinates. Because m_bPenDown is
// cleared on leaving, this reports true only once for each press, and OnTimer's clean-up runs
// once.
bool CKeyboardWnd::PenLeftWindow()
{
    if (!m_bPenDown) return false;
    CPoint ptCursor;
    ::GetCursorPos(&ptCursor);
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    if (rcWindow.PtInRect(ptCursor)) return false;
    m_bPenDown = FALSE;
    return true;
}

void CKeyboardWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    // The typing has to reach the receive window.
    if (nState == WA_CLICKACTIVE && m_hReceive != nullptr) ::SetActiveWindow(m_hReceive);
}

void CKeyboardWnd::OnDestroy()
{
    CWnd::OnDestroy();
    KillTimer(PEN_WATCH_TIMER);
}
