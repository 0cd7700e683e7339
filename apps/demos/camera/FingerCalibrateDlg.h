// CFingerCalibrateDlg: runs the finger sensor calibration with its preview in
// the picture area and shows what it measured.
#pragma once

#include "ColorBkDialog.h"
#include "DemosCalls.h"

class CFingerCalibrateDlg : public CColorBkDialog
{
public:
    explicit CFingerCalibrateDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCalibrate();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void EnableControl(UINT nId, BOOL bEnable);

    CDemosCalls& m_calls;
    CCameraDemoCalls& m_camera;
    CAM_CALIB_PARAM m_param{};
};

// The word for a calibration result code; empty for codes beyond the known.
const wchar_t* CalibrationResultText(int nResult);
