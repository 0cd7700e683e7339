// The Wi-Fi test and its network list.
#include "WifiDlg.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "WifiResources.h"

namespace {
// Module number that the power calls use for the Wi-Fi module.
constexpr int MODULE_WIFI = 3;
// See-through colour of the state strip. PaintStates in WifiResources.cpp fills the bitmap's
// background with the same value, so the image list built in OnInitDialog masks that background
// out.
constexpr COLORREF STATE_MASK = 0x808000;

// The Wi-Fi test's own test socket, shared by every opening in the process.
TcpPanelSocket s_wifiSocket;
// Sets the close button to IDC_WIFI_DISCONNECT, lets sends through without the connected check,
// reports socket errors without their code, makes NetSock's close event also grey the close
// button, and reports unknown NetSock events.
const TcpPanelStyle WIFI_PANEL = {IDC_WIFI_DISCONNECT, L"192.168.1.10", false, false, true, true};

// Every box carries the caption HwProbe; the tests read the boxes back as "HwProbe: text".
void Message(HWND hOwner, LPCTSTR pszText) { ::MessageBoxW(hOwner, pszText, L"HwProbe", MB_OK); }
}

// The panel gets s_wifiSocket, which every opening of this dialog shares, and the Winsock held by
// calls.
CWifyDlg::CWifyDlg(CProbeCalls& calls, CWifiProbeCalls& wifi, CWnd* pParent)
    : CDialog(IDD_WIFI, pParent), m_calls(calls), m_wifi(wifi), m_panel(*this, WIFI_PANEL, s_wifiSocket, calls.Winsock())
{
}

BEGIN_MESSAGE_MAP(CWifyDlg, CDialog)
    ON_BN_CLICKED(IDC_TCP_CONNECT, &CWifyDlg::OnConnect)
    ON_BN_CLICKED(IDC_WIFI_DISCONNECT, &CWifyDlg::OnDisconnect)
    ON_BN_CLICKED(IDC_TCP_SEND, &CWifyDlg::OnSend)
    ON_BN_CLICKED(IDC_TCP_SEND10K, &CWifyDlg::OnSend10K)
    ON_BN_CLICKED(IDC_TCP_CLEAR, &CWifyDlg::OnClear)
    ON_BN_CLICKED(IDC_WIFI_NETWORKS, &CWifyDlg::OnNetworks)
    ON_BN_CLICKED(IDC_WIFI_OK, &CWifyDlg::OnOkOrExit)
    ON_BN_CLICKED(IDC_WIFI_EXIT, &CWifyDlg::OnOkOrExit)
    ON_EN_SETFOCUS(IDC_TCP_SERVER_IP, &CWifyDlg::OnAddressFocus)
    ON_EN_SETFOCUS(IDC_TCP_SERVER_PORT, &CWifyDlg::OnAddressFocus)
    ON_MESSAGE(WM_ESOCK_NOTIFY, &CWifyDlg::OnEsockNotify)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CWifyDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The panel exchanges the address and port boxes after the dialog's own controls.
    m_panel.DoDataExchange(pDX);
}

BOOL CWifyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The card comes up on its own; the test does not wait for it.
    if (m_calls.GetWirelessPowerState(MODULE_WIFI) == 0) m_calls.OpenWirelessPower(MODULE_WIFI, TRUE);
    // The panel's set-up, with its 200 ms poll timer and Winsock, runs only after the power check
    // above.
    m_panel.SetUp();
    return TRUE;
}

void CWifyDlg::OnConnect()
{
    // A power state of 0 refuses Connect with a box, the same reading of 0 that OnInitDialog uses
    // to switch the module on.
    if (m_calls.GetWirelessPowerState(MODULE_WIFI) == 0) {
        Message(m_hWnd, L"Power is not opened");
        return;
    }
    m_panel.Connect();
}

