#include "DeviceTests.h"

#include "ProbeCalls.h"

CDeviceProbeCalls& CLinkedCalls::Device()
{
    static CDeviceProbeCalls s_calls;
    return s_calls;
}
