// The far ends of the terminal's serial ports: each port name maps to a host
// tty, the root's setting first, else a pseudo-terminal whose master the
// terminal holds and serves with the port's peripheral.
#pragma once

#include <string>

#include "TerminalState.h"

// The default pseudo-terminal of a serial port ("SWI8"), made on first use;
// empty when none can be made.
std::string DefaultSerialTty(const std::string& port, CTerminalState& state);

// The host tty a port name maps to: the root's "serial-ports" setting, else
// the default pseudo-terminal.
std::string HostTtyOf(const std::string& port, CTerminalState& state);

// Ends every line's peripheral and waits for their threads, before the
// terminal's process ends; no new line is made afterwards.
void StopSerialLines();
