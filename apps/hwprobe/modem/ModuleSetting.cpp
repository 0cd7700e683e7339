// The phone module settings dialog.
#include "ModuleSetting.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "ModemResources.h"
#include "ProbeCalls.h"
#include "UtilBase.h"
#include "core/IniFile.h"
#include "core/Handles.h"
#include "core/Strings.h"
#include "core/Sync.h"

namespace {
// These are private messages posted from the worker thread to the dialog's thread: one refreshes
// the log, the other marks the end of a run.
constexpr UINT WM_MODULE_LOG = WM_APP + 1;
constexpr UINT WM_MODULE_ENDED = WM_APP + 2;
// This is the module number OpenWirelessPower receives when the run cycles the phone module's
// power.
constexpr int MODULE_GPRS = 2;
constexpr DWORD STEP_WAIT_MS = 500;
constexpr DWORD BAND_WAIT_MS = 2000;
// This is the pause after AT!RESET before the port is reopened; the log announces it as 10
// seconds.
constexpr DWORD RESET_WAIT_MS = 10000;
constexpr DWORD REOPEN_WAIT_MS = 1000;
constexpr DWORD POWER_OFF_MS = 10000;
constexpr DWORD POWER_ON_MS = 6000;
// This matches the five entries of REGIONS, so a list index is the region number itself.
constexpr int REGION_COUNT = 5;
// This is the index of "Read Error", the last entry of BANDS. The codes 00 to 0D take indexes 0 to
// 13.
constexpr int READ_ERROR_BAND = 14;
// The protected-command password of the module family in use: a setting of
// the terminal, so a module of another family (or one whose password was
// changed) needs no new program.
const WCHAR* const PASSWORD_KEY = L"\\SOFTWARE\\Tavrin\\HwProbe";
const WCHAR* const PASSWORD_VALUE = L"ModulePassword";
const char* const DEFAULT_MODULE_PASSWORD = "K385";

// The registry value is read into a zeroed 64-character buffer, with one WCHAR less than the
// buffer's size. The last character therefore stays zero and the text stays terminated. A missing
// or empty value falls back to the built-in default. The text is converted to UTF-8 for the AT
// command line.
std::string ModulePassword()
{
    WCHAR szPassword[64] = {};
    if (REG_GetValue(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE, reinterpret_cast<BYTE*>(szPassword),
                     sizeof szPassword - sizeof(WCHAR)) &&
        szPassword[0] != L'\0')
        return Utf8FromWide(szPassword);
    return DEFAULT_MODULE_PASSWORD;
}
const WCHAR* const MAIN_MENU_INI = L"/Windows/MainMenu.ini";
const WCHAR* const BASE = L"BASE";
const WCHAR* const PROGRAM = L"HwProbe";

// Each entry's list index equals the region number that is sent and read back.
const WCHAR* const REGIONS[] = {L"0=Default", L"1=Europe/rest of the world", L"2=North America", L"3=Australia",
                                L"4=Japan"};
const WCHAR* const BANDS[] = {L"00=All bands",
                              L"01=WCDMA 2100",
                              L"02=WCDMA 850/1900",
                              L"03=GSM 900/1800",
                              L"04=GSM 850/1900",
                              L"05=GSM ALL",
                              L"06=WCDMA 2100 GSM 900/1800",
                              L"07=WCDMA 850/1900 GSM 8500/1900",
                              L"08=WCDMA ALL",
                              L"09=WCDMA 850/2100",
                              L"0A=WCDMA 800/2100",
                              L"0B=WCDMA 850/2100 GSM 900/1800",
                              L"0C=WCDMA 850 GSM900/1800",
                              L"0D=WCDMA 850",
                              L"Read Error"};

// Either letter case is accepted; any other character gives -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two hexadecimal digits as a byte; -1 when they are not digits.
int HexByte(char cHigh, char cLow)
{
    // For example, '0' and 'C' give 0 * 16 + 12 = 12, which is the BANDS index of "0C".
    const int nHigh = HexDigit(cHigh), nLow = HexDigit(cLow);
    return nHigh < 0 || nLow < 0 ? -1 : nHigh * 16 + nLow;
}

// Entries are appended in array order. Because the lists are not sorted, the combo index equals
// the array index.
void Fill(HWND hList, const WCHAR* const* ppszItems, size_t nItems)
{
    for (size_t i = 0; i < nItems; ++i) ::SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ppszItems[i]));
}
}

