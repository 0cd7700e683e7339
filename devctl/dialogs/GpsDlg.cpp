/*
 * Shows position, speed, height and up to twelve satellites from a GPS receiver read over a serial
 * port, and can send the receiver a cold-start reset. A 300 ms timer drives everything: it reads
 * the port, feeds any text to UpdateFromText, redraws the sky plot every three seconds, and
 * reopens the port when no data comes. UpdateFromText keeps one miss counter per value and resets
 * a value's display after ten texts that lack it. DrawSkyPlot paints the plot from m_nSatellites
 * and m_satellites, which UpdateFromText only ever replaces together. m_bBusy keeps the timer from
 * touching the port while the reset's message box is open.
 */
#include "GpsDlg.h"

#include <algorithm>
#include <cstring>

#include "DialogResources.h"
#include "SkyPlot.h"
#include "UtilBase.h"

namespace {
constexpr UINT_PTR READ_TIMER = 100;
// Each tick adds READ_MS to both the redraw and the silence clocks, so 3000 ms of redraw time is
// ten ticks and 2000 ms of silence is about seven ticks.
constexpr int READ_MS = 300;
constexpr int REDRAW_MS = 3000;
constexpr int SILENT_MS = 2000;
// After closing a silent port, the next opening comes about a second later.
constexpr int REOPEN_HEAD_START_MS = 1000;
// Misses are counted only on ticks that did receive text, so it takes ten received texts without a
// value before that value is cleared.
constexpr int MISSES_TO_GIVE_UP = 10;
constexpr int BAR_COUNT = 12;
constexpr int MARKER_HALF = 6;
constexpr double KM_PER_NAUTICAL_MILE = 1.852;

// A u-blox CFG-RST: every battery-backed item cleared (a cold start), reset
// at once by hardware; the last two bytes are the message's checksum.
constexpr BYTE COLD_START[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0x07, 0x00, 0x00, 0x14, 0x75};

// For example "N: 22°33'12.345"", with the hemisphere byte shown as a character.
CString CoordinateText(const GPS_COORDINATE& c)
{
    CString text;
    text.Format(L"%c: %d\u00B0%d'%.3f\"", wchar_t(BYTE(c.hemisphere)), int(c.degrees), int(c.minutes), double(c.seconds));
    return text;
}
}

// The result is kept in m_hPort, where -1 stands for no open port.
int OpenGpsDialogPort() { return COM_Open(L"GPS1:", 9600, 0, 8, 0, 50, 0); }

BEGIN_MESSAGE_MAP(CGpsDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_GPS_RESET, &CGpsDlg::OnReset)
END_MESSAGE_MAP()

CGpsDlg::CGpsDlg(CWnd* pParent) : CColorBkDialog(IDD_GPS_INFO, pParent)
{
    RegisterDevCtlDialogResources();
    SetDlgNameKey(L"GpsDlg");
    m_pLangIni = g_pLangIni;
}

CGpsDlg::~CGpsDlg()
{
    // A dialog that never ran still owns the port it was given.
    if (m_hPort != -1) COM_Close(m_hPort);
}

BOOL CGpsDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    m_pLangIni = g_pLangIni;
    TranslateControls();
    SetDlgFont(g_nFontSize);
    SetBkColor(0x3C3C3C);
    SetFrameColor(0xC0C0C0);
    SetTextColor(0x00E600);
    CreateBigFont(2, TRUE);
    CreateSmallFont(-1, FALSE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;

    m_btnQuit.SubclassDlgItem(IDC_GPS_QUIT, this);
    m_btnReset.SubclassDlgItem(IDC_GPS_RESET, this);
    m_btnQuit.SetFont(&m_fontBig);
    m_btnReset.SetFont(&m_fontBig);
    for (int i = 0; i < BAR_COUNT; ++i) {
        CScoreCtrl& bar = m_bars[i];
        bar.SubclassDlgItem(IDC_FIRST_BAR + UINT(i), this);
        bar.SetColors(0x3C3C3C, 0x969696, 0x0000C8, 0xE6E6E6);
        bar.SetRange(0, 99);
        bar.SetTextFont(&m_fontSmall);
        bar.SetPos(0);
        bar.SetWindowText(L"0");
    }

    // The image list is made from the sky plot picture that DialogResources registers, one image
    // 183 pixels wide.
    m_imlPlot.Create(IDB_SKY_PLOT, SKY_PLOT_CX, 1, 0x008080);
    if (CWnd* pPlot = GetDlgItem(IDC_SKY_PLOT)) {
        // Only the control's top-left corner is used, taken into client coordinates; the size is
        // set to the picture's pixel size just below. Without the control the rectangle keeps
        // whatever m_rcPlot held before.
        pPlot->GetWindowRect(&m_rcPlot);
        ScreenToClient(&m_rcPlot);
    }
    m_rcPlot.right = m_rcPlot.left + SKY_PLOT_CX;
    m_rcPlot.bottom = m_rcPlot.top + SKY_PLOT_CY;

    m_nPositionMisses = m_nSpeedMisses = m_nHeightMisses = m_nSatelliteMisses = 0;
    SetTimer(READ_TIMER, READ_MS, nullptr);
    return TRUE;
}

