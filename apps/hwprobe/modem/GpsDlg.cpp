// The GPS test dialog.
#include "GpsDlg.h"

#include <cstring>

#include "ModemResources.h"
#include "UtilBase.h"
#include "core/Strings.h"

namespace {
// The port is read every 300 ms.
constexpr UINT_PTR TIMER_READ = 100;
constexpr UINT READ_PERIOD_MS = 300;
// At most READ_BYTES - 1 bytes are read per tick, so the zeroed buffer always ends in a null.
constexpr int READ_BYTES = 4096;
// The log is cleared once it has grown past this many characters.
constexpr size_t LOG_LIMIT_CHARS = 4095;
// A line shows its default on the fifth failure in a row.
constexpr int FAILURES_SHOWN = 5;
// The receiver's cold start: UBX CFG-RST, clear all battery-backed
// navigation data, then a hardware reset (checksum included).
constexpr BYTE RESET_MESSAGE[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0x07, 0x00, 0x00, 0x14, 0x75};

// For example, hemisphere 'N', 22 degrees, 33 minutes and 12.3456 seconds give N: 22°33'12.346"
// (%.3f rounds the seconds).
CString CoordinateText(const GPS_COORDINATE& coordinate)
{
    CString text;
    text.Format(L"%c: %d\u00B0%d'%.3f\"", wchar_t(BYTE(coordinate.hemisphere)), int(coordinate.degrees),
                int(coordinate.minutes), double(coordinate.seconds));
    return text;
}
}

BEGIN_MESSAGE_MAP(CGpsDlg, CDialog)
    ON_BN_CLICKED(IDC_GPS_STOP, &CGpsDlg::OnStop)
    ON_BN_CLICKED(IDC_GPS_RESET, &CGpsDlg::OnReset)
    ON_BN_CLICKED(IDC_GPS_OK, &CGpsDlg::OnOk)
    ON_BN_CLICKED(IDC_GPS_EXIT, &CGpsDlg::OnOk)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CGpsDlg::CGpsDlg(CModemProbeCalls& modem, CWnd* pParent) : CDialog(IDD_GPS, pParent), m_modem(modem)
{
    // The fix is zeroed as a whole so that fields no parse has filled read as 0.
    std::memset(&m_fix, 0, sizeof m_fix);
}

BOOL CGpsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RetailMsg(L"Open GPS Port.................\r\n");
    // A result of -1 means the open failed. The timer then never starts, and reset and close skip
    // the port.
    m_hPort = m_modem.GpsOpen();
    if (m_hPort != -1) {
        RetailMsg(L"Set Timer......................\r\n");
        std::fill(std::begin(m_nFailures), std::end(m_nFailures), 0);
        SetTimer(TIMER_READ, READ_PERIOD_MS, nullptr);
    } else {
        ::MessageBoxW(m_hWnd, L"GPS Port Open failed", L"HwProbe", MB_OK);
    }
    return TRUE;
}

BOOL CGpsDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and the terminal's code 3 would end the test by accident.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CGpsDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_READ) return CDialog::OnTimer(nIdEvent);
    // Reads are skipped while the reset box is up, since its modal loop still dispatches timer
    // ticks.
    if (m_bResetBusy || m_hPort == -1) return;
    char buffer[READ_BYTES] = {};
    const int cbRead = m_modem.GpsRead(m_hPort, reinterpret_cast<BYTE*>(buffer), READ_BYTES - 1);
    // While paused the port is still read, and the text dropped.
    if (m_bPaused || cbRead <= 0 || buffer[0] == '\0') return;
    UpdateDisplay(buffer);
    AppendLog(buffer);
}

// Counts 1 to 4 return false and keep the last shown text. The fifth resets the count to 0 and
// returns true, so the default appears on every fifth consecutive failure.
bool CGpsDlg::Failed(Line line)
{
    if (++m_nFailures[line] < FAILURES_SHOWN) return false;
    m_nFailures[line] = 0;
    return true;
}

