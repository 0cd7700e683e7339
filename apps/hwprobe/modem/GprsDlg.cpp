// The GPRS test dialog, with the TCP client panel that proves the link.
#include "GprsDlg.h"

#include <cstring>

#include "ModemResources.h"
#include "ModuleSetting.h"
#include "ProbeCalls.h"
#include "UtilBase.h"
#include "core/IniFile.h"
#include "ras/Ras.h"

namespace {
// Module number passed to the wireless power calls for the phone module.
constexpr int MODULE_GPRS = 2;
// Receive ticks go to the TCP panel, power-up ticks count the module's start, and state ticks
// refresh SIM, signal and link.
constexpr UINT_PTR TIMER_RECEIVE = 100;
constexpr UINT_PTR TIMER_POWER_UP = 101;
constexpr UINT_PTR TIMER_STATE = 102;
// The power-up count starts at 1 and grows by one each second. The tick that lifts it past
// POWER_UP_TICKS, the 14th, about 14 s after power-on, resets it and checks the SIM.
constexpr UINT POWER_UP_PERIOD_MS = 1000;
constexpr UINT STATE_PERIOD_MS = 4000;
constexpr int POWER_UP_TICKS = 14;
// Pin states that disable dialing: no usable SIM, or an inactive module.
constexpr int PIN_SIM_FAILURE = 3;
constexpr int PIN_INACTIVE = 4;
// The combo text is read into a buffer one longer than this, leaving room for the null.
constexpr int MODULE_TEXT_CHARS = 30;
// Size of the provider, network-type and description buffers; PollState forces each buffer's last
// character to null.
constexpr size_t INFO_TEXT_CHARS = 32;

// DIAL_ENTRY is the entry dialed, checked and hung up; GPRS_ENTRY is the one created if it is
// missing.
const WCHAR* const DIAL_ENTRY = L"My connection";
const WCHAR* const GPRS_ENTRY = L"GPRS";
// The carrier's access point for the entry "GPRS": a deployment value.
const WCHAR* const GPRS_MODEM_INIT = L"+cgdcont=1,\"IP\",\"cmnet\"";
const WCHAR* const MAIN_MENU_INI = L"/Windows/MainMenu.ini";
const WCHAR* const BASE = L"BASE";
const WCHAR* const PROGRAM = L"HwProbe";
// The GPRS test's own test socket, shared by every opening in the process,
// and how its panel differs from the Wi-Fi test's.
TcpPanelSocket s_gprsSocket;
const TcpPanelStyle GPRS_PANEL = {IDC_GPRS_CLOSE_SOCKET, L"192.168.1.20", true, true, false, false};
// The combo holds these in this order. Index 0 means no module: PollState skips it, and a failed
// save falls back to it.
const WCHAR* const MODULE_TYPES[] = {L"NONE", L"MC8775", L"MC5727", L"MC5725", L"EM5725"};

// Pairs a RAS dial state with the text the state line shows for it.
struct StateText {
    WPARAM wState;
    const WCHAR* pszText;
};
// States not listed here fall through to the switch in OnRasDialEvent.
constexpr StateText STATE_TEXTS[] = {{0, L"OpenPort"},         {1, L"PortOpened"},
                                     {2, L"ConnectDevice"},    {3, L"DeviceConnected"},
                                     {4, L"AllDevicesConnected"}, {5, L"Authenticate"},
                                     {12, L"AuthAck"},         {14, L"Authenticated"}};

// Turns the error value that comes with state 6 into a name; any code not listed gives
// AUTH_ERR_UNKNOWN.
const WCHAR* AuthErrorText(LPARAM lError)
{
    switch (lError) {
    case 646: return L"AUTH_ERR_REST_HOUR";
    case 647: return L"AUTH_ERR_ACCT_DISABLED";
    case 648: return L"AUTH_ERR_PWD_EXP";
    case 649: return L"AUTH_ERR_NO_DIALIN";
    case 709: return L"AUTH_ERR_CHG_PWD";
    default: return L"AUTH_ERR_UNKNOWN";
    }
}
}

