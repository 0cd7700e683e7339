// The printer demonstration.
#include "SetPrinterDlg.h"

#include <algorithm>
#include <cwchar>

#include "DemosSkin.h"
#include "PrintJobs.h"
#include "PrintWorker.h"
#include "SetPrinterResources.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "ui/CommCtrl.h"

namespace {
// TIMER_READY fires once. OnInitDialog waits READY_MS when Bluetooth power is already on, and
// POWER_UP_MS after it has switched the power on.
constexpr UINT_PTR TIMER_READY = 100;
constexpr UINT READY_MS = 3000;
constexpr UINT POWER_UP_MS = 6000;
// These are private messages. WM_SCAN_EVENTS tells the dialog's thread that the mailbox holds scan
// events. WM_PRINT_DONE comes from the print worker, with the job's serial in wParam.
constexpr UINT WM_SCAN_EVENTS = WM_APP + 0x61;
constexpr UINT WM_PRINT_DONE = WM_APP + 0x62;
constexpr int MODULE_BLUETOOTH = 4;
// The RATES indices match the rows of the rate combo, and the RATE_ and PORT_ constants are combo
// rows. For example, PORT_COM4 = 3 selects "COM4" because the port list starts at COM1.
constexpr int RATES[] = {4800, 9600, 19200, 38400, 57600, 115200};
constexpr int RATE_4800 = 0, RATE_19200 = 2, RATE_115200 = 5;
constexpr int PORT_COM1 = 0, PORT_COM4 = 3;
// A Bluetooth link always opens at this rate, whatever the rate combo shows.
constexpr int BLUETOOTH_BAUD = 9600;
constexpr DWORD VIRTUAL_PORT_SETTLE_MS = 800;
constexpr DWORD JOB_START_PAUSE_MS = 10;
constexpr DWORD STOP_SETTLE_MS = 200;
constexpr WORD LOCAL_IMAGE_POSITION = 128;
constexpr int DEVICE_COLUMN_WIDTH = 200;
// MAX_DEVICES matches the 32 slots of m_addresses, and every list index is checked against it
// before use. DEVICE_TEXT_CHARS caps the device text kept in m_strDevice.
constexpr size_t MAX_DEVICES = 32;
constexpr size_t DEVICE_TEXT_CHARS = 247;
// Print uses these m_nPrinterKind values to choose the command set. The member starts at 0, which
// matches neither.
constexpr int KIND_RECEIPT = 2;
constexpr int KIND_LABEL = 3;

// These are the scan event codes that HandleScanEvent acts on. Any other code the callback passes
// on is ignored.
constexpr int BT_EVENT_NO_INQUIRY = 1001;
constexpr int BT_EVENT_DEVICE_FOUND = 1002;
constexpr int BT_EVENT_DEVICE_DONE = 1004;
constexpr int BT_EVENT_SCAN_DONE = 1005;

// These are the controls that a scan or a job switches off. EnableActions walks the whole list, so
// any control added here is also enabled again when EnableActions(TRUE) runs.
const int ACTION_CONTROLS[] = {IDC_SP_LOCAL, IDC_SP_BLUETOOTH, IDC_SP_PORT, IDC_SP_RATE,  IDC_SP_DEVICES, IDC_SP_SCAN,
                               IDC_SP_CONNECT, IDC_SP_TEXT, IDC_SP_IMAGE, IDC_SP_BARCODE, IDOK};

// Only models 5, 6 and 7 ever get the Local radio button enabled.
bool HasBuiltInPrinter(int nModel) { return nModel == 5 || nModel == 6 || nModel == 7; }

// Where the stack's scan thread reports to the open dialog; it may still
// report after the dialog is gone.
CBtScanMailbox s_scanMailbox;

// One worker is shared by every opening of the dialog and made on first use. OnJobDone checks its
// serial so that a finished job is matched to this dialog's request.
CPrintWorker& Worker()
{
    static CPrintWorker s_worker;
    return s_worker;
}

// A job's port: COM_Write on the handle, pauses on the terminal's clock.
class CDemoPrinterPort final : public CPrinterPort
{
public:
    CDemoPrinterPort(CPrinterDemoCalls& calls, int hPort) : m_calls(calls), m_hPort(hPort) {}
    int Write(const BYTE* pData, int cbData) override
    {
        // -1 is the closed value of both m_hLocalPort and m_hBtPort. A write on it reports 0 bytes
        // sent instead of calling ComWrite.
        if (m_hPort == -1) return 0;   // no port: the page goes nowhere
        return m_calls.ComWrite(m_hPort, pData, cbData);
    }
    // Wait sleeps the calling thread. For local jobs that is the worker's thread; for Bluetooth
    // prints it is the dialog's own.
    void Wait(DWORD dwMilliseconds) override { Sleep(dwMilliseconds); }

private:
    CPrinterDemoCalls& m_calls;
    int m_hPort;
};

struct CBitmapDeleter {
    // This lets shared_ptr free the loaded drawing with DeleteObject once its last holder lets go,
    // whether the dialog or a job lambda still holds a copy.
    void operator()(HBITMAP__* hBitmap) const { DeleteObject(hBitmap); }
};

// The device text padded to ten characters with zeros on the left, as the
// status line has always shown it.
CString ZeroPadded(const CString& text)
{
    // One '0' is added for each character short of ten. For example, "ULT113" becomes
    // "0000ULT113", and text of ten or more characters comes back unchanged.
    CString padded;
    for (int i = text.GetLength(); i < 10; ++i) padded += L'0';
    return padded + text;
}
}

