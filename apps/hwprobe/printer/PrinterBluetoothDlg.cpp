// The Bluetooth printer test.
#include "PrinterBluetoothDlg.h"

#include "PrintJobs.h"
#include "PrinterResources.h"
#include "ProbePrinterPort.h"
#include "core/Files.h"
#include "core/Sync.h"
#include "ui/CommCtrl.h"

namespace {
// Private messages: one tells the dialog that scan events are waiting in the mailbox, the other
// that the radio's settle time has passed.
constexpr UINT WM_SCAN_EVENTS = WM_APP + 0x51;
constexpr UINT WM_POWER_READY = WM_APP + 0x52;
constexpr int MODULE_BLUETOOTH = 4;
constexpr DWORD POWER_SETTLE_MS = 6000;
// The port list starts at COM1 on index 0, so index 3 selects COM4.
constexpr int DEFAULT_PORT_INDEX = 3;   // COM4
constexpr int DEVICE_COLUMN_WIDTH = 200;

// Event codes from the stack's scan callback; any other code reaches the default case and is
// ignored.
constexpr int BT_EVENT_NO_INQUIRY = 1001;
constexpr int BT_EVENT_DEVICE_FOUND = 1002;
constexpr int BT_EVENT_DEVICE_DONE = 1004;
constexpr int BT_EVENT_SCAN_DONE = 1005;

// Where the stack's scan thread reports to the open dialog; it may still
// report after the dialog is gone.
CBtScanMailbox s_scanMailbox;

void EnableItem(CWnd& dlg, int nId, BOOL bEnable)
{
    // Does nothing when the dialog has no item with that id.
    if (CWnd* pItem = dlg.GetDlgItem(nId)) pItem->EnableWindow(bEnable);
}
}

BEGIN_MESSAGE_MAP(CPrinterBluetoothDlg, CDialog)
    ON_BN_CLICKED(IDC_PRN_SCAN, &CPrinterBluetoothDlg::OnScanDevice)
    ON_BN_CLICKED(IDC_PRN_CONNECT, &CPrinterBluetoothDlg::OnConnect)
    ON_BN_CLICKED(IDC_PRN_TEXT, &CPrinterBluetoothDlg::OnPrintText)
    ON_BN_CLICKED(IDC_PRN_BARCODE, &CPrinterBluetoothDlg::OnPrintBarcode)
    ON_BN_CLICKED(IDC_PRN_GRAPHICS, &CPrinterBluetoothDlg::OnPrintGraphics)
    ON_BN_CLICKED(IDC_PRN_OK, &CPrinterBluetoothDlg::OnExit)
    ON_BN_CLICKED(IDC_PRN_EXIT, &CPrinterBluetoothDlg::OnExit)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_SCAN_EVENTS, &CPrinterBluetoothDlg::OnScanEvents)
    ON_MESSAGE(WM_POWER_READY, &CPrinterBluetoothDlg::OnPowerReady)
END_MESSAGE_MAP()

CPrinterBluetoothDlg::CPrinterBluetoothDlg(CProbeCalls& calls, int nKind, CWnd* pParent)
    : CDialog(IDD_PRINTER_BLUETOOTH, pParent), m_calls(calls), m_nKind(nKind)
{
}

void CPrinterBluetoothDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRN_DEVICES, m_listDevices);
    DDX_Control(pDX, IDC_PRN_PORT, m_comboPort);
}

BOOL CPrinterBluetoothDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // With the radio off, Scan stays disabled until PowerProc posts WM_POWER_READY; the
    // manual-reset event m_hQuit lets OnDestroy end that wait early.
    if (m_calls.GetWirelessPowerState(MODULE_BLUETOOTH) == 0) {
        SetStatus(L"Open Power, wait...");
        EnableItem(*this, IDC_PRN_SCAN, FALSE);
        m_hQuit = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_hPowerThread = CreateThread(nullptr, 0, PowerProc, this, 0, nullptr);
        if (m_hPowerThread) SetThreadPriority(m_hPowerThread, 3);
    } else {
        SetStatus(L"Ready for scan ...");
    }
    // Only the Zebra kind gets Barcode enabled; for ULT113 it keeps the state the dialog template
    // gives it.
    if (m_nKind == PRINTER_KIND_ULT113) {
        SetDlgItemText(IDC_PRN_KIND, L"ULT113");
    } else {
        SetDlgItemText(IDC_PRN_KIND, L"Zebra");
        EnableItem(*this, IDC_PRN_BARCODE, TRUE);
    }
    m_selectedAddress = 0;
    m_szItem[0] = L'\0';
    // A failed service start is only reported, and the dialog still opens.
    if (!m_calls.Printer().BtInitService()) ::MessageBoxW(m_hWnd, L"BT_InitService Error", L"HwProbe", MB_OK);
    m_pScan = &NewBtScanRecord(ScanCallback);
    // From here on, events posted by the scan thread reach this window as WM_SCAN_EVENTS.
    s_scanMailbox.Open(m_hWnd, WM_SCAN_EVENTS);
    // Adds COM1 to COM9 at indices 0 to 8, which is why OnConnect adds one to the selection.
    for (int n = 1; n <= 9; ++n) {
        CString name;
        name.Format(L"COM%d", n);
        m_comboPort.AddString(name);
    }
    m_comboPort.SetCurSel(DEFAULT_PORT_INDEX);
    m_listDevices.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_listDevices.InsertColumn(0, L"Device", LVCFMT_LEFT, DEVICE_COLUMN_WIDTH);
    return TRUE;
}

