// The printer chooser: stays open after each test, "Cancel" leaves.
#include "PrinterMainDlg.h"

#include "PrinterBluetoothDlg.h"
#include "PrinterCOMDlg.h"
#include "PrinterResources.h"

namespace {
// Only this model has the built-in printer.
constexpr int MODEL_SNT3 = 5;
}

CPrinterMainDlg::CPrinterMainDlg(CProbeCalls& calls, CWnd* pParent)
    : CDialog(IDD_PRINTER_MAIN, pParent), m_calls(calls)
{
}

BOOL CPrinterMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The range IDC_PRN_SENTRAVO3 to IDC_PRN_ZEBRA is the chooser's radio group, and the built-in
    // printer starts checked.
    CheckRadioButton(IDC_PRN_SENTRAVO3, IDC_PRN_ZEBRA, IDC_PRN_SENTRAVO3);
    return TRUE;
}

// CDialog::OnOK is not called, so OK never ends the chooser. Each printer test runs modally and
// comes back here.
void CPrinterMainDlg::OnOK()
{
    if (IsDlgButtonChecked(IDC_PRN_SENTRAVO3) == BST_CHECKED) {
        // Other models get a message box and stay in the chooser.
        if (m_calls.GetModel() != MODEL_SNT3) {
            ::MessageBoxW(m_hWnd, L"Device does not support", L"HwProbe", MB_OK);
            return;
        }
        CPrinterCOMDlg dlg(m_calls, this);
        dlg.DoModal();
    } else if (IsDlgButtonChecked(IDC_PRN_ULT113) == BST_CHECKED) {
        CPrinterBluetoothDlg dlg(m_calls, PRINTER_KIND_ULT113, this);
        dlg.DoModal();
    } else if (IsDlgButtonChecked(IDC_PRN_ZEBRA) == BST_CHECKED) {
        CPrinterBluetoothDlg dlg(m_calls, PRINTER_KIND_ZEBRA, this);
        dlg.DoModal();
    }
}