BEGIN_MESSAGE_MAP(CSetPrinterDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_CBN_SELCHANGE(IDC_SP_PORT, &CSetPrinterDlg::OnPortChange)
    ON_CBN_SELCHANGE(IDC_SP_RATE, &CSetPrinterDlg::OnRateChange)
    ON_BN_CLICKED(IDC_SP_LOCAL, &CSetPrinterDlg::OnLocal)
    ON_BN_CLICKED(IDC_SP_BLUETOOTH, &CSetPrinterDlg::OnBluetooth)
    ON_BN_CLICKED(IDC_SP_ULT113, &CSetPrinterDlg::OnUlt113)
    ON_BN_CLICKED(IDC_SP_ZEBRA, &CSetPrinterDlg::OnZebra)
    ON_BN_CLICKED(IDC_SP_SCAN, &CSetPrinterDlg::OnScanDevice)
    ON_BN_CLICKED(IDC_SP_CONNECT, &CSetPrinterDlg::OnConnect)
    ON_BN_CLICKED(IDC_SP_TEXT, &CSetPrinterDlg::OnPrintText)
    ON_BN_CLICKED(IDC_SP_IMAGE, &CSetPrinterDlg::OnPrintImage)
    ON_BN_CLICKED(IDC_SP_BARCODE, &CSetPrinterDlg::OnPrintBarcode)
    ON_MESSAGE(WM_SCAN_EVENTS, &CSetPrinterDlg::OnScanEvents)
    ON_MESSAGE(WM_PRINT_DONE, &CSetPrinterDlg::OnJobDone)
END_MESSAGE_MAP()

CSetPrinterDlg::CSetPrinterDlg(CDemosCalls& calls, CWnd* pParent)
    : CColorBkDialog(IDD_SET_PRINTER, pParent), m_calls(calls)
{
}

void CSetPrinterDlg::DoDataExchange(CDataExchange* pDX)
{
    CColorBkDialog::DoDataExchange(pDX);
    // This binds the three member controls to their dialog items. OnInitDialog fills them only
    // after the base call has run this.
    DDX_Control(pDX, IDC_SP_PORT, m_comboPort);
    DDX_Control(pDX, IDC_SP_RATE, m_comboRate);
    DDX_Control(pDX, IDC_SP_DEVICES, m_listDevices);
}

void CSetPrinterDlg::SetStatus(const wchar_t* pszText) { SetDlgItemText(IDC_SP_STATUS, pszText); }

void CSetPrinterDlg::Enable(int nId, BOOL bEnable)
{
    // Ids missing from the dialog are skipped without error.
    if (CWnd* pItem = GetDlgItem(nId)) pItem->EnableWindow(bEnable);
}

void CSetPrinterDlg::EnableActions(BOOL bEnable)
{
    for (int nId : ACTION_CONTROLS) Enable(nId, bEnable);
}

void CSetPrinterDlg::EnableModes()
{
    // Local follows the terminal's model, while Bluetooth and OK are always offered again.
    Enable(IDC_SP_LOCAL, HasBuiltInPrinter(m_nModel));
    Enable(IDC_SP_BLUETOOTH, TRUE);
    Enable(IDOK, TRUE);
}

void CSetPrinterDlg::EnablePrintButtons(BOOL bEnable)
{
    for (int nId : {IDC_SP_TEXT, IDC_SP_IMAGE, IDC_SP_BARCODE}) Enable(nId, bEnable);
}

BOOL CSetPrinterDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    ApplyDemosSkin(*this);
    UseBigFont(*this, {IDOK, IDC_SP_SCAN, IDC_SP_CONNECT, IDC_SP_TEXT, IDC_SP_IMAGE, IDC_SP_BARCODE});
    CreateSmallFont(1, FALSE);
    for (int nId : {IDC_SP_LOCAL, IDC_SP_BLUETOOTH, IDC_SP_ULT113, IDC_SP_ZEBRA, IDC_SP_PORT, IDC_SP_RATE,
                    IDC_SP_PORT_LABEL, IDC_SP_STATUS})
        if (CWnd* pItem = GetDlgItem(nId)) pItem->SetFont(&m_fontSmall);
    // The model is read once here. Later it decides whether Local may be enabled after each job or
    // print.
    m_nModel = m_calls.GetModel();
    // Every action starts disabled; only the ready timer or a finished scan turns controls back
    // on.
    EnableActions(FALSE);
    m_selectedAddress = 0;
    m_strDevice.Empty();

    CPrinterDemoCalls& printer = m_calls.Printer();
    // A zero from BtInitService counts as failure. The dialog then keeps every action disabled for
    // this whole opening.
    const bool bStackReady = printer.BtInitService() != 0;
    if (!bStackReady) AfxMessageBoxEx(L"BT_InitService Error", L"Printer", MB_OK, 0);
    // m_bWinsock records that the start succeeded, so OnDestroy calls WsaCleanup only after a
    // matching start.
    m_bWinsock = printer.WsaStartup(0x0001) == 0;
    // The scan record and the mailbox are set up before any scan can start, because ScanCallback
    // posts into the mailbox from the stack's thread.
    m_pScan = &NewBtScanRecord(ScanCallback);
    s_scanMailbox.Open(m_hWnd, WM_SCAN_EVENTS);
    // The port rows run from COM1 to COM9, so a row index plus one is the port number, as
    // OnPortChange and ConnectLocal assume.
    for (int n = 1; n <= 9; ++n) {
        CString name;
        name.Format(L"COM%d", n);
        m_comboPort.AddString(name);
    }
    for (int nRate : RATES) {
        CString rate;
        rate.Format(L"%d", nRate);
        m_comboRate.AddString(rate);
    }
    SelectLine(PORT_COM4, RATE_4800);
    // Bluetooth mode is the default. COM4 is selected in the combo, and m_nPortNumber is set to
    // match it, because ConnectBluetooth reads the number rather than the combo.
    m_nPortNumber = 4;
    m_nRate = 19200;
    m_listDevices.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_listDevices.InsertColumn(0, L"Device", LVCFMT_LEFT, DEVICE_COLUMN_WIDTH);
    // The Bluetooth radio starts checked, and Local stays disabled until EnableModes runs.
    CheckRadioButton(IDC_SP_LOCAL, IDC_SP_BLUETOOTH, IDC_SP_BLUETOOTH);
    m_bLocal = false;
    Enable(IDC_SP_LOCAL, FALSE);
    // Without the stack nothing here can work: the dialog stays disabled
    // and only closing it is left.
    if (!bStackReady) return TRUE;

    UINT nReadyMs = READY_MS;
    // A power state of 0 means the module is off. It is switched on here, and the wait before the
    // dialog becomes usable grows from 3 to 6 seconds.
    if (printer.GetWirelessPowerState(MODULE_BLUETOOTH) == 0) {
        printer.OpenWirelessPower(MODULE_BLUETOOTH, 1);
        SetStatus(TranslateText(L"Open bluetooth power,wait.."));
        nReadyMs = POWER_UP_MS;
    }
    SetTimer(TIMER_READY, nReadyMs, nullptr);
    return TRUE;
}