void CWifyDlg::OnNetworks()
{
    if (m_calls.GetWirelessPowerState(MODULE_WIFI) == 0) {
        Message(m_hWnd, L"Power is not opened");
        return;
    }
    // The card name is fetched only to see that the service answers; the network list reads the
    // name again for itself.
    WCHAR szCard[35] = {};
    if (!m_wifi.InitService() || !m_wifi.GetWirelessCardName(szCard, 0)) {
        Message(m_hWnd, L"Not ready. Retry after 10 seconds");
        return;
    }
    WIFINetworkDlg dlg(m_wifi, this);
    dlg.DoModal();
}

void CWifyDlg::OnTimer(UINT_PTR nIdEvent)
{
    // Timer 100 is the panel's poll; every id, 100 included, is then passed on to CDialog.
    if (nIdEvent == CTcpClientPanel::POLL_TIMER) m_panel.Poll();
    CDialog::OnTimer(nIdEvent);
}

// The Wi-Fi power is left on.
void CWifyDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // Keyboard and font go first, then the wireless service ends, then the socket and Winsock; the
    // tests check that the service ends before Winsock is cleaned up.
    m_panel.TearDownKeyboard();
    m_wifi.ExitService();
    m_panel.TearDownSocket();
}

WIFINetworkDlg::WIFINetworkDlg(CWifiProbeCalls& wifi, CWnd* pParent) : CDialog(IDD_WIFI_NETWORKS, pParent), m_wifi(wifi)
{
    // Slots that the card never fills keep these values.
    for (WIFI_NETWORK_INFO& network : m_networks) {
        network = WIFI_NETWORK_INFO{};
        network.rssi = -200;
    }
}

BEGIN_MESSAGE_MAP(WIFINetworkDlg, CDialog)
    ON_BN_CLICKED(IDC_WIFI_CONNECT, &WIFINetworkDlg::OnConnect)
    ON_BN_CLICKED(IDC_WIFI_QUIT, &WIFINetworkDlg::OnQuit)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void WIFINetworkDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WIFI_LIST, m_list);
}

BOOL WIFINetworkDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Cuts four 16-pixel pictures from the 64 x 16 bitmap, with STATE_MASK see-through; the
    // WIFI_IMAGE_* values index them.
    m_images.Create(IDB_WIFI_STATES, 16, 1, STATE_MASK);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, L"Network", LVCFMT_LEFT, 80);
    m_list.InsertColumn(1, L"Signal", LVCFMT_LEFT, 80);
    m_list.InsertColumn(2, L"Descript", LVCFMT_LEFT, 80);
    // Without a card name no networks are read and the refresh timer is never started.
    if (!m_wifi.GetWirelessCardName(m_szCard, 0)) {
        Message(m_hWnd, L"WIFI error");
        return FALSE;
    }
    m_nCount = 0;
    // Rows first go in in table order with the in-range picture; Refresh then sets their texts and
    // pictures from a fresh read.
    if (ReadNetworks())
        for (UINT i = 0; i < m_nCount; ++i) m_list.InsertItem(int(i), m_networks[i].szSsid, WIFI_IMAGE_IN_RANGE);
    Refresh();
    SetTimer(REFRESH_TIMER, REFRESH_MS, nullptr);
    return TRUE;
}

bool WIFINetworkDlg::ReadNetworks()
{
    UINT nCount = 0;
    // The card writes at most MAX_NETWORKS records but may report a larger count.
    if (!m_wifi.GetAllNetworkInfo(m_szCard, m_networks, MAX_NETWORKS, &nCount)) return false;
    // A count of every network the card knows may exceed the table: the
    // table's records are the ones shown.
    m_nCount = std::min(nCount, MAX_NETWORKS);
    // The SSIDs are compared and shown as text.
    for (WIFI_NETWORK_INFO& network : m_networks) network.szSsid[std::size(network.szSsid) - 1] = L'\0';
    return true;
}

int WIFINetworkDlg::FindRow(const WCHAR* pszSsid) const
{
    // Returns the first row whose SSID matches exactly, or -1.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemText(i, 0) == pszSsid) return i;
    return -1;
}

