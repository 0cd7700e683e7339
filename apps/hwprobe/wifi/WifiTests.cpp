#include "WifiTests.h"

#include "ProbeCalls.h"

CWifiProbeCalls& CProbeCalls::Wifi()
{
    static CWifiProbeCalls s_none;
    return s_none;
}

bool RunWifiTest(UINT, CProbeCalls&, CWnd*) { return false; }
