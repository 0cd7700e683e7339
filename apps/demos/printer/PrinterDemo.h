// The printer demonstration: the calls it needs beyond the common ones, and
// the entry the launcher runs it through.
#pragma once

#include "core/WinTypes.h"

class CDemosCalls;
class CWnd;

class CPrinterDemoCalls
{
public:
    virtual ~CPrinterDemoCalls() = default;
};

// Runs the demonstration of icon nId when it is this group's; false when
// it is not.
bool RunPrinterDemo(UINT nId, CDemosCalls& calls, CWnd* pParent);
