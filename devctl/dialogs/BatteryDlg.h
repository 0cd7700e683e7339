// CBatteryDlg: mains, main and backup battery with voltage and charge,
// refreshed every three seconds, and the switch to the backup battery with
// its five-minute countdown. CPowerMsgDlg: the low-battery message with a
// picture of the charge, whose OK can wait for the charge to come back.
#pragma once

#include "ColorBkDialog.h"
#include "JButton.h"
#include "devices/Power.h"

class CBatteryDlg : public CColorBkDialog
{
public:
    explicit CBatteryDlg(BOOL bTopmost, CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnSwitchBattery();
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    void OfferBackupBattery();
    void StopCountdown();

    BOOL m_bTopmost;
    BOOL m_bDoubleBattery = FALSE;
    int m_nCountdown = 0;
    // 1 while the button offers the backup battery (the main one is in use).
    int m_nSwitchState = 1;
    SYSTEM_POWER_STATUS_EX2 m_status{};
    CJButton m_btnSwitch;
    CJButton m_btnQuit;
    CJButton m_btnPowerSave;
};

class CPowerMsgDlg : public CColorBkDialog
{
public:
    CPowerMsgDlg(const WCHAR* pszMessage, BOOL bTopmost, BOOL bOkAtOnce, int nEnablePercent, CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bTopmost;
    BOOL m_bOkAtOnce = TRUE;
    int m_nEnablePercent = 0;
    BOOL m_bTimerStarted = FALSE;
    CString m_strMessage;
    CJButton m_btnOk;
};

// The picture of template 11005 that shows a charge in percent, and the
// message colour that goes with it (the dialog's own text colour above 44 %).
struct ChargePicture {
    UINT nIdControl;
    COLORREF crText;
};
ChargePicture ChargePictureFor(int nPercent, COLORREF crDefault);
