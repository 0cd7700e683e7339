// termctl's screen commands: screenshot, tap, press, move, release, key.
#pragma once

#include <string>

// Runs the command whose words start at argv[0]; its exit code, or -1 when
// the words are no screen command.
int RunScreenCommand(int argc, char** argv);

// Every key name `termctl key` takes but power, separated by ", ".
std::string TermctlKeyNames();
