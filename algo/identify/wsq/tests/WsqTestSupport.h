// Helpers of the WSQ codec tests: test images, encoding and decoding through
// the cores, and an independent walk over a stream's segments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Decoder.h"
#include "Encoder.h"

namespace wsqtest {

// A fingerprint-like image: curved ridges of varying period and contrast
// with a little noise, the same for the same seed.
std::vector<uint8_t> RidgeImage(int nWidth, int nHeight, uint32_t nSeed = 1);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
std::filesystem::path NistFolder();  // empty when the data set is absent

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The stream of wsq_comp_ti at a compression ratio, or nothing on failure.
// A 500 dpi print with white at 255, at the given compression ratio.
WsqEncodeParams PrintParams(int nWidth, int nHeight, int nRatio);
std::optional<std::vector<uint8_t>> Encode(const std::vector<uint8_t>& pixels, int nWidth, int nHeight, int nRatio = 1,
                                           int nRecording = 0, const uint8_t* pHeader = nullptr);

struct Decoded {
    int64_t nResult = 0;
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;
};
Decoded Decode(const std::vector<uint8_t>& stream, size_t nCapacity = size_t(1) << 24);

// One marker segment: the marker, the offset of its 0xFF and its body (what
// follows the length field); for a block, body is its entropy-coded data.
struct Segment {
    uint8_t nMarker = 0;
    size_t nOffset = 0;
    int nLength = -1;  // -1 for SOI and EOI
    std::vector<uint8_t> body;
    std::vector<uint8_t> data;  // the coded bytes after a block header
};
std::vector<Segment> SplitSegments(const std::vector<uint8_t>& stream);

}  // namespace wsqtest
