#include "BtFingerDemo.h"

#include "DemosCalls.h"

CBtFingerDemoCalls& CDemosCalls::BtFinger()
{
    static CBtFingerDemoCalls s_none;
    return s_none;
}

bool RunBtFingerDemo(UINT, CDemosCalls&, CWnd*) { return false; }
