// The built-in receipt printer test.
#include "PrinterCOMDlg.h"

#include "PrintJobs.h"
#include "PrintWorker.h"
#include "PrinterResources.h"
#include "ProbePrinterPort.h"

namespace {
// Jobs end with this message. OnJobDone compares its wParam with Worker().Serial().
constexpr UINT WM_PRINT_DONE = WM_APP + 0x50;
constexpr DWORD TERMINATE_SETTLE_MS = 200;
// The rate combo is filled in this order, so a combo index indexes RATES directly:
// DEFAULT_RATE_INDEX 5 picks 115200.
constexpr int RATES[] = {4800, 9600, 19200, 38400, 57600, 115200};
constexpr int DEFAULT_PORT_INDEX = 1;   // COM2
constexpr int DEFAULT_RATE_INDEX = 5;   // 115200
constexpr WORD IMAGE_POSITION = 1;

// One job at a time in the process, whichever dialog started it.
CPrintWorker& Worker()
{
    // A function-local static is built on first use and shared by every CPrinterCOMDlg. A job
    // started by one opening is still seen through HasJob by the next one.
    static CPrintWorker s_worker;
    return s_worker;
}
}

BEGIN_MESSAGE_MAP(CPrinterCOMDlg, CDialog)
    ON_BN_CLICKED(IDC_PRN_OPEN, &CPrinterCOMDlg::OnOpen)
    ON_BN_CLICKED(IDC_PRN_TEXT, &CPrinterCOMDlg::OnPrintText)
    ON_BN_CLICKED(IDC_PRN_BARCODE, &CPrinterCOMDlg::OnPrintBarcode)
    ON_BN_CLICKED(IDC_PRN_GRAPHICS, &CPrinterCOMDlg::OnPrintGraphics)
    ON_BN_CLICKED(IDC_PRN_TERMINATE, &CPrinterCOMDlg::OnTerminate)
    ON_BN_CLICKED(IDC_PRN_OK, &CPrinterCOMDlg::OnExit)
    ON_BN_CLICKED(IDC_PRN_EXIT, &CPrinterCOMDlg::OnExit)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_PRINT_DONE, &CPrinterCOMDlg::OnJobDone)
END_MESSAGE_MAP()

CPrinterCOMDlg::CPrinterCOMDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_PRINTER_COM, pParent), m_calls(calls)
{
}

void CPrinterCOMDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRN_PORT, m_comboPort);
    DDX_Control(pDX, IDC_PRN_RATE, m_comboRate);
}

BOOL CPrinterCOMDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The combo holds COM1 to COM9, and OnOpen turns index n back into "COM(n+1):". The default
    // index 1 gives "COM2:".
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
    m_comboPort.SetCurSel(DEFAULT_PORT_INDEX);
    m_comboRate.SetCurSel(DEFAULT_RATE_INDEX);
    return TRUE;
}

void CPrinterCOMDlg::EnablePrintButtons(BOOL bEnable)
{
    for (int nId : {IDC_PRN_TEXT, IDC_PRN_BARCODE, IDC_PRN_GRAPHICS})
        if (CWnd* pButton = GetDlgItem(nId)) pButton->EnableWindow(bEnable);
}

void CPrinterCOMDlg::EnableJobButtons(BOOL bIdle)
{
    for (int nId : {IDC_PRN_OPEN, IDC_PRN_OK, IDC_PRN_EXIT})
        if (CWnd* pButton = GetDlgItem(nId)) pButton->EnableWindow(bIdle);
    EnablePrintButtons(bIdle);
    if (CWnd* pTerminate = GetDlgItem(IDC_PRN_TERMINATE)) pTerminate->EnableWindow(!bIdle);
}

void CPrinterCOMDlg::OnOpen()
{
    // The Open button doubles as Close. With a port held, a tap closes it and puts the print
    // buttons and both combos back into the unopened state.
    if (m_hPort != -1) {
        m_calls.Printer().ComClose(m_hPort);
        m_hPort = -1;
        SetDlgItemText(IDC_PRN_OPEN, L"Open");
        EnablePrintButtons(FALSE);
        m_comboPort.EnableWindow(TRUE);
        m_comboRate.EnableWindow(TRUE);
        return;
    }
    const int nPort = m_comboPort.GetCurSel();
    const int nRate = m_comboRate.GetCurSel();
    // GetCurSel returns -1 when nothing is selected. The rate index is also bounded by RATES, so
    // RATES[nRate] stays in range.
    if (nPort < 0 || nRate < 0 || nRate >= int(std::size(RATES))) {
        ::MessageBoxW(m_hWnd, L"Select port parameters first", L"HwProbe", MB_OK);
        return;
    }
    CString name;
    name.Format(L"COM%d:", nPort + 1);
    // No parity, 8 data bits, one stop bit, 50 ms between bytes; the
    // printer holds the line while its buffer is full.
    m_hPort = m_calls.Printer().ComOpen(name, RATES[nRate], 0, 8, 0, 50, 1);
    // On failure m_hPort stays -1, so the buttons keep their unopened state and the next tap tries
    // to open again.
    if (m_hPort == -1) {
        ::MessageBoxW(m_hWnd, L"Port open failed!", L"HwProbe", MB_OK);
        return;
    }
    EnablePrintButtons(TRUE);
    SetDlgItemText(IDC_PRN_OPEN, L"Close");
    m_comboPort.EnableWindow(FALSE);
    m_comboRate.EnableWindow(FALSE);
}

