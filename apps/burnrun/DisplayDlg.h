// CDisplayDlg: the screen filled with red, green, blue, white and black, a
// second each.
#pragma once

#include "AutoCheckDlg.h"

class CDisplayDlg : public CAutoCheckDlg
{
public:
    explicit CDisplayDlg(CBurnCalls& calls);

    COLORREF Colour() const { return m_crColour; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    void SetColour(COLORREF crColour);

    COLORREF m_crColour = 0x0000FF;
    CBrush m_brush;
    BOOL m_bCycling = FALSE;
};
