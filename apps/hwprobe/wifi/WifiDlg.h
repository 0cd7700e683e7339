// CWifyDlg: the Wi-Fi test. It powers the Wi-Fi module, carries the TCP
// client panel over the wireless LAN and opens the network list
// (WIFINetworkDlg), from which a network is moved to the head of the card's
// preferred list so that the card joins it.
#pragma once

#include "ProbeCalls.h"
#include "TcpClientPanel.h"
#include "WifiTests.h"
#include "ui/Afx.h"

class CWifyDlg : public CDialog
{
public:
    CWifyDlg(CProbeCalls& calls, CWifiProbeCalls& wifi, CWnd* pParent = nullptr);

    const CTcpClientPanel& Panel() const { return m_panel; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnConnect();
    afx_msg void OnDisconnect() { m_panel.Close(); }
    afx_msg void OnSend() { m_panel.Send(); }
    afx_msg void OnSend10K() { m_panel.Send10K(); }
    afx_msg void OnClear() { m_panel.Clear(); }
    afx_msg void OnAddressFocus() { m_panel.OnAddressFocus(); }
    afx_msg void OnNetworks();
    afx_msg void OnOkOrExit() { m_panel.EndWithOk(); }
    afx_msg LRESULT OnEsockNotify(WPARAM wParam, LPARAM lParam) { return m_panel.OnEsockNotify(wParam, lParam); }
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CProbeCalls& m_calls;
    CWifiProbeCalls& m_wifi;
    CTcpClientPanel m_panel;
};

class WIFINetworkDlg : public CDialog
{
public:
    static constexpr UINT MAX_NETWORKS = 16;
    static constexpr UINT_PTR REFRESH_TIMER = 100;
    static constexpr UINT REFRESH_MS = 6000;

    WIFINetworkDlg(CWifiProbeCalls& wifi, CWnd* pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnConnect();
    afx_msg void OnQuit() { EndDialog(IDOK); }
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    // The card's networks into the table; false when the card gave none.
    bool ReadNetworks();
    int FindRow(const WCHAR* pszSsid) const;

    CWifiProbeCalls& m_wifi;
    WCHAR m_szCard[35] = {};
    WIFI_NETWORK_INFO m_networks[MAX_NETWORKS];
    UINT m_nCount = 0;
    CListCtrl m_list;
    CImageList m_images;
};