void CPrinterCOMDlg::StartJob(int nKind)
{
    // Only one job may run in the whole process. A tap while any job runs, even one started
    // elsewhere, is ignored.
    if (PrintState() != PRINT_STATE_IDLE) return;
    m_nJobKind = nKind;
    // The shared holder is copied into the lambda, so the bitmap lives as long as the job does and
    // is deleted when the last copy goes. If loading fails, the holder is empty.
    CBitmapHolder picture;
    if (nKind == PRINT_JOB_IMAGE) picture = HoldBitmap(LoadPrinterTestForm());
    const HWND hWnd = m_hWnd;
    auto job = [nKind, picture, hWnd](CPrinterPort& port) {
        switch (nKind) {
        case PRINT_JOB_TEXT:
            PrinterWakeUp(port);
            PrintTestReceipt(port);
            break;
        case PRINT_JOB_BARCODE:
            PrintBarcodePage(port);
            break;
        case PRINT_JOB_IMAGE:
            // Without its picture the page is left out.
            if (picture) PrintBuiltInImage(port, IMAGE_POSITION, picture.get(), {30000, true, hWnd, L"HwProbe"});
            break;
        }
    };
    // Each job gets its own port object over the same handle. If the worker refuses the job, the
    // buttons stay as they were.
    if (!Worker().Start(job, std::make_unique<CProbePrinterPort>(m_calls.Printer(), m_hPort), m_hWnd, WM_PRINT_DONE))
        return;
    // The dialog switches to its running state only after the job has started.
    EnableJobButtons(FALSE);
}

void CPrinterCOMDlg::OnPrintText() { StartJob(PRINT_JOB_TEXT); }
void CPrinterCOMDlg::OnPrintBarcode() { StartJob(PRINT_JOB_BARCODE); }
void CPrinterCOMDlg::OnPrintGraphics() { StartJob(PRINT_JOB_IMAGE); }

LRESULT CPrinterCOMDlg::OnJobDone(WPARAM wParam, LPARAM)
{
    // A job that was terminated tells its end late: the dialog has moved on.
    if (wParam != Worker().Serial()) return 0;
    // Forget drops the worker's record of the finished job, so HasJob no longer holds back
    // OnCancel or OnDestroy.
    Worker().Forget();
    EnableJobButtons(TRUE);
    return 0;
}

void CPrinterCOMDlg::OnTerminate()
{
    if (::MessageBoxW(m_hWnd, L"Sure to Terminate?", L"HwProbe", MB_OKCANCEL) != IDOK) return;
    // The whole dialog is disabled while Stop waits, so no click or Escape reaches it in between.
    EnableWindow(FALSE);
    Worker().Stop(TERMINATE_SETTLE_MS);
    EnableWindow(TRUE);
    // The buttons go back to idle right here. The stopped job's late end message is turned away by
    // the serial check in OnJobDone.
    EnableJobButtons(TRUE);
}

// OK and Exit both end the dialog with IDOK, and both are disabled while a job runs.
void CPrinterCOMDlg::OnExit() { EndDialog(IDOK); }

void CPrinterCOMDlg::OnCancel()
{
    // "Terminate" is the only way out of a running job.
    if (Worker().HasJob()) return;
    CDialog::OnCancel();
}

void CPrinterCOMDlg::OnDestroy()
{
    // Closing the window from outside while a job runs: the job ends here,
    // before its port goes.
    if (Worker().HasJob()) Worker().Stop(0);
    // This also covers a dialog closed without tapping Close. The port is released after any job
    // has been stopped.
    if (m_hPort != -1) {
        m_calls.Printer().ComClose(m_hPort);
        m_hPort = -1;
    }
    CDialog::OnDestroy();
}