void CSetPrinterDlg::OnTimer(UINT_PTR nIdEvent)
{
    // Timer ids other than TIMER_READY go to the base class.
    if (nIdEvent != TIMER_READY) {
        CColorBkDialog::OnTimer(nIdEvent);
        return;
    }
    // The timer is killed first, so the ready step below runs only once.
    KillTimer(TIMER_READY);
    for (int nId : {IDC_SP_PORT, IDC_SP_RATE, IDC_SP_DEVICES, IDC_SP_SCAN}) Enable(nId, TRUE);
    SetStatus(TranslateText(L" Bluetooth Ready.."));
    EnableModes();
}

void CSetPrinterDlg::SelectLine(int nPortIndex, int nRateIndex)
{
    m_comboPort.SetCurSel(nPortIndex);
    m_comboRate.SetCurSel(nRateIndex);
}

void CSetPrinterDlg::OnPortChange()
{
    const int nIndex = m_comboPort.GetCurSel();
    // Row 0 is COM1, so row 3 gives port 4. With no selection (-1), the previous number is kept.
    if (nIndex >= 0) m_nPortNumber = nIndex + 1;
}

void CSetPrinterDlg::OnRateChange()
{
    const int nIndex = m_comboRate.GetCurSel();
    // A row of -1 or past RATES keeps the previous rate; for example, row 2 gives 19200.
    if (nIndex >= 0 && nIndex < int(std::size(RATES))) m_nRate = RATES[nIndex];
}

