#include "PrinterDemo.h"

#include "DemosCalls.h"

CPrinterDemoCalls& CDevCtlDemosCalls::Printer()
{
    static CPrinterDemoCalls s_calls;
    return s_calls;
}
