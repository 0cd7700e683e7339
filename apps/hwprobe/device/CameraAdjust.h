// CCameraAdjust: one finger sensor calibration per press of "Start", with
// its outcome and, on the models that report them, its measured values.
#pragma once

#include "DeviceTests.h"
#include "ui/Afx.h"

class CCameraAdjust : public CDialog
{
public:
    explicit CCameraAdjust(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnStart();
    afx_msg void OnExit();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CDeviceProbeCalls& m_calls;
};

// The text of a calibration result code ("" for codes without one).
const WCHAR* CalibrationResultText(int nResult);
