// The printer group of the menu: the chooser behind "Printer".
#include "PrinterTests.h"

#include "PrinterMainDlg.h"
#include "PrinterResources.h"
#include "ProbeCalls.h"
#include "Resources.h"

CPrinterProbeCalls& CProbeCalls::Printer()
{
    static CPrinterProbeCalls s_none;
    return s_none;
}

bool RunPrinterTest(UINT nId, CProbeCalls& calls, CWnd* pParent)
{
    if (nId != IDC_BTN_PRINTER) return false;
    RegisterPrinterResources();
    CPrinterMainDlg dlg(calls, pParent);
    dlg.DoModal();
    return true;
}
