#include "BluetoothTests.h"

#include "ProbeCalls.h"

CBluetoothProbeCalls& CLinkedCalls::Bluetooth()
{
    static CBluetoothProbeCalls s_calls;
    return s_calls;
}
