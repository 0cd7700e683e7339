// The power of the terminal's wireless modules by name, read from the power
// driver's flag byte, so that a script reads "module.gps=on" rather than a
// bit of `power.flags`.
#pragma once

#include <map>
#include <string>

#include "TerminalState.h"

// "module.gps", "module.gprs", "module.wifi", "module.bluetooth" -> "on" or "off".
std::map<std::string, std::string> ModulePowerValues(const CTerminalState& state);
