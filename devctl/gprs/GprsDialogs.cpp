// The GPRS status dialog (GPRS_ShowDetailInfoDlg) and the connection dialog
// it opens.
#include "GprsDialogs.h"

#include <cstring>
#include <string>

#include "GprsResources.h"
#include "SoftKeys.h"
#include "UtilBase.h"
#include "core/IniFile.h"
#include "core/Strings.h"

namespace {
// Refresh() runs once from OnInitDialog, then on every tick of this timer (6000 ms, so every six
// seconds) until OnDestroy kills it.
constexpr UINT_PTR REFRESH_TIMER = 100;
constexpr UINT REFRESH_MS = 6000;
// Module number passed to PW_GetWirelessPowerState when reading the GPRS radio's power.
constexpr int MODULE_GPRS = 2;
// PHONE_GetPhonePinState results that OnConnect acts on. Any other value lets the dial go ahead
// without a PIN.
constexpr int PIN_REQUIRED = 1;
constexpr int PIN_SIM_FAILURE = 3;
constexpr int PIN_INACTIVE = 4;
// Character cap on the APN line read back from an existing entry's device configuration. A freshly
// created entry is capped only by the configuration size.
constexpr size_t MODIFIER_MAX_CHARS = 300;
// LoadApnList reads at most this many keys ("1" to "32") from the APN section.
constexpr int APN_KEYS = 32;
// Name of the single RAS phonebook entry that both dialogs read, create, dial and hang up.
const WCHAR* const GPRS_ENTRY = L"GPRS";
const WCHAR* const GPRS_DEVICE = L"SW ATPPP Modem";
const WCHAR* const GPRS_NUMBER = L"*99#";
// Device modifier line written when the entry is created and stored as preset "1".
const WCHAR* const DEFAULT_APN_LINE = L"+cgdcont=1,\"IP\",\"cmnet\"";
// Text put into the APN edit by New, so the user only fills in the name between the last quotes.
const WCHAR* const EMPTY_APN_LINE = L"+cgdcont=1,\"IP\",\"\"";
// The two further presets: APNs of other carriers.
const WCHAR* const PRESET_APN_LINES[] = {DEFAULT_APN_LINE, L"+cgdcont=1,\"IP\",\"internet\"",
                                         L"+cgdcont=1,\"IP\",\"cmwap\""};
// Settings file holding the APN list. It is opened afresh by WriteApnPresets, LoadApnList and
// OnSave, and never kept open.
const WCHAR* const MAIN_MENU_INI = L"/Windows/MainMenu.ini";
const WCHAR* const APN_SECTION = L"GPRS_APN";

// Enter, Escape and Break never close DevCtl's dialogs: their buttons do.
bool IsSwallowedKey(const MSG* pMsg) { return pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3; }

// Maps a dial progress state, as received in WM_RASDIALEVENT, to the untranslated text shown in
// the status line.
struct DialStateText {
    WPARAM wState;
    const WCHAR* pszText;
};
// States missing from this table show an empty status text (see ShowDialState).
constexpr DialStateText DIAL_STATES[] = {{0, L"OpenPort"},       {1, L"PortOpened"},      {2, L"ConnectDevice"},
                                         {3, L"DeviceConnected"}, {4, L"AllDevicesConnected"}, {5, L"Authenticate"},
                                         {6, L"Authorization error"}, {12, L"AuthAck"},   {14, L"Authenticated"},
                                         {RASCS_Connected, L"Connected"}, {RASCS_Disconnected, L"Disconnected"}};
}

// ---- CGprsDlg ----

BEGIN_MESSAGE_MAP(CGprsDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_GPRS_CONNECTION, &CGprsDlg::OnConnection)
END_MESSAGE_MAP()

CGprsDlg::CGprsDlg(CWnd* pParent) : CColorBkDialog(IDD_GPRS_STATUS, pParent)
{
    // Both dialogs register the shared templates in their constructors, because DoModal looks up
    // the IDD template. The registration itself runs only once.
    RegisterGprsDialogResources();
    SetDlgNameKey(L"GprsDlg");
    // Starts the signal at -1 so the info holds a defined value before PHONE_GetPhoneInfo first
    // fills it.
    m_info.signal = -1;
}