BEGIN_MESSAGE_MAP(CModuleSetting, CDialog)
    ON_BN_CLICKED(IDC_MODULE_SET, &CModuleSetting::OnSet)
    ON_BN_CLICKED(IDC_MODULE_SET_TIME_MODEL, &CModuleSetting::OnSetTimeModel)
    ON_BN_CLICKED(IDC_MODULE_ACTIVE, &CModuleSetting::OnActive)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MODULE_LOG, &CModuleSetting::OnShowLog)
    ON_MESSAGE(WM_MODULE_ENDED, &CModuleSetting::OnWorkerEnded)
END_MESSAGE_MAP()

CModuleSetting::CModuleSetting(CProbeCalls& calls, CModemProbeCalls& modem, CWnd* pParent)
    : CDialog(IDD_MODULE_SETTING, pParent), m_calls(calls), m_modem(modem)
{
}

// An unknown name still replaces the shown name but leaves the type unchanged, MODULE_OTHER by
// default. The name is truncated to fit the 32-character field.
void CModuleSetting::SetModuleName(const WCHAR* pszName)
{
    if (pszName == nullptr || std::wcscmp(pszName, L"NONE") == 0) return;
    const struct { const WCHAR* pszName; int nType; } TYPES[] = {
        {L"MC8775", MODULE_MC8775}, {L"MC5727", MODULE_MC5727}, {L"MC5725", MODULE_MC5725}, {L"EM5725", MODULE_EM5725}};
    for (const auto& type : TYPES)
        if (std::wcscmp(pszName, type.pszName) == 0) m_nType = type.nType;
    CopyTerminated(std::wstring_view(pszName), m_szName, std::size(m_szName));
}

// Only an MC8775 has its region and band read from the module when the dialog opens. Other types
// lose the area list, the Set button and the log. MODULE_OTHER also loses Active.
BOOL CModuleSetting::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_MODULE_NAME, m_szName);
    const HWND hArea = ::GetDlgItem(m_hWnd, IDC_MODULE_AREA);
    const HWND hBand = ::GetDlgItem(m_hWnd, IDC_MODULE_BAND);
    const HWND hTime = ::GetDlgItem(m_hWnd, IDC_MODULE_TIME_MODEL);
    Fill(hArea, REGIONS, std::size(REGIONS));
    Fill(hBand, BANDS, std::size(BANDS));
    const WCHAR* const TIME_MODELS[] = {L"UTC", L"LOCAL"};
    Fill(hTime, TIME_MODELS, std::size(TIME_MODELS));

    auto disable = [this](UINT nId) { ::EnableWindow(::GetDlgItem(m_hWnd, int(nId)), FALSE); };
    if (m_nType == MODULE_MC8775) {
        disable(IDC_MODULE_ACTIVE);
        // No reply or a region outside 0 to 4 passes -1, which clears the selection.
        const int nRegion = ReadRegion();
        ::SendMessageW(hArea, CB_SETCURSEL, WPARAM(nRegion >= 0 && nRegion < REGION_COUNT ? nRegion : -1), 0);
        // A band the list does not name is read all the same: it is shown
        // unselected, and only a failed read shows "Read Error".
        const int nBand = ReadBand();
        ::SendMessageW(hBand, CB_SETCURSEL, WPARAM(nBand >= 0 ? nBand : READ_ERROR_BAND), 0);
    } else {
        disable(IDC_MODULE_AREA);
        disable(IDC_MODULE_SET);
        disable(IDC_MODULE_LOG);
        if (m_nType == MODULE_OTHER) disable(IDC_MODULE_ACTIVE);
    }

    // In the time model list, index 0 is UTC and index 1 is LOCAL. A missing file shows a box and
    // leaves UTC selected.
    CIniFile ini(MAIN_MENU_INI);
    if (ini.IsLoaded()) {
        ::SendMessageW(hTime, CB_SETCURSEL, ini.GetBool(BASE, L"UTCTime", false) ? 0 : 1, 0);
    } else {
        ::MessageBoxW(m_hWnd, L"windows/MainMenu.ini not exist!Copy First!", PROGRAM, MB_OK);
        ::SendMessageW(hTime, CB_SETCURSEL, 0, 0);
    }
    // The phone port lock is taken here and released only in OnDestroy, so every worker run
    // happens while it is held.
    m_modem.LockPhoneCom(-1);
    return TRUE;
}

