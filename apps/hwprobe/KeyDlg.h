// CKeyDlg: the keypad test: a picture of the 41 keys in which every key
// press lights its key and shows its label, and a field to type into.
#pragma once

#include "KeyTable.h"
#include "ProbeCalls.h"
#include "ui/Afx.h"

class CKeyDlg : public CDialog
{
public:
    explicit CKeyDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnClear();
    afx_msg void OnExit();
    afx_msg void OnEditSetFocus();
    afx_msg void OnEditKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    void ShowKey(UINT nKey);
    void DrawKey(CDC& dc, const KeyTestEntry& entry);
    void DrawGradient(CDC& dc, const CRect& rc, COLORREF crTop, COLORREF crBottom);

    CFont m_fontBold;
    bool m_bShift = false;
    bool m_bSwallowEnter = true;
    CRect m_rcPicture;
};
