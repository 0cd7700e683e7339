#include "WifiTests.h"

#include "ProbeCalls.h"

CWifiProbeCalls& CLinkedCalls::Wifi()
{
    static CWifiProbeCalls s_calls;
    return s_calls;
}
