// The shared behaviour of the automatic test dialogs.
#include "AutoCheckDlg.h"

BOOL g_bSoundOff = FALSE;

CAutoCheckDlg::CAutoCheckDlg(UINT nIdTemplate, CBurnCalls& calls, BOOL bSwallowEnterEscape)
    : CDialog(nIdTemplate), m_calls(calls), m_bSwallowEnterEscape(bSwallowEnterEscape)
{
}

BOOL CAutoCheckDlg::PreTranslateMessage(MSG* pMsg)
{
    // Nobody is at the terminal during a burn-in: a stray Enter or Escape
    // (a key held down, a docking cradle's keys) must not end a test early.
    if (m_bSwallowEnterEscape && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CAutoCheckDlg::PlaceOnTop() { SetWindowPos(&CWnd::wndTop, 0, 0, 240, 320, SWP_SHOWWINDOW); }
