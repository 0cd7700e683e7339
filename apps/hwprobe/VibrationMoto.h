// CVibrationMoto: the vibrator switched on and off by hand.
#pragma once

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CVibrationMoto : public CDialog
{
public:
    explicit CVibrationMoto(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    afx_msg void OnStart();
    afx_msg void OnStop();
    DECLARE_MESSAGE_MAP()

private:
    CProbeCalls& m_calls;
};
