// MrzCore's read of one image: segmentation, then classification by field.
#pragma once

#include <filesystem>
#include <span>

#include "match/TemplateFile.h"
#include "core/WinTypes.h"

constexpr int CORE_OK = 0;
constexpr int CORE_SEGMENTATION_FAILED = -1;
constexpr int CORE_TEMPLATES_MISSING = -2;

// Reads into pszResult (89 bytes) only on CORE_OK.
int ReadMrzImage(const TemplateSet& templates, std::span<const BYTE> image, int nWidth, int nHeight, char* pszResult);

// The whole call with the templates of the given folder.
int ReadMrzImageWithTemplatesIn(const std::filesystem::path& folder, std::span<const BYTE> image, int nWidth,
                                int nHeight, char* pszResult);
