// The printer tests of the menu: the calls they need beyond the common ones,
// and the entry the menu runs them through.
#pragma once

#include "core/WinTypes.h"

class CProbeCalls;
class CWnd;

class CPrinterProbeCalls
{
public:
    virtual ~CPrinterProbeCalls() = default;
};

// Runs the test of button nId when it is one of this group's; false when
// it is not.
bool RunPrinterTest(UINT nId, CProbeCalls& calls, CWnd* pParent);
