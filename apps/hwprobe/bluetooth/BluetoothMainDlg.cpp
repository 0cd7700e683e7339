/*
 * Entry dialog of the Bluetooth test. It powers the Bluetooth module if needed, starts the
 * Bluetooth service, and creates a scan record whose callback runs outside the dialog.
 * ScanCallback forwards each scan event by SendMessage to the window in s_hScanDialog, and
 * OnScanEvent lists found devices. Each device gets a row, each service reported for the latest
 * device adds another, and every row's item data is an index into m_addresses. ChooseDevice turns
 * the selected row, or server mode, into a BtTestDevice, which OnComTest and OnSocketTest hand to
 * their modal dialogs. OnDestroy clears s_hScanDialog before stopping the scan, so late callbacks
 * are dropped.
 */
#include "BluetoothMainDlg.h"

#include <atomic>
#include <iterator>

#include "BluetoothComDlg.h"
#include "BluetoothNetDlg.h"
#include "BluetoothResources.h"
#include "ProbeCalls.h"
#include "ui/CommCtrl.h"

namespace {
constexpr int MODULE_BLUETOOTH = 4;
// After switching the module on, the dialog waits this long before starting the Bluetooth service.
constexpr DWORD POWER_SETTLE_MS = 1500;
constexpr UINT WM_BT_SCAN_EVENT = WM_APP + 0x119;
// These are lengths in characters without the terminator. The swprintf and GetItemText calls pass
// each one plus one for the null.
constexpr size_t MAX_DEVICE_TEXT = 248;
constexpr size_t MAX_ROW_NAME = 127;
constexpr size_t MAX_DESCRIPTION = 32;

// The open scan dialog's window: the scan thread's events go there, and a
// late event of a closed dialog goes nowhere.
std::atomic<HWND> s_hScanDialog{nullptr};

// The event lives on the callback's stack and is valid only while SendMessage runs. OnScanEvent
// therefore copies the address and the formatted name rather than keeping the pointers.
struct ScanEvent {
    int nEvent;
    const BT_DEVICE_INFO* pDevice;
    const BT_SERVICE_INFO* pService;
};

const WCHAR* KindName(int nKind)
{
    static const WCHAR* const NAMES[] = {L"MODEM",   L"PRINTER", L"LAP", L"OBEX_FTP", L"OBEX_OPP",
                                         L"HEADSET", L"ASYNC",   L"HID", L"PAN",      L"HANDSFREE"};
    // Kinds 0 to 9 index the table and anything else prints "UNKNOWN". For example, 7 gives "HID"
    // and 12 gives "UNKNOWN".
    return nKind >= 0 && nKind < int(std::size(NAMES)) ? NAMES[nKind] : L"UNKNOWN";
}

void Message(HWND hOwner, const WCHAR* pszText) { ::MessageBoxW(hOwner, pszText, L"HwProbe", MB_OK); }
}

// At most the first two characters are read as decimal digits. "3" gives 3, "12" gives 12, ""
// gives 0, and "123" also gives 12.
BYTE ChannelFromText(const WCHAR* pszText)
{
    const size_t nLength = wcslen(pszText);
    if (nLength == 0) return 0;
    if (nLength == 1) return BYTE(pszText[0] - L'0');
    return BYTE(10 * (pszText[0] - L'0') + (pszText[1] - L'0'));
}

BEGIN_MESSAGE_MAP(CBluetoothMainDlg, CDialog)
    ON_BN_CLICKED(IDC_BT_SCAN, &CBluetoothMainDlg::OnScan)
    ON_BN_CLICKED(IDC_BT_COM_TEST, &CBluetoothMainDlg::OnComTest)
    ON_BN_CLICKED(IDC_BT_SOCKET_TEST, &CBluetoothMainDlg::OnSocketTest)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_BT_SCAN_EVENT, &CBluetoothMainDlg::OnScanEvent)
END_MESSAGE_MAP()

CBluetoothMainDlg::CBluetoothMainDlg(CProbeCalls& calls, CBluetoothProbeCalls& bt, CWnd* pParent)
    : CDialog(IDD_BT_MAIN, pParent), m_calls(calls), m_bt(bt)
{
}

