// The simulated terminal: one process per terminal root, serving the
// drivers of the terminal to every process of the root over the socket
// ".terminal/terminal.sock", and the control commands of termctl and tests.
#pragma once

#include <filesystem>

// Serves until no process has been connected for nIdleExitMs (0: never
// ends by itself). Returns the process exit code.
int RunTerminalServer(const std::filesystem::path& root, int nIdleExitMs);
