// CHwProbeDlg: the test menu, one button per device test; each test dialog
// lives for one modal run.
#pragma once

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CHwProbeDlg : public CDialog
{
public:
    explicit CHwProbeDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnMenuButton(UINT nId);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    // The refusal text of a press, or null when the test may open.
    const wchar_t* Refusal(UINT nId);
    void RunTest(UINT nId);

    CProbeCalls& m_calls;
    HICON m_hIcon = nullptr;
    bool m_bPortrait = true;
};