BOOL CGprsDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    // The language file must be set before TranslateControls, which translates the template
    // captions through it.
    m_pLangIni = g_pLangIni;
    TranslateControls();
    SetDlgFont(g_nFontSize);
    SetBkColor(0x3C3C3C);
    SetFrameColor(0xC0C0C0);
    SetTextColor(0x00E600);
    CreateBigFont(2, TRUE);
    CreateSmallFont(1, FALSE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;

    m_btnConnection.SubclassDlgItem(IDC_GPRS_CONNECTION, this);
    m_btnQuit.SubclassDlgItem(IDC_GPRS_QUIT, this);
    m_btnConnection.SetFont(&m_fontBig);
    m_btnQuit.SetFont(&m_fontBig);
    // Value fields get the small font while buttons get the big one. Missing items are skipped.
    for (UINT nId : {IDC_GPRS_STATE, IDC_GPRS_IPADDR, IDC_GPRS_SIGNAL, IDC_GPRS_NETWORK, IDC_GPRS_PROVIDER})
        if (CWnd* pValue = GetDlgItem(int(nId))) pValue->SetFont(&m_fontSmall);

    // The first refresh fills the fields immediately instead of leaving the template texts for six
    // seconds.
    Refresh();
    SetTimer(REFRESH_TIMER, REFRESH_MS, nullptr);
    return TRUE;
}

BOOL CGprsDlg::PreTranslateMessage(MSG* pMsg)
{
    if (IsSwallowedKey(pMsg)) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CGprsDlg::Refresh()
{
    // Power state 0 means off and 1 means on. Any other value is treated as "not read", and the
    // fields keep whatever they last showed.
    const int nPower = PW_GetWirelessPowerState(MODULE_GPRS);
    if (nPower == 0) {
        SetTranslated(IDC_GPRS_STATE, L"POWER OFF");
        for (UINT nId : {IDC_GPRS_IPADDR, IDC_GPRS_SIGNAL, IDC_GPRS_NETWORK, IDC_GPRS_PROVIDER})
            SetTranslated(nId, L"NONE");
        m_btnConnection.EnableWindow(FALSE);
        return;
    }
    if (nPower != 1) return;   // the power state was not read
    // Signal, network and provider only change when the phone info could be read. Otherwise the
    // previous values stay on screen.
    if (PHONE_GetPhoneInfo(&m_info)) {
        WCHAR szClass[32] = {};
        PHONE_GetPhoneSignalDescription(m_info.signal, szClass);
        SetDlgItemText(IDC_GPRS_SIGNAL, szClass);
        SetDlgItemText(IDC_GPRS_NETWORK, m_info.szNetType);
        SetDlgItemText(IDC_GPRS_PROVIDER, m_info.szOperator);
    }
    // Connection is enabled on every refresh with power on, undoing the disable done while power
    // was off.
    m_btnConnection.EnableWindow(TRUE);
    HRASCONN hConnection = GPRS_GetEntryConnection(GPRS_ENTRY);
    // Only a result of exactly 1 counts as connected. In that case the address field is left
    // unchanged if the IP cannot be read.
    if (GPRS_IsConnected(hConnection) == 1) {
        SetTranslated(IDC_GPRS_STATE, L"CONNECTED");
        WCHAR szIp[RAS_MaxIpAddress + 1] = {};
        if (GPRS_GetConnectionIP(hConnection, szIp)) SetDlgItemText(IDC_GPRS_IPADDR, szIp);
    } else {
        SetTranslated(IDC_GPRS_STATE, L"NOT CONNECT");
        SetTranslated(IDC_GPRS_IPADDR, L"NONE");
    }
}

void CGprsDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == REFRESH_TIMER) Refresh();
    else CColorBkDialog::OnTimer(nIdEvent);
}

void CGprsDlg::OnConnection()
{
    // The next refresh shows what the connection dialog changed.
    CGprsConnectionDlg dialog(this);
    dialog.DoModal();
}

void CGprsDlg::OnDestroy()
{
    CColorBkDialog::OnDestroy();
    KillTimer(REFRESH_TIMER);
}

extern "C" void GPRS_ShowDetailInfoDlg(void) noexcept
{
    // Switches MFC to this module's state so the modal dialog and its resources are resolved in
    // this DLL, not in the calling program.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CGprsDlg dialog;
    dialog.DoModal();
}

