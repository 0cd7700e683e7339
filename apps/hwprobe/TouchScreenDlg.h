// CTouchScreenDlg: the stylus draws red lines inside a framed area; the
// strokes are not kept, so "Clear" (any repaint) erases them.
#pragma once

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CTouchScreenDlg : public CDialog
{
public:
    explicit CTouchScreenDlg(CProbeCalls& calls, CWnd* pParent = nullptr);
    ~CTouchScreenDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnClear();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    HPEN m_hRedPen = nullptr;
    HPEN m_hBlackPen = nullptr;
    CRect m_rcArea;
    bool m_bPenDown = false;
    CPoint m_ptLast{0, 0};   // 0, 0: no point to draw from
};
