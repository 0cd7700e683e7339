// CDisplayDlg: the screen shown in five plain colours, and the backlight
// level set from a slider through the backlight driver.
#pragma once

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CDisplayDlg : public CDialog
{
public:
    explicit CDisplayDlg(CProbeCalls& calls, CWnd* pParent = nullptr);
    ~CDisplayDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnColor();
    afx_msg void OnExit();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    void SetColour(COLORREF crColour);
    void ShowControls(int nShow);
    void CloseDriver();

    COLORREF m_crColour = 0x0000FF;
    HBRUSH m_hbrColour = nullptr;
    bool m_bCycling = false;
    HANDLE m_hBacklight = INVALID_HANDLE_VALUE;
};
