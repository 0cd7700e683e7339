// Files saved whole: written beside their target under a temporary name and
// renamed over it, so that a reader, or the next boot after a kill or a
// power loss, finds the old file or the new one, never a part.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

// The temporary a save of target writes first, in target's folder: hidden
// from the terminal's programs (FindFirstFile skips it), and the one a
// killed save left behind is cleared by the next save of the same file.
std::filesystem::path SaveTemporaryOf(const std::filesystem::path& target);
std::string SaveTemporaryNameOf(std::string_view name);
bool IsSaveTemporaryName(std::string_view name);
// Removes what a killed save of target left, reached as every save is.
void RemoveSaveTemporaryOf(const std::filesystem::path& target);

// Saves bytes as target, a host path: inside the root it is reached without
// following a link beneath the root. A new file gets mode, a replaced one
// keeps its own. On the storage card the file may grow only into free room.
// False with the last error set (ERROR_DISK_FULL when the card has no room);
// target is then as it was.
bool SaveFileWhole(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// Reads a whole host file, the counterpart of a whole save: 0, or the errno
// of the open or read that failed (ENOENT when there is no such file), with
// bytes then empty. A store that exists but cannot be read is not an empty one.
int ReadFileWhole(const std::filesystem::path& file, std::string& bytes);

// Makes a finished temporary in an open folder the file name there: renamed
// over it, and the folder synced, so the new name survives a power loss.
// False with the last error, the temporary gone.
bool CommitSaveTemporary(int folderFd, const std::string& temporary, const std::string& name);
