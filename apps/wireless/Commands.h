// Carrying out one command line: a power switch of a radio module or an
// action on the GPRS dial-up entry, with the settle waits after each.
#pragma once

#include "CommandLine.h"
#include "RadioCalls.h"

// Module and action are fields 0 and 1, user and password 2 and 3. Words
// outside the lists do nothing; nothing is ever shown.
void RunWirelessCommand(const CommandFields fields, CRadioCalls& calls);
