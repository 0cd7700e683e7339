// CMagCardDlg: polls the magnetic-stripe reader every 500 ms and shows the
// tracks of each swiped card, with an on-screen keyboard for its fields.
#pragma once

#include "ColorBkDialog.h"
#include "DemosCalls.h"

class CMagCardDlg : public CColorBkDialog
{
public:
    enum Mode { MODE_MAGNETIC = 0, MODE_CONTACTLESS = 1, MODE_CONTACT = 2 };
    CMagCardDlg(CDemosCalls& calls, Mode mode, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnKeyboard();
    afx_msg void OnBatch();
    afx_msg void OnFieldFocus();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void PollMagnetic();
    void EnableControls(std::initializer_list<int> ids, BOOL bEnable);

    CDemosCalls& m_calls;
    Mode m_mode;
    int m_hReader = -1;
    DWORD m_dwOpenedAt = 0;
    int m_nFailedOpens = 0;
    CFont m_fontKeyboard;
};