// OK and Exit both end through the panel's EndWithOk, and focus on the server address or port
// fields is handed to the panel.
BEGIN_MESSAGE_MAP(CGprsDlg, CDialog)
    ON_BN_CLICKED(IDC_GPRS_DIAL, &CGprsDlg::OnBnClickedBynDial)
    ON_BN_CLICKED(IDC_GPRS_HANGUP, &CGprsDlg::OnHangup)
    ON_BN_CLICKED(IDC_GPRS_SETTING, &CGprsDlg::OnSetting)
    ON_BN_CLICKED(IDC_GPRS_OK, &CGprsDlg::OnOk)
    ON_BN_CLICKED(IDC_GPRS_EXIT, &CGprsDlg::OnOk)
    ON_CBN_SELCHANGE(IDC_GPRS_MODULE, &CGprsDlg::OnModuleChanged)
    ON_BN_CLICKED(IDC_TCP_CONNECT, &CGprsDlg::OnServerConnect)
    ON_BN_CLICKED(IDC_GPRS_CLOSE_SOCKET, &CGprsDlg::OnCloseSocket)
    ON_BN_CLICKED(IDC_TCP_SEND, &CGprsDlg::OnSend)
    ON_BN_CLICKED(IDC_TCP_SEND10K, &CGprsDlg::OnSend10K)
    ON_BN_CLICKED(IDC_TCP_CLEAR, &CGprsDlg::OnClear)
    ON_EN_SETFOCUS(IDC_TCP_SERVER_IP, &CGprsDlg::OnAddressFocus)
    ON_EN_SETFOCUS(IDC_TCP_SERVER_PORT, &CGprsDlg::OnAddressFocus)
    ON_MESSAGE(WM_ESOCK_NOTIFY, &CGprsDlg::OnEsockNotify)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CGprsDlg::CGprsDlg(CProbeCalls& calls, CModemProbeCalls& modem, CWnd* pParent)
    : CDialog(IDD_GPRS, pParent), m_calls(calls), m_modem(modem), m_panel(*this, GPRS_PANEL, s_gprsSocket, calls.Winsock())
{
}

// The panel's own controls are exchanged after the base class's.
void CGprsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    m_panel.DoDataExchange(pDX);
}

// If the control does not exist, the call does nothing.
void CGprsDlg::Enable(UINT nId, bool bEnable)
{
    if (HWND hItem = ::GetDlgItem(m_hWnd, int(nId))) ::EnableWindow(hItem, bEnable ? TRUE : FALSE);
}

// At most MODULE_TEXT_CHARS characters are read, so longer text is cut. An empty string comes back
// when nothing is selected.
CString CGprsDlg::SelectedModule()
{
    WCHAR szText[MODULE_TEXT_CHARS + 1] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_GPRS_MODULE, szText, MODULE_TEXT_CHARS + 1);
    return CString(szText);
}

BOOL CGprsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Before the module is powered or its entry made: a refusal is the
    // first thing the tester sees.
    m_panel.StartWinsock();
    const HWND hModule = ::GetDlgItem(m_hWnd, IDC_GPRS_MODULE);
    for (const WCHAR* pszType : MODULE_TYPES) ::SendMessageW(hModule, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszType));

    // A power state below 1 counts as off. Power is switched on, dialing is disabled, and the
    // count starts at 1 so the power-up timer checks the SIM later.
    if (m_calls.GetWirelessPowerState(MODULE_GPRS) < 1) {
        m_calls.OpenWirelessPower(MODULE_GPRS, 1);
        SetState(L"Open power,wait..");
        Enable(IDC_GPRS_DIAL, false);
        m_nPowerUpCount = 1;
    } else {
        // The module is already powered: a SIM failure or an inactive module disables dialing, and
        // an existing link enables hang-up. Otherwise the buttons keep their resource state.
        const int nPinState = m_modem.GetPhonePinState();
        if (nPinState == PIN_SIM_FAILURE) {
            SetState(L"No SIM card");
            Enable(IDC_GPRS_DIAL, false);
        } else if (nPinState == PIN_INACTIVE) {
            SetState(L"Inactive Module");
            Enable(IDC_GPRS_DIAL, false);
        } else if (m_modem.IsEntryConnected(DIAL_ENTRY)) {
            Enable(IDC_GPRS_DIAL, false);
            Enable(IDC_GPRS_HANGUP, true);
            SetState(L"Connected");
        }
    }

    // The entry is zeroed and its dwSize set before the lookup. A nonzero result is taken to mean
    // the entry is missing, and it is then created with *99# and the modem init string.
    RASENTRY entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    BYTE config[RAS_DEVCONFIG_SIZE] = {};
    if (m_modem.GetEntryProperties(GPRS_ENTRY, &entry, config) != 0)
        m_modem.CreateDialEntry(GPRS_ENTRY, L"SW ATPPP Modem", L"*99#", GPRS_MODEM_INIT, L"G", L"G", L"G", nullptr,
                                nullptr, nullptr);

    // The timers start only after the panel is set up, so their first ticks find it ready.
    m_panel.SetUp();
    SetTimer(TIMER_POWER_UP, POWER_UP_PERIOD_MS, nullptr);
    SetTimer(TIMER_STATE, STATE_PERIOD_MS, nullptr);

    // The selection comes from PhoneModule, and an absent key defaults to NONE. CB_FINDSTRING with
    // -1 searches the whole list for an item starting with the text, case-insensitively. A value
    // under 2 characters, or one not found, leaves nothing selected, and a missing file selects
    // index 0.
    CIniFile ini(MAIN_MENU_INI);
    if (ini.IsLoaded()) {
        const std::wstring module = ini.GetString(BASE, L"PhoneModule", L"NONE");
        if (module.size() >= 2) {
            const LRESULT nFound = ::SendMessageW(hModule, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(module.c_str()));
            if (nFound >= 0) ::SendMessageW(hModule, CB_SETCURSEL, WPARAM(nFound), 0);
        }
    } else {
        ::SendMessageW(hModule, CB_SETCURSEL, 0, 0);
    }
    return TRUE;
}