BOOL CGpsDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and Break never close it: only "Quit" does.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CGpsDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != READ_TIMER) {
        CColorBkDialog::OnTimer(nIdEvent);
        return;
    }
    m_nRedrawMs += READ_MS;
    m_nSilenceMs += READ_MS;
    // The reset's message box runs its own loop under this one.
    if (m_bBusy) return;
    m_bBusy = TRUE;
    if (m_nSilenceMs < SILENT_MS) {
        if (m_nRedrawMs >= REDRAW_MS) {
            m_nRedrawMs = 0;
            DrawSkyPlot();
        }
        if (m_hPort != -1) {
            // Reading one byte less than the buffer holds, into a zeroed buffer, leaves the text
            // NUL-terminated for strlen and the parsers.
            std::memset(m_szReceive, 0, sizeof m_szReceive);
            COM_Read(m_hPort, reinterpret_cast<BYTE*>(m_szReceive), int(sizeof m_szReceive) - 1);
            if (std::strlen(m_szReceive) > 1) {
                m_nSilenceMs = 0;
                UpdateFromText(m_szReceive);
            }
        }
    } else if (m_hPort == -1) {
        // Opening resets the silence clock, giving the new port about seven ticks to produce text.
        m_hPort = OpenGpsDialogPort();
        m_nSilenceMs = 0;
    } else {
        // A receiver that fell silent is often one whose line has to be opened afresh.
        COM_Close(m_hPort);
        // From 1000 ms the clock reaches 2200 on the fourth tick, so the port opens again about
        // 1.2 s after closing.
        m_hPort = -1;
        m_nSilenceMs = REOPEN_HEAD_START_MS;
    }
    m_bBusy = FALSE;
    CColorBkDialog::OnTimer(nIdEvent);
}

void CGpsDlg::UpdateFromText(const char* pszText)
{
    CString text;
    // Each value is handled on its own, so a text with a position but no speed updates the
    // position and counts only a speed miss.
    if (GPS_GetPosition(pszText, &m_bValid, &m_latitude, &m_longitude) == 1) {
        SetDlgItemText(IDC_LATITUDE, CoordinateText(m_latitude));
        SetDlgItemText(IDC_LONGITUDE, CoordinateText(m_longitude));
        m_nPositionMisses = 0;
    } else if (++m_nPositionMisses >= MISSES_TO_GIVE_UP) {
        SetDlgItemText(IDC_LATITUDE, L"Invalid");
        SetDlgItemText(IDC_LONGITUDE, L"Invalid");
        m_nPositionMisses = 0;
    }

    // The receiver gives knots; the display is in kilometres an hour.
    if (GPS_GetSpeed(pszText, &m_fSpeed) == 1) {
        // For example 10 knots become 18.52, shown as "18.52KM".
        text.Format(L"%.2fKM", double(m_fSpeed) * KM_PER_NAUTICAL_MILE);
        SetDlgItemText(IDC_SPEED, text);
        m_nSpeedMisses = 0;
    } else if (++m_nSpeedMisses >= MISSES_TO_GIVE_UP) {
        SetDlgItemText(IDC_SPEED, L"0.00KM");
        m_nSpeedMisses = 0;
    }

    if (GPS_GetHeight(pszText, &m_fHeight) == 1) {
        text.Format(L"%.2fM", double(m_fHeight));
        SetDlgItemText(IDC_ALTITUDE, text);
        m_nHeightMisses = 0;
    } else if (++m_nHeightMisses >= MISSES_TO_GIVE_UP) {
        SetDlgItemText(IDC_ALTITUDE, L"0.00M");
        m_nHeightMisses = 0;
    }

    // A set that fails half-way leaves the records of the last good one, so
    // the count and the records the plot draws always belong together.
    BYTE nCount = m_nSatellites;
    GPS_SATELLITE_INFO satellites[12]{};
    // The parser fills the zero-initialised local array, and only a success copies it and the
    // count into the members, which also redraws the bars at once.
    if (GPS_GetVisibleSatelliteInfo(pszText, &nCount, satellites) == 1) {
        m_nSatellites = nCount;
        std::copy(std::begin(satellites), std::end(satellites), std::begin(m_satellites));
        m_nSatelliteMisses = 0;
        ShowSatellites();
    } else if (++m_nSatelliteMisses >= MISSES_TO_GIVE_UP) {
        // The bars keep their values; the plot empties at its next drawing.
        m_nSatellites = 0;
        m_nSatelliteMisses = 0;
    }
}

