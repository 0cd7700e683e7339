// The program's command line: up to four blank-separated fields (module,
// action, user, password), lowered, each at most 31 characters.
#pragma once

#include "core/WinTypes.h"

constexpr int COMMAND_FIELD_COUNT = 4;
constexpr int COMMAND_FIELD_CHARS = 32;   // a field's buffer, terminator included

typedef WCHAR CommandFields[COMMAND_FIELD_COUNT][COMMAND_FIELD_CHARS];

// Splits pszCmdLine into the fields (unused ones empty); 1 when at least two
// fields were found, 0 otherwise or when a field is 32 characters or longer.
int WirelessCommandLine(const WCHAR* pszCmdLine, CommandFields fields);
