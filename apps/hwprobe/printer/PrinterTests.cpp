#include "PrinterTests.h"

#include "ProbeCalls.h"

CPrinterProbeCalls& CProbeCalls::Printer()
{
    static CPrinterProbeCalls s_none;
    return s_none;
}

bool RunPrinterTest(UINT, CProbeCalls&, CWnd*) { return false; }