BOOL CGprsDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and the terminal's code 3 would end the test by accident.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    // RAS dial progress arrives through the message loop and is handled here, before normal
    // dispatch.
    if (pMsg->message == WM_RASDIALEVENT) {
        OnRasDialEvent(pMsg->wParam, pMsg->lParam);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// A listed state shows its text, and state 6 shows the error name from lError. Connected enables
// the TCP connect button and starts the connection management service, Disconnected reverses the
// buttons, and anything else shows the raw numbers.
void CGprsDlg::OnRasDialEvent(WPARAM wState, LPARAM lError)
{
    for (const StateText& state : STATE_TEXTS) {
        // Returns on the first match, so the switch below sees only unlisted states.
        if (state.wState == wState) return SetState(state.pszText);
    }
    switch (wState) {
    case 6: SetState(AuthErrorText(lError)); return;
    case RASCS_Connected:
        SetState(L"Connected");
        Enable(IDC_TCP_CONNECT, true);
        Enable(IDC_GPRS_DIAL, false);
        Enable(IDC_GPRS_HANGUP, true);
        m_modem.StartConnMgtSvc();
        return;
    case RASCS_Disconnected:
        SetState(L"Disconnected");
        Enable(IDC_TCP_CONNECT, false);
        Enable(IDC_GPRS_DIAL, true);
        Enable(IDC_GPRS_HANGUP, false);
        return;
    default: {
        CString text;
        // For example, state 20 with error 0 shows "wParam=20,lParam=0".
        text.Format(L"wParam=%d,lParam=%d", int(wState), int(lError));
        SetState(text);
    }
    }
}

// The order is SIM check, then do nothing if already connected, then dial if powered, else check
// whether power can be opened and switch it on.
void CGprsDlg::OnBnClickedBynDial()
{
    RetailMsg(L"CGprsDlg::OnBnClickedBynDial............1");
    const int nPinState = m_modem.GetPhonePinState();
    if (nPinState == PIN_SIM_FAILURE) return SetState(L"No SIM card or inactive");
    if (nPinState == PIN_INACTIVE) return SetState(L"Inactive Module");
    RetailMsg(L"CGprsDlg::OnBnClickedBynDial............2");
    if (m_modem.IsEntryConnected(DIAL_ENTRY)) return;
    RetailMsg(L"CGprsDlg::OnBnClickedBynDial............3");
    if (m_calls.GetWirelessPowerState(MODULE_GPRS) > 0) {
        // The handle is cleared and any earlier link on the entry hung up, so Dial starts fresh.
        m_hConnection = nullptr;
        m_modem.HangupEntryConnection(DIAL_ENTRY);
        RetailMsg(L"CGprsDlg::OnBnClickedBynDial............4");
        const int nResult = m_modem.Dial(m_hWnd, &m_hConnection, DIAL_ENTRY, L"*99#", nullptr, nullptr, nullptr, nullptr);
        RetailMsg(L"CGprsDlg::OnBnClickedBynDial............5");
        // On a nonzero result a box appears and dialing stays enabled.
        if (nResult == 0) Enable(IDC_GPRS_DIAL, false);   // the dial's events report its progress
        else ::MessageBoxW(m_hWnd, L"Dial Error", PROGRAM, MB_OK);
        return;
    }
    // A zero from CanOpenModulePower stops the power-on and shows the low-voltage box.
    if (m_calls.CanOpenModulePower(MODULE_GPRS) == 0) {
        ::MessageBoxW(m_hWnd, L"Low voltage,cannot open", PROGRAM, MB_OK);
        return;
    }
    RetailMsg(L"CGprsDlg::OnBnClickedBynDial............6");
    m_calls.OpenWirelessPower(MODULE_GPRS, 1);
    SetState(L"Open power,wait..");
    Enable(IDC_GPRS_DIAL, false);
}

void CGprsDlg::OnHangup()
{
    // Link keeping off, without the service hanging up or powering off.
    m_modem.StopConnMgtSvc(0, 0);
    // The handle is refreshed from the entry, and hang-up is called only when a connection exists.
    // The buttons and state line are reset either way.
    m_hConnection = m_modem.GetEntryConnection(DIAL_ENTRY);
    if (m_hConnection != nullptr) m_modem.HangupEntryConnection(DIAL_ENTRY);
    Enable(IDC_GPRS_HANGUP, false);
    Enable(IDC_GPRS_DIAL, true);
    SetState(L"Disconnected");
}

// Other timers go to the base class. All three are ignored while the modal settings dialog runs,
// so the module is not queried meanwhile.
void CGprsDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_RECEIVE && nIdEvent != TIMER_POWER_UP && nIdEvent != TIMER_STATE)
        return CDialog::OnTimer(nIdEvent);
    if (m_bSettingOpen == 1) return;
    if (nIdEvent == TIMER_POWER_UP) {
        // A count of 0 means no power-up is being timed.
        if (m_nPowerUpCount == 0) return;
        if (++m_nPowerUpCount <= POWER_UP_TICKS) return;
        m_nPowerUpCount = 0;
        const int nPinState = m_modem.GetPhonePinState();
        if (nPinState == PIN_SIM_FAILURE) SetState(L"No SIM card");
        else if (nPinState == PIN_INACTIVE) SetState(L"Inactive Module");
        return;
    }
    // TIMER_STATE and TIMER_RECEIVE are separate ids, so a tick runs at most one of these two.
    if (nIdEvent == TIMER_STATE) PollState();
    if (nIdEvent == TIMER_RECEIVE) m_panel.Poll();
}

