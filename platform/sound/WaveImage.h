// What a wave image says about itself: read from its RIFF header and its
// "fmt " and "data" chunks, every length checked against the image.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/Result.h"
#include "core/WinTypes.h"

struct WaveFormat {
    WORD formatTag = 0;   // 1: PCM
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    DWORD avgBytesPerSec = 0;
    WORD blockAlign = 0;
    WORD bitsPerSample = 0;
    DWORD cbData = 0;         // bytes of sound in the "data" chunk
    DWORD dwDurationMs = 0;   // cbData at avgBytesPerSec, rounded down
};

// Why an image was refused (the codes of ParseWaveImage).
enum WaveImageFault : long {
    WAVE_NOT_RIFF = 1,         // no "RIFF" ... "WAVE" header
    WAVE_BAD_RIFF_SIZE = 2,    // the RIFF size disagrees with the image
    WAVE_CHUNK_OVERRUN = 3,    // a chunk claims more bytes than the image holds
    WAVE_NO_FORMAT = 4,        // no "fmt " chunk before "data", or one too short
    WAVE_BAD_FORMAT = 5,       // no channels, no rate, no block size or no byte rate
    WAVE_NO_DATA = 6,          // no "data" chunk
};

// The RIFF image's own length from its first 8 bytes: 8 + the RIFF size.
// Zero when the bytes are not a RIFF header.
size_t WaveImageLength(std::span<const BYTE> header);

// Parses a whole image. The RIFF size may not claim more than the image
// holds; bytes after the RIFF chunk are ignored.
Result<WaveFormat> ParseWaveImage(std::span<const BYTE> image);

// "PCM 22050 Hz 16-bit 1 ch" (other formats by their tag: "format 0x0011 ...").
std::string DescribeWaveFormat(const WaveFormat& format);
// A short text for a fault code.
const char* WaveFaultText(long nFault);
