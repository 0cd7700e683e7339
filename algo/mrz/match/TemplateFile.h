// The templates of MrzCore, "batch_templet.dat": 740 glyphs of 36 x 48
// bytes (ink bright), 20 for each class in the order '<', '0' to '9', 'A' to
// 'Z', without a header.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/GlyphImage.h"

constexpr int TEMPLATE_COUNT = 740;
constexpr int TEMPLATES_PER_CLASS = 20;
constexpr size_t TEMPLATE_FILE_BYTES = size_t(TEMPLATE_COUNT) * GLYPH_BYTES;  // 1278720
constexpr const char* TEMPLATE_FILE_NAME = "batch_templet.dat";

struct TemplateSet {
    std::vector<GlyphImage> templates;
    std::vector<int64_t> norms;  // 100 x sqrt(sum of the template's bytes), truncated
};

// nullopt when the bytes are not exactly 740 templates or a template is
// blank (its norm would divide by zero).
std::optional<TemplateSet> ParseTemplates(std::span<const BYTE> bytes);
std::optional<TemplateSet> LoadTemplates(const std::filesystem::path& path);