// ---- CGprsConnectionDlg ----

BEGIN_MESSAGE_MAP(CGprsConnectionDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_CONN_CONNECT, &CGprsConnectionDlg::OnConnect)
    ON_BN_CLICKED(IDC_CONN_DISCONNECT, &CGprsConnectionDlg::OnDisconnect)
    ON_BN_CLICKED(IDC_CONN_NEW, &CGprsConnectionDlg::OnNew)
    ON_BN_CLICKED(IDC_CONN_MODIFY, &CGprsConnectionDlg::OnModify)
    ON_BN_CLICKED(IDC_CONN_SAVE, &CGprsConnectionDlg::OnSave)
    ON_EN_SETFOCUS(IDC_CONN_PIN, &CGprsConnectionDlg::OnEditFocus)
    ON_EN_SETFOCUS(IDC_CONN_NAME, &CGprsConnectionDlg::OnEditFocus)
    ON_EN_SETFOCUS(IDC_CONN_PASSWORD, &CGprsConnectionDlg::OnEditFocus)
    ON_EN_SETFOCUS(IDC_CONN_APN, &CGprsConnectionDlg::OnEditFocus)
    ON_LBN_SELCHANGE(IDC_CONN_LIST, &CGprsConnectionDlg::OnListChange)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CGprsConnectionDlg::CGprsConnectionDlg(CWnd* pParent) : CColorBkDialog(IDD_GPRS_CONNECTION, pParent)
{
    RegisterGprsDialogResources();
    SetDlgNameKey(L"GprsConnectionDlg");
    // RASDIALPARAMS must carry its size before GPRS_GetEntryDialParams fills it in OnInitDialog.
    m_params.dwSize = sizeof m_params;
}

void CGprsConnectionDlg::Enable(UINT nId, bool bEnable)
{
    // Unknown ids are ignored, so callers may disable controls that a template lacks.
    if (HWND hItem = ::GetDlgItem(m_hWnd, int(nId))) ::EnableWindow(hItem, bEnable ? TRUE : FALSE);
}

CString CGprsConnectionDlg::ItemText(UINT nId, int nMaxChars)
{
    // The buffer holds nMaxChars characters plus the terminator. Longer text is cut, e.g.
    // ItemText(id, 31) on a 40-character field returns the first 31.
    std::wstring text(size_t(nMaxChars) + 1, L'\0');
    ::GetDlgItemTextW(m_hWnd, int(nId), text.data(), nMaxChars + 1);
    return CString(text.c_str());
}

// Buttons are read back to compare their caption, which New and Modify use as their mode flag.
CString CGprsConnectionDlg::ButtonText(UINT nId) { return ItemText(nId, 31); }

void CGprsConnectionDlg::Message(LPCTSTR pszText, LPCTSTR pszCaption)
{
    AfxMessageBoxEx(TranslateText(pszText), TranslateText(pszCaption), MB_OK, 0);
}

