// The main dialog of the wireless manager.
#include "WirelessDlg.h"

#include "ImgKit.h"
#include "PowerWorkers.h"
#include "UtilBase.h"
#include "core/Sync.h"
#include "ui/CommCtrl.h"

namespace {
// One id serves every refresh: SetTimer with the same window and id replaces a pending timer, so a
// new switch restarts the wait instead of adding a second one.
constexpr UINT_PTR TIMER_REFRESH = 101;

// Module ids for the power calls; the power workers use the same numbers as literals, so both must
// change together.
constexpr int MODULE_GPS = 1;
constexpr int MODULE_GPRS = 2;
constexpr int MODULE_WIFI = 3;
constexpr int MODULE_BLUETOOTH = 4;
// The GPRS modem is not fitted on this model.
constexpr int MODEL_WITHOUT_GPRS = 20;

// Wait before reading back a switch made in the dialog's own thread: GPS both ways, Bluetooth off
// and GPRS on.
constexpr DWORD QUICK_SWITCH_MS = 200;
constexpr int WORKER_PRIORITY = 3;
// Buffer for the first Wi-Fi card's name, zero-filled before the call.
constexpr int WIFI_CARD_NAME_CHARS = 33;

constexpr COLORREF PROGRESS_BACK = 0x3C3C3C;
constexpr COLORREF PROGRESS_BAR = 0xBEBEDC;

// The row pictures and IDC_EXIT_PICTURE are not listed; the info areas cover the left 140 pixels
// of each row and IDC_EXIT_AREA has the Exit picture's rectangle, so those take the touches
// instead.
const UINT HIT_ORDER[] = {IDC_SWITCH_GPS, IDC_SWITCH_BLUETOOTH, IDC_SWITCH_GPRS, IDC_SWITCH_WIFI, IDC_EXIT_AREA,
                          IDC_INFO_GPS, IDC_INFO_BLUETOOTH, IDC_INFO_GPRS, IDC_INFO_WIFI};

// Ties a row picture and its switch to the module whose state the switch shows.
struct SwitchRow {
    UINT nRowId;
    UINT nSwitchId;
    int nModuleId;
};
// A square screen counts as portrait.
bool IsPortrait() { return GetSystemMetrics(SM_CXSCREEN) <= GetSystemMetrics(SM_CYSCREEN); }

// In the order of the row pictures: GPS, Bluetooth, GPRS, Wi-Fi.
const SwitchRow ROWS[] = {
    {IDC_ROW_GPS, IDC_SWITCH_GPS, MODULE_GPS},
    {IDC_ROW_BLUETOOTH, IDC_SWITCH_BLUETOOTH, MODULE_BLUETOOTH},
    {IDC_ROW_GPRS, IDC_SWITCH_GPRS, MODULE_GPRS},
    {IDC_ROW_WIFI, IDC_SWITCH_WIFI, MODULE_WIFI},
};
}

BEGIN_MESSAGE_MAP(CWirelessDlg, CColorBkDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CWirelessDlg::CWirelessDlg(CRadioCalls& calls, CWnd* pParent)
    : CColorBkDialog(IDD_WIRELESS_DIALOG, pParent), m_calls(calls)
{
}

BOOL CWirelessDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();

    HICON hIcon = ::LoadIconW(UiMainModule(), MAKEINTRESOURCE(IDR_MAINFRAME));
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
    // 240 by 298 pixels, the same size as the template's DIALOG_CX and DIALOG_CY.
    MoveWindow(0, 22, 240, 298);
    BringWindowToTop();

    // Order matters: the language file must be set before TranslateControls, and the big font must
    // exist before SetMessageBoxFont and BuildImageLists, which draws the captions with it.
    m_pLangIni = g_pLangIni;
    SetDlgNameKey(L"MainDlg");
    TranslateControls();
    SetDlgFont(g_nFontSize);
    CreateBigFont(2, TRUE);
    SetBkColor(0x000000);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    SetMessageBoxFont(&m_fontBig);

    // Recorded so that OnSize relays out only when the orientation really flips.
    m_bPortrait = IsPortrait();
    BuildImageLists();
    // Kept loaded while the dialog is open, for the Wi-Fi information dialog.
    m_calls.WifiInitService();
    return TRUE;
}

