// The terminal root: the host folder that holds one terminal's file system
// and registry. Every path the system uses resolves inside it.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/Result.h"
#include "core/WinTypes.h"

// The root in use: $TERMINAL_ROOT, else a per-user default; created with its
// default contents on first use. A root the system makes is the owner's
// alone (0700); its folders and default files are 0755 and 0644 at most.
std::filesystem::path TerminalRoot();

// Switches this process to another root (tests give each test a fresh one).
// Objects and handles already open stay where they are.
void UseTerminalRoot(const std::filesystem::path& root);

// The root's host-only folder (".terminal": registry store, named-object
// table, log). No terminal path can reach it. It must be a folder of this
// user's, and is made 0700 when it is not; one that is not this user's or
// cannot be made 0700 is refused with a line on standard error, and then
// the checked form fails with ERROR_ACCESS_DENIED and the plain one gives a
// path beneath which nothing can be made or opened, so the root's programs
// fail rather than use a folder another user may control.
Result<std::filesystem::path> CheckedHostStateFolder();
std::filesystem::path HostStateFolder();

// A terminal path ("\Windows\para.cal", "/Storage Card/x", "temp\a.txt")
// as a host path inside the root. Either separator; each existing component
// is matched without regard to case; "." and ".." are followed within the
// root. Refused (ERROR_ACCESS_DENIED) when the path climbs above the root,
// passes through a symbolic link, or names the host-only folder;
// ERROR_INVALID_NAME for a drive letter, a device name, a control character
// or wide text that is no text. Only a path: what acts on the file opens it
// through OpenTerminalEntry, so nothing can change on the way in between.
Result<std::filesystem::path> ResolveTerminalPath(std::wstring_view terminalPath);

// Increases whenever UseTerminalRoot switches roots, so caches can tell.
unsigned TerminalRootGeneration();
