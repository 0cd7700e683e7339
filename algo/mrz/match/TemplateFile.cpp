/*
 * Turns a template file of an exact size into TEMPLATE_COUNT glyph images. Each gets a norm of 100
 * times the square root of its pixel sum, truncated: a sum of 10000 gives 10000.
 */
#include "match/TemplateFile.h"

#include <cmath>

#include "common/ProgramFolder.h"
#include "core/ByteReader.h"

std::optional<TemplateSet> ParseTemplates(std::span<const BYTE> bytes)
{
    if (bytes.size() != TEMPLATE_FILE_BYTES) return std::nullopt;
    TemplateSet set;
    set.templates.resize(TEMPLATE_COUNT);
    set.norms.resize(TEMPLATE_COUNT);
    CByteReader reader(bytes);
    for (int t = 0; t < TEMPLATE_COUNT; ++t) {
        if (!reader.ReadInto(set.templates[size_t(t)])) return std::nullopt;
        int64_t nSum = 0;
        for (BYTE by : set.templates[size_t(t)]) nSum += by;
        set.norms[size_t(t)] = int64_t(100.0 * std::sqrt(double(nSum)));
        // A zero norm would be a zero divisor in ClassifyCoreGlyph's score, so one blank template
        // rejects the whole file.
        if (set.norms[size_t(t)] == 0) return std::nullopt;
    }
    return set;
}

std::optional<TemplateSet> LoadTemplates(const std::filesystem::path& path)
{
    std::optional<std::vector<BYTE>> bytes = ReadWholeFile(path, TEMPLATE_FILE_BYTES + 1);
    if (!bytes) return std::nullopt;
    return ParseTemplates(*bytes);
}