// The port is opened and closed for each query. Echo is turned off and verbose answers are turned
// on first. Their replies are drained with a read of at most 127 bytes, and the buffer is zeroed
// before the command's reply is read. A failed open or an empty read gives an empty string.
std::string CModuleSetting::Query(const char* pszCommand)
{
    const int hPort = m_modem.ComOpen(L"SWI8:", 9600, 0, 8, 0, 50, 0);
    if (hPort == -1) return {};
    auto write = [&](const std::string& command) {
        m_modem.ComWrite(hPort, reinterpret_cast<const BYTE*>(command.data()), int(command.size()));
    };
    BYTE buffer[256] = {};
    write("ATE0\r");
    m_modem.Wait(STEP_WAIT_MS);
    write("ATV1\r");
    m_modem.Wait(STEP_WAIT_MS);
    m_modem.ComRead(hPort, buffer, 127);
    std::memset(buffer, 0, sizeof buffer);
    write(pszCommand);
    m_modem.Wait(STEP_WAIT_MS);
    // At most 255 bytes are read into the 256-byte buffer.
    const int cbRead = m_modem.ComRead(hPort, buffer, 255);
    m_modem.ComClose(hPort);
    return cbRead > 0 ? std::string(reinterpret_cast<const char*>(buffer), size_t(cbRead)) : std::string();
}

// The module's reply must contain PRLREGION, with "0x" and two more characters before that line's
// carriage return. For example, "PRLREGION 0x02\r" gives 2. A reply without PRLREGION counts as
// region 0. No reply or a malformed value gives -1.
int CModuleSetting::ReadRegion()
{
    const std::string reply = Query("AT!CUSTOM?\r");
    if (reply.empty()) return -1;
    const size_t nRegion = reply.find("PRLREGION");
    if (nRegion == std::string::npos) return 0;
    const size_t nReturn = reply.find('\r', nRegion);
    const size_t nHex = reply.find("0x", nRegion);
    if (nReturn == std::string::npos || nHex == std::string::npos || nReturn < nHex || nHex + 3 >= reply.size())
        return -1;
    return HexByte(reply[nHex + 2], reply[nHex + 3]);
}

// The band code is taken as the two characters just before the first comma, or the last two
// characters when there is no comma. For example, "0D, WCDMA 850" gives 13. A reply shorter than
// two characters gives -1.
int CModuleSetting::ReadBand()
{
    const std::string reply = Query("AT!BAND?\r");
    if (reply.size() < 2) return -1;
    size_t nComma = reply.find(',');
    if (nComma == std::string::npos) nComma = reply.size();
    if (nComma < 2) return -1;
    return HexByte(reply[nComma - 2], reply[nComma - 1]);
}

// The area must be 0 to 4, and the band must be 0 to 13, so "Read Error" is refused. The
// selections are copied to members because the worker reads them from its own thread.
void CModuleSetting::OnSet()
{
    const int nRegion = int(::SendMessageW(::GetDlgItem(m_hWnd, IDC_MODULE_AREA), CB_GETCURSEL, 0, 0));
    if (nRegion < 0 || nRegion >= REGION_COUNT) {
        ::MessageBoxW(m_hWnd, L"Select area first!", PROGRAM, MB_OK);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_MODULE_AREA));
        return;
    }
    const int nBand = int(::SendMessageW(::GetDlgItem(m_hWnd, IDC_MODULE_BAND), CB_GETCURSEL, 0, 0));
    if (nBand < 0 || nBand >= READ_ERROR_BAND) {
        ::MessageBoxW(m_hWnd, L"Select correct band!", PROGRAM, MB_OK);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_MODULE_BAND));
        return;
    }
    m_region = BYTE(nRegion);
    m_band = BYTE(nBand);
    if (m_hWorker) {   // the last run ended: it enabled the dialog
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
    }
    // The whole dialog is disabled for the run (about 30 seconds), so no
    // other handler runs meanwhile.
    EnableWindow(FALSE);
    // If the thread cannot be created, nothing else would re-enable the dialog, so it is
    // re-enabled here.
    m_hWorker = CreateThread(nullptr, 0, BandSetProc, this, 0, nullptr);
    if (!m_hWorker) EnableWindow(TRUE);
}