// Runs on its own thread: it switches the radio on, then either returns when m_hQuit is set or
// posts WM_POWER_READY after the settle time.
DWORD WINAPI CPrinterBluetoothDlg::PowerProc(LPVOID pParameter)
{
    auto* pDlg = static_cast<CPrinterBluetoothDlg*>(pParameter);
    pDlg->m_calls.OpenWirelessPower(MODULE_BLUETOOTH, 1);
    // The radio needs a while before it can scan; leaving the dialog cuts
    // the wait short.
    if (WaitForSingleObject(pDlg->m_hQuit, POWER_SETTLE_MS) == WAIT_OBJECT_0) return 0;
    ::PostMessageW(pDlg->m_hWnd, WM_POWER_READY, 0, 0);
    return 0;
}

LRESULT CPrinterBluetoothDlg::OnPowerReady(WPARAM, LPARAM)
{
    EnableItem(*this, IDC_PRN_SCAN, TRUE);
    SetStatus(L"Ready for scan ...");
    return 0;
}

// Runs on the stack's scan thread and touches no window, only posting the event into the mailbox.
void CPrinterBluetoothDlg::ScanCallback(int nEvent, BT_DEVICE_INFO* pDevice, int, void*)
{
    s_scanMailbox.Post(nEvent, pDevice);
}

LRESULT CPrinterBluetoothDlg::OnScanEvents(WPARAM, LPARAM)
{
    // One message may carry several queued events; they are handled in the order they were posted.
    for (const ScanEvent& event : s_scanMailbox.Take()) HandleScanEvent(event);
    return 0;
}

void CPrinterBluetoothDlg::HandleScanEvent(const ScanEvent& event)
{
    switch (event.nEvent) {
    case BT_EVENT_NO_INQUIRY:
        SetStatus(L"WSA_INIT_ERROR");
        break;
    case BT_EVENT_DEVICE_FOUND: {
        SetStatus(L"Found a new device");
        const int nCount = m_listDevices.GetItemCount();
        // New devices stop being added at MAX_DEVICES, so every row index stays a valid index into
        // m_addresses.
        if (nCount < 0 || size_t(nCount) >= MAX_DEVICES) break;
        // A nameless device is shown as its joined address halves, for example "001234AB"; a named
        // one becomes, say, "P1(001234AB)".
        if (event.strName.IsEmpty())
            swprintf(m_szItem, std::size(m_szItem), L"%ls%ls", static_cast<LPCTSTR>(event.strAddressHigh),
                     static_cast<LPCTSTR>(event.strAddressLow));
        else
            swprintf(m_szItem, std::size(m_szItem), L"%ls(%ls%ls)", static_cast<LPCTSTR>(event.strName),
                     static_cast<LPCTSTR>(event.strAddressHigh), static_cast<LPCTSTR>(event.strAddressLow));
        const int nItem = m_listDevices.InsertItem(nCount, m_szItem);
        // The address goes into the slot matching the row that InsertItem returned, so row n of
        // the list maps to m_addresses[n].
        if (nItem >= 0 && size_t(nItem) < MAX_DEVICES) m_addresses[nItem] = event.address;
        break;
    }
    case BT_EVENT_DEVICE_DONE:
        SetStatus(L"Find next device...");
        break;
    case BT_EVENT_SCAN_DONE:
        SetStatus(L"Scan complete!");
        EnableItem(*this, IDC_PRN_SCAN, TRUE);
        // Connect is enabled only when the scan found at least one device.
        if (m_listDevices.GetItemCount() > 0) EnableItem(*this, IDC_PRN_CONNECT, TRUE);
        break;
    default:
        break;
    }
}

void CPrinterBluetoothDlg::SetStatus(const wchar_t* pszText) { SetDlgItemText(IDC_PRN_STATUS, pszText); }

// -1 and null mark "not open", so a second call does nothing more; the serial handle is closed
// before the virtual port it runs on.
void CPrinterBluetoothDlg::Disconnect()
{
    if (m_hPort != -1) {
        m_calls.Printer().ComClose(m_hPort);
        m_hPort = -1;
    }
    if (m_hVirtualPort) {
        m_calls.Printer().BtCloseVirtualComPort(m_hVirtualPort);
        m_hVirtualPort = nullptr;
    }
}