BOOL CGprsConnectionDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    m_pLangIni = g_pLangIni;
    TranslateControls();
    SetDlgFont(g_nFontSize);
    SetBkColor(0x3C3C3C);
    SetTextColor(0x00E600);
    CreateBigFont(2, TRUE);
    CreateSmallFont(1, FALSE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;

    const struct { CJButton* pButton; UINT nId; } buttons[] = {
        {&m_btnConnect, IDC_CONN_CONNECT}, {&m_btnDisconnect, IDC_CONN_DISCONNECT}, {&m_btnQuit, IDC_CONN_QUIT},
        {&m_btnNew, IDC_CONN_NEW},         {&m_btnModify, IDC_CONN_MODIFY},         {&m_btnSave, IDC_CONN_SAVE}};
    for (const auto& button : buttons) {
        button.pButton->SubclassDlgItem(button.nId, this);
        button.pButton->SetFont(&m_fontBig);
    }
    for (UINT nId : {IDC_CONN_STATUS, IDC_CONN_NAME, IDC_CONN_PASSWORD, IDC_CONN_APN})
        if (CWnd* pItem = GetDlgItem(int(nId))) pItem->SetFont(&m_fontBig);
    if (CWnd* pList = GetDlgItem(IDC_CONN_LIST)) pList->SetFont(&m_fontSmall);

    // The on-screen QWERTY keyboard covers the screen band from y 190 to 320 at width 240. Its
    // keys are sent to this dialog, and it is shown on edit focus and closed in OnDestroy.
    KEY_SetTextFont(&m_fontBig);
    const RECT rcKeyboard{0, 190, 240, 320};
    KEY_CreateKeyboard(KEY_KIND_QWERTY, this, &rcKeyboard, TRUE, 0);
    KEY_SetReceiveWindow(this);

    // Presets must be in the file before LoadApnList reads it.
    WriteApnPresets();

    RASENTRY entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    BYTE config[RAS_DEVCONFIG_SIZE] = {};
    size_t nMaxModifier = RAS_DEVCONFIG_SIZE;
    // A nonzero result means the entry could not be read. It is created with the default APN and
    // read again, and the modifier cap stays at the configuration size.
    if (GPRS_GetEntryProperties(GPRS_ENTRY, &entry, config) != 0) {
        GPRS_CreateDialEntry(GPRS_ENTRY, GPRS_DEVICE, GPRS_NUMBER, DEFAULT_APN_LINE, L"G", L"G", L"G", nullptr, nullptr,
                             nullptr);
        std::memset(config, 0, sizeof config);
        entry.dwSize = sizeof entry;
        GPRS_GetEntryProperties(GPRS_ENTRY, &entry, config);
    } else {
        nMaxModifier = MODIFIER_MAX_CHARS;
    }
    std::wstring modifier = WideFromUtf16Le(
        std::span<const BYTE>(config + RAS_DEVCONFIG_MODIFIER_OFFSET, RAS_DEVCONFIG_SIZE - RAS_DEVCONFIG_MODIFIER_OFFSET));
    // The text ends at its first NUL or at the cap, whichever comes first. For example, a
    // 40-character line with the 300 cap stays 40 characters.
    modifier.resize(std::min(wcsnlen(modifier.c_str(), modifier.size()), nMaxModifier));
    SetDlgItemText(IDC_CONN_APN, modifier.c_str());
    // m_strApn starts as the entry's current line. LoadApnList may replace it with the matching
    // list text, and OnConnect compares the edit against it to decide whether to rewrite the
    // entry.
    m_strApn = modifier.c_str();
    LoadApnList(m_strApn);

    // The entry name is copied into m_params so both GPRS_GetEntryDialParams and later GPRS_Dial
    // address the entry "GPRS".
    CopyTerminated(std::wstring_view(GPRS_ENTRY), m_params.szEntryName, RAS_MaxEntryName + 1);
    if (GPRS_GetEntryDialParams(&m_params) == 0) {
        SetDlgItemText(IDC_CONN_NAME, m_params.szUserName);
        SetDlgItemText(IDC_CONN_PASSWORD, m_params.szPassword);
    }

    // Connected: only Disconnect is usable, and the PIN, name and password edits stay disabled as
    // in the template. Not connected: those three edits are unlocked for a new dial.
    if (GPRS_IsEntryConnected(GPRS_ENTRY)) {
        Enable(IDC_CONN_CONNECT, false);
        SetDlgItemText(IDC_CONN_STATUS, L"Connected");
    } else {
        Enable(IDC_CONN_DISCONNECT, false);
        SetDlgItemText(IDC_CONN_STATUS, L"Not Connected");
        for (UINT nId : {IDC_CONN_PIN, IDC_CONN_NAME, IDC_CONN_PASSWORD}) Enable(nId, true);
    }

    ::SetFocus(::GetDlgItem(m_hWnd, IDC_CONN_QUIT));
    // Typing limits in characters, applied after the texts above were set.
    const struct { UINT nId; int nLimit; } limits[] = {
        {IDC_CONN_PIN, 16}, {IDC_CONN_NAME, 31}, {IDC_CONN_PASSWORD, 31}, {IDC_CONN_APN, 61}};
    for (const auto& limit : limits) ::SendDlgItemMessageW(m_hWnd, int(limit.nId), EM_LIMITTEXT, WPARAM(limit.nLimit), 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_CONN_LIST, LB_SETHORIZONTALEXTENT, 400, 0);
    return TRUE;
}

