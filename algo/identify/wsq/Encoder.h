// The WSQ encoder core: one 8-bit grey image into one WSQ stream.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "EncoderState.h"

// The caller's parameter block: 64 signed 32-bit words, of which these count.
struct WsqEncodeParams {
    enum Word {
        HEIGHT = 0,
        WIDTH = 1,
        RESOLUTION = 2,
        BLACK = 3,
        WHITE = 4,
        MESSAGES = 5,        // 1 prints what is recorded in the stream
        RATIO = 6,           // compression ratio, whole part
        RATIO_HUNDREDTHS = 7,
        RECORDING = 8,       // 0 nothing, 1 the 32-byte image header, 2 the resolution
        DEFAULT_RATE = 10,   // 225 makes 2.25 bit per pixel the default rate
        RATE_MODE = 16,      // only the single pass is built
        FINAL_RATE_BITS = 17,
        FINAL_RATE_HUNDREDTHS = 18,
    };
    std::array<int32_t, 64> words{};
};

constexpr int WSQ_E_ENC_NULL = -101;
constexpr int WSQ_E_ENC_TOO_LARGE = -102;
constexpr int WSQ_E_ENC_TOO_SMALL = -103;
constexpr int WSQ_E_ENC_RESOLUTION = -104;
constexpr int WSQ_E_ENC_CALIBRATION = -105;
constexpr int WSQ_E_ENC_NO_COEFFICIENTS = -107;
constexpr int WSQ_E_ENC_NO_INDICES = -109;

// The working bit rate of the parameters, in units of 1/65536 bit per pixel.
int32_t WsqTargetRate(const WsqEncodeParams& params);

// Normalises the pixels into Q14 samples (p - M) / R and fills the mean and
// scale of the record. WSQ_E_ENC_TOO_LARGE for 2^26 pixels or more.
int WsqNormalizeImage(std::span<const uint8_t> pixels, WsqNormalization& normalization, std::span<int32_t> samples);

// Encodes height x width pixels into output. Returns the stream length, or a
// negative code; WSQ_E_OUTPUT_FULL (StreamWriter.h) when the stream would not
// fit. header (32 bytes) is read only with recording option 1.
int64_t wsq_comp_ti(const uint8_t* pImage, std::span<uint8_t> output, WsqEncodeParams& params, const uint8_t* pHeader);
