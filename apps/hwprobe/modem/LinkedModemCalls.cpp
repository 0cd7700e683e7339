#include "ModemTests.h"

#include "ProbeCalls.h"

CModemProbeCalls& CLinkedCalls::Modem()
{
    static CModemProbeCalls s_calls;
    return s_calls;
}
