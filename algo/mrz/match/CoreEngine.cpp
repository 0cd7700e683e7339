/*
 * Drives MrzCore's read: segmentation into glyph images, classification of the first 88 by field,
 * and a copy of the 89-byte result to the caller only when segmentation succeeded; the folder
 * variant loads the template file first.
 */
#include "match/CoreEngine.h"

#include <array>
#include <vector>

#include "match/Segmenter.h"
#include "match/TemplateClassifier.h"

int ReadMrzImage(const TemplateSet& templates, std::span<const BYTE> image, int nWidth, int nHeight, char* pszResult)
{
    std::vector<GlyphImage> glyphs(100);
    if (SegmentMrzImage(image, nWidth, nHeight, glyphs) != 0) return CORE_SEGMENTATION_FAILED;
    std::array<char, 89> result{};
    ClassifyCoreGlyphs(templates, std::span<const GlyphImage>(glyphs).first(88), result);
    result[88] = '\0';
    // Copies all 89 bytes, terminator included, so pszResult must hold 89.
    for (size_t i = 0; i < result.size(); ++i) pszResult[i] = result[i];
    return CORE_OK;
}

int ReadMrzImageWithTemplatesIn(const std::filesystem::path& folder, std::span<const BYTE> image, int nWidth,
                                int nHeight, char* pszResult)
{
    // Read on every call, as callers may replace the file between reads.
    const std::optional<TemplateSet> templates = LoadTemplates(folder / TEMPLATE_FILE_NAME);
    if (!templates) return CORE_TEMPLATES_MISSING;
    return ReadMrzImage(*templates, image, nWidth, nHeight, pszResult);
}
