#include "SmartCardDemo.h"

#include "DemosCalls.h"

CSmartCardDemoCalls& CDemosCalls::SmartCard()
{
    static CSmartCardDemoCalls s_none;
    return s_none;
}

bool RunSmartCardDemo(UINT, CDemosCalls&, CWnd*) { return false; }