void CSetPrinterDlg::ClearDevices()
{
    // The list and the address array are cleared together, so row n of the list keeps matching
    // m_addresses[n].
    std::fill(std::begin(m_addresses), std::end(m_addresses), BT_ADDR(0));
    m_listDevices.DeleteAllItems();
}

void CSetPrinterDlg::DropBluetooth()
{
    CPrinterDemoCalls& printer = m_calls.Printer();
    // The serial handle closes before the virtual port beneath it is removed. Both are reset to
    // their closed values, so a repeated call does nothing.
    if (m_hBtPort != -1) {
        printer.ComClose(m_hBtPort);
        m_hBtPort = -1;
    }
    if (m_hVirtualPort) {
        printer.BtCloseVirtualComPort(m_hVirtualPort);
        m_hVirtualPort = nullptr;
    }
}

void CSetPrinterDlg::OnLocal()
{
    // Local leaves Bluetooth entirely: found devices are cleared, the link is dropped, and COM1 at
    // 115200 is preselected for the built-in printer.
    m_bLocal = true;
    ClearDevices();
    DropBluetooth();
    SetDlgItemText(IDC_SP_CONNECT, TranslateText(L"Open"));
    Enable(IDC_SP_SCAN, FALSE);
    EnablePrintButtons(FALSE);
    Enable(IDC_SP_CONNECT, TRUE);
    SelectLine(PORT_COM1, RATE_115200);
}

