// Reaching the simulated terminal of the current root: the connection every
// driver handle uses, and the control commands of termctl and of tests
// (state, battery, model, keys, USB cable, drivers made to fail or vanish).
#pragma once

#include <string>
#include <vector>

// Sends one control command line ("set battery.voltage 3650", "show",
// "driver PWI1 vanish", "log PWI1:") and returns the terminal's answer text.
// The terminal is started when no process of the root has it running.
// An answer starting with "error:" reports a refused command.
std::string TerminalCommand(const std::string& line);

// Convenience forms for tests and tools.
bool TerminalSet(const std::string& key, long nValue);
bool TerminalSet(const std::string& key, const std::string& value);
long TerminalGetLong(const std::string& key);
// Driver requests logged since the last clear, for one driver ("PWI1").
std::vector<std::string> TerminalLog(const std::string& driver);
void TerminalClearLog();

// How long a driver call or a control command waits for the terminal's
// answer before failing with ERROR_TIMEOUT (the terminal is taken for
// frozen): 30 s for a driver call, 60 s for a control command. Tests and
// tools may set one limit for every call; 0 goes back to those.
void SetTerminalAnswerLimit(int nMs);

// Host path of the program that serves the terminal (found beside this library).
std::string TerminalServerProgram();
