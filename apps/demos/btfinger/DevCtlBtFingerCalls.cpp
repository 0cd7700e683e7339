#include "BtFingerDemo.h"

#include "DemosCalls.h"

CBtFingerDemoCalls& CDevCtlDemosCalls::BtFinger()
{
    static CBtFingerDemoCalls s_calls;
    return s_calls;
}