void CGpsDlg::UpdateDisplay(const char* pszText)
{
    CString text;
    // Each successful parse resets its own line's count.
    if (m_modem.GpsGetDateTime(pszText, &m_fix.time)) {
        m_nFailures[LINE_TIME] = 0;
        text.Format(L"%d-%d-%d %d:%d:%d", m_fix.time.wYear, m_fix.time.wMonth, m_fix.time.wDay, m_fix.time.wHour,
                    m_fix.time.wMinute, m_fix.time.wSecond);
        SetDlgItemText(IDC_GPS_TIME, text);
    } else if (Failed(LINE_TIME)) {
        SetDlgItemText(IDC_GPS_TIME, L"0000-00-00 00:00:00");
    }
    // The validity flag is kept but does not change what is shown.
    if (m_modem.GpsGetPosition(pszText, &m_fix.bValid, &m_fix.latitude, &m_fix.longitude)) {
        m_nFailures[LINE_POSITION] = 0;
        SetDlgItemText(IDC_GPS_LATITUDE, CoordinateText(m_fix.latitude));
        SetDlgItemText(IDC_GPS_LONGITUDE, CoordinateText(m_fix.longitude));
    } else if (Failed(LINE_POSITION)) {
        SetDlgItemText(IDC_GPS_LATITUDE, L"Invalid");
        SetDlgItemText(IDC_GPS_LONGITUDE, L"Invalid");
    }
    if (m_modem.GpsGetSpeed(pszText, &m_fix.fSpeed)) {
        m_nFailures[LINE_SPEED] = 0;
        text.Format(L"%.2fKM", double(m_fix.fSpeed));
        SetDlgItemText(IDC_GPS_SPEED, text);
    } else if (Failed(LINE_SPEED)) {
        SetDlgItemText(IDC_GPS_SPEED, L"0.00KM");
    }
    if (m_modem.GpsGetHeight(pszText, &m_fix.fHeight)) {
        m_nFailures[LINE_HEIGHT] = 0;
        text.Format(L"%.2fM", double(m_fix.fHeight));
        SetDlgItemText(IDC_GPS_HEIGHT, text);
    } else if (Failed(LINE_HEIGHT)) {
        SetDlgItemText(IDC_GPS_HEIGHT, L"0.00M");
    }
    // The satellite line needs both the visible and the available counts to parse.
    if (m_modem.GpsGetVisibleSatelliteInfo(pszText, &m_fix.nVisible, m_fix.satellites) &&
        m_modem.GpsGetAvailableSatellite(pszText, &m_fix.nAvailable)) {
        m_nFailures[LINE_SATELLITES] = 0;
        text.Format(L"%d/%d", int(m_fix.nVisible), int(m_fix.nAvailable));
        SetDlgItemText(IDC_GPS_SATELLITES, text);
    } else if (Failed(LINE_SATELLITES)) {
        SetDlgItemText(IDC_GPS_SATELLITES, L"0/0");
    }
}

void CGpsDlg::AppendLog(const char* pszText)
{
    // The log is cleared only if it was already over the limit, so one read can push it past the
    // limit.
    if (m_log.size() > LOG_LIMIT_CHARS) m_log.clear();
    m_log += L"\r\n";
    const size_t nStart = m_log.size();
    // Each byte is widened one-to-one to a wide character, with no charset conversion.
    for (const char* p = pszText; *p; ++p) m_log += wchar_t(BYTE(*p));
    const HWND hLog = ::GetDlgItem(m_hWnd, IDC_GPS_LOG);
    ::SetWindowTextW(hLog, m_log.c_str());
    // The new text selected (up to its last character) and scrolled into view.
    ::SendMessageW(hLog, EM_SETSEL, WPARAM(nStart), LPARAM(m_log.size() - 1));
    ::SendMessageW(hLog, EM_SCROLLCARET, 0, 0);
}

void CGpsDlg::OnStop()
{
    // Only the shown text pauses; the port is still read on each tick.
    m_bPaused = !m_bPaused;
    SetDlgItemText(IDC_GPS_STOP, m_bPaused ? L"Start" : L"Stop");
}

void CGpsDlg::OnReset()
{
    // Without an open port the reset does nothing.
    if (m_hPort == -1) return;
    // Set for the whole time the box is up, so timer ticks skip reading until the user answers.
    m_bResetBusy = true;
    m_modem.ComWrite(m_hPort, RESET_MESSAGE, int(sizeof RESET_MESSAGE));
    ::MessageBoxW(m_hWnd, L"GPS module reset OK!", L"GPS", MB_OK);
    m_bResetBusy = false;
}

// The timer is killed before EndDialog, so no read runs while the dialog closes.
void CGpsDlg::OnOk()
{
    KillTimer(TIMER_READ);
    EndDialog(IDOK);
}

void CGpsDlg::OnDestroy()
{
    CDialog::OnDestroy();
    RetailMsg(L"CGpsDlg::OnDestroy..........1\r\n");
    // The port is closed once and its handle set to -1, so a later check sees it as closed.
    if (m_hPort != -1) {
        RetailMsg(L"CGpsDlg::OnDestroy close port........1\r\n");
        m_modem.GpsClose(m_hPort);
        m_hPort = -1;
    }
}