void CPrinterBluetoothDlg::OnScanDevice()
{
    // Stored addresses are cleared and any connection dropped before the scan starts; when the
    // start fails, the buttons stay as they were.
    std::fill(std::begin(m_addresses), std::end(m_addresses), BT_ADDR(0));
    Disconnect();
    if (!m_calls.Printer().BtStartScanDevice(&m_pScan->param)) return;
    m_listDevices.DeleteAllItems();
    EnableItem(*this, IDC_PRN_SCAN, FALSE);
    EnableItem(*this, IDC_PRN_CONNECT, FALSE);
    SetStatus(L"Scanning...");
}

void CPrinterBluetoothDlg::OnConnect()
{
    const int nItem = m_listDevices.GetNextItem(-1, LVNI_SELECTED);
    if (nItem < 0 || size_t(nItem) >= MAX_DEVICES) {
        ::MessageBoxW(m_hWnd, L"Select a device", L"HwProbe", MB_OK);
        return;
    }
    m_selectedAddress = m_addresses[nItem];
    SetStatus(L"Connecting");
    // Paints "Connecting" before the blocking port calls that follow.
    UpdateWindow();
    Disconnect();
    const int nPort = m_comboPort.GetCurSel() + 1;
    m_hVirtualPort = m_calls.Printer().BtCreateClientVirtualComPort(nPort, m_selectedAddress, 0);
    if (m_hVirtualPort == nullptr) {
        SetStatus(L"Create virtual com port failed");
        return;
    }
    WCHAR szName[16];
    // For index 3 the number is 4, and the device name becomes "COM4:".
    swprintf(szName, std::size(szName), L"COM%d:", nPort);
    HANDLE hPort = CreateFile(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hPort == INVALID_HANDLE_VALUE) {
        SetStatus(L"Open port failed");
        // When the port fails to open, the virtual port is closed as well, so both stay marked as
        // not open.
        m_calls.Printer().BtCloseVirtualComPort(m_hVirtualPort);
        m_hVirtualPort = nullptr;
        return;
    }
    // The serial calls know a port by the number of its handle.
    m_hPort = static_cast<int>(reinterpret_cast<intptr_t>(hPort));
    CString status;
    status.Format(L"Conneted on COM%d:", nPort);
    SetStatus(status);
}

void CPrinterBluetoothDlg::OnPrintText()
{
    if (m_hPort == -1) {
        ::MessageBoxW(m_hWnd, L"Connect device first", L"HwProbe", MB_OK);
        return;
    }
    CProbePrinterPort port(m_calls.Printer(), m_hPort);
    // Zebra printers get CPCL text, and every other kind gets the test receipt.
    if (m_nKind == PRINTER_KIND_ZEBRA)
        PrintCpclText(port);
    else
        PrintTestReceipt(port, FIXED_DATE_LINE);
}

void CPrinterBluetoothDlg::OnPrintBarcode()
{
    if (m_hPort == -1) {
        ::MessageBoxW(m_hWnd, L"Connet device first", L"HwProbe", MB_OK);
        return;
    }
    if (m_nKind != PRINTER_KIND_ZEBRA) {
        ::MessageBoxW(m_hWnd, L"Not support now", L"HwProbe", MB_OK);
        return;
    }
    CProbePrinterPort port(m_calls.Printer(), m_hPort);
    PrintCpclBarcode(port);
}

void CPrinterBluetoothDlg::OnPrintGraphics()
{
    if (m_hPort == -1) {
        ::MessageBoxW(m_hWnd, L"Connet device first", L"HwProbe", MB_OK);
        return;
    }
    CProbePrinterPort port(m_calls.Printer(), m_hPort);
    if (m_nKind == PRINTER_KIND_ZEBRA) {
        PrintCpclImage(port);
        return;
    }
    const CBitmapHolder picture = HoldBitmap(LoadPrinterTestForm());
    // Prints only when the test form bitmap loaded.
    if (picture) PrintBluetoothImage(port, picture.get(), {30000, true, m_hWnd, L"HwProbe"});
}

void CPrinterBluetoothDlg::OnExit() { EndDialog(IDOK); }

void CPrinterBluetoothDlg::OnDestroy()
{
    // The mailbox closes first so the scan thread can no longer post to this window, and the scan
    // is told to stop.
    s_scanMailbox.Close();
    if (m_pScan) m_pScan->Stop();   // a scan still running has nobody to tell
    if (m_hPowerThread) {
        SetEvent(m_hQuit);
        // Waits for the power thread so it cannot post to this window or read its members once
        // they are gone; its event is closed only after that.
        WaitForSingleObject(m_hPowerThread, INFINITE);
        CloseHandle(m_hPowerThread);
        m_hPowerThread = nullptr;
    }
    if (m_hQuit) {
        CloseHandle(m_hQuit);
        m_hQuit = nullptr;
    }
    Disconnect();
    // The service shuts down last, after the serial port and the virtual port are closed.
    m_calls.Printer().BtExitService();
    CDialog::OnDestroy();
}
