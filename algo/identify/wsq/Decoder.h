// The WSQ decoder core: one WSQ stream into 8-bit grey pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// 64 signed 32-bit words; after a successful decode: 1 height, 2 width,
// 3 black, 4 white, 6 encoder number, 7 software number, 8 zero.
struct WsqDecodeParams {
    enum Word { LENGTH = 0, HEIGHT = 1, WIDTH = 2, BLACK = 3, WHITE = 4, ENCODER = 6, SOFTWARE = 7, RESERVED = 8 };
    std::array<int32_t, 64> words{};
};

constexpr int WSQ_E_DEC_NULL = -101;
constexpr int WSQ_E_DEC_NO_SOI = -102;
constexpr int WSQ_E_DEC_NO_FRAME = -105;
constexpr int WSQ_E_DEC_NO_INDICES = -106;
constexpr int WSQ_E_DEC_PARSE = -107;
constexpr int WSQ_E_DEC_NO_QUANT_TABLE = -108;
constexpr int WSQ_E_DEC_NO_TRANSFORM_TABLE = -109;
constexpr int WSQ_E_DEC_NO_FRAME_HEADER = -110;
constexpr int WSQ_E_DEC_TOO_SMALL = -111;
constexpr int WSQ_E_DEC_TOO_LARGE = -112;
constexpr int WSQ_E_DEC_NO_COEFFICIENTS = -113;
constexpr int WSQ_E_DEC_PIXELS_TOO_SMALL = -130;  // the image does not fit the pixel buffer
constexpr int WSQ_E_DEC_TRUNCATED = -132;  // the blocks end before the indices of every coded subband

// Decodes the stream into pixels (row-major, width bytes a row), never
// writing beyond pixels. The pixel count, or a negative code.
int64_t WsqDecodeImage(std::span<const uint8_t> stream, std::span<uint8_t> pixels, WsqDecodeParams& params);
