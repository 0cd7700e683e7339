// The WSQ encoder core: one 8-bit grey image into one WSQ stream.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "BandLayout.h"
#include "EncoderState.h"
#include "RateControl.h"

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
        DEFAULT_RATE = 10,   // 75 or 225: the single pass dumps its indices and bin widths;
                             // 225 also makes 2.25 bit per pixel the default rate
        RATE_MODE = 16,      // 2 or 3: encode until the size meets the ratio (RateControl.h)
        FINAL_RATE_BITS = 17,        // the rate of the stream written: whole bits per pixel
        FINAL_RATE_HUNDREDTHS = 18,  // and hundredths
    };
    std::array<int32_t, 64> words{};
};

constexpr int WSQ_E_ENC_NULL = -101;
constexpr int WSQ_E_ENC_TOO_LARGE = -102;
constexpr int WSQ_E_ENC_TOO_SMALL = -103;
constexpr int WSQ_E_ENC_RESOLUTION = -104;
constexpr int WSQ_E_ENC_CALIBRATION = -105;
constexpr int WSQ_E_ENC_RATIO = -106;  // a rate mode without a positive ratio
constexpr int WSQ_E_ENC_NO_COEFFICIENTS = -107;
constexpr int WSQ_E_ENC_NO_INDICES = -109;

// The working bit rate of the parameters, in units of 1/65536 bit per pixel.
int32_t WsqTargetRate(const WsqEncodeParams& params);

// Normalises the pixels into Q14 samples (p - M) / R and fills the mean and
// scale of the record. WSQ_E_ENC_TOO_LARGE for 2^26 pixels or more.
int WsqNormalizeImage(std::span<const uint8_t> pixels, WsqNormalization& normalization, std::span<int32_t> samples);

// One image made ready to encode, normalised and decomposed, that can then
// be encoded at any bit rate: the quantisation, tables and stream are all
// that depends on the rate.
class CWsqEncoding
{
public:
    // Checks the parameters and prepares the image: 0, or the negative code
    // (and message) of the check or step that failed.
    int Prepare(const uint8_t* pImage, std::span<uint8_t> output, const WsqEncodeParams& params,
                const uint8_t* pHeader);
    // Writes the whole stream at nRate (1/65536 bit per pixel) from the start
    // of the output. Its length is what the stream takes even when it did not
    // fit; bDump writes the dump files after quantisation.
    WsqAttemptResult Encode(int32_t nRate, std::span<uint8_t> output, bool bDump);
    int64_t Pixels() const { return m_state.nPixels; }

private:
    WsqEncoderState m_state;
    WsqNormalization m_normalization;
    std::array<uint8_t, 32> m_header{};
    WsqLayout m_layout;
    std::vector<int32_t> m_coefficients;
    std::vector<int32_t> m_indices;
};

// Encodes height x width pixels into output. Returns the stream length, or a
// negative code; WSQ_E_OUTPUT_FULL (StreamWriter.h) when the stream would not
// fit. header (32 bytes) is read only with recording option 1.
int64_t wsq_comp_ti(const uint8_t* pImage, std::span<uint8_t> output, WsqEncodeParams& params, const uint8_t* pHeader);
