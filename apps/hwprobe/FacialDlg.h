// CFacialDlg: the face camera test: the live preview, a frozen still on
// "Capture" taken with the camera's light on, the raw still saved to the
// storage card.
#pragma once

#include "CameraLayout.h"

class CFacialDlg : public CCameraTestDlg
{
public:
    explicit CFacialDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCapture();
    afx_msg void OnSave();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()
};

// The open face test window; F4 closes it.
extern HWND g_hFacialWnd;

// The face camera's light, as its driver reads it from the registry.
void SetFaceLight(DWORD dwOn);