BOOL CBluetoothMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Power is switched on only when the reported state is below 1. The wait follows only in that
    // case.
    if (m_calls.GetWirelessPowerState(MODULE_BLUETOOTH) < 1) {
        m_calls.OpenWirelessPower(MODULE_BLUETOOTH, 1);
        m_calls.Wait(POWER_SETTLE_MS);
    }
    if (!m_bt.InitService()) Message(m_hWnd, L"BT_InitService Error");
    // The dialog keeps a pointer to the record NewBtScanRecord returns. Its param is what OnScan
    // passes to StartScanDevice.
    m_pScan = &NewBtScanRecord(&CBluetoothMainDlg::ScanCallback);
    // Published only once the scan record exists, so callbacks from then on reach this window.
    s_hScanDialog = m_hWnd;

    m_list.SubclassDlgItem(IDC_BT_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, L"Device", LVCFMT_LEFT, 160);
    m_list.InsertColumn(1, L"Capability", LVCFMT_LEFT, 70);
    m_list.InsertColumn(2, L"Channel", LVCFMT_LEFT, 60);
    CheckRadioButton(IDC_BT_CLIENT_MODE, IDC_BT_SERVER_MODE, IDC_BT_CLIENT_MODE);
    return TRUE;
}

void CBluetoothMainDlg::OnScan()
{
    // If the scan does not start, nothing is reset. Otherwise the device table and list are
    // cleared and the buttons disabled; Scan and Quit come back on the completion event.
    if (!m_bt.StartScanDevice(&m_pScan->param)) return;
    m_bScanning = true;
    m_nDevices = 0;
    std::fill(std::begin(m_addresses), std::end(m_addresses), BT_ADDR(0));
    m_list.DeleteAllItems();
    SetDlgItemText(IDC_BT_STATUS, L"Scanning...");
    GetDlgItem(IDC_BT_SCAN)->EnableWindow(FALSE);
    GetDlgItem(IDC_BT_SOCKET_TEST)->EnableWindow(FALSE);
    GetDlgItem(IDC_BT_QUIT)->EnableWindow(FALSE);
}

void CBluetoothMainDlg::ScanCallback(int nEvent, BT_DEVICE_INFO* pDevice, int, void* pData)
{
    const HWND hDialog = s_hScanDialog.load();
    if (hDialog == nullptr) return;
    // pData is read as a service only for event 1003. Every other event carries a null service.
    ScanEvent event{nEvent, pDevice, nEvent == 1003 ? static_cast<const BT_SERVICE_INFO*>(pData) : nullptr};
    // Sent, so the device record is still the scan's when the dialog reads it.
    ::SendMessageW(hDialog, WM_BT_SCAN_EVENT, 0, reinterpret_cast<LPARAM>(&event));
}

LRESULT CBluetoothMainDlg::OnScanEvent(WPARAM, LPARAM lParam)
{
    const ScanEvent& event = *reinterpret_cast<const ScanEvent*>(lParam);
    // Events are ignored outside a scan, including any that arrive after the error or completion
    // event has ended one.
    if (!m_bScanning) return 0;
    if (event.nEvent == 1001 || event.nEvent == 1005) m_bScanning = false;
    switch (event.nEvent) {
    case 1001: SetDlgItemText(IDC_BT_STATUS, L"WSA_INIT_ERROR"); break;
    case 1002: {
        SetDlgItemText(IDC_BT_STATUS, L"Found a new device");
        // The table has room for 128 devices; those after are not listed,
        // so every row points into it.
        if (event.pDevice == nullptr || m_nDevices >= MAX_DEVICES) break;
        const BT_DEVICE_INFO& d = *event.pDevice;
        // Example: name "Phone" with address parts "AB" and "CD" is listed as "Phone(ABCD)".
        // Without a name, only "ABCD" is shown.
        if (d.szName[0]) swprintf(m_szLastDevice, MAX_DEVICE_TEXT + 1, L"%ls(%ls%ls)", d.szName, d.szAddressHigh, d.szAddressLow);
        else swprintf(m_szLastDevice, MAX_DEVICE_TEXT + 1, L"%ls%ls", d.szAddressHigh, d.szAddressLow);
        const int nRow = m_list.InsertItem(m_list.GetItemCount(), m_szLastDevice);
        // The row stores the table index, not the address, so ChooseDevice reads the address back
        // from m_addresses.
        m_addresses[m_nDevices] = d.address;
        m_list.SetItemData(nRow, DWORD_PTR(m_nDevices));
        ++m_nDevices;
        break;
    }
    case 1003: {
        SetDlgItemText(IDC_BT_STATUS, L"Query device capability...");
        // A service is listed only if it belongs to the most recent device. Its row reuses that
        // device's text in m_szLastDevice and adds the service's kind and channel.
        if (event.pService == nullptr || m_nDevices == 0 || event.pDevice == nullptr ||
            event.pDevice->address != m_addresses[m_nDevices - 1])
            break;  // a service of a device not listed
        const int nRow = m_list.InsertItem(m_list.GetItemCount(), m_szLastDevice);
        m_list.SetItemData(nRow, DWORD_PTR(m_nDevices - 1));
        m_list.SetItemText(nRow, 1, KindName(event.pService->kind));
        CString channel;
        channel.Format(L"%d", int(event.pService->channel));
        m_list.SetItemText(nRow, 2, channel);
        break;
    }
    case 1004: SetDlgItemText(IDC_BT_STATUS, L"Find next device..."); break;
    case 1005:
        SetDlgItemText(IDC_BT_STATUS, L"Scan complete!");
        GetDlgItem(IDC_BT_SCAN)->EnableWindow(TRUE);
        GetDlgItem(IDC_BT_QUIT)->EnableWindow(TRUE);
        break;
    default: break;
    }
    return 0;
}

