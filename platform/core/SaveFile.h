// Files saved whole: written beside their target under a temporary name and
// renamed over it, so that a reader, or the next boot after a kill or a
// power loss, finds the old file or the new one, never a part.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

// The temporary a save of target writes first, in target's folder: hidden
// from the terminal's programs (FindFirstFile skips it), and the one a
// killed save left behind is cleared by the next save of the same file.
std::filesystem::path SaveTemporaryOf(const std::filesystem::path& target);
bool IsSaveTemporaryName(std::string_view name);

// Saves bytes as target. A new file gets mode, a replaced one keeps its
// own. On the storage card the file may grow only into free room. False
// with the last error set (ERROR_DISK_FULL when the card has no room);
// target is then as it was.
bool SaveFileWhole(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// Makes a finished temporary the target: renamed over it, and the folder
// synced, so the new name survives a power loss. False with the last error.
bool CommitSaveTemporary(const std::filesystem::path& temporary, const std::filesystem::path& target);
