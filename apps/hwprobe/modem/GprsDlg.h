// CGprsDlg: the GPRS test: powers the phone module, shows SIM, signal and
// link state, dials and hangs up the entry "My connection", chooses the
// module type the whole system reads, and opens the module settings.
#pragma once

#include "ModemTests.h"
#include "ui/Afx.h"
#include "wifi/TcpClientPanel.h"

class CProbeCalls;

class CGprsDlg : public CDialog
{
public:
    CGprsDlg(CProbeCalls& calls, CModemProbeCalls& modem, CWnd* pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnBnClickedBynDial();
    afx_msg void OnHangup();
    afx_msg void OnSetting();
    afx_msg void OnModuleChanged();
    afx_msg void OnOk();
    afx_msg void OnServerConnect();
    afx_msg void OnCloseSocket();
    afx_msg void OnSend();
    afx_msg void OnSend10K();
    afx_msg void OnClear();
    afx_msg void OnAddressFocus();
    afx_msg LRESULT OnEsockNotify(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void OnRasDialEvent(WPARAM wState, LPARAM lError);
    void PollState();
    void SetState(const WCHAR* pszText) { SetDlgItemText(IDC_STATE_LINE, pszText); }
    void Enable(UINT nId, bool bEnable);
    CString SelectedModule();

    static constexpr int IDC_STATE_LINE = 1017;

    CProbeCalls& m_calls;
    CModemProbeCalls& m_modem;
    int m_nPowerUpCount = 0;            // seconds since this dialog powered the module; 0 idle
    HRASCONN m_hConnection = nullptr;   // of the last dial or hang-up
    int m_bSettingOpen = 0;             // 1 while the module settings run
    CTcpClientPanel m_panel;            // proves the link
};
