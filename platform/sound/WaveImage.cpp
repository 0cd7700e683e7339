// Reading wave images: a header, then chunks of id, length and bytes, each
// padded to an even length. Nothing is read past a length that was checked.
#include "WaveImage.h"

#include <cstdio>

#include "core/ByteReader.h"

namespace {
// Packs four characters little-endian so a chunk id read with ReadU32LE compares equal to it: the
// first character lands in the low byte, matching its place in the file.
constexpr DWORD FourCc(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}
constexpr DWORD RIFF = FourCc('R', 'I', 'F', 'F');
constexpr DWORD WAVE = FourCc('W', 'A', 'V', 'E');
constexpr DWORD FMT = FourCc('f', 'm', 't', ' ');
constexpr DWORD DATA = FourCc('d', 'a', 't', 'a');
// The format chunk is read as 2+2+4+4+2+2 = 16 bytes; any bytes a longer chunk carries past these
// are left unread when its reader is dropped.
constexpr size_t FORMAT_BYTES = 16;   // the fields up to the bits per sample
}

// Only the first 8 bytes are looked at. A header shorter than 8 bytes, or one whose id is not
// "RIFF", gives 0. For HalfSecondWave the RIFF size is 22086, so the result is 22094.
size_t WaveImageLength(std::span<const BYTE> header)
{
    CByteReader in(header);
    auto id = in.ReadU32LE();
    auto cbRiff = in.ReadU32LE();
    if (!id || !cbRiff || *id != RIFF) return 0;
    return size_t(*cbRiff) + 8;
}

Result<WaveFormat> ParseWaveImage(std::span<const BYTE> image)
{
    CByteReader in(image);
    auto id = in.ReadU32LE();
    auto cbRiff = in.ReadU32LE();
    if (!id || !cbRiff || *id != RIFF) return ErrorCode{WAVE_NOT_RIFF};
    // The RIFF size must leave room for the 4-byte form type and must fit in what follows the
    // 8-byte header. A size of 0xFFFFFFFF on a short image fails here.
    if (*cbRiff < 4 || *cbRiff > in.Remaining()) return ErrorCode{WAVE_BAD_RIFF_SIZE};
    // The RIFF body becomes a reader of its own, so no chunk can be read past the RIFF size. Bytes
    // after it stay in `in` and are ignored.
    CByteReader riff = *in.Split(*cbRiff);
    auto form = riff.ReadU32LE();
    if (!form || *form != WAVE) return ErrorCode{WAVE_NOT_RIFF};

    WaveFormat format;
    bool bHaveFormat = false;
    while (!riff.AtEnd()) {
        auto chunkId = riff.ReadU32LE();
        auto cbChunk = riff.ReadU32LE();
        // Fewer than 8 bytes left for a chunk header counts as an overrun. For example, a trailing
        // "da" is only two bytes.
        if (!chunkId || !cbChunk) return ErrorCode{WAVE_CHUNK_OVERRUN};
        std::optional<CByteReader> chunk = riff.Split(*cbChunk);
        if (!chunk) return ErrorCode{WAVE_CHUNK_OVERRUN};
        // The pad byte of an odd chunk may be missing at the very end.
        if ((*cbChunk & 1u) != 0 && !riff.AtEnd()) riff.Skip(1);
        // The dereferences below rely on the 16-byte check. A second format chunk would overwrite
        // the first.
        if (*chunkId == FMT) {
            if (chunk->Remaining() < FORMAT_BYTES) return ErrorCode{WAVE_NO_FORMAT};
            format.formatTag = *chunk->ReadU16LE();
            format.channels = *chunk->ReadU16LE();
            format.samplesPerSec = *chunk->ReadU32LE();
            format.avgBytesPerSec = *chunk->ReadU32LE();
            format.blockAlign = *chunk->ReadU16LE();
            format.bitsPerSample = *chunk->ReadU16LE();
            // formatTag and bitsPerSample are not checked here. avgBytesPerSec must be nonzero
            // because the duration below divides by it.
            if (format.channels == 0 || format.samplesPerSec == 0 || format.avgBytesPerSec == 0 ||
                format.blockAlign == 0)
                return ErrorCode{WAVE_BAD_FORMAT};
            bHaveFormat = true;
        } else if (*chunkId == DATA) {
            if (!bHaveFormat) return ErrorCode{WAVE_NO_FORMAT};
            format.cbData = *cbChunk;
            // The multiply is done in 64 bits so that cbData * 1000 cannot overflow a DWORD. For
            // example, 22050 * 1000 / 44100 = 500 ms, rounded down.
            format.dwDurationMs = DWORD(uint64_t(format.cbData) * 1000u / format.avgBytesPerSec);
            // The first data chunk ends the walk; chunks after it are not examined.
            return format;
        }
    }
    return ErrorCode{bHaveFormat ? WAVE_NO_DATA : WAVE_NO_FORMAT};
}

// Tag 1 is shown as PCM. Any other tag is shown as four hex digits. snprintf cuts the text to fit
// the 96-byte buffer.
std::string DescribeWaveFormat(const WaveFormat& format)
{
    char text[96];
    if (format.formatTag == 1)
        std::snprintf(text, sizeof text, "PCM %u Hz %u-bit %u ch", unsigned(format.samplesPerSec),
                      unsigned(format.bitsPerSample), unsigned(format.channels));
    else
        std::snprintf(text, sizeof text, "format 0x%04X %u Hz %u-bit %u ch", unsigned(format.formatTag),
                      unsigned(format.samplesPerSec), unsigned(format.bitsPerSample), unsigned(format.channels));
    return text;
}

// These texts appear as the format field of refused sound records. Codes outside the enum read
// "unreadable".
const char* WaveFaultText(long nFault)
{
    switch (nFault) {
    case WAVE_NOT_RIFF: return "not a RIFF/WAVE image";
    case WAVE_BAD_RIFF_SIZE: return "RIFF size beyond the image";
    case WAVE_CHUNK_OVERRUN: return "chunk beyond the image";
    case WAVE_NO_FORMAT: return "no format chunk";
    case WAVE_BAD_FORMAT: return "unplayable format";
    case WAVE_NO_DATA: return "no data chunk";
    default: return "unreadable";
    }
}