void CGprsDlg::OnServerConnect()
{
    if (!m_modem.IsEntryConnected(DIAL_ENTRY)) {
        ::MessageBoxW(m_hWnd, L"GPRS not ready.Dial first!", PROGRAM, MB_OK);
        return;
    }
    m_panel.Connect();
}

void CGprsDlg::OnCloseSocket() { m_panel.Close(); }
void CGprsDlg::OnSend() { m_panel.Send(); }
void CGprsDlg::OnSend10K() { m_panel.Send10K(); }
void CGprsDlg::OnClear() { m_panel.Clear(); }
void CGprsDlg::OnAddressFocus() { m_panel.OnAddressFocus(); }
LRESULT CGprsDlg::OnEsockNotify(WPARAM wParam, LPARAM lParam) { return m_panel.OnEsockNotify(wParam, lParam); }

void CGprsDlg::PollState()
{
    // Nothing is polled when NONE (index 0) is selected or while the power-up count runs. With no
    // selection (CB_ERR) the poll still goes ahead.
    const LRESULT nSelected = ::SendMessageW(::GetDlgItem(m_hWnd, IDC_GPRS_MODULE), CB_GETCURSEL, 0, 0);
    if (nSelected == 0 || m_nPowerUpCount != 0) return;
    const int nPinState = m_modem.GetPhonePinState();
    // A SIM failure shows "Nothing available" for the signal and stops here.
    if (nPinState == PIN_SIM_FAILURE) {
        Enable(IDC_GPRS_DIAL, false);
        SetState(L"No SIM card");
        SetDlgItemText(IDC_GPRS_SIGNAL, L"Nothing available");
        return;
    }
    // An inactive module still gets its signal line, but the link-state part below is skipped.
    if (nPinState == PIN_INACTIVE) {
        Enable(IDC_GPRS_DIAL, false);
        SetState(L"Inactive Module");
    }
    int nSignal = 0;
    WCHAR szProvider[INFO_TEXT_CHARS] = {};
    WCHAR szNetType[INFO_TEXT_CHARS] = {};
    // When both calls return 0, the signal line and link state are left as they were; a nonzero
    // from either one goes on.
    if (m_modem.GetPhoneInfo2(&nSignal, szProvider, szNetType, nullptr) == 0 && m_modem.GetPhoneSignals(&nSignal) == 0)
        return;
    WCHAR szDescription[INFO_TEXT_CHARS] = {};
    m_modem.GetPhoneSignalDescription(nSignal, szDescription);
    // Each buffer is ended in its last slot in case the library filled it to the end.
    szProvider[INFO_TEXT_CHARS - 1] = szNetType[INFO_TEXT_CHARS - 1] = szDescription[INFO_TEXT_CHARS - 1] = L'\0';
    CString line;
    // For example, signal 18 gives "18,<description>,<net type>,<provider>".
    line.Format(L"%d,%s,%s,%s", nSignal, szDescription, szNetType, szProvider);
    SetDlgItemText(IDC_GPRS_SIGNAL, line);
    if (nPinState == PIN_INACTIVE) return;
    // Connected shows the link. With no connection handle it shows Disconnected. A handle that is
    // not connected while the service runs shows Auto connecting, and any other case changes
    // nothing.
    if (m_modem.IsEntryConnected(DIAL_ENTRY)) {
        SetState(L"Connected");
        Enable(IDC_GPRS_HANGUP, true);
        Enable(IDC_GPRS_DIAL, false);
    } else if (m_modem.GetEntryConnection(DIAL_ENTRY) == nullptr) {
        SetState(L"Disconnected");
        Enable(IDC_GPRS_DIAL, true);
        Enable(IDC_GPRS_HANGUP, false);
    } else if (m_modem.IsConnMgtSvcStarted() != 0) {
        // A link that exists but is down while the service keeps it.
        SetState(L"Auto connecting");
        Enable(IDC_GPRS_DIAL, false);
        Enable(IDC_GPRS_HANGUP, false);
    }
}

