#include "PrinterDemo.h"

#include "DemosCalls.h"

CPrinterDemoCalls& CDemosCalls::Printer()
{
    static CPrinterDemoCalls s_none;
    return s_none;
}

bool RunPrinterDemo(UINT, CDemosCalls&, CWnd*) { return false; }
