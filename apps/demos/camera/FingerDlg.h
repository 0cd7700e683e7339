// CFingerDlg: the finger menu: the sensor calibration, the finger capture
// and the Bluetooth transfer, each a modal dialog of its own.
#pragma once

#include "ColorBkDialog.h"
#include "DemosCalls.h"

class CFingerDlg : public CColorBkDialog
{
public:
    explicit CFingerDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCalibrate();
    afx_msg void OnCapture();
    afx_msg void OnBluetooth();
    DECLARE_MESSAGE_MAP()

private:
    CDemosCalls& m_calls;
};
