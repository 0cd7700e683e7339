// The printer demonstration behind the launcher's Printer icon.
#include "PrinterDemo.h"

#include "DemosCalls.h"
#include "Resources.h"
#include "SetPrinterDlg.h"
#include "SetPrinterResources.h"

// The base CDemosCalls hands back one shared default object, so Printer() always gives a usable
// reference, even where DevCtl is not bound.
CPrinterDemoCalls& CDemosCalls::Printer()
{
    static CPrinterDemoCalls s_none;
    return s_none;
}

// The dialog's resources are registered before the dialog is built. DoModal's result is ignored,
// and true only means the icon was this group's.
bool RunPrinterDemo(UINT nId, CDemosCalls& calls, CWnd* pParent)
{
    if (nId != IDC_ICON_PRINTER) return false;
    RegisterSetPrinterResources();
    CSetPrinterDlg dlg(calls, pParent);
    dlg.DoModal();
    return true;
}