void CSetPrinterDlg::EnterBluetoothMode(int nRateIndex)
{
    m_bLocal = false;
    ClearDevices();
    DropBluetooth();
    SetDlgItemText(IDC_SP_CONNECT, TranslateText(L"Connect"));
    SelectLine(PORT_COM4, nRateIndex);
    Enable(IDC_SP_SCAN, TRUE);
    Enable(IDC_SP_CONNECT, FALSE);
    EnablePrintButtons(FALSE);
}

void CSetPrinterDlg::OnBluetooth() { EnterBluetoothMode(RATE_4800); }
void CSetPrinterDlg::OnUlt113() { EnterBluetoothMode(RATE_4800); }
// Zebra preselects 19200; Bluetooth and Ult113 preselect 4800.
void CSetPrinterDlg::OnZebra() { EnterBluetoothMode(RATE_19200); }

void CSetPrinterDlg::OnScanDevice()
{
    std::fill(std::begin(m_addresses), std::end(m_addresses), BT_ADDR(0));
    DropBluetooth();
    // A zero from BtStartScanDevice leaves the list and controls as they were. Otherwise every
    // action stays disabled until BT_EVENT_SCAN_DONE arrives.
    if (!m_calls.Printer().BtStartScanDevice(&m_pScan->param)) return;
    m_listDevices.DeleteAllItems();
    SetStatus(TranslateText(L"Scanning..."));
    EnableActions(FALSE);
}

void CSetPrinterDlg::ScanCallback(int nEvent, BT_DEVICE_INFO* pDevice, int, void*)
{
    // This runs on the stack's thread and touches no control. All UI work is left to OnScanEvents
    // on the dialog's thread.
    s_scanMailbox.Post(nEvent, pDevice);
}

LRESULT CSetPrinterDlg::OnScanEvents(WPARAM, LPARAM)
{
    // Each event that Take hands over is handled here, so one posted message can cover several
    // events.
    for (const ScanEvent& event : s_scanMailbox.Take()) HandleScanEvent(event);
    return 0;
}

void CSetPrinterDlg::HandleScanEvent(const ScanEvent& event)
{
    switch (event.nEvent) {
    case BT_EVENT_NO_INQUIRY:
        SetStatus(L"WSA_INIT_ERROR");
        break;
    case BT_EVENT_DEVICE_FOUND: {
        SetStatus(TranslateText(L"Found a new device"));
        const int nCount = m_listDevices.GetItemCount();
        // Once 32 devices are listed, further finds only update the status.
        if (nCount < 0 || size_t(nCount) >= MAX_DEVICES) break;
        CString item;
        // A device without a name shows its two address halves joined. A named device shows
        // "name(address)".
        if (event.strName.IsEmpty())
            item = event.strAddressHigh + event.strAddressLow;
        else
            item = event.strName + L"(" + event.strAddressHigh + event.strAddressLow + L")";
        const int nItem = m_listDevices.InsertItem(nCount, item);
        // The address is stored at the row the list actually used, so a selection can be mapped
        // back to its address.
        if (nItem >= 0 && size_t(nItem) < MAX_DEVICES) m_addresses[nItem] = event.address;
        break;
    }
    case BT_EVENT_DEVICE_DONE:
        SetStatus(TranslateText(L"Find next device..."));
        break;
    case BT_EVENT_SCAN_DONE:
        SetStatus(TranslateText(L"Scan complete!"));
        Enable(IDC_SP_SCAN, TRUE);
        // Connect stays disabled when the scan listed nothing.
        if (m_listDevices.GetItemCount() > 0) Enable(IDC_SP_CONNECT, TRUE);
        // The scan disabled the lists with every other control, and a
        // device can only be chosen for "Connect" from an enabled list.
        for (int nId : {IDC_SP_PORT, IDC_SP_RATE, IDC_SP_DEVICES}) Enable(nId, TRUE);
        EnableModes();
        break;
    default:
        break;
    }
}

