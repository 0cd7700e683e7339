// CPowerDlg: switches the four wireless modules, shows the mains and the two
// batteries every two seconds, and switches between the batteries.
#pragma once

#include "ProbeCalls.h"
#include "core/Sync.h"
#include "ui/Afx.h"

class CPowerDlg : public CDialog
{
public:
    explicit CPowerDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnGps();
    afx_msg void OnBluetooth();
    afx_msg void OnWifi();
    afx_msg void OnGprs();
    afx_msg void OnUseMainBattery();
    afx_msg void OnUseBackupBattery();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    void RefreshChecks();
    void ShowStatus();
    void StartSlowSwitch(int nLength, LPTHREAD_START_ROUTINE pfnWorker, UINT nWaitMs);
    void RefuseLowVoltage(UINT nCheckId);

    CProbeCalls& m_calls;
    HANDLE m_hProgress = nullptr;
    MODULE_POWER_STATE m_state{};
    BOOL m_bMainBattery = TRUE;
    BOOL m_bBackupBattery = FALSE;
    BOOL m_bBusy = FALSE;   // a battery question is open
    SYSTEM_POWER_STATUS_EX2 m_status{};
};
