// CIrisDlg: the iris cameras' test: the live preview of one eye, a still of
// it on "Capture", and the switch between the left and the right camera.
#pragma once

#include <vector>

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CIrisDlg : public CDialog
{
public:
    explicit CIrisDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCapture();
    afx_msg void OnLeftIris();
    afx_msg void OnRightIris();
    afx_msg void OnDestroy();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    CRect ClientRectOf(UINT nId);
    void SwitchEye(int nEye);

    CProbeCalls& m_calls;
    CAM_SIZE_INFO m_info{};
    std::vector<BYTE> m_raw;
    std::vector<BYTE> m_decoded;
    int m_nEye = 1;   // 1 left, 0 right
};
