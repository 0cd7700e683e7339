#include "BluetoothTests.h"

#include "ProbeCalls.h"

CBluetoothProbeCalls& CProbeCalls::Bluetooth()
{
    static CBluetoothProbeCalls s_none;
    return s_none;
}

bool RunBluetoothTest(UINT, CProbeCalls&, CWnd*) { return false; }