void WIFINetworkDlg::Refresh()
{
    if (!ReadNetworks()) return;
    // Deletes rows whose SSID left the table. i stays put after a delete because the next row
    // moves into its place, so two neighbours that leave together are both removed.
    for (int i = 0; i < m_list.GetItemCount();) {
        const CString ssid = m_list.GetItemText(i, 0);
        bool bListed = false;
        for (UINT k = 0; k < m_nCount && !bListed; ++k) bListed = ssid == m_networks[k].szSsid;
        if (bListed) ++i;
        else m_list.DeleteItem(i);
    }
    WCHAR szActive[35] = {};
    // A failed query clears szActive.
    if (!m_wifi.GetCurrentActiveNetwork(m_szCard, szActive)) szActive[0] = L'\0';
    for (UINT k = 0; k < m_nCount; ++k) {
        const WIFI_NETWORK_INFO& network = m_networks[k];
        int nRow = FindRow(network.szSsid);
        // New SSIDs are appended at the end; a failed insert skips that network for this pass.
        if (nRow < 0) nRow = m_list.InsertItem(m_list.GetItemCount(), network.szSsid, WIFI_IMAGE_IN_RANGE);
        if (nRow < 0) continue;
        // For an out-of-range network, a preferred one gets the away picture; one that is not
        // preferred keeps whatever picture its row already has.
        if (!network.visible) {
            if (network.preferred) m_list.SetItem(nRow, 0, LVIF_IMAGE, nullptr, WIFI_IMAGE_AWAY, 0, 0, 0);
            m_list.SetItemText(nRow, 1, L"NO SIGNAL");
            m_list.SetItemText(nRow, 2, L"Invisible");
            continue;
        }
        WCHAR szSignal[16] = {};
        // The card's wording of the rssi is shown as returned; in the tests -75 reads LOW.
        m_list.SetItemText(nRow, 1, m_wifi.GetSignalDescript(network.rssi, szSignal));
        int nImage = WIFI_IMAGE_IN_RANGE;
        const WCHAR* pszState = network.preferred ? L"Preferred" : L"Visible";
        // Joined wins over joining. A joined network shows Connected with image 2; otherwise the
        // active network shows Connecting with image 1; otherwise it shows Preferred or Visible
        // with image 0.
        if (m_wifi.IsNetworkConnected(m_szCard, network.szSsid)) {
            nImage = WIFI_IMAGE_JOINED;
            pszState = L"Connected";
        } else if (std::wcscmp(szActive, network.szSsid) == 0) {
            nImage = WIFI_IMAGE_JOINING;
            pszState = L"Connecting";
        }
        m_list.SetItem(nRow, 0, LVIF_IMAGE, nullptr, nImage, 0, 0, 0);
        m_list.SetItemText(nRow, 2, pszState);
    }
}

void WIFINetworkDlg::OnConnect()
{
    // Only the first selected row counts.
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (pos == nullptr) return;
    const int nRow = m_list.GetNextSelectedItem(pos);
    if (nRow < 0 || nRow >= m_list.GetItemCount()) return;
    const CString ssid = m_list.GetItemText(nRow, 0);
    // A network that is already joined, or already being joined, is left alone.
    if (m_wifi.IsNetworkConnected(m_szCard, ssid)) return;
    WCHAR szActive[35] = {};
    if (!m_wifi.GetCurrentActiveNetwork(m_szCard, szActive)) szActive[0] = L'\0';
    if (ssid == szActive) return;
    // The network is made preferred only when it is not already, then moved to index 0 of the
    // preferred order so the card joins it. Connecting appears only when both steps succeed.
    if ((m_wifi.IsPreferredNetwork(m_szCard, ssid) || m_wifi.SetNetworkToPreferred(m_szCard, ssid)) &&
        m_wifi.SetNetworkPreferredOrder(m_szCard, ssid, 0))
        m_list.SetItemText(nRow, 2, L"Connecting");
}

void WIFINetworkDlg::OnTimer(UINT_PTR nIdEvent)
{
    // The list is read again every REFRESH_MS, 6000 ms.
    if (nIdEvent == REFRESH_TIMER) Refresh();
    CDialog::OnTimer(nIdEvent);
}

void WIFINetworkDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // The refresh timer is stopped together with the window.
    KillTimer(REFRESH_TIMER);
}
