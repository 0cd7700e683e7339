// "RAS1:": the dial-up connections of the remote access stand-in. The
// terminal dials, holds and hangs up each link on a thread of its own over
// the modem's serial port, so every process of the root sees the same
// connections and a link outlives the program that dialled it.
#pragma once

#include <memory>

#include "Drivers.h"

std::unique_ptr<CDriver> MakeRasDriver(CTerminalState& state);

// Whether any link is up (the terminal then stays running).
bool RasLinksUp();
