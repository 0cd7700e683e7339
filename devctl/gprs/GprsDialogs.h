// CGprsDlg: the GPRS status, refreshed every six seconds (power, link and
// address, signal, technology, operator). CGprsConnectionDlg: user name,
// password and APN of the entry "GPRS", the SIM PIN, the APN list kept in
// "/Windows/MainMenu.ini", the dial with its progress, and link keeping.
#pragma once

#include "ColorBkDialog.h"
#include "DevCtl.h"
#include "JButton.h"
#include "ras/Ras.h"

class CGprsDlg : public CColorBkDialog
{
public:
    explicit CGprsDlg(CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnConnection();
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    void SetTranslated(UINT nId, LPCTSTR pszText) { SetDlgItemText(int(nId), TranslateText(pszText)); }

    PHONE_INFO m_info{};
    CJButton m_btnConnection;
    CJButton m_btnQuit;
};

class CGprsConnectionDlg : public CColorBkDialog
{
public:
    explicit CGprsConnectionDlg(CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnConnect();
    afx_msg void OnDisconnect();
    afx_msg void OnNew();
    afx_msg void OnModify();
    afx_msg void OnSave();
    afx_msg void OnEditFocus();
    afx_msg void OnListChange();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ShowDialState(WPARAM wState);
    void WriteApnPresets();
    void LoadApnList(const CString& current);
    void Message(LPCTSTR pszText, LPCTSTR pszCaption);
    void Enable(UINT nId, bool bEnable);
    CString ItemText(UINT nId, int nMaxChars);
    CString ButtonText(UINT nId);

    HRASCONN m_hConnection = nullptr;
    CJButton m_btnConnect, m_btnDisconnect, m_btnQuit, m_btnNew, m_btnModify, m_btnSave;
    CString m_strName, m_strPassword;
    CString m_strApn;   // the APN line the entry "GPRS" had when last read
    RASDIALPARAMS m_params{};
};
