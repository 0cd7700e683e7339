/*
 * Turns image files and byte buffers into 8-bit grey SceneImage pixels. DecodeSceneImage picks the
 * PGM or TIFF decoder by the first two bytes. LoadSceneImage first has ReadImageFile check the
 * opened file with SceneImageFileRefusal and read it whole. In builds with TVR_SCENE_IMAGE_IO it
 * sends PNG and JPEG to LoadGreyImage, but only after the size in their header has passed
 * CheckSize. Each path checks the sides and pixel count with CheckSize before it keeps any pixels,
 * and a refusal is reported through Fail as one short reason in *pError when the caller passes
 * one.
 */
#include "SceneImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "core/ByteReader.h"
#include "core/Checked.h"
#ifdef TVR_SCENE_IMAGE_IO
#include "GreyImage.h"
#endif

namespace {
// Returns false, so a failure path can set the reason and return in one expression; a null pError
// just drops the reason.
bool Fail(std::string* pError, const char* pszWhy)
{
    if (pError) *pError = pszWhy;
    return false;
}

// Accepts sides from 1 to SCENE_IMAGE_MAX_SIDE and puts width times height in cbPixels; at the
// largest, 8192 by 8192 gives 67108864 bytes. The product is formed by CheckedMul, and a false
// from it is refused with the same reason.
bool CheckSize(long nWidth, long nHeight, size_t& cbPixels, std::string* pError)
{
    if (nWidth < 1 || nHeight < 1 || nWidth > SCENE_IMAGE_MAX_SIDE || nHeight > SCENE_IMAGE_MAX_SIDE)
        return Fail(pError, "image size out of range");
    return CheckedMul(size_t(nWidth), size_t(nHeight), cbPixels) || Fail(pError, "image size out of range");
}

// "P5", width, height, maxval (at most 255), one whitespace, the pixels.
std::optional<SceneImage> DecodePgm(std::span<const uint8_t> bytes, std::string* pError)
{
    // Starts past the "P5" magic, which DecodeSceneImage has already matched.
    size_t nAt = 2;
    // A '#' comment runs to the end of its line; the newline is then taken as whitespace on the
    // next turn.
    auto skipSpaceAndComments = [&] {
        while (nAt < bytes.size()) {
            if (bytes[nAt] == '#') {
                while (nAt < bytes.size() && bytes[nAt] != '\n') ++nAt;
            } else if (bytes[nAt] == ' ' || bytes[nAt] == '\t' || bytes[nAt] == '\r' || bytes[nAt] == '\n') {
                ++nAt;
            } else {
                break;
            }
        }
    };
    // Yields -1 when no digit follows, so a missing field fails the check below. It also yields -1
    // once the value passes 1000000, which keeps n far from overflow; reading stops at the first
    // non-digit.
    auto readNumber = [&]() -> long {
        skipSpaceAndComments();
        long n = -1;
        while (nAt < bytes.size() && bytes[nAt] >= '0' && bytes[nAt] <= '9') {
            n = (n < 0 ? 0 : n) * 10 + (bytes[nAt] - '0');
            if (n > 1000000) return -1;
            ++nAt;
        }
        return n;
    };
    const long nWidth = readNumber();
    const long nHeight = readNumber();
    const long nMax = readNumber();
    // nMax must be 1..255 so each sample is one byte; a zero width or height passes here and is
    // refused by CheckSize.
    if (nWidth < 0 || nHeight < 0 || nMax < 1 || nMax > 255) {
        Fail(pError, "not an 8-bit binary PGM");
        return std::nullopt;
    }
    // Moves over exactly one byte, as PGM wants; skipping more could eat pixel values that look
    // like whitespace.
    ++nAt;  // the single whitespace before the pixels
    size_t cbPixels = 0;
    if (!CheckSize(nWidth, nHeight, cbPixels, pError)) return std::nullopt;
    // nAt can exceed the size when the buffer ends right after maxval, so it is tested before the
    // subtraction. Bytes past the pixels are ignored.
    if (nAt > bytes.size() || bytes.size() - nAt < cbPixels) {
        Fail(pError, "PGM shorter than its size");
        return std::nullopt;
    }
    SceneImage image{int(nWidth), int(nHeight), {}};
    image.pixels.assign(bytes.begin() + long(nAt), bytes.begin() + long(nAt + cbPixels));
    // Stretches samples to the full range: with maxval 15, a sample of 15 becomes 255 and 7
    // becomes 7*255/15 = 119; min keeps samples above maxval at 255.
    if (nMax != 255)
        for (auto& v : image.pixels) v = uint8_t(std::min<long>(255, long(v) * 255 / nMax));
    return image;
}

// Baseline TIFF, one 8-bit grey sample a pixel, no compression, in strips.
std::optional<SceneImage> DecodeTiff(std::span<const uint8_t> bytes, std::string* pError)
{
    // 'M' starts the big-endian "MM" order mark, and "II" is little-endian. DecodeSceneImage has
    // already matched both bytes and made sure at least 8 bytes exist.
    const bool bBig = bytes[0] == 'M';
    CByteReader in(bytes);
    auto u16 = [&](CByteReader& r) { return bBig ? r.ReadU16BE() : r.ReadU16LE(); };
    auto u32 = [&](CByteReader& r) -> std::optional<uint32_t> {
        if (bBig) return r.ReadU32BE();
        return r.ReadU32LE();
    };
    // Past the order mark come the magic 42 and the offset of the first directory; only that first
    // directory is read.
    in.Skip(2);
    auto magic = u16(in);
    auto ifd = u32(in);
    if (!magic || *magic != 42 || !ifd || !in.Seek(*ifd)) {
        Fail(pError, "bad TIFF header");
        return std::nullopt;
    }
    auto nEntries = u16(in);
    if (!nEntries) {
        Fail(pError, "bad TIFF directory");
        return std::nullopt;
    }
    // These defaults stand for tags the directory leaves out. Width and height default to 0, so a
    // file without them fails CheckSize.
    uint32_t nWidth = 0, nHeight = 0, nBits = 1, nSamples = 1, nCompression = 1, nPhotometric = 1;
    uint32_t nRowsPerStrip = 0xFFFFFFFFu;
    std::vector<uint32_t> offsets, counts;
    for (unsigned i = 0; i < *nEntries; ++i) {
        auto tag = u16(in);
        auto type = u16(in);
        auto count = u32(in);
        auto valueField = in.ReadBytes(4);
        if (!tag || !type || !count || !valueField) {
            Fail(pError, "TIFF directory cut short");
            return std::nullopt;
        }
        // SHORT (3) and LONG (4) values, inline when they fit in four bytes.
        const size_t cbEach = *type == 3 ? 2 : *type == 4 ? 4 : 0;
        // A field with no values says nothing: its tag keeps its default.
        if (cbEach == 0 || *count == 0) continue;
        std::vector<uint32_t> values;
        CByteReader field(*valueField);
        CByteReader outside;
        CByteReader* pValues = &field;
        size_t cbAll = 0;
        // The count cap bounds a single field before any value is read. With SHORT values a count
        // of 2 fits the four inline bytes, while a count of 3 (6 bytes) is read from the offset
        // the field holds.
        if (!CheckedMul(size_t(*count), cbEach, cbAll) || *count > 65536) {
            Fail(pError, "TIFF field too large");
            return std::nullopt;
        }
        // Values over four bytes lie elsewhere: the field holds their offset, and the whole list
        // must lie inside the file before reading begins.
        if (cbAll > 4) {
            auto offset = u32(field);
            CByteReader whole(bytes);
            if (!offset || !whole.Seek(*offset) || whole.Remaining() < cbAll) {
                Fail(pError, "TIFF field outside the file");
                return std::nullopt;
            }
            outside = whole;
            pValues = &outside;
        }
        // SHORTs widen to uint32_t so every tag's values share one vector.
        for (uint32_t k = 0; k < *count; ++k) {
            std::optional<uint32_t> v;
            if (cbEach == 2) {
                auto s = u16(*pValues);
                if (s) v = *s;
            } else {
                v = u32(*pValues);
            }
            if (!v) {
                Fail(pError, "TIFF field cut short");
                return std::nullopt;
            }
            values.push_back(*v);
        }
        // Single-valued tags use only their first value, and a later entry with the same tag
        // overwrites an earlier one. The strip offset and count tags keep their whole lists.
        switch (*tag) {
        case 256: nWidth = values[0]; break;
        case 257: nHeight = values[0]; break;
        case 258: nBits = values[0]; break;
        case 259: nCompression = values[0]; break;
        case 262: nPhotometric = values[0]; break;
        case 273: offsets = values; break;
        case 277: nSamples = values[0]; break;
        case 278: nRowsPerStrip = values[0]; break;
        case 279: counts = values; break;
        default: break;
        }
    }
    // Photometric 0 and 1 are the two grey forms accepted; 0 is inverted below.
    if (nBits != 8 || nSamples != 1 || nCompression != 1 || nPhotometric > 1) {
        Fail(pError, "only uncompressed 8-bit grey TIFF is read");
        return std::nullopt;
    }
    size_t cbPixels = 0;
    if (!CheckSize(long(nWidth), long(nHeight), cbPixels, pError)) return std::nullopt;
    // Offsets and counts pair up strip by strip, so their lengths must match.
    if (offsets.empty() || offsets.size() != counts.size()) {
        Fail(pError, "TIFF strips missing");
        return std::nullopt;
    }
    (void)nRowsPerStrip;  // strips are taken in order; their counts say how much each holds
    SceneImage image{int(nWidth), int(nHeight), {}};
    image.pixels.reserve(cbPixels);
    // Strips fill the image in order and stop once it is full, with cbWanted trimming the last
    // one. For 100 by 10 pixels and three strips of 400 bytes, the third gives only 200.
    for (size_t s = 0; s < offsets.size() && image.pixels.size() < cbPixels; ++s) {
        CByteReader strip(bytes);
        const size_t cbWanted = std::min<size_t>(counts[s], cbPixels - image.pixels.size());
        auto data = strip.Seek(offsets[s]) ? strip.ReadBytes(cbWanted) : std::nullopt;
        if (!data) {
            Fail(pError, "TIFF strip outside the file");
            return std::nullopt;
        }
        image.pixels.insert(image.pixels.end(), data->begin(), data->end());
    }
    // Strips ending before width times height bytes leave the image short, and it is refused
    // rather than padded.
    if (image.pixels.size() != cbPixels) {
        Fail(pError, "TIFF strips shorter than the image");
        return std::nullopt;
    }
    if (nPhotometric == 0)
        for (auto& v : image.pixels) v = uint8_t(255 - v);  // white is zero
    return image;
}
}

