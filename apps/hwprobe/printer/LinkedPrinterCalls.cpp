/*
 * Supplies the linked build's printer calls as one function-local static instance, built on first
 * use.
 */
#include "PrinterTests.h"

#include "ProbeCalls.h"

CPrinterProbeCalls& CLinkedCalls::Printer()
{
    static CPrinterProbeCalls s_calls;
    return s_calls;
}