void CGprsConnectionDlg::WriteApnPresets()
{
    // A settings file that is not there yet is made with the presets; one
    // that is there but cannot be read is left alone (the save refuses it).
    CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
    // A key "1" of two or more characters counts as an existing list, and nothing is written.
    if (ini.GetString(APN_SECTION, L"1").size() >= 2) return;
    const WCHAR* const KEYS[] = {L"1", L"2", L"3"};
    // Writes keys "1" to "3" with the default and the two other preset lines, replacing any
    // shorter key "1".
    for (size_t i = 0; i < std::size(KEYS); ++i) ini.SetString(APN_SECTION, KEYS[i], PRESET_APN_LINES[i]);
    ini.Save();
}

void CGprsConnectionDlg::LoadApnList(const CString& current)
{
    CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
    // An unreadable file leaves the list empty with nothing selected.
    if (!ini.IsLoaded()) return;
    const HWND hList = ::GetDlgItem(m_hWnd, IDC_CONN_LIST);
    int nSelect = -1;
    int nRead = 0;
    // Keys are read in order, and the first empty one ends the list. With keys 1 to 3 present and
    // key 4 empty, exactly three lines are added.
    for (int nKey = 1; nKey <= APN_KEYS; ++nKey) {
        const std::wstring value = ini.GetString(APN_SECTION, std::to_wstring(nKey).c_str());
        if (value.empty()) break;
        ::SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value.c_str()));
        // Only the first exact match is selected, and only when the current line has more than one
        // character. For example, current equal to key "2" selects row 1.
        if (nSelect < 0 && current.GetLength() > 1 && value == current.GetString()) {
            m_strApn = value.c_str();
            nSelect = nRead;
        }
        ++nRead;
    }
    // An empty list is seeded with the entry's own line as key "1" and saved, so the list always
    // shows what the entry uses.
    if (nRead == 0 && current.GetLength() > 1) {
        ini.SetString(APN_SECTION, L"1", current.GetString());
        ini.Save();
        ::SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(current.GetString()));
        m_strApn = current;
        nSelect = 0;
    }
    if (nSelect >= 0) ::SendMessageW(hList, LB_SETCURSEL, WPARAM(nSelect), 0);
}

BOOL CGprsConnectionDlg::PreTranslateMessage(MSG* pMsg)
{
    // For this message, wParam carries the dial state. Returning TRUE keeps it from normal
    // dispatch.
    if (pMsg->message == WM_RASDIALEVENT) {
        ShowDialState(pMsg->wParam);   // the error number is not shown
        return TRUE;
    }
    if (IsSwallowedKey(pMsg)) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CGprsConnectionDlg::ShowDialState(WPARAM wState)
{
    const WCHAR* pszText = L"";
    // All rows are scanned, so the last match would win. Unknown states leave the text empty.
    for (const DialStateText& state : DIAL_STATES)
        if (state.wState == wState) pszText = state.pszText;
    SetDlgItemText(IDC_CONN_STATUS, TranslateText(pszText));
    // Only the two final states change buttons. Both re-enable Quit, which OnConnect disabled for
    // the duration of the dial.
    if (wState == RASCS_Connected) {
        Enable(IDC_CONN_CONNECT, false);
        Enable(IDC_CONN_DISCONNECT, true);
        Enable(IDC_CONN_QUIT, true);
        // The connection management service is started only once the link is up, and OnDisconnect
        // stops it first.
        GPRS_StartConnMgtSvc();
    } else if (wState == RASCS_Disconnected) {
        Enable(IDC_CONN_CONNECT, true);
        Enable(IDC_CONN_DISCONNECT, false);
        Enable(IDC_CONN_QUIT, true);
    }
}

void CGprsConnectionDlg::OnConnect()
{
    m_hConnection = GPRS_GetEntryConnection(GPRS_ENTRY);
    // An already connected entry makes Connect do nothing.
    if (GPRS_IsConnected(m_hConnection) == 1) return;
    const int nPinState = PHONE_GetPhonePinState();
    if (nPinState == PIN_SIM_FAILURE) return Message(L"No SIM card", L"GPRS");
    // A module that is not active: the library does not report it yet.
    if (nPinState == PIN_INACTIVE) return Message(L"Inactive Module", L"GPRS");
    // The PIN is unlocked here before dialing. On empty input or a failed unlock, focus returns to
    // the PIN field and no dial is made.
    if (nPinState == PIN_REQUIRED) {
        const CString pin = ItemText(IDC_CONN_PIN, 31);
        if (pin.IsEmpty()) {
            Message(L"PIN code cannot empty", L"GPRS");
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_CONN_PIN));
            return;
        }
        if (!PHONE_UnlockPhonePinCode(pin)) {
            Message(L"PIN code verify failed", L"GPRS");
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_CONN_PIN));
            return;
        }
    }
    // The handle is hung up and cleared before dialing, because GPRS_Dial writes the new
    // connection handle into m_hConnection.
    GPRS_HangupConnection(m_hConnection);
    m_hConnection = nullptr;
    m_strName = ItemText(IDC_CONN_NAME, 31);
    m_strPassword = ItemText(IDC_CONN_PASSWORD, 16);
    const CString apn = ItemText(IDC_CONN_APN, 63);
    // The entry's modifier is rewritten only when the typed APN differs from the one it had when
    // read.
    if (apn != m_strApn) GPRS_SetEntryProperties(GPRS_ENTRY, GPRS_DEVICE, GPRS_NUMBER, apn);
    Enable(IDC_CONN_QUIT, false);
    // Phone, callback number and domain come from the entry's stored dial parameters. Only name
    // and password are taken from the edits.
    const int nResult = GPRS_Dial(m_hWnd, &m_hConnection, m_params.szEntryName, m_params.szPhoneNumber,
                                  m_params.szCallbackNumber, m_strName, m_strPassword, m_params.szDomain);
    if (nResult != 0) {
        Message(L"Dial Error", L"GPRS");
        Enable(IDC_CONN_CONNECT, true);
        Enable(IDC_CONN_QUIT, true);
    } else {
        // Quit stays disabled until the dial ends up connected or disconnected.
        Enable(IDC_CONN_CONNECT, false);
    }
    // Disconnect stays off until ShowDialState reports the connected state.
    Enable(IDC_CONN_DISCONNECT, false);
}