void CSetPrinterDlg::OnConnect()
{
    // The radio choice decides what the button does: Local opens or closes the serial port, and
    // Bluetooth connects to the selected device.
    if (m_bLocal)
        ConnectLocal();
    else
        ConnectBluetooth();
}

void CSetPrinterDlg::ConnectLocal()
{
    CPrinterDemoCalls& printer = m_calls.Printer();
    // A press while the port is open closes it, turns the button back to "Open" and disables
    // printing.
    if (m_hLocalPort != -1) {
        printer.ComClose(m_hLocalPort);
        m_hLocalPort = -1;
        SetStatus(TranslateText(L"Comm Port Closed"));
        SetDlgItemText(IDC_SP_CONNECT, TranslateText(L"Open"));
        EnablePrintButtons(FALSE);
        Enable(IDC_SP_SCAN, FALSE);
        return;
    }
    const int nPort = m_comboPort.GetCurSel();
    const int nRate = m_comboRate.GetCurSel();
    if (nPort < 0 || nRate < 0) {
        ::MessageBoxW(m_hWnd, TranslateText(L"Select port parameters first"), L"Demos", MB_OK);
        SetStatus(TranslateText(L"Select port parameters first"));
        Enable(IDC_SP_SCAN, FALSE);
        return;
    }
    CString name;
    name.Format(L"COM%d:", nPort + 1);
    // A row past RATES falls back to 9600; for example, row 5 opens at 115200.
    const int nBaud = nRate < int(std::size(RATES)) ? RATES[nRate] : 9600;
    // The built-in printer holds the line while its buffer is full.
    m_hLocalPort = printer.ComOpen(name, nBaud, 0, 8, 0, 50, 1);
    if (m_hLocalPort == -1) {
        SetStatus(TranslateText(L"Comm Port open failed!"));
    } else {
        SetStatus(TranslateText(L"Comm Port open OK!"));
        SetDlgItemText(IDC_SP_CONNECT, TranslateText(L"Close"));
        EnablePrintButtons(TRUE);
    }
    // Scan stays disabled in Local mode whether or not the port opened.
    Enable(IDC_SP_SCAN, FALSE);
}