void CGprsDlg::OnModuleChanged()
{
    // The file is let go before any message box, which waits for the user.
    bool bLoaded = false, bSaved = false;
    {
        // Inner scope: the file is saved and closed before any box below is shown.
        CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
        bLoaded = ini.IsLoaded();
        if (bLoaded) {
            // Writes the selected combo text, cut to MODULE_TEXT_CHARS characters.
            ini.SetString(BASE, L"PhoneModule", SelectedModule().GetString());
            bSaved = ini.Save();
        }
    }
    if (!bLoaded) {
        ::MessageBoxW(m_hWnd, L"windows/MainMenu.ini not exist!Copy First!", PROGRAM, MB_OK);
        return;
    }
    // After a save the signal line is cleared and the module re-initialized. A failed save moves
    // the combo back to NONE without writing the file.
    if (bSaved) {
        SetDlgItemText(IDC_GPRS_SIGNAL, L"");
        m_modem.InitPhoneModule();   // the device library takes the new type
    } else {
        ::SendMessageW(::GetDlgItem(m_hWnd, IDC_GPRS_MODULE), CB_SETCURSEL, 0, 0);
        ::MessageBoxW(m_hWnd, L"windows/MainMenu.ini cannot be write!", PROGRAM, MB_OK);
    }
}

void CGprsDlg::OnSetting()
{
    // An empty selection is treated as NONE.
    CString module = SelectedModule();
    if (module.IsEmpty()) module = L"NONE";
    if (module == L"NONE") {
        ::MessageBoxW(m_hWnd, L"Select a module first!", PROGRAM, MB_OK);
        return;
    }
    if (m_calls.GetWirelessPowerState(MODULE_GPRS) == 0) {
        ::MessageBoxW(m_hWnd, L"Open power first!", PROGRAM, MB_OK);
        return;
    }
    if (m_modem.IsEntryConnected(DIAL_ENTRY)) {
        ::MessageBoxW(m_hWnd, L"Hangup first!", PROGRAM, MB_OK);
        return;
    }
    // Set only around the modal run, pausing this dialog's timers until the settings dialog
    // returns.
    m_bSettingOpen = 1;
    CModuleSetting dlg(m_calls, m_modem, this);
    dlg.SetModuleName(module);
    dlg.DoModal();
    m_bSettingOpen = 0;
}

void CGprsDlg::OnOk() { m_panel.EndWithOk(); }

// The timers are killed after the base class's destroy, and the panel is torn down last.
void CGprsDlg::OnDestroy()
{
    CDialog::OnDestroy();
    KillTimer(TIMER_RECEIVE);
    KillTimer(TIMER_POWER_UP);
    KillTimer(TIMER_STATE);
    m_panel.TearDown();
}
