#include "ModemTests.h"

#include "ProbeCalls.h"

CModemProbeCalls& CProbeCalls::Modem()
{
    static CModemProbeCalls s_none;
    return s_none;
}

bool RunModemTest(UINT, CProbeCalls&, CWnd*) { return false; }