void CSetPrinterDlg::ConnectBluetooth()
{
    // The selected row indexes m_addresses, so it relies on the list order that HandleScanEvent
    // set up.
    const int nItem = m_listDevices.GetNextItem(-1, LVNI_SELECTED);
    if (nItem < 0 || size_t(nItem) >= MAX_DEVICES) {
        AfxMessageBoxEx(L"Select a device", L"Printer", MB_OK, 0);
        return;
    }
    Enable(IDC_SP_CONNECT, FALSE);
    m_selectedAddress = m_addresses[nItem];
    m_strDevice = m_listDevices.GetItemText(nItem, 0).Left(int(DEVICE_TEXT_CHARS));
    SetStatus(TranslateText(L"Connecting.."));
    // The status is painted now, because the steps below block the dialog's thread, including an
    // 800 ms sleep.
    UpdateWindow();
    DropBluetooth();
    CPrinterDemoCalls& printer = m_calls.Printer();
    bool bConnected = false;
    // The virtual port is made on the number chosen in the COM combo. The same number is then
    // opened by name "COMn:".
    m_hVirtualPort = printer.BtCreateClientVirtualComPort(m_nPortNumber, m_selectedAddress, 0);
    if (m_hVirtualPort == nullptr) {
        SetStatus(TranslateText(L"Create virtual com port failed"));
    } else {
        SetStatus(TranslateText(L"Create virtual com port OK"));
        UpdateWindow();
        Sleep(VIRTUAL_PORT_SETTLE_MS);
        CString name;
        name.Format(L"COM%d:", m_nPortNumber);
        m_hBtPort = printer.ComOpen(name, BLUETOOTH_BAUD, 0, 8, 0, 50, 0);
        // If the open fails, the virtual port is removed again, so no half-made link is left for
        // DropBluetooth.
        if (m_hBtPort == -1) {
            SetStatus(TranslateText(L"Open port failed"));
            printer.BtCloseVirtualComPort(m_hVirtualPort);
            m_hVirtualPort = nullptr;
        } else {
            SetStatus(TranslateText(L"Open port OK"));
            bConnected = true;
        }
    }
    // After a failure, Connect is enabled again for another try, and printing stays off.
    if (!bConnected) {
        EnablePrintButtons(FALSE);
        Enable(IDC_SP_CONNECT, TRUE);
        return;
    }
    Enable(IDC_SP_TEXT, TRUE);
    Enable(IDC_SP_IMAGE, TRUE);
    CString status;
    // The first three characters of the row text pick the printer kind. "ULT..." means a receipt
    // printer without barcodes; anything else, including a bare address, is treated as a label
    // printer.
    if (m_strDevice.Left(3) != L"ULT") {
        m_nPrinterKind = KIND_LABEL;
        Enable(IDC_SP_BARCODE, TRUE);
        status = L"Connected to Zebra " + ZeroPadded(m_strDevice) + L" ";
    } else {
        m_nPrinterKind = KIND_RECEIPT;
        Enable(IDC_SP_BARCODE, FALSE);
        status = L"Connected to " + ZeroPadded(m_strDevice) + L" ";
    }
    SetStatus(status);
    Enable(IDC_SP_CONNECT, TRUE);
    Enable(IDOK, TRUE);
}

void CSetPrinterDlg::OnPrintText() { Print(PRINT_JOB_TEXT); }
void CSetPrinterDlg::OnPrintImage() { Print(PRINT_JOB_IMAGE); }
void CSetPrinterDlg::OnPrintBarcode() { Print(PRINT_JOB_BARCODE); }

void CSetPrinterDlg::StartLocalJob(int nJob)
{
    // Only one local job runs at a time; a press while the worker is busy is ignored.
    if (PrintState() != PRINT_STATE_IDLE) return;
    std::shared_ptr<HBITMAP__> picture;
    if (nJob == PRINT_JOB_IMAGE) {
        // The drawing is loaded on the dialog's thread and shared with the job lambda, which keeps
        // it alive while the worker prints.
        picture = std::shared_ptr<HBITMAP__>(LoadPrinterDrawing(), CBitmapDeleter());
        if (!picture) {
            ::MessageBoxW(m_hWnd, TranslateText(L"No test image."), L"Demos", MB_OK);
            return;
        }
    }
    m_nJobKind = nJob;
    const HWND hWnd = m_hWnd;
    // The lambda holds copies of nJob, the picture and the window handle, never the dialog itself.
    // A text job wakes the printer before the receipt.
    auto job = [nJob, picture, hWnd](CPrinterPort& port) {
        port.Wait(JOB_START_PAUSE_MS);
        switch (nJob) {
        case PRINT_JOB_TEXT:
            PrinterWakeUp(port);
            PrintTestReceipt(port);
            break;
        case PRINT_JOB_BARCODE:
            PrintBarcodePage(port);
            break;
        case PRINT_JOB_IMAGE:
            PrintBuiltInImage(port, LOCAL_IMAGE_POSITION, picture.get(), {3000, false, hWnd, L"Demos"});
            break;
        }
    };
    // If Start returns false, the controls stay as they were. Otherwise everything stays disabled
    // until OnJobDone.
    if (!Worker().Start(job, std::make_unique<CDemoPrinterPort>(m_calls.Printer(), m_hLocalPort), m_hWnd,
                        WM_PRINT_DONE))
        return;
    EnableActions(FALSE);
}