// Both formats need at least 8 bytes here, which the TIFF decoder relies on when it reads
// bytes[0].
std::optional<SceneImage> DecodeSceneImage(std::span<const uint8_t> bytes, std::string* pError)
{
    if (bytes.size() >= 8 && bytes[0] == 'P' && bytes[1] == '5') return DecodePgm(bytes, pError);
    if (bytes.size() >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
        return DecodeTiff(bytes, pError);
    Fail(pError, "not a PGM or TIFF image");
    return std::nullopt;
}

namespace {
// The whole of a file that SceneImageFileRefusal allows, read from fd.
std::optional<std::vector<uint8_t>> ReadImageFile(int fd, std::string* pError)
{
    // Kind and size come from the opened descriptor, so the file checked is the file read.
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        Fail(pError, "cannot read the file");
        return std::nullopt;
    }
    if (const char* pszRefusal = SceneImageFileRefusal(st)) {
        Fail(pError, pszRefusal);
        return std::nullopt;
    }
    // One byte more than the size said: a file that grows meanwhile is refused.
    std::vector<uint8_t> bytes(size_t(st.st_size) + 1);
    // The loop ends on end of file or a full buffer; EINTR retries and any other error refuses.
    size_t cbRead = 0;
    while (cbRead < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + cbRead, bytes.size() - cbRead);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Fail(pError, "cannot read the file");
            return std::nullopt;
        }
        if (n == 0) break;
        cbRead += size_t(n);
    }
    // Filling the extra byte means more data than fstat reported. A file that shrank just yields
    // the bytes present, trimmed below.
    if (cbRead == bytes.size()) {
        Fail(pError, "the file grew while it was read");
        return std::nullopt;
    }
    bytes.resize(cbRead);
    return bytes;
}