// Image indexes follow the order of adding: rows 0 to 3 follow ROWS, switch 0 is ON and 1 is OFF,
// Exit 0 is released and 1 is pressed; OnPaint, DrawSwitches and DrawExit rely on these indexes.
void CWirelessDlg::BuildImageLists()
{
    CClientDC dc(this);   // one device context for every caption
    HFONT hBigFont = static_cast<HFONT>(m_fontBig.m_hObject);

    m_ilRows.Create(ROW_CX, ROW_CY, ILC_COLOR24 | ILC_MASK, 4, 0);
    for (UINT nId : {IDB_ROW_GPS, IDB_ROW_BLUETOOTH, IDB_ROW_GPRS, IDB_ROW_WIFI}) {
        CBitmap bmp;
        bmp.LoadBitmap(nId);
        // Pixels in PICTURE_MASK become see-through, which leaves the rounded corners transparent.
        m_ilRows.Add(&bmp, PICTURE_MASK);
    }

    // The margins keep each switch caption off the knob: ON keeps 29 pixels free on the right,
    // where PaintSwitchOn puts its knob, and OFF keeps 34 free on the left.
    const struct {
        CImageList* pList;
        UINT nBitmapId;
        const wchar_t* pszText;
        int nSize;
        COLORREF crText;
        int nLeftMargin, nRightMargin;
    } faces[] = {
        {&m_ilSwitch, IDB_SWITCH_ON, L"ON", 6, 0x000000, 0, 29},
        {&m_ilSwitch, IDB_SWITCH_OFF, L"OFF", 6, 0x000000, 34, 0},
        {&m_ilExit, IDB_EXIT, L"Exit", 10, 0xE6E6E6, 38, 0},
        {&m_ilExit, IDB_EXIT_PRESSED, L"Exit", 10, 0x000000, 38, 0},
    };
    m_ilSwitch.Create(SWITCH_CX, SWITCH_CY, ILC_COLOR24 | ILC_MASK, 2, 0);
    m_ilExit.Create(EXIT_CX, EXIT_CY, ILC_COLOR24 | ILC_MASK, 2, 0);
    for (const auto& face : faces) {
        CBitmap bmp;
        bmp.LoadBitmap(face.nBitmapId);
        // The captions are drawn as written, whatever the language file holds.
        IMG_AddTextToBmpBottom(dc.m_hDC, static_cast<HBITMAP>(bmp.m_hObject), face.pszText, face.nSize, hBigFont,
                               face.crText, face.nLeftMargin, face.nRightMargin);
        // The caption is burned into the bitmap before it enters the list, so drawing never adds
        // text.
        face.pList->Add(&bmp, PICTURE_MASK);
    }
}

UINT CWirelessDlg::HitTest(CPoint point) { return ControlAt(point, HIT_ORDER); }

void CWirelessDlg::DrawExit(BOOL bPressed)
{
    CClientDC dc(this);
    // Index 1 is the pressed face and 0 the released one.
    DrawControlImage(&dc, m_ilExit, bPressed ? 1 : 0, IDC_EXIT_PICTURE);
}

// Each draw reads every module's state afresh; any nonzero state picks picture 0 (ON), zero picks
// 1 (OFF).
void CWirelessDlg::DrawSwitches(CDC* pDC)
{
    // A state that cannot be read (-1) shows as ON.
    for (const SwitchRow& row : ROWS)
        DrawControlImage(pDC, m_ilSwitch, m_calls.GetWirelessPowerState(row.nModuleId) != 0 ? 0 : 1, row.nSwitchId);
}

void CWirelessDlg::OnPaint()
{
    CPaintDC dc(this);
    // Rows first, then the switches, which lie on top of them, and then Exit.
    for (int i = 0; i < int(std::size(ROWS)); ++i)
        DrawControlImage(&dc, m_ilRows, i, ROWS[i].nRowId);
    DrawSwitches(&dc);
    DrawControlImage(&dc, m_ilExit, 0, IDC_EXIT_PICTURE);
}

void CWirelessDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    // m_bPressed lets OnLButtonUp ignore a release whose press this dialog never saw.
    m_bPressed = TRUE;
    // Both start on the touched control; m_nFingerId then follows the stylus while m_nPressId
    // stays put.
    m_nPressId = m_nFingerId = HitTest(point);
    // A press on Exit is kept from the base class; every other press goes on to it.
    if (m_nPressId == IDC_EXIT_AREA) {
        DrawExit(TRUE);
        return;
    }
    CColorBkDialog::OnLButtonDown(nFlags, point);
}

void CWirelessDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bPressed) {
        const UINT nId = HitTest(point);
        // Redraws only on crossing into or out of the Exit area; for example, sliding from Exit
        // onto a switch draws Exit released.
        if (nId != m_nFingerId) {
            if (nId == IDC_EXIT_AREA) DrawExit(TRUE);
            else if (m_nFingerId == IDC_EXIT_AREA) DrawExit(FALSE);
            m_nFingerId = nId;
        }
    }
    CColorBkDialog::OnMouseMove(nFlags, point);
}

void CWirelessDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bPressed) {
        CColorBkDialog::OnLButtonUp(nFlags, point);
        return;
    }
    m_bPressed = FALSE;
    // Only the release point counts: a press that slides onto a switch
    // still switches it, and Exit needs both ends on it.
    switch (HitTest(point)) {
    case IDC_SWITCH_GPS: OnGpsSwitch(); break;
    case IDC_SWITCH_BLUETOOTH: OnBluetoothSwitch(); break;
    case IDC_SWITCH_WIFI: OnWifiSwitch(); break;
    case IDC_SWITCH_GPRS:
        if (m_calls.GetModel() == MODEL_WITHOUT_GPRS) ShowMessage(L"Device does't support");
        else OnGprsSwitch();
        break;
    case IDC_EXIT_AREA:
        DrawExit(FALSE);
        // Exit closes only if the press also began on it; a slide from elsewhere onto Exit just
        // redraws it.
        if (m_nPressId == IDC_EXIT_AREA) EndDialog(IDOK);
        break;
    case IDC_INFO_GPRS: OnGprsInfo(); break;
    case IDC_INFO_WIFI: OnWifiInfo(); break;
    case IDC_INFO_GPS: m_calls.ShowGpsInfo(); break;
    case IDC_INFO_BLUETOOTH: OnBluetoothInfo(); break;
    default: break;
    }
}

void CWirelessDlg::ShowMessage(LPCTSTR pszText)
{
    // The text passes through the language file, so its key must match the literal exactly.
    AfxMessageBoxEx(TranslateText(pszText), L"Wireless", MB_OK, 0);
}

void CWirelessDlg::OnGpsSwitch()
{
    // GPS switches at once both ways; only turning it on is refused, when CanOpenModulePower
    // returns 0.
    if (m_calls.GetWirelessPowerState(MODULE_GPS) != 0) {
        m_calls.OpenWirelessPower(MODULE_GPS, 0);
    } else {
        if (m_calls.CanOpenModulePower(MODULE_GPS) == 0) {
            ShowMessage(L"Low voltage,cannot open");
            return;
        }
        m_calls.OpenWirelessPower(MODULE_GPS, 1);
    }
    // Short wait before DrawSwitches reads the new state back.
    SetTimer(TIMER_REFRESH, QUICK_SWITCH_MS, nullptr);
}

void CWirelessDlg::OnBluetoothSwitch()
{
    if (m_calls.GetWirelessPowerState(MODULE_BLUETOOTH) != 0) {
        m_calls.OpenWirelessPower(MODULE_BLUETOOTH, 0);
        SetTimer(TIMER_REFRESH, QUICK_SWITCH_MS, nullptr);
        return;
    }
    if (m_calls.CanOpenModulePower(MODULE_BLUETOOTH) == 0) {
        ShowMessage(L"Low voltage,cannot open");
        return;
    }
    // Bluetooth goes off at once, but comes on in a worker with 4000 ms before the read-back.
    StartSlowSwitch(8, PowerOnBluetoothProc, 4000);
}

void CWirelessDlg::OnGprsSwitch()
{
    if (m_calls.GetWirelessPowerState(MODULE_GPRS) != 0) {
        // Link keeping would dial straight back: stop it, but leave the
        // hang-up and the power to this dialog.
        m_calls.StopConnMgtSvc(0, 0);
        // A live link is hung up first, which gets the longest wait, 15000 ms; with no link only
        // the power goes off.
        if (m_calls.GetEntryConnection(L"GPRS") != nullptr) StartSlowSwitch(30, HangupGprsProc, 15000);
        else StartSlowSwitch(8, PowerOffGprsProc, 4000);
        return;
    }
    if (m_calls.CanOpenModulePower(MODULE_GPRS) == 0) {
        ShowMessage(L"Low voltage, cannot open");
        return;
    }
    // Turning GPRS on is quick and runs on this thread.
    m_calls.OpenWirelessPower(MODULE_GPRS, 1);
    SetTimer(TIMER_REFRESH, QUICK_SWITCH_MS, nullptr);
}

void CWirelessDlg::OnWifiSwitch()
{
    if (m_calls.GetWirelessPowerState(MODULE_WIFI) != 0) {
        // Wi-Fi switches both ways in a worker; turning it on gets twice the wait of turning it
        // off.
        StartSlowSwitch(8, PowerOffWifiProc, 4000);
        return;
    }
    if (m_calls.CanOpenModulePower(MODULE_WIFI) == 0) {
        ShowMessage(L"Low voltage,cannot open");
        return;
    }
    StartSlowSwitch(16, PowerOnWifiProc, 8000);
}

