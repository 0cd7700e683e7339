// Image files of the terminal: reading and writing them whole through the
// terminal root, and decoding by content or by declared format.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "RgbImage.h"

// The host path of a terminal path; IMG_ERR_FILE when it cannot be resolved.
Result<std::filesystem::path> HostPathOf(std::wstring_view terminalPath);

// The whole file; IMG_ERR_FILE when it cannot be read, IMG_ERR_TOO_LARGE
// over the file limit (checked before reading).
Result<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path);

// Writes a sibling file and renames it over the destination, so readers see
// the old file or the new one, never a part; IMG_ERR_FILE on failure.
Result<void> WriteWholeFile(const std::filesystem::path& path, std::span<const BYTE> bytes);

// A JPEG, JPEG 2000, BMP or PNG picture, told apart by its first bytes.
Result<RgbImage> DecodeAnyImage(std::span<const BYTE> data);

// PNG through libpng (any bit depth, alpha composited on black).
Result<RgbImage> DecodePng(std::span<const BYTE> data);