#ifdef TVR_SCENE_IMAGE_IO
// The size a PNG or JPEG header gives, looked at before the image is decoded.
std::optional<std::pair<long, long>> CompressedImageSize(std::span<const uint8_t> bytes, bool bPng)
{
    CByteReader in(bytes);
    if (bPng) {
        // The signature, the IHDR chunk's length and type, its width and height.
        if (!in.Skip(16)) return std::nullopt;
        auto width = in.ReadU32BE();
        auto height = in.ReadU32BE();
        if (!width || !height) return std::nullopt;
        // Clamped to INT32_MAX so the values fit a long on any platform; CheckSize refuses
        // anything over 8192 anyway.
        return std::pair{long(std::min<uint32_t>(*width, INT32_MAX)), long(std::min<uint32_t>(*height, INT32_MAX))};
    }
    // JPEG: the markers' segments up to the first start of frame.
    in.Skip(2);
    // Each segment starts with a 0xFF marker byte and a length that counts its own two bytes,
    // hence the skip of length minus 2. Data ending before a frame header yields no size.
    for (;;) {
        auto marker = in.ReadU16BE();
        auto length = in.ReadU16BE();
        if (!marker || !length || (*marker >> 8) != 0xFF || *length < 2) return std::nullopt;
        const unsigned nType = *marker & 0xFF;
        // These are start-of-frame markers; C4, C8 and CC in that range are not frame headers and
        // are skipped like other segments.
        if (nType >= 0xC0 && nType <= 0xCF && nType != 0xC4 && nType != 0xC8 && nType != 0xCC) {
            in.Skip(1);  // sample precision
            // The frame header stores height before width.
            auto height = in.ReadU16BE();
            auto width = in.ReadU16BE();
            if (!width || !height) return std::nullopt;
            return std::pair{long(*width), long(*height)};
        }
        if (!in.Skip(size_t(*length) - 2)) return std::nullopt;
    }
}
#endif
}