void CWirelessDlg::StartSlowSwitch(int nLength, LPTHREAD_START_ROUTINE pfnWorker, UINT nDelayMs)
{
    // The progress length grows with the wait: 8 for 4000 ms, 16 for 8000 ms and 30 for 15000 ms.
    m_hProgress = CreateProgressDlg(0, nLength, 0, m_hWnd, 1, 1, 500, PROGRESS_BACK, PROGRESS_BAR);
    // Disabled until OnTimer, so no second switch can start while a worker runs.
    EnableWindow(FALSE);
    if (m_hProgress) ShowProgressDlg(m_hProgress, 1);
    // The worker's end is not waited for: the timer ends the wait and reads
    // back what the module really did.
    // The workers take the power calls' own address, whatever else the
    // program's calls derive from.
    HANDLE hThread = CreateThread(nullptr, 0, pfnWorker, static_cast<CPowerSwitchCalls*>(&m_calls), 0, nullptr);
    if (hThread) {
        SetThreadPriority(hThread, WORKER_PRIORITY);
        // Only this handle is dropped; the thread itself runs on to its end.
        CloseHandle(hThread);
    }
    SetTimer(TIMER_REFRESH, nDelayMs, nullptr);
}

void CWirelessDlg::OnGprsInfo()
{
    // Checked in order: model first, then power; the details dialog opens only while the modem is
    // on.
    if (m_calls.GetModel() == MODEL_WITHOUT_GPRS) ShowMessage(L"Device does't support");
    else if (m_calls.GetWirelessPowerState(MODULE_GPRS) != 0) m_calls.ShowGprsInfo();
    else ShowMessage(L"Please open power first");
}

void CWirelessDlg::OnWifiInfo()
{
    if (m_calls.GetWirelessPowerState(MODULE_WIFI) == 0) {
        ShowMessage(L"Please open power first");
        return;
    }
    WCHAR szCard[WIFI_CARD_NAME_CHARS] = {};
    // The service is started again here; the card name only confirms that a card answers, and a 0
    // from either call shows the retry message.
    if (m_calls.WifiInitService() && m_calls.WifiGetWirelessCardName(szCard, 0)) m_calls.ShowWifiInfo();
    else AfxMessageBoxEx(TranslateText(L"Not ready.Wait and retry"), L"WIFI", MB_OK, 0);
}

void CWirelessDlg::OnBluetoothInfo()
{
    if (m_calls.GetWirelessPowerState(MODULE_BLUETOOTH) != 0) m_calls.ShowBluetoothInfo();
    else ShowMessage(L"Please open power first");
}

void CWirelessDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_REFRESH) {
        CColorBkDialog::OnTimer(nIdEvent);
        return;
    }
    // Killed first so that each switch gets exactly one refresh.
    KillTimer(TIMER_REFRESH);
    if (m_hProgress) {
        CloseProgressDlg(m_hProgress);
        m_hProgress = nullptr;
    }
    // Also when no progress window could be made: the slow switch disabled
    // the dialog all the same, and nothing else would give it back.
    EnableWindow(TRUE);
    CClientDC dc(this);
    // Shows what each module reports now, not what was asked of it.
    DrawSwitches(&dc);
}

void CWirelessDlg::OnSize(UINT nType, int cx, int cy)
{
    CColorBkDialog::OnSize(nType, cx, cy);
    const bool bPortrait = IsPortrait();
    // Same orientation means nothing to relayout; in landscape the wide template holds only a
    // placeholder text.
    if (bPortrait == m_bPortrait) return;
    m_bPortrait = bPortrait;
    // Swaps in the template for the new orientation.
    UiRelayoutDialog(m_hResource, m_hWnd,
                     MAKEINTRESOURCE(bPortrait ? IDD_WIRELESS_DIALOG : IDD_WIRELESS_DIALOG_WIDE));
}

void CWirelessDlg::OnDestroy()
{
    // Stops any pending refresh; a worker still running keeps using the calls object, which
    // outlives the dialog.
    KillTimer(TIMER_REFRESH);
    // Pairs with WifiInitService in OnInitDialog.
    m_calls.WifiExitService();
    m_ilRows.DeleteImageList();
    m_ilSwitch.DeleteImageList();
    m_ilExit.DeleteImageList();
    // Closes a progress window that a pending slow switch still shows.
    if (m_hProgress) {
        CloseProgressDlg(m_hProgress);
        m_hProgress = nullptr;
    }
    CColorBkDialog::OnDestroy();
}
