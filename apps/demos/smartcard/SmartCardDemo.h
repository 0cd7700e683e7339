// The smartcard demonstration: the calls it needs beyond the common ones, and
// the entry the launcher runs it through.
#pragma once

#include "core/WinTypes.h"

class CDemosCalls;
class CWnd;

class CSmartCardDemoCalls
{
public:
    virtual ~CSmartCardDemoCalls() = default;
};

// Runs the demonstration of icon nId when it is this group's; false when
// it is not.
bool RunSmartCardDemo(UINT nId, CDemosCalls& calls, CWnd* pParent);