// On failure, "Failed" is appended without a refresh, and ClosePort's own shown entry brings it on
// screen. The ended message is posted in every case, so the dialog is always re-enabled.
DWORD WINAPI CModuleSetting::BandSetProc(LPVOID pParameter)
{
    auto* pDlg = static_cast<CModuleSetting*>(pParameter);
    if (!pDlg->SetRegionAndBand()) {
        pDlg->AppendLog(L"Failed", false);
        pDlg->ClosePort();
    }
    ::PostMessageW(pDlg->m_hWnd, WM_MODULE_ENDED, 0, 0);
    return 0;
}

// The run has two phases: region, then reset and a 10 s pause, then reopen; band, then reset, then
// a power cycle of 10 s off and 6 s on. Region 2 sends AT!CUSTOM="PRLREGION",2. Band 11 sends
// AT!BAND=0b, in lowercase hex. An early false return leaves the port open, and BandSetProc closes
// it.
bool CModuleSetting::SetRegionAndBand()
{
    if (!OpenPort()) return false;
    char szCommand[64];
    std::snprintf(szCommand, sizeof szCommand, "AT!CUSTOM=\"PRLREGION\",%d", int(m_region));
    // Echo and verbose steps pass on any reply. The password, region and reset steps need "OK".
    // The password command is logged with its value masked.
    if (!Step("ATE0", STEP_WAIT_MS, false) || !Step("ATV1", STEP_WAIT_MS, false) ||
        !Step("AT!ENTERCND=\"" + ModulePassword() + "\"", STEP_WAIT_MS, true, "AT!ENTERCND=\"****\"") ||
        !Step(szCommand, STEP_WAIT_MS, true) || !Step("AT!RESET", STEP_WAIT_MS, true))
        return false;
    ClosePort();
    AppendLog(L"wait for 10 seconds...\r\n");
    m_modem.Wait(RESET_WAIT_MS);
    // The stop flag is checked again after the long pause, so a dialog closed during the pause
    // ends the run here.
    if (m_bStop || !OpenPort()) return false;
    m_modem.Wait(REOPEN_WAIT_MS);
    std::snprintf(szCommand, sizeof szCommand, "AT!BAND=%02x", int(m_band));
    if (!Step("ATE0", STEP_WAIT_MS, false) || !Step("ATV1", STEP_WAIT_MS, false) ||
        !Step(szCommand, BAND_WAIT_MS, true) || !Step("AT!RESET", STEP_WAIT_MS, true))
        return false;
    ClosePort();
    AppendLog(L"Close Power for 10 second...\r\n");
    m_calls.OpenWirelessPower(MODULE_GPRS, 0);
    m_modem.Wait(POWER_OFF_MS);
    AppendLog(L"Open power...\r\n");
    m_calls.OpenWirelessPower(MODULE_GPRS, 1);
    m_modem.Wait(POWER_ON_MS);
    AppendLog(L"Complete.successed!\r\n");
    return true;
}

bool CModuleSetting::OpenPort()
{
    AppendLog(L"Open Port...\r\n");
    m_hPort = m_modem.ComOpen(L"SWI8:", 9600, 0, 8, 0, 50, 0);
    if (m_hPort != -1) return true;
    AppendLog(L"Open Port Failed\r\n");
    return false;
}

// Calling this twice is harmless: the -1 check makes the second call do nothing, and BandSetProc
// relies on that after a failure.
void CModuleSetting::ClosePort()
{
    if (m_hPort == -1) return;
    m_modem.ComClose(m_hPort);
    m_hPort = -1;
    AppendLog(L"Close Port...\r\n");
}