std::optional<SceneImage> LoadSceneImage(const std::filesystem::path& path, std::string* pError)
{
    // Not blocking: opening a pipe must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Fail(pError, "cannot open the file");
        return std::nullopt;
    }
    // The descriptor stays open past the read so the PNG and JPEG branch can decode the same file
    // it checked.
    const std::optional<std::vector<uint8_t>> read = ReadImageFile(fd, pError);
    if (!read) {
        close(fd);
        return std::nullopt;
    }
    const std::vector<uint8_t>& bytes = *read;
#ifdef TVR_SCENE_IMAGE_IO
    // PNG and JPEG (the forms the iris and face sets come in) through the
    // image tools' reader, where the build has it, from the file just
    // looked at (named through its descriptor, not its path again).
    const bool bPng = bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    const bool bJpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    if (bPng || bJpeg) {
        // The header size is checked first so an oversized image is refused before LoadGreyImage
        // decodes it; what the decoder returns is checked again below.
        const auto side = CompressedImageSize(bytes, bPng);
        size_t cbPixels = 0;
        // With no size, the reason is set here and the condition below skips decoding.
        if (!side) Fail(pError, bPng ? "bad PNG header" : "no JPEG frame header");
        auto grey = side && CheckSize(side->first, side->second, cbPixels, pError)
                        ? LoadGreyImage("/proc/self/fd/" + std::to_string(fd), pError)
                        : std::nullopt;
        // Closed only after LoadGreyImage has opened the file through /proc/self/fd.
        close(fd);
        if (!grey) return std::nullopt;
        if (!CheckSize(grey->nWidth, grey->nHeight, cbPixels, pError)) return std::nullopt;
        return SceneImage{grey->nWidth, grey->nHeight, std::move(grey->pixels)};
    }
#endif
    // PGM and TIFF decode from the bytes already in memory, so the descriptor can close first.
    close(fd);
    return DecodeSceneImage(bytes, pError);
}
