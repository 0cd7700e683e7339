// Model files of the face engine: the name is the model folder text with the
// file name appended directly, in a 256-byte buffer, and the whole file is
// read at once before any field is looked at.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/WinTypes.h"

inline constexpr size_t MODEL_PATH_BYTES = 256;

// The joined name, or nothing when it would not fit in 256 bytes with its zero.
std::optional<std::string> ModelFilePath(const std::string& strFolder, const char* pszFileName);

// The file's bytes, or nothing when it cannot be opened or read, or is empty.
std::optional<std::vector<BYTE>> ReadModelFile(const std::string& strPath);

// Common head of both model files: length, two 16-bit counts, version and
// check byte; the fields start at byte 0 and the payload at byte 32.
inline constexpr size_t MODEL_HEADER_BYTES = 32;
inline constexpr size_t MODEL_CHECK_BYTE_OFFSET = 12;

// Sum of all bytes but the check byte, modulo 256.
BYTE ModelCheckByte(const std::vector<BYTE>& bytes);