void CGprsConnectionDlg::OnDisconnect()
{
    // Keeping off first, without the service hanging up or powering off.
    GPRS_StopConnMgtSvc(0, 0);
    // The handle is fetched again, because the connection may have been made outside this dialog.
    m_hConnection = GPRS_GetEntryConnection(GPRS_ENTRY);
    if (m_hConnection != nullptr) {
        GPRS_HangupConnection(m_hConnection);
        m_hConnection = nullptr;
    }
    Enable(IDC_CONN_CONNECT, true);
    Enable(IDC_CONN_DISCONNECT, false);
    Enable(IDC_CONN_NAME, true);
    Enable(IDC_CONN_PASSWORD, true);
    SetDlgItemText(IDC_CONN_STATUS, TranslateText(L"Disonnected"));
}

void CGprsConnectionDlg::OnNew()
{
    // The caption is the mode: "Cancel" means a new line is being entered. OnSave reads the same
    // caption to choose between adding and replacing.
    if (ButtonText(IDC_CONN_NEW) != L"Cancel") {
        m_btnNew.SetWindowText(L"Cancel");
        Enable(IDC_CONN_SAVE, true);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_CONN_APN));
        Enable(IDC_CONN_APN, true);
        SetDlgItemText(IDC_CONN_APN, EMPTY_APN_LINE);
    } else {
        m_btnNew.SetWindowText(L"New");
        Enable(IDC_CONN_APN, false);
        Enable(IDC_CONN_SAVE, false);
    }
}

void CGprsConnectionDlg::OnModify()
{
    // Modify edits the selected line in place. The list is disabled so the selection that OnSave
    // replaces cannot change meanwhile.
    if (ButtonText(IDC_CONN_MODIFY) != L"Cancel") {
        m_btnModify.SetWindowText(L"Cancel");
        Enable(IDC_CONN_APN, true);
        Enable(IDC_CONN_SAVE, true);
        Enable(IDC_CONN_LIST, false);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_CONN_APN));
    } else {
        m_btnModify.SetWindowText(L"Modify");
        Enable(IDC_CONN_APN, false);
        Enable(IDC_CONN_SAVE, false);
        Enable(IDC_CONN_LIST, true);
    }
}

