#include "SmartCardDemo.h"

#include "DemosCalls.h"

CSmartCardDemoCalls& CDevCtlDemosCalls::SmartCard()
{
    static CSmartCardDemoCalls s_calls;
    return s_calls;
}
