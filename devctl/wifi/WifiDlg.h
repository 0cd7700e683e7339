// CWifiDlg: the networks the card sees or prefers, with their signal and
// state, refreshed every six seconds; Connect makes the chosen network the
// card's first preferred one. Below the list, the card's addresses.
#pragma once

#include "ColorBkDialog.h"
#include "DevCtl.h"
#include "JButton.h"

enum : UINT {
    IDD_WIFI_DIALOG = 11000,
    IDB_WIFI_STATES = 11003,
    IDC_WIFI_LIST = 11000,
    IDC_WIFI_CONNECT = 11002,
    IDC_WIFI_ADVANCE = 11003,
    IDC_WIFI_QUIT = 11006,
    IDC_WIFI_IP = 11008,
    IDC_WIFI_MASK = 11009,
    IDC_WIFI_GATEWAY = 11010,
};

// Images of the state strip.
enum : int { WIFI_IMAGE_VISIBLE = 0, WIFI_IMAGE_CONNECTING = 1, WIFI_IMAGE_CONNECTED = 2, WIFI_IMAGE_AWAY = 3 };

class CWifiDlg : public CColorBkDialog
{
public:
    static constexpr UINT MAX_NETWORKS = 16;
    static constexpr UINT_PTR REFRESH_TIMER = 100;
    static constexpr UINT REFRESH_MS = 6000;

    explicit CWifiDlg(CWnd* pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnConnect();
    afx_msg void OnAdvance();
    afx_msg void OnQuit();
    afx_msg void OnClickList(NMHDR* pNotify, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    int FindRow(const WCHAR* pszSsid) const;
    void Message(LPCTSTR pszText);

    CImageList m_images;
    WCHAR m_szCard[34] = {};
    WIFI_NETWORK_INFO m_networks[MAX_NETWORKS];
    int m_nLastSelected = -1;
    CJButton m_connect;
    CJButton m_advance;
    CJButton m_quit;
    CListCtrl m_list;
};

// Adds the dialog's template and pictures to the library's resources (once).
void RegisterWifiResources();