void CGprsConnectionDlg::OnListChange()
{
    const HWND hList = ::GetDlgItem(m_hWnd, IDC_CONN_LIST);
    // With no selection, Modify is disabled because there would be nothing to replace.
    const LRESULT nSelected = ::SendMessageW(hList, LB_GETCURSEL, 0, 0);
    if (nSelected < 0) {
        Enable(IDC_CONN_MODIFY, false);
        return;
    }
    Enable(IDC_CONN_MODIFY, true);
    const LRESULT nLength = ::SendMessageW(hList, LB_GETTEXTLEN, WPARAM(nSelected), 0);
    if (nLength < 0) return;
    std::wstring text(size_t(nLength) + 1, L'\0');
    ::SendMessageW(hList, LB_GETTEXT, WPARAM(nSelected), reinterpret_cast<LPARAM>(text.data()));
    // The copied line is cut to 127 characters before it goes into the APN edit.
    text.resize(std::min<size_t>(wcsnlen(text.c_str(), text.size()), 127));
    SetDlgItemText(IDC_CONN_APN, text.c_str());
}

void CGprsConnectionDlg::OnSave()
{
    // The edit is read up to 63 characters.
    const CString apn = ItemText(IDC_CONN_APN, 63);
    if (apn.IsEmpty()) return Message(L"Cannot use empty APN", L"Gprs");
    const HWND hList = ::GetDlgItem(m_hWnd, IDC_CONN_LIST);
    // New mode is detected from the caption set by OnNew. Otherwise the save replaces the
    // selection set up by Modify.
    const bool bNew = ButtonText(IDC_CONN_NEW) == L"Cancel";
    LRESULT nPosition = ::SendMessageW(hList, LB_GETCURSEL, 0, 0);
    if (!bNew) {
        // Nothing chosen, nothing to replace: the line would otherwise go to
        // the end of the list and into a key "0" that no one reads.
        if (nPosition < 0) return;
        ::SendMessageW(hList, LB_DELETESTRING, WPARAM(nPosition), 0);
        ::SendMessageW(hList, LB_INSERTSTRING, WPARAM(nPosition), reinterpret_cast<LPARAM>(apn.GetString()));
        ::SendMessageW(hList, LB_SETCURSEL, WPARAM(nPosition), 0);
    } else {
        // Duplicate check over the whole list. LB_FINDSTRINGEXACT compares without regard to case,
        // so "Internet" matches "internet".
        if (::SendMessageW(hList, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(apn.GetString())) >= 0)
            return Message(L"APN already exists", L"Gprs");
        // The list is unsorted, so the line goes to the end. With three lines it lands at row 3
        // and is stored as key "4".
        nPosition = ::SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(apn.GetString()));
        ::SendMessageW(hList, LB_SETCURSEL, WPARAM(nPosition), 0);
    }
    // The file is let go before any message box, which waits for the user.
    bool bLoaded = false, bSaved = false;
    {
        CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
        bLoaded = ini.IsLoaded();
        if (bLoaded) {
            // Row n is stored as key n+1, matching LoadApnList's numbering from "1".
            ini.SetString(APN_SECTION, std::to_wstring(nPosition + 1).c_str(), apn.GetString());
            bSaved = ini.Save();
        }
    }
    // If the file cannot be opened, the list already shows the change but edit mode stays on, so
    // Save can be tried again.
    if (!bLoaded) return Message(L"Open save file error", L"Gprs");
    // A failed write is reported, but edit mode still ends.
    if (!bSaved) Message(L"Save error", L"Gprs");
    if (bNew) {
        m_btnNew.SetWindowText(L"New");
    } else {
        m_btnModify.SetWindowText(L"Modify");
        Enable(IDC_CONN_LIST, true);
    }
    Enable(IDC_CONN_APN, false);
    Enable(IDC_CONN_SAVE, false);
}

void CGprsConnectionDlg::OnEditFocus()
{
    // Any of the four edits taking focus brings up the keyboard if it is hidden.
    if (!KEY_IsKeyboardVisible()) KEY_ShowKeyboard(TRUE);
}

void CGprsConnectionDlg::OnDestroy()
{
    CColorBkDialog::OnDestroy();
    // Closes the on-screen keyboard created in OnInitDialog.
    KEY_CloseKeyboard();
}