bool CBluetoothMainDlg::ChooseDevice(BtTestDevice& device, const WCHAR* pszServerDescription)
{
    // Server mode needs no selection. The terminal describes itself, with address and channel set
    // to 0.
    if (IsDlgButtonChecked(IDC_BT_CLIENT_MODE) != BST_CHECKED) {
        wcscpy(device.szName, L"ThisDevice");
        wcscpy(device.szDescription, pszServerDescription);
        device.address = 0;
        device.channel = 0;
        device.nMode = BT_MODE_SERVER;
        return true;
    }
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    const int nRow = pos ? m_list.GetNextSelectedItem(pos) : -1;
    if (nRow < 0) {
        Message(m_hWnd, L"Select a device");
        return false;
    }
    const DWORD_PTR nIndex = m_list.GetItemData(nRow);
    // An index outside the table, or an entry with a zero address, is refused.
    if (nIndex >= DWORD_PTR(m_nDevices) || m_addresses[nIndex] == 0) {
        Message(m_hWnd, L"addr == 0");
        return false;
    }
    device.address = m_addresses[nIndex];
    // A device row without a service has empty kind and channel columns. The kind becomes
    // "AutoSelect" and ChannelFromText turns the empty channel into 0.
    m_list.GetItemText(nRow, 0, device.szName, int(MAX_ROW_NAME + 1));
    m_list.GetItemText(nRow, 1, device.szDescription, int(MAX_DESCRIPTION + 1));
    if (device.szDescription[0] == 0) wcscpy(device.szDescription, L"AutoSelect");
    WCHAR szChannel[9] = {};
    m_list.GetItemText(nRow, 2, szChannel, 9);
    device.channel = ChannelFromText(szChannel);
    device.nMode = BT_MODE_CLIENT;
    return true;
}

void CBluetoothMainDlg::OnComTest()
{
    BtTestDevice device;
    if (!ChooseDevice(device, L"COM_Server")) return;
    // The COM dialog shares m_bt, while the socket dialog receives only the device.
    CBluetoothCOMDlg dlg(m_bt, device, this);
    dlg.DoModal();
}

void CBluetoothMainDlg::OnSocketTest()
{
    BtTestDevice device;
    if (!ChooseDevice(device, L"Net_Server")) return;
    CBluetoothNetDlg dlg(device, this);
    dlg.DoModal();
}

void CBluetoothMainDlg::OnDestroy()
{
    CDialog::OnDestroy();
    HWND hThis = m_hWnd;
    // The compare-exchange clears the global only if it still names this window, so a value that
    // names any other window is left alone.
    s_hScanDialog.compare_exchange_strong(hThis, nullptr);
    // A scan still running has nobody to report to.
    if (m_pScan) m_pScan->Stop();
    // The service started in OnInitDialog is ended only after the scan has been stopped.
    m_bt.ExitService();
}
