// The display test.
#include "DisplayDlg.h"

#include "Resources.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "ui/CommCtrl.h"

namespace {
// The colour cycle's timer is told apart from others by this ID.
constexpr UINT_PTR TIMER_COLOUR = 100;
constexpr UINT COLOUR_PERIOD_MS = 2000;
constexpr DWORD IOCTL_BACKLIGHT_SET = 0x701;
constexpr DWORD IOCTL_BACKLIGHT_GET = 0x702;
constexpr int LEVEL_MIN = 1, LEVEL_MAX = 31;
// A reading at or above this disables the slider, with a message.
constexpr int LEVEL_LIMIT = 32;          // levels from here on mean the driver cannot set any
// Shown on the slider only; the driver is not written until the user moves it.
constexpr int LEVEL_WHEN_DARK = 10;      // a level of 0 would leave the tester in the dark

// The cycle: red, green, blue, white, black.
constexpr COLORREF COLOURS[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000};
// Hidden while colours cycle, so the whole client area shows the brush.
constexpr UINT CONTROLS[] = {IDC_DISPLAY_TITLE, IDC_DISPLAY_COLOR, IDC_DISPLAY_SLIDER,
                             IDC_DISPLAY_GROUP, IDC_TEST_OK,       IDC_TEST_EXIT};
}

BEGIN_MESSAGE_MAP(CDisplayDlg, CDialog)
    ON_BN_CLICKED(IDC_DISPLAY_COLOR, &CDisplayDlg::OnColor)
    ON_BN_CLICKED(IDC_TEST_OK, &CDisplayDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CDisplayDlg::OnExit)
    ON_WM_TIMER()
    ON_WM_HSCROLL()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// The backlight driver is reached directly, not through the libraries.
CDisplayDlg::CDisplayDlg(CProbeCalls&, CWnd* pParent) : CDialog(IDD_DISPLAY, pParent) {}

// Closes the driver if OnExit did not, and frees the last brush.
CDisplayDlg::~CDisplayDlg()
{
    CloseDriver();
    if (m_hbrColour) DeleteObject(m_hbrColour);
}

// Only key messages are filtered here, so other messages with these wParam values pass through.
BOOL CDisplayDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and the terminal's code 3 would end the test by accident.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDisplayDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HWND hSlider = ::GetDlgItem(m_hWnd, IDC_DISPLAY_SLIDER);
    ::SendMessageW(hSlider, TBM_SETRANGEMIN, FALSE, LEVEL_MIN);
    ::SendMessageW(hSlider, TBM_SETRANGEMAX, TRUE, LEVEL_MAX);
    // The brush exists from the start, but OnCtlColor uses it only while cycling.
    SetColour(COLOURS[0]);

    // Opened without sharing. On failure the slider is disabled, but the colour test still works.
    m_hBacklight = CreateFile(L"BKL1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_hBacklight == INVALID_HANDLE_VALUE) {
        ::MessageBoxW(m_hWnd, L"Port Open Failed", L"HwProbe", MB_OK);
        ::EnableWindow(hSlider, FALSE);
        return TRUE;
    }
    DWORD dwLevel = 0, cbReturned = 0;
    // A reading of 0 puts the slider at 10, 31 stays 31, and 40 disables the slider.
    if (DeviceIoControl(m_hBacklight, IOCTL_BACKLIGHT_GET, nullptr, 0, &dwLevel, sizeof dwLevel, &cbReturned, nullptr) &&
        dwLevel < DWORD(LEVEL_LIMIT)) {
        const int nLevel = int(dwLevel) < LEVEL_MIN ? LEVEL_WHEN_DARK : int(dwLevel);
        ::SendMessageW(hSlider, TBM_SETPOS, TRUE, nLevel);
    } else {
        ::MessageBoxW(m_hWnd, L"The device can not adjust backlight", L"HwProbe", MB_OK);
        ::EnableWindow(hSlider, FALSE);
    }
    return TRUE;
}

void CDisplayDlg::SetColour(COLORREF crColour)
{
    m_crColour = crColour;
    // The old brush is deleted first, so only one is ever alive.
    if (m_hbrColour) DeleteObject(m_hbrColour);
    m_hbrColour = CreateSolidBrush(crColour);
    Invalidate();
}

void CDisplayDlg::ShowControls(int nShow)
{
    for (UINT nId : CONTROLS)
        if (HWND hControl = ::GetDlgItem(m_hWnd, int(nId))) ::ShowWindow(hControl, nShow);
}

void CDisplayDlg::OnColor()
{
    // Setting this flag is what makes OnCtlColor paint the dialog with the current colour.
    m_bCycling = true;
    ShowControls(SW_HIDE);
    SetColour(COLOURS[0]);
    SetTimer(TIMER_COLOUR, COLOUR_PERIOD_MS, nullptr);
}

void CDisplayDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_COLOUR) return;
    // The next colour is found by looking up the current one. After black (index 4) the index is
    // 5, past the end. Red starts at 0 s, green at 2, blue at 4, white at 6, black at 8, and the
    // controls return at 10.
    size_t nNext = 0;
    while (nNext < std::size(COLOURS) && COLOURS[nNext] != m_crColour) ++nNext;
    ++nNext;
    if (nNext >= std::size(COLOURS)) {
        // Black has had its two seconds: the test's controls come back.
        m_bCycling = false;
        KillTimer(TIMER_COLOUR);
        ShowControls(SW_SHOW);
        Invalidate();
        return;
    }
    SetColour(COLOURS[nNext]);
}

void CDisplayDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    HWND hSlider = ::GetDlgItem(m_hWnd, IDC_DISPLAY_SLIDER);
    // Other scroll bars, or no open driver, fall through to the default handling.
    if (pScrollBar == nullptr || pScrollBar->m_hWnd != hSlider || m_hBacklight == INVALID_HANDLE_VALUE) {
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    // The level is read from the slider, not from nPos, so it stays within 1..31 for every scroll
    // code.
    DWORD dwLevel = DWORD(::SendMessageW(hSlider, TBM_GETPOS, 0, 0));
    DWORD cbReturned = 0;
    DeviceIoControl(m_hBacklight, IOCTL_BACKLIGHT_SET, &dwLevel, sizeof dwLevel, nullptr, 0, &cbReturned, nullptr);
}

HBRUSH CDisplayDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // Only the dialog's background takes the colour; controls keep their defaults.
    if (m_bCycling && nCtlColor == CTLCOLOR_DLG) return m_hbrColour;
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CDisplayDlg::CloseDriver()
{
    if (m_hBacklight != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hBacklight);
        m_hBacklight = INVALID_HANDLE_VALUE;
    }
}

void CDisplayDlg::OnExit()
{
    // Both OK and Exit end here, releasing the driver before the dialog closes.
    CloseDriver();
    EndDialog(IDOK);
}
