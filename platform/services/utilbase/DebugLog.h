// The debug log's formatting, apart from where the line goes, so it can be tested.
#pragma once

#include <cstdarg>
#include <string>

#include "core/WinTypes.h"

// The terminal's wide printf conventions ("%s" a wide string, "%S" a narrow
// one, "%c" a wide character) rewritten for the host's vswprintf.
std::wstring HostWideFormat(const WCHAR* pszFormat);

// One formatted log line: line ends inside and at the end become spaces or
// go, so a call is always exactly one line.
std::string FormatLogLine(const WCHAR* pszFormat, va_list args);
