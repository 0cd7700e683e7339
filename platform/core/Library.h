// Libraries bound by name at run time. "NAME.dll" or "NAME" is the shared
// object libNAME.so in the program's own folder (or the folder of this
// platform library, where the deliverables are built together).
#pragma once

#include <filesystem>

#include "core/WinTypes.h"

HMODULE LoadLibrary(const WCHAR* pszName);
FARPROC GetProcAddress(HMODULE hModule, const char* pszProcName);
BOOL FreeLibrary(HMODULE hModule);

// The running program's host folder.
std::filesystem::path ProgramFolder();
// Host path of the shared object a "NAME.dll" name stands for (not checked for existence).
std::filesystem::path LibraryPathFor(const WCHAR* pszName);
