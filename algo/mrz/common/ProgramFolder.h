// Model files of the MRZ readers live beside the running program.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/WinTypes.h"

// Folder of the running program's executable (not of this library).
std::filesystem::path ProgramFolder();

// The whole file, opened read-only; nullopt when it cannot be opened or read
// completely, or when it is larger than cbLimit.
std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path, size_t cbLimit);
