// The simulated phone module: the far end of "SWI8:"'s default
// pseudo-terminal. It answers the AT commands the system sends, dials into
// a data call on "ATD", and goes back to commands on "+++". Its SIM, signal,
// dial answer and link follow the terminal's values `modem.*`.
#pragma once

#include "SerialPeripheral.h"
#include "TerminalState.h"

// Serves the master side of the pseudo-terminal until it fails or the
// terminal ends; runs on a thread of its own.
void RunPhoneModule(CSerialLine& tty, CTerminalState& state);

// One command line (without its carriage return) as the module answers it
// in command mode; bOnline is set when the line starts a data call.
std::string PhoneModuleAnswer(const std::string& line, CTerminalState& state, bool& bOnline);
