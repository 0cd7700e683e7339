// CFingerDlg: the finger camera test: the live preview, a frozen still on
// "Capture", the raw still saved to the storage card.
#pragma once

#include "CameraLayout.h"

class CFingerDlg : public CCameraTestDlg
{
public:
    explicit CFingerDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCapture();
    afx_msg void OnSave();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()
};

// The open finger test window; F4 closes it.
extern HWND g_hFingerWnd;
