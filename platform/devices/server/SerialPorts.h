// The far ends of the terminal's serial ports: each port name maps to a host
// tty, the root's setting first, else a pseudo-terminal whose master the
// terminal holds and serves with the port's peripheral.
#pragma once

#include <string>

#include "TerminalState.h"

// The default pseudo-terminal of a serial port ("SWI8", "COM3"), made on
// first use; empty for a name that is no serial port, or when none can be made.
std::string DefaultSerialTty(const std::string& port, CTerminalState& state);

// The host tty a port name maps to: the root's "serial-ports" setting, else
// the default pseudo-terminal.
std::string HostTtyOf(const std::string& port, CTerminalState& state);

// Ends every line's peripheral, waits for their threads and destroys the
// peripherals, before the terminal's state goes. No line is made while it
// runs; whoever may still ask for one (a connection, a dial-up link) must
// have ended first. A terminal made afterwards gets new lines.
void StopSerialLines();