// False is returned on stop, on an empty read, or when OK is required but missing. A carriage
// return is appended to every command. The "Read:" header is appended without a refresh, so it
// appears together with the reply.
bool CModuleSetting::Step(const std::string& command, DWORD dwWaitMs, bool bRequireOk, const char* pszShown)
{
    if (m_bStop) return false;
    CString write(L"Write:\r\n");
    // A command carrying a secret is shown masked.
    write += WideFromUtf8(pszShown ? pszShown : command.c_str()).c_str();
    AppendLog(write);
    AppendLog(L"\r\n", false);
    const std::string line = command + "\r";
    m_modem.ComWrite(m_hPort, reinterpret_cast<const BYTE*>(line.data()), int(line.size()));
    m_modem.Wait(dwWaitMs);
    AppendLog(L"Read:\r\n", false);
    BYTE buffer[256] = {};
    const int cbRead = m_modem.ComRead(m_hPort, buffer, 255);
    if (cbRead <= 0) return false;
    const std::string reply(reinterpret_cast<const char*>(buffer), size_t(cbRead));
    AppendLog(CString(WideFromUtf8(reply).c_str()));
    return !bRequireOk || reply.find("OK") != std::string::npos;
}

// The lock is held only while the text is appended, never while posting. With bShow false, the
// text waits for the next shown entry.
void CModuleSetting::AppendLog(const CString& text, bool bShow)
{
    {
        std::lock_guard lock(m_logLock);
        m_log += text;
    }
    if (bShow) ::PostMessageW(m_hWnd, WM_MODULE_LOG, 0, 0);
}

// The log is copied under the lock so that the window update runs without holding it. The whole
// log is resent each time.
LRESULT CModuleSetting::OnShowLog(WPARAM, LPARAM)
{
    CString log;
    {
        std::lock_guard lock(m_logLock);
        log = m_log;
    }
    const HWND hLog = ::GetDlgItem(m_hWnd, IDC_MODULE_LOG);
    ::SetWindowTextW(hLog, log);
    // The last line shows.
    ::SendMessageW(hLog, EM_SETSEL, WPARAM(log.GetLength()), LPARAM(log.GetLength()));
    ::SendMessageW(hLog, EM_SCROLLCARET, 0, 0);
    return 0;
}

LRESULT CModuleSetting::OnWorkerEnded(WPARAM, LPARAM)
{
    OnShowLog(0, 0);
    EnableWindow(TRUE);
    return 0;
}

// Index 0 (UTC) writes "TRUE"; anything else writes "FALSE". The module is reinitialized only
// after a successful save.
void CModuleSetting::OnSetTimeModel()
{
    // The file is let go before any message box, which waits for the user.
    bool bLoaded = false, bSaved = false;
    {
        CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
        bLoaded = ini.IsLoaded();
        if (bLoaded) {
            const bool bUtc = ::SendMessageW(::GetDlgItem(m_hWnd, IDC_MODULE_TIME_MODEL), CB_GETCURSEL, 0, 0) == 0;
            ini.SetString(BASE, L"UTCTime", bUtc ? L"TRUE" : L"FALSE");
            bSaved = ini.Save();
        }
    }
    if (!bLoaded) {
        ::MessageBoxW(m_hWnd, L"windows/MainMenu.ini not exist!Copy First!", PROGRAM, MB_OK);
        return;
    }
    if (bSaved) {
        m_modem.InitPhoneModule();   // the device library rereads the keys
        ::MessageBoxW(m_hWnd, L"Set time model OK.", PROGRAM, MB_OK);
    } else {
        ::MessageBoxW(m_hWnd, L"windows/MainMenu.ini cannot be write!", PROGRAM, MB_OK);
    }
}

void CModuleSetting::OnActive() { ::MessageBoxW(m_hWnd, L"Not Ready", PROGRAM, MB_OK); }

// The stop flag makes the next Step, or the check after the reset pause, end the run. The join can
// therefore last as long as the wait in progress, up to 10 seconds. Unlocking balances the lock
// taken in OnInitDialog.
void CModuleSetting::OnDestroy()
{
    CDialog::OnDestroy();
    // A run still under way ends at its next step before the dialog goes.
    if (m_hWorker) {
        m_bStop = true;
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
        m_hWorker = nullptr;
    }
    m_modem.UnlockPhoneCom();
}
