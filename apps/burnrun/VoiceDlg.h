// CVoiceDlg: the loudspeaker played louder and louder, once a second.
#pragma once

#include "AutoCheckDlg.h"

class CVoiceDlg : public CAutoCheckDlg
{
public:
    explicit CVoiceDlg(CBurnCalls& calls);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    DECLARE_MESSAGE_MAP()

private:
    void PlayUnlessOff();

    CSliderCtrl m_slider;
};
