#include "DeviceTests.h"

#include "ProbeCalls.h"

CDeviceProbeCalls& CProbeCalls::Device()
{
    static CDeviceProbeCalls s_none;
    return s_none;
}

bool RunDeviceTest(UINT, CProbeCalls&, CWnd*) { return false; }
