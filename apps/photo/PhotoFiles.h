// The photo folder on the storage card: names for new photos, the listing
// of the list dialog, writing one photo.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/WinTypes.h"

inline constexpr const WCHAR* PHOTO_FOLDER = L"/Storage Card/SentravoData/Photo";
// Only these are listed: the photos taken here are BMP files.
inline constexpr const WCHAR* LISTED_EXTENSION = L"jpg";

// The first free name for a photo taken at the local time: the date and time
// to the second, then a three-digit counter from 000 when that is taken.
// Empty when no free name is found.
std::wstring NewPhotoName(const std::wstring& folder, const SYSTEMTIME& time);
// Names (without the folder) of the folder's files with the extension, in
// the order the file search gives them.
std::vector<std::wstring> ListPhotoFiles(const std::wstring& folder, const std::wstring& extension);
// Creates (or replaces) the file with the bytes; false when it cannot be
// created or written.
bool WritePhotoFile(const std::wstring& path, std::span<const BYTE> bytes);
bool PhotoFileExists(const std::wstring& path);