LRESULT CSetPrinterDlg::OnJobDone(WPARAM wParam, LPARAM)
{
    // Only a message carrying the worker's current serial enables the dialog again; any other
    // serial is ignored.
    if (wParam != Worker().Serial()) return 0;
    Worker().Forget();
    EnableActions(TRUE);
    // EnableActions(TRUE) also enabled Local and Scan, so they are set back here: Local by model,
    // Scan off in Local mode.
    Enable(IDC_SP_LOCAL, HasBuiltInPrinter(m_nModel));
    Enable(IDC_SP_SCAN, FALSE);
    return 0;
}

void CSetPrinterDlg::Print(int nJob)
{
    if (m_bLocal) {
        StartLocalJob(nJob);
        return;
    }
    // A Bluetooth print needs the serial link that ConnectBluetooth opened.
    if (m_hBtPort == -1) {
        ::MessageBoxW(m_hWnd, TranslateText(L"Connet device first"), L"Demos", MB_OK);
        return;
    }
    // A Bluetooth print runs on the dialog's own thread, so the dialog stays unresponsive until
    // the page is written.
    CDemoPrinterPort port(m_calls.Printer(), m_hBtPort);
    // A label printer takes its own page for each of the three jobs, and the dialog is enabled
    // again once the page has been sent.
    if (m_nPrinterKind == KIND_LABEL) {
        EnableActions(FALSE);
        if (nJob == PRINT_JOB_TEXT) PrintCpclText(port);
        if (nJob == PRINT_JOB_BARCODE) PrintCpclBarcode(port);
        if (nJob == PRINT_JOB_IMAGE) PrintCpclImage(port);
        EnableActions(TRUE);
        Enable(IDC_SP_LOCAL, HasBuiltInPrinter(m_nModel));
        return;
    }
    // A receipt printer has no barcode page, and with no kind set (0) any job does nothing.
    if (nJob == PRINT_JOB_BARCODE || m_nPrinterKind != KIND_RECEIPT) {
        if (nJob == PRINT_JOB_BARCODE) ::MessageBoxW(m_hWnd, TranslateText(L"Not support now"), L"Demos", MB_OK);
        return;
    }
    EnableActions(FALSE);
    if (nJob == PRINT_JOB_TEXT) {
        PrintTestReceipt(port);
    } else {
        // The drawing is loaded for each print and freed when this block ends.
        const std::shared_ptr<HBITMAP__> picture(LoadPrinterDrawing(), CBitmapDeleter());
        if (picture)
            PrintBluetoothImage(port, picture.get(), {3000, false, m_hWnd, L"Demos"});
        else
            ::MessageBoxW(m_hWnd, TranslateText(L"No test image."), L"Demos", MB_OK);
    }
    EnableActions(TRUE);
    Enable(IDC_SP_LOCAL, HasBuiltInPrinter(m_nModel));
    Enable(IDC_SP_BARCODE, FALSE);
}

void CSetPrinterDlg::OnOK()
{
    // The Bluetooth link closes before the dialog ends; OnDestroy closes the rest.
    DropBluetooth();
    EndDialog(IDOK);
}

void CSetPrinterDlg::OnDestroy()
{
    // The mailbox closes first, because the scan thread may still report after this point.
    s_scanMailbox.Close();
    if (m_pScan) m_pScan->Stop();   // a scan still running has nobody to tell
    // A running page ends before its port goes, so it never writes to a
    // closed handle.
    if (Worker().HasJob()) Worker().Stop(STOP_SETTLE_MS);
    // The local port closes only after the worker has stopped.
    if (m_hLocalPort != -1) {
        m_calls.Printer().ComClose(m_hLocalPort);
        m_hLocalPort = -1;
    }
    // Winsock is cleaned up only if its start succeeded, and the flag is cleared so this happens
    // once.
    if (m_bWinsock) m_calls.Printer().WsaCleanup();
    m_bWinsock = false;
    DropBluetooth();
    CColorBkDialog::OnDestroy();
}
