/*
 * Runs the Bluetooth info dialog, whose template is registered in code rather than loaded from
 * resources. OnScan starts a scan whose sink, CScan, forwards each event to the dialog window with
 * SendMessage, and OnScanEvent turns each event into status text and list rows. A device row is
 * appended on 1002 and a service row on 1003; each service row repeats the device text saved from
 * the latest 1002. OnDestroy detaches the sink so later events are dropped and the scan stops at
 * its next check, then unbinds the stack that OnInitDialog bound.
 */
#include "BluetoothDlg.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

#include "BtStack.h"
#include "UtilBase.h"
#include "ui/CommCtrl.h"
#include "ui/WinUser.h"

namespace {
// Private message whose lParam points at a ScanEvent that is valid only while SendMessage is in
// progress.
constexpr UINT WM_BT_SCAN_EVENT = WM_APP + 0x137;
constexpr size_t MAX_DEVICE_TEXT = 248;

// Built on the scan thread's stack. Its pointers refer to the scan's reused device record.
struct ScanEvent {
    int nEvent;
    const BT_DEVICE_INFO* pDevice;
    const BT_SERVICE_INFO* pService;
};

// "name(high low)", or the address texts alone for a nameless device, cut
// to the row's 248 characters: a long name with its address does not fit,
// and a formatter that runs out of room leaves no terminator behind.
void FormatDeviceText(const BT_DEVICE_INFO& device, WCHAR (&szText)[MAX_DEVICE_TEXT + 1])
{
    // Each field is measured only within its own array, so an unterminated field is never read
    // past its end.
    const std::wstring_view name(device.szName, wcsnlen(device.szName, std::size(device.szName)));
    const std::wstring_view high(device.szAddressHigh, wcsnlen(device.szAddressHigh, std::size(device.szAddressHigh)));
    const std::wstring_view low(device.szAddressLow, wcsnlen(device.szAddressLow, std::size(device.szAddressLow)));
    std::wstring text;
    if (name.empty()) {
        text.append(high).append(low);
    } else {
        text.append(name).append(L"(").append(high).append(low).append(L")");
    }
    // For example, a 250-character text is cut to 248 characters and terminated at szText[248],
    // the array's last element.
    const size_t nLength = std::min(text.size(), MAX_DEVICE_TEXT);
    std::wmemcpy(szText, text.data(), nLength);
    szText[nLength] = L'\0';
}

const WCHAR* KindName(int nKind)
{
    static const WCHAR* const NAMES[] = {L"MODEM", L"PRINTER", L"LAP",    L"OBEX_FTP", L"OBEX_OPP",
                                         L"HEADSET", L"ASYNC",  L"HID", L"PAN",      L"HANDSFREE"};
    // Maps kind numbers 0 to 9 to names; any other value reads "UNKNOWN".
    return nKind >= 0 && nKind < int(std::size(NAMES)) ? NAMES[nKind] : L"UNKNOWN";
}

constexpr DWORD BUTTON = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DLGITEMDATA BLUETOOTH_ITEMS[] = {
    {IDC_BT_LIST, WC_LISTVIEWW, L"", 3, 3, 145, 118, WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 0},
    {IDC_BT_STATUS, L"STATIC", L"Ready for scan", 3, 125, 145, 10, WS_VISIBLE | SS_CENTER, 0},
    {IDC_BT_SCAN, L"BUTTON", L"Scan", 10, 142, 60, 18, BUTTON, 0},
    {IDC_BT_QUIT, L"BUTTON", L"Quit", 81, 142, 60, 18, BUTTON, 0},
};
const DLGTEMPLATEDATA BLUETOOTH_DIALOG = {IDD_BLUETOOTH_INFO, WS_POPUP | WS_VISIBLE, 0, 4, 15, 151, 166, nullptr,
                                          L"MS Shell Dlg", 8, BLUETOOTH_ITEMS, UINT(std::size(BLUETOOTH_ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&BLUETOOTH_DIALOG};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterBluetoothDialogResources()
{
    // A function-local static, so registration runs once per load even if several dialogs are
    // constructed; the result itself is unused.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}

// One scan of one dialog: its events go to that dialog's window while it is
// open. Closing the dialog stops the scan at its next step, and whatever it
// still reports reaches nothing (not another dialog opened since).
class CBluetoothDlg::CScan final : public CBtScanSink
{
public:
    explicit CScan(HWND hDialog) : m_hDialog(hDialog) {}
    void Report(int nEvent, BT_DEVICE_INFO* pDevice, int, void* pData) override
    {
        // Loaded once, so the null check and the send use the same handle.
        const HWND hDialog = m_hDialog.load();
        if (hDialog == nullptr) return;
        // pData is taken as a service only for 1003; for other events it is the device record or
        // null.
        ScanEvent event{nEvent, pDevice, nEvent == 1003 ? static_cast<const BT_SERVICE_INFO*>(pData) : nullptr};
        // Sent, not posted: the device record is reused once the report
        // returns. A window that goes meanwhile takes nothing.
        ::SendMessage(hDialog, WM_BT_SCAN_EVENT, 0, reinterpret_cast<LPARAM>(&event));
    }
    // Becomes true once Detach has run, so the scan's stop checks follow the dialog's destruction.
    bool Stopped() const override { return m_hDialog.load() == nullptr; }
    void Detach() { m_hDialog.store(nullptr); }

private:
    // Atomic because Detach runs on the UI thread while Report and Stopped run on the scan thread.
    std::atomic<HWND> m_hDialog;
};

BEGIN_MESSAGE_MAP(CBluetoothDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_BT_SCAN, &CBluetoothDlg::OnScan)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_BT_SCAN_EVENT, &CBluetoothDlg::OnScanEvent)
END_MESSAGE_MAP()

CBluetoothDlg::CBluetoothDlg(CWnd* pParent) : CColorBkDialog(IDD_BLUETOOTH_INFO, pParent)
{
    // Only the first construction registers the template; later ones do nothing.
    RegisterBluetoothDialogResources();
    m_pLangIni = g_pLangIni;
}

CBluetoothDlg::~CBluetoothDlg() = default;

BOOL CBluetoothDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    m_pLangIni = g_pLangIni;
    TranslateControls();
    SetDlgFont(g_nFontSize);
    SetBkColor(0x3C3C3C);
    SetFrameColor(0xC0C0C0);
    SetTextColor(0x00E600);
    CreateBigFont(2, TRUE);
    CreateSmallFont(3, FALSE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;

    m_btnScan.SubclassDlgItem(IDC_BT_SCAN, this);
    m_btnQuit.SubclassDlgItem(IDC_BT_QUIT, this);
    m_list.SubclassDlgItem(IDC_BT_LIST, this);
    if (CWnd* pStatus = GetDlgItem(IDC_BT_STATUS)) pStatus->SetFont(&m_fontSmall);
    m_btnScan.SetFont(&m_fontBig);
    m_btnQuit.SetFont(&m_fontBig);

    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, TranslateText(L"Device"), LVCFMT_LEFT, 160);
    m_list.InsertColumn(1, TranslateText(L"Capability"), LVCFMT_LEFT, 70);
    m_list.InsertColumn(2, TranslateText(L"Channel"), LVCFMT_LEFT, 60);

    // Balanced by UnbindBtStack in OnDestroy. Returning FALSE does not close the dialog, and
    // OnScan then finds no stack and does nothing.
    if (BindBtStack()) return TRUE;
    AfxMessageBoxEx(TranslateText(L"Bluetooth initialize failed"), TranslateText(L"Bluetooth"), MB_OK, 0);
    return FALSE;
}

BOOL CBluetoothDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and Break never close it: only "Quit" does.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

// Nothing changes when there is no stack or the thread cannot start. The list is cleared only
// after the scan has started.
void CBluetoothDlg::OnScan()
{
    auto stack = BtStack();
    if (!stack) return;
    stack->BthWriteAuthenticationEnable(0);
    auto pScan = std::make_shared<CScan>(m_hWnd);
    if (!StartBtScan(pScan)) return;
    // Scan stays disabled until 1005, so any earlier scan has ended before its sink is replaced
    // here.
    m_pScan = std::move(pScan);
    m_list.DeleteAllItems();
    SetDlgItemText(IDC_BT_STATUS, L"Scanning...");
    m_btnScan.EnableWindow(FALSE);
    // With Quit disabled and Enter, Escape and Break swallowed, the dialog cannot be closed by its
    // own controls while a scan runs.
    m_btnQuit.EnableWindow(FALSE);
}

void CBluetoothDlg::OnDestroy()
{
    CColorBkDialog::OnDestroy();
    // Detach runs before the release, so the thread, which still holds its own reference, sees the
    // handle gone.
    if (m_pScan) m_pScan->Detach();
    m_pScan.reset();
    // A scan still running keeps the library loaded through its own reference.
    UnbindBtStack();
}

LRESULT CBluetoothDlg::OnScanEvent(WPARAM, LPARAM lParam)
{
    // The event lives on the scan thread's stack and stays valid because that thread is blocked in
    // SendMessage.
    const ScanEvent& event = *reinterpret_cast<const ScanEvent*>(lParam);
    switch (event.nEvent) {
    case 1001: SetDlgItemText(IDC_BT_STATUS, L"WSA_INIT_ERROR"); break;
    case 1002: {
        if (event.pDevice == nullptr) break;
        SetDlgItemText(IDC_BT_STATUS, L"Found a new device");
        FormatDeviceText(*event.pDevice, m_szLastDevice);
        m_list.InsertItem(m_list.GetItemCount(), m_szLastDevice);
        break;
    }
    case 1003: {
        if (event.pService == nullptr) break;
        SetDlgItemText(IDC_BT_STATUS, L"Query device capability...");
        // Events arrive in order through SendMessage, so m_szLastDevice holds the text of the
        // device this service belongs to.
        const int nRow = m_list.InsertItem(m_list.GetItemCount(), m_szLastDevice);
        m_list.SetItemText(nRow, 1, KindName(event.pService->kind));
        CString channel;
        channel.Format(L"%d", int(event.pService->channel));
        m_list.SetItemText(nRow, 2, channel);
        break;
    }
    case 1004: SetDlgItemText(IDC_BT_STATUS, L"Find next device..."); break;
    case 1005:
        SetDlgItemText(IDC_BT_STATUS, L"Scan complete!");
        m_btnScan.EnableWindow(TRUE);
        m_btnQuit.EnableWindow(TRUE);
        break;
    default: break;
    }
    return 0;
}

// Switches to this module's state so its registered template and resources are used. The dialog
// runs modally on the caller's thread.
extern "C" void BT_ShowInfoDlg(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CBluetoothDlg dialog;
    dialog.DoModal();
}
