// The Wi-Fi information dialog and its export.
#include "WifiDlg.h"

#include <cwchar>
#include <iterator>

#include "UtilBase.h"
#include "ui/WinGdi.h"

namespace {
// Colour the state pictures are painted on and the image list treats as see-through. The same
// value goes to PaintStates and to m_images.Create, so the background around the bars is never
// drawn.
constexpr COLORREF STATE_MASK = 0x808000;
constexpr WPARAM KEY_ENTER = 13, KEY_ESCAPE = 27, KEY_BREAK = 3;

// Control layout in dialog units. Connect and Advance start disabled, and only OnClickList ever
// enables Connect, so with no rows to click it stays grey.
const DLGITEMDATA ITEMS[] = {
    {IDC_WIFI_LIST, L"SysListView32", L"", 2, 2, 136, 74,
     WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, 0},
    {IDC_STATIC, L"STATIC", L"IP", 4, 80, 36, 10, WS_VISIBLE | SS_LEFT, 0},
    {IDC_WIFI_IP, L"STATIC", L"0.0.0.0", 42, 80, 94, 10, WS_VISIBLE | SS_CENTER, 0},
    {IDC_STATIC, L"STATIC", L"Mask", 4, 91, 36, 10, WS_VISIBLE | SS_LEFT, 0},
    {IDC_WIFI_MASK, L"STATIC", L"0.0.0.0", 42, 91, 94, 10, WS_VISIBLE | SS_CENTER, 0},
    {IDC_STATIC, L"STATIC", L"Gateway", 4, 102, 36, 10, WS_VISIBLE | SS_LEFT, 0},
    {IDC_WIFI_GATEWAY, L"STATIC", L"0.0.0.0", 42, 102, 94, 10, WS_VISIBLE | SS_CENTER, 0},
    {IDC_WIFI_CONNECT, L"BUTTON", L"Connect", 2, 116, 44, 16, WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_WIFI_ADVANCE, L"BUTTON", L"Advance..", 48, 116, 44, 16, WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_WIFI_QUIT, L"BUTTON", L"Quit", 94, 116, 44, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
// No caption bar: the text only names the window.
const DLGTEMPLATEDATA WIFI_DIALOG = {IDD_WIFI_DIALOG, WS_POPUP | WS_VISIBLE, 0, 0, 0, 140, 136, L"WIFI",
                                     L"MS Shell Dlg", 8, ITEMS, UINT(std::size(ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&WIFI_DIALOG};

// Draws nBars rising bars in the 16-pixel cell that starts at nLeft. Bar i spans x from nLeft+2+3i
// to nLeft+4+3i and y from 13-3i to 14. With four bars, i = 3 gives {nLeft+11, 4, nLeft+13, 14},
// so the tallest bar is 10 pixels high and every bar ends inside its cell.
void PaintBars(HDC hdc, int nLeft, int nBars, COLORREF cr)
{
    // One brush serves all the bars and is deleted after the loop, so each call creates and frees
    // exactly one GDI object.
    HBRUSH hbr = CreateSolidBrush(cr);
    for (int i = 0; i < nBars; ++i) {
        const RECT rc{nLeft + 2 + i * 3, 13 - i * 3, nLeft + 4 + i * 3, 14};
        FillRect(hdc, &rc, hbr);
    }
    DeleteObject(hbr);
}

// Four 16 x 16 pictures on the see-through colour: in range, joining,
// joined, preferred but out of range.
void PaintStates(HDC hdc, int cx, int cy)
{
    // The whole strip is filled with STATE_MASK first, so every pixel not under a bar becomes
    // transparent once the image list takes the strip.
    const RECT rc{0, 0, cx, cy};
    HBRUSH hbrMask = CreateSolidBrush(STATE_MASK);
    FillRect(hdc, &rc, hbrMask);
    DeleteObject(hbrMask);
    // The cells at x = 0, 16, 32 and 48 match WIFI_IMAGE_VISIBLE, CONNECTING, CONNECTED and AWAY
    // (0 to 3), because the image list cuts the strip into 16-pixel images in order. The last cell
    // gets a single bar.
    PaintBars(hdc, 0, 4, 0xC0C0C0);
    PaintBars(hdc, 16, 4, 0x00C8FF);
    PaintBars(hdc, 32, 4, 0x00E600);
    PaintBars(hdc, 48, 1, 0x4040C0);
}

const UIBITMAPRESOURCE BITMAPS[] = {{IDB_WIFI_STATES, nullptr, 0, 64, 16, PaintStates}};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)),
                               nullptr, 0, nullptr, 0};
}

void RegisterWifiResources()
{
    // The static's initialiser runs only on the first call, so later calls do nothing. A FALSE
    // result is kept rather than retried.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}

CWifiDlg::CWifiDlg(CWnd* pParent) : CColorBkDialog(IDD_WIFI_DIALOG, pParent)
{
    SetDlgNameKey(L"WifiDlg");
    // Each slot is reset and given rssi -200, lower than any value the signal tests put in a class
    // above NO SIGNAL.
    for (WIFI_NETWORK_INFO& network : m_networks) {
        network = WIFI_NETWORK_INFO{};
        network.rssi = -200;
    }
}

// Routes the refresh timer, destruction, the three buttons and a click on the list to the handlers
// below.
BEGIN_MESSAGE_MAP(CWifiDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_WIFI_CONNECT, &CWifiDlg::OnConnect)
    ON_BN_CLICKED(IDC_WIFI_ADVANCE, &CWifiDlg::OnAdvance)
    ON_BN_CLICKED(IDC_WIFI_QUIT, &CWifiDlg::OnQuit)
    ON_NOTIFY(NM_CLICK, IDC_WIFI_LIST, &CWifiDlg::OnClickList)
END_MESSAGE_MAP()

void CWifiDlg::DoDataExchange(CDataExchange* pDX)
{
    CColorBkDialog::DoDataExchange(pDX);
    // Attaches the members to the template's controls. m_list and the buttons can be used only
    // after this has run.
    DDX_Control(pDX, IDC_WIFI_LIST, m_list);
    DDX_Control(pDX, IDC_WIFI_CONNECT, m_connect);
    DDX_Control(pDX, IDC_WIFI_ADVANCE, m_advance);
    DDX_Control(pDX, IDC_WIFI_QUIT, m_quit);
}

BOOL CWifiDlg::OnInitDialog()
{
    // The base call comes first because the members attached in DoDataExchange are used right
    // below.
    CColorBkDialog::OnInitDialog();
    m_pLangIni = g_pLangIni;
    TranslateControls();
    SetDlgFont(g_nFontSize);
    SetBkColor(0x3C3C3C);
    SetTextColor(0x00FF00);
    CreateBigFont(2, TRUE);
    CreateSmallFont(1, FALSE);
    m_bTransparentStatic = m_bTransparentButton = m_bDrawFrame = m_bDrawTopStrip = TRUE;
    // The three address labels take the small font. An item that is not found is skipped by the
    // null check.
    for (UINT nId : {IDC_WIFI_IP, IDC_WIFI_MASK, IDC_WIFI_GATEWAY})
        if (CWnd* pStatic = GetDlgItem(int(nId))) pStatic->SetFont(&m_fontSmall);
    m_connect.SetFont(&m_fontBig);
    m_advance.SetFont(&m_fontBig);
    m_quit.SetFont(&m_fontBig);

    // With a zero power state nothing below runs: the list gets no columns, no rows and no timer.
    // The dialog still opens after the message box, as the module-off test shows.
    if (PW_GetWirelessPowerState(3) != 0) {
        // Cuts the painted strip into 16-pixel images with STATE_MASK as the see-through colour.
        // Refresh then picks an image per row by its WIFI_IMAGE_* index.
        m_images.Create(IDB_WIFI_STATES, 16, 1, STATE_MASK);
        m_list.SetImageList(&m_images, LVSIL_SMALL);
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        m_list.InsertColumn(0, TranslateText(L"Network"), LVCFMT_LEFT, 80);
        m_list.InsertColumn(1, TranslateText(L"Signal"), LVCFMT_LEFT, 60);
        m_list.InsertColumn(2, TranslateText(L"Description"), LVCFMT_LEFT, 80);
        // Index 0 picks the first card; the tests show index 1 fails with a single card. The
        // service started here is stopped in OnDestroy.
        if (WIFI_InitService() && WIFI_GetWirelessCardName(m_szCard, 0)) {
            UINT nCount = 0;
            // Rows are first laid down in the order the fetch returns them. Refresh fetches again
            // straight away, so signal and state show without waiting for the first tick.
            if (WIFI_GetAllNetworkInfo(m_szCard, m_networks, MAX_NETWORKS, &nCount))
                for (UINT i = 0; i < nCount; ++i) m_list.InsertItem(int(i), m_networks[i].szSsid);
            Refresh();
            // From here Refresh runs every REFRESH_MS (6000) milliseconds until OnDestroy kills
            // the timer.
            SetTimer(REFRESH_TIMER, REFRESH_MS, nullptr);
        } else {
            Message(L"Not ready.Wait and retry");
        }
    } else {
        Message(L"Power is not open");
    }
    return TRUE;
}

// Enter, Escape and Break never close this dialog: its own buttons do.
BOOL CWifiDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->wParam == KEY_ENTER || pMsg->wParam == KEY_ESCAPE || pMsg->wParam == KEY_BREAK) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CWifiDlg::Message(LPCTSTR pszText)
{
    // The caption is always WIFI and the text goes through TranslateText. The dialog test records
    // this as "WIFI: Power is not open".
    AfxMessageBoxEx(TranslateText(pszText), L"WIFI", MB_OK, 0);
}

int CWifiDlg::FindRow(const WCHAR* pszSsid) const
{
    // Compares the whole text of column 0, so "Office" does not match "Office-2". Returns the
    // first matching row, or -1. The scan is linear and runs once per network on every refresh.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemText(i, 0) == pszSsid) return i;
    return -1;
}

void CWifiDlg::Refresh()
{
    UINT nCount = 0;
    // On a failed fetch (the tests show one when nothing is in range) the rows and addresses from
    // the last refresh stay as they are.
    if (!WIFI_GetAllNetworkInfo(m_szCard, m_networks, MAX_NETWORKS, &nCount)) return;
    auto isListed = [&](const CString& ssid) {
        for (UINT k = 0; k < nCount; ++k)
            if (ssid == m_networks[k].szSsid) return true;
        return false;
    };
    // A row that moves up into a deleted one's place is looked at again, so
    // two vanished networks side by side both go in one pass.
    for (int i = 0; i < m_list.GetItemCount();) {
        if (!isListed(m_list.GetItemText(i, 0))) m_list.DeleteItem(i);
        else ++i;
    }
    WCHAR szCurrent[34] = {};
    if (!WIFI_GetCurrentActiveNetwork(m_szCard, szCurrent)) szCurrent[0] = L'\0';
    for (UINT k = 0; k < nCount; ++k) {
        const WIFI_NETWORK_INFO& network = m_networks[k];
        int nRow = FindRow(network.szSsid);
        // A network not yet listed is appended at the end. That is why a preferred network out of
        // range, such as Home in the dialog test, shows below the scanned ones. A failed insert
        // gives -1 and that network is skipped.
        if (nRow < 0) nRow = m_list.InsertItem(m_list.GetItemCount(), network.szSsid);
        if (nRow < 0) continue;
        if (network.visible) {
            WCHAR szSignal[16] = {};
            m_list.SetItemText(nRow, 1, WIFI_GetSignalDescript(network.rssi, szSignal));
            int nImage = WIFI_IMAGE_VISIBLE;
            const WCHAR* pszState = network.preferred ? L"Preferred" : L"Visible";
            // Connected outranks joining. The network the card is joining, with its link not yet
            // up, reads Connecting with image 1. Once WIFI_IsNetworkConnected reports it, the next
            // refresh shows Connected with image 2; otherwise the row reads Preferred or Visible
            // with image 0.
            if (WIFI_IsNetworkConnected(m_szCard, network.szSsid)) {
                nImage = WIFI_IMAGE_CONNECTED;
                pszState = L"Connected";
            } else if (std::wcscmp(szCurrent, network.szSsid) == 0) {
                nImage = WIFI_IMAGE_CONNECTING;
                pszState = L"Connecting";
            }
            m_list.SetItem(nRow, 0, LVIF_IMAGE, nullptr, nImage, 0, 0, 0);
            m_list.SetItemText(nRow, 2, TranslateText(pszState));
        } else {
            // Only a preferred network gets the away picture (image 3). The signal column is set
            // to NO SIGNAL without calling WIFI_GetSignalDescript.
            if (network.preferred) m_list.SetItem(nRow, 0, LVIF_IMAGE, nullptr, WIFI_IMAGE_AWAY, 0, 0, 0);
            m_list.SetItemText(nRow, 1, L"NO SIGNAL");
            m_list.SetItemText(nRow, 2, TranslateText(L"Invisible"));
        }
    }
    WCHAR szIp[16] = L"0.0.0.0", szMask[16] = L"0.0.0.0", szGateway[16] = L"0.0.0.0";
    if (WIFI_GetAdapterIPInfo(m_szCard, szIp, szMask, szGateway) == 0) {
        SetDlgItemText(IDC_WIFI_IP, szIp);
        SetDlgItemText(IDC_WIFI_MASK, szMask);
        SetDlgItemText(IDC_WIFI_GATEWAY, szGateway);
    }
}

void CWifiDlg::OnClickList(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (pos == nullptr) return;
    const int nRow = m_list.GetNextSelectedItem(pos);
    // A second click on the same row returns here, so Connect's state is checked again only after
    // another row is picked in between. The dialog test taps row 1 and then row 0 for this reason.
    if (nRow < 0 || nRow == m_nLastSelected) return;
    m_nLastSelected = nRow;
    const CString ssid = m_list.GetItemText(nRow, 0);
    // Connect is enabled only for a row whose network is not connected.
    m_connect.EnableWindow(WIFI_IsNetworkConnected(m_szCard, ssid) == 0);
}

void CWifiDlg::OnConnect()
{
    // The row may have gone with a refresh since it was chosen.
    if (m_nLastSelected < 0 || m_nLastSelected >= m_list.GetItemCount()) return;
    const CString ssid = m_list.GetItemText(m_nLastSelected, 0);
    if (WIFI_IsNetworkConnected(m_szCard, ssid)) return;
    WCHAR szCurrent[34] = {};
    // A network the card is already joining is left alone, so pressing Connect on it changes
    // nothing (the dialog test's first tap, on Lab).
    if (WIFI_GetCurrentActiveNetwork(m_szCard, szCurrent) && ssid == szCurrent) return;
    // A network not yet preferred is added first, which puts it in front, and is then moved to
    // index 0 in either case. The card joins the first preferred network, so the row reads
    // Connecting until a refresh finds the link. The row is relabelled only when both calls
    // succeed.
    if ((WIFI_IsPreferredNetwork(m_szCard, ssid) || WIFI_SetNetworkToPreferred(m_szCard, ssid)) &&
        WIFI_SetNetworkPreferredOrder(m_szCard, ssid, 0))
        m_list.SetItemText(m_nLastSelected, 2, TranslateText(L"Connecting"));
}

// Unlike Message, this text is not passed through TranslateText.
void CWifiDlg::OnAdvance() { AfxMessageBoxEx(L"Not ready!", L"WIFI", MB_OK, 0); }

// OnCancel ends the modal loop. Besides WM_CLOSE this is the way out, since PreTranslateMessage
// drops Enter and Escape.
void CWifiDlg::OnQuit() { OnCancel(); }

void CWifiDlg::OnTimer(UINT_PTR nIdEvent)
{
    // Other timer ids go straight to the base handler.
    if (nIdEvent == REFRESH_TIMER) Refresh();
    CColorBkDialog::OnTimer(nIdEvent);
}

void CWifiDlg::OnDestroy()
{
    // The timer is killed and the service stopped on every close, even when OnInitDialog never
    // started them. The next opening starts the service afresh.
    CColorBkDialog::OnDestroy();
    m_images.DeleteImageList();
    KillTimer(REFRESH_TIMER);
    WIFI_ExitService();
}

extern "C" void WIFI_ShowDetailInfoDlg(void) noexcept
{
    // Switches MFC's module state to this library's for the duration of the call, so the dialog
    // and its resources resolve in this module rather than the caller's.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Resources are registered before the dialog object is built from IDD_WIFI_DIALOG.
    RegisterWifiResources();
    LoadLanguageIni();
    CWifiDlg dlg;
    // DoModal blocks until the dialog closes. Its return value is not used.
    dlg.DoModal();
}