void CGpsDlg::ShowSatellites()
{
    CString text;
    for (int i = 0; i < BAR_COUNT; ++i) {
        // Bars beyond the count go back to 0 with "-" as their number, so a smaller set leaves no
        // stale bars.
        if (i < m_nSatellites) {
            text.Format(L"%d", int(m_satellites[i].snr));
            m_bars[i].SetWindowText(text);
            m_bars[i].SetPos(m_satellites[i].snr);
            text.Format(L"%d", int(m_satellites[i].prn));
            SetDlgItemText(int(IDC_FIRST_PRN) + i, text);
        } else {
            m_bars[i].SetWindowText(L"0");
            m_bars[i].SetPos(0);
            SetDlgItemText(int(IDC_FIRST_PRN) + i, L"-");
        }
        m_bars[i].Invalidate();
    }
}

void CGpsDlg::DrawSkyPlot()
{
    CClientDC dc(this);
    // The plot is composed in a memory bitmap and copied in one blit, so the picture is never seen
    // half drawn.
    CDC dcPlot;
    dcPlot.CreateCompatibleDC(&dc);
    CBitmap bmpPlot;
    bmpPlot.CreateCompatibleBitmap(&dc, SKY_PLOT_CX, SKY_PLOT_CY);
    CGdiSelect selBitmap(dcPlot, &bmpPlot);
    m_imlPlot.Draw(&dcPlot, 0, CPoint(0, 0), ILD_NORMAL);

    CGdiSelect selFont(dcPlot, &m_fontSmall);
    dcPlot.SetBkMode(TRANSPARENT);
    dcPlot.SetTextColor(0xE6E6E6);
    // The count is capped at the twelve records held.
    const int nCount = std::min<int>(m_nSatellites, BAR_COUNT);
    for (int i = 0; i < nCount; ++i) {
        const GPS_SATELLITE_INFO& s = m_satellites[i];
        // Records with no satellite number or with an elevation or azimuth out of range are not
        // drawn.
        if (s.prn == 0 || s.elevation > 90 || s.azimuth > 360) continue;
        const SkyPoint pt = SkyPlotPoint(s.elevation, s.azimuth);
        CRect rcMarker(pt.x - MARKER_HALF, pt.y - MARKER_HALF, pt.x + MARKER_HALF, pt.y + MARKER_HALF);
        dcPlot.FillSolidRect(&rcMarker, 0xA0A0A0);
        CRect rcInside = rcMarker;
        rcInside.DeflateRect(1, 1);
        // Each marker is 12 x 12 pixels with a one-pixel grey border: green inside when the
        // satellite has a signal, blue (0xC80000 in COLORREF order) when its SNR is 0.
        dcPlot.FillSolidRect(&rcInside, s.snr != 0 ? 0x008000 : 0xC80000);
        CString prn;
        prn.Format(L"%d", int(s.prn));
        dcPlot.DrawText(prn, &rcMarker, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The plot goes to m_rcPlot's corner at its pixel size, over the static control's own picture.
    dc.BitBlt(m_rcPlot.left, m_rcPlot.top, SKY_PLOT_CX, SKY_PLOT_CY, &dcPlot, 0, 0, SRCCOPY);
}

void CGpsDlg::OnReset()
{
    // Without an open port the button does nothing.
    if (m_hPort == -1) return;
    // m_bBusy stays set while the message box's own loop runs, so timer ticks in that time only
    // advance the clocks.
    m_bBusy = TRUE;
    COM_Write(m_hPort, COLD_START, int(sizeof COLD_START));
    AfxMessageBoxEx(TranslateText(L"GPS module reset OK!"), L"GPS", MB_OK, 0);
    m_bBusy = FALSE;
}

void CGpsDlg::OnDestroy()
{
    CColorBkDialog::OnDestroy();
    // The port is closed here and set to -1 so that the destructor does not close it a second
    // time.
    KillTimer(READ_TIMER);
    if (m_hPort != -1) {
        COM_Close(m_hPort);
        m_hPort = -1;
    }
    m_imlPlot.DeleteImageList();
}
