/*
 * Helpers shared by the WSQ tests: a deterministic synthetic ridge image, file and data-folder
 * access, and a PSNR measure. Wrappers run the encoder and decoder on vectors and return their
 * output together with the result code. SplitSegments takes a finished stream apart into markers,
 * lengths, bodies and block data so that tests can check each segment.
 */
#include "WsqTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace wsqtest {

std::vector<uint8_t> RidgeImage(int nWidth, int nHeight, uint32_t nSeed)
{
    std::vector<uint8_t> pixels(size_t(nWidth) * size_t(nHeight));
    // The seed fixes both the noise sequence and the phase of the ridge period, so equal arguments
    // give equal images.
    uint32_t nState = nSeed * 2654435761u + 1;
    const double cx = nWidth * 0.45;
    const double cy = nHeight * 0.55;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            nState = nState * 1664525u + 1013904223u;
            const double dx = x - cx;
            const double dy = y - cy;
            // Ridges form rings around (0.45 w, 0.55 h), stretched vertically by the 0.6 factor;
            // the period varies between 5 and 11 pixels with y, and the contrast between 20 and
            // 100 with x.
            const double r = std::sqrt(dx * dx + 0.6 * dy * dy);
            const double period = 8.0 + 3.0 * std::sin(y * 0.01 + nSeed);
            const double contrast = 60.0 + 40.0 * std::cos(x * 0.013);
            // The top 8 bits of the generator state give noise from -8 to just under +8.
            const double noise = double(nState >> 24) / 16.0 - 8.0;
            const double v = 128.0 + contrast * std::sin(2 * M_PI * r / period + 0.3 * std::atan2(dy, dx)) + noise;
            pixels[size_t(y) * size_t(nWidth) + size_t(x)] = uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
        }
    return pixels;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::filesystem::path NistFolder()
{
    const std::string root = TVR_DATA_DIR;
    if (root.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(root) / "fingerprints" / "nist_a025_tenprint_wsq";
    return std::filesystem::exists(folder) ? folder : std::filesystem::path();
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double nSquares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        nSquares += d * d;
    }
    // b must hold at least a.size() values. Identical images give 99 instead of an infinite value.
    // For 4 pixels with one off by 255, the result is 10 x log10(4), about 6.02.
    if (nSquares == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / nSquares);
}

WsqEncodeParams PrintParams(int nWidth, int nHeight, int nRatio)
{
    WsqEncodeParams params;
    params.words[WsqEncodeParams::HEIGHT] = nHeight;
    params.words[WsqEncodeParams::WIDTH] = nWidth;
    params.words[WsqEncodeParams::RESOLUTION] = 500;
    params.words[WsqEncodeParams::WHITE] = 255;
    params.words[WsqEncodeParams::RATIO] = nRatio;
    return params;
}

std::optional<std::vector<uint8_t>> Encode(const std::vector<uint8_t>& pixels, int nWidth, int nHeight, int nRatio,
                                           int nRecording, const uint8_t* pHeader)
{
    // The output gets room for the pixel count plus 4096 bytes. A negative wsq_comp_ti result
    // becomes nullopt; otherwise the vector is cut to the stream length.
    std::vector<uint8_t> out(pixels.size() + 4096);
    WsqEncodeParams params = PrintParams(nWidth, nHeight, nRatio);
    params.words[WsqEncodeParams::RECORDING] = nRecording;
    const int64_t nLength = wsq_comp_ti(pixels.data(), out, params, pHeader);
    if (nLength < 0) return std::nullopt;
    out.resize(size_t(nLength));
    return out;
}

Decoded Decode(const std::vector<uint8_t>& stream, size_t nCapacity)
{
    Decoded decoded;
    decoded.pixels.assign(nCapacity, 0);
    WsqDecodeParams params;
    // Width and height are read back only on success, and the pixels are then cut to the result,
    // the number of pixels decoded.
    params.words.fill(-1);
    decoded.nResult = WsqDecodeImage(stream, decoded.pixels, params);
    if (decoded.nResult >= 0) {
        decoded.nWidth = params.words[WsqDecodeParams::WIDTH];
        decoded.nHeight = params.words[WsqDecodeParams::HEIGHT];
        decoded.pixels.resize(size_t(decoded.nResult));
    }
    return decoded;
}

std::vector<Segment> SplitSegments(const std::vector<uint8_t>& stream)
{
    std::vector<Segment> segments;
    size_t p = 0;
    // The walk stops at the first byte after a segment that is not 0xFF, or when a length field
    // would run past the end.
    while (p + 1 < stream.size() && stream[p] == 0xFF) {
        Segment segment;
        segment.nMarker = stream[p + 1];
        segment.nOffset = p;
        p += 2;
        if (segment.nMarker != 0xA0 && segment.nMarker != 0xA1) {
            if (p + 2 > stream.size()) break;
            segment.nLength = (stream[p] << 8) | stream[p + 1];
            // The length field counts its own two bytes, so the body runs from p + 2 to p +
            // length, clipped to the stream end.
            const size_t nEnd = std::min(stream.size(), p + size_t(segment.nLength));
            segment.body.assign(stream.begin() + std::ptrdiff_t(p + 2), stream.begin() + std::ptrdiff_t(nEnd));
            p = nEnd;
            // Block data runs until an 0xFF followed by a nonzero byte, so a stuffed 0xFF 0x00
            // stays in the data as both bytes.
            if (segment.nMarker == 0xA3)
                while (p < stream.size() && !(stream[p] == 0xFF && p + 1 < stream.size() && stream[p + 1] != 0))
                    segment.data.push_back(stream[p++]);
        }
        segments.push_back(segment);
    }
    return segments;
}

}  // namespace wsqtest
