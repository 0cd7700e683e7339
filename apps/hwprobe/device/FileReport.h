// The report a test shows when a file operation fails on the terminal.
#pragma once

#include <string>

#include "core/WinTypes.h"

void ReportFileError(const std::wstring& path, HWND hOwner);
