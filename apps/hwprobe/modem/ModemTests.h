// The modem tests of the menu: the calls they need beyond the common ones,
// and the entry the menu runs them through.
#pragma once

#include "core/WinTypes.h"

class CProbeCalls;
class CWnd;

class CModemProbeCalls
{
public:
    virtual ~CModemProbeCalls() = default;
};

// Runs the test of button nId when it is one of this group's; false when
// it is not.
bool RunModemTest(UINT nId, CProbeCalls& calls, CWnd* pParent);
