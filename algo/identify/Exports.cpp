// The exported C functions of the fingerprint SDK: argument checks, then the
// engine beneath, with its result turned into the documented one.
#include <array>
#include <limits>
#include <new>
#include <span>

#include "Identify.h"
#include "Extraction.h"
#include "Matcher.h"
#include "Search.h"
#include "TemplateQuality.h"
#include "TemplateRecords.h"

static_assert(sizeof(MntImageInfo) == 12, "three 32-bit figures");

extern "C" int MNT_GetCharacter(const unsigned char* image, int width, int height, unsigned char* record,
                                int recordSize, MntImageInfo* info) noexcept
{
    // Returns 0 on any null pointer, on a record buffer shorter than MNT_RECORD_SIZE or on an
    // empty image, before any work is done.
    if (image == nullptr || record == nullptr || recordSize < int(MNT_RECORD_SIZE) || info == nullptr) return 0;
    if (width < 1 || height < 1) return 0;
    try {
        MntImgHeader header;
        header.nWidth = width;
        header.nHeight = height;
        header.nDpi = 500;
        MntOptions options;
        options.form = MNT_FORM_RECORD;
        // With both limits left at 0 and cap at 0, ExtractMinutiae skips both resolution branches.
        // An image wider or taller than 512 is still cut to 512.
        options.targetDpi = 1;  // no height or width limit: no resampling
        std::array<BYTE, MNT_RECORD_SIZE> out{};
        std::array<BYTE, 16> histogram{};
        int32_t figures[3] = {};
        // The image is read as width x height bytes, one grey byte a pixel, row after row.
        const std::span<const BYTE> pixels(image, size_t(width) * size_t(height));
        // On failure info is set to all zero, so the caller never keeps figures from an earlier
        // call.
        if (ExtractMinutiae(header, pixels, out, histogram, figures, options) < 0) {
            *info = MntImageInfo{ 0, 0, 0 };
            return 0;
        }
        // The record goes through a local buffer and is copied out only after a success, so record
        // is untouched when 0 is returned.
        std::copy(out.begin(), out.end(), record);
        *info = MntImageInfo{ figures[0], figures[1], figures[2] };
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int FINGER_GetFeature(const unsigned char* image, int width, int height, unsigned char* record,
                                 int recordSize, MntImageInfo* info) noexcept
{
    return MNT_GetCharacter(image, width, height, record, recordSize, info);
}

extern "C" int MNT_Verify(const unsigned char* probe, const unsigned char* gallery) noexcept
{
    if (probe == nullptr || gallery == nullptr) return 0;
    // The matcher takes the gallery record first and the probe second. Both pointers must reach a
    // full MNT_RECORD_SIZE bytes.
    return MatchMinutiae(std::span<const BYTE>(gallery, MNT_RECORD_SIZE), std::span<const BYTE>(probe, MNT_RECORD_SIZE),
                         MntMatchParams{ 0, 0, 180 });
}

extern "C" int FINGER_Verify(const unsigned char* probe, const unsigned char* gallery) noexcept
{
    return MNT_Verify(probe, gallery);
}

extern "C" int MNT_Search(const unsigned char* const* templates, int count, const unsigned char* probe) noexcept
{
    // count must lie in 1..SEARCH_MAX_TEMPLATES. -1 is the error result here, not 0.
    if (templates == nullptr || count < 1 || count > SEARCH_MAX_TEMPLATES || probe == nullptr) return -1;
    try {
        return SearchTemplates(std::span<const BYTE* const>(templates, size_t(count)), probe);
    } catch (...) {
        return -1;
    }
}

extern "C" int FINGER_Search(const unsigned char* const* templates, int count, const unsigned char* probe) noexcept
{
    return MNT_Search(templates, count, probe);
}

extern "C" int MNT_GetMntQuality(const unsigned char* record, int width, int height, const MntImageInfo* info) noexcept
{
    if (record == nullptr || info == nullptr) return 0;
    // The figures go in the same order in which extraction fills info: block count, then measured,
    // then good.
    const int32_t figures[3] = { info->blockCount, info->measuredCount, info->goodCount };
    return ComputeMntQuality(std::span<const BYTE>(record, MNT_RECORD_SIZE), width, height, figures);
}

extern "C" int FINGER_GetFeatureQuality(const unsigned char* record, int width, int height,
                                        const MntImageInfo* info) noexcept
{
    return MNT_GetMntQuality(record, width, height, info);
}
