// The encoder core: checks, bit rate, normalisation, decomposition,
// quantisation, tables and stream, in that order.
#include "Encoder.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "Analysis.h"
#include "BandLayout.h"
#include "Huffman.h"
#include "QuantDump.h"
#include "Quantize.h"
#include "RateControl.h"
#include "StreamWriter.h"
#include "WsqTables.h"

namespace {

constexpr const char* ERROR_TITLE = "compression subroutine error message:";

// The ratio in hundredths: ratio 15 with 50 hundredths gives 1550.
int64_t RatioHundredths(const WsqEncodeParams& params)
{
    return 100 * int64_t(params.words[WsqEncodeParams::RATIO]) + params.words[WsqEncodeParams::RATIO_HUNDREDTHS];
}

// Checks run in a fixed order and the first failure is returned: null buffers, then the side
// limits, then the resolution (only when RECORDING is 2), the calibration values and, in the rate
// modes only, the ratio.
int CheckParams(const uint8_t* pImage, const uint8_t* pOutput, const WsqEncodeParams& params)
{
    const auto& w = params.words;
    const int nHeight = w[WsqEncodeParams::HEIGHT];
    const int nWidth = w[WsqEncodeParams::WIDTH];
    if (pImage == nullptr || pOutput == nullptr) {
        std::printf("%s", ERROR_TITLE);
        std::printf(" null pointer, check the input and output buffer.\n");
        return WSQ_E_ENC_NULL;
    }
    if (nHeight > WSQ_MAX_SIDE || nWidth > WSQ_MAX_SIDE) {
        std::printf("%s", ERROR_TITLE);
        std::printf(" the input image is too large----%d by %d, maximum size accepted is %d by %d\n", nHeight, nWidth,
                    WSQ_MAX_SIDE, WSQ_MAX_SIDE);
        return WSQ_E_ENC_TOO_LARGE;
    }
    if (nHeight < WSQ_MIN_SIDE || nWidth < WSQ_MIN_SIDE) {
        std::printf("%s", ERROR_TITLE);
        std::printf(" the input image is too small----%d by %d, mininum size accepted is %d by %d\n", nHeight, nWidth,
                    WSQ_MIN_SIDE, WSQ_MIN_SIDE);
        return WSQ_E_ENC_TOO_SMALL;
    }
    const int nResolution = w[WsqEncodeParams::RESOLUTION];
    if (w[WsqEncodeParams::RECORDING] == 2 && (nResolution < 1 || nResolution > 65535)) {
        std::printf("%s", ERROR_TITLE);
        std::printf("resolution recording is required.\n");
        std::printf("check the input resolution value (%d)\n", nResolution);
        return WSQ_E_ENC_RESOLUTION;
    }
    const int nBlack = w[WsqEncodeParams::BLACK];
    const int nWhite = w[WsqEncodeParams::WHITE];
    if (nBlack < 0 || nBlack > 255 || nWhite < 0 || nWhite > 255) {
        std::printf("%s", ERROR_TITLE);
        std::printf("check the input calibration values (%d, %d)\n", nBlack, nWhite);
        return WSQ_E_ENC_CALIBRATION;
    }
    // The rate modes derive their target size by dividing by the ratio.
    if (WsqIsRateMode(w[WsqEncodeParams::RATE_MODE]) && RatioHundredths(params) < 1) {
        std::printf("%s", ERROR_TITLE);
        std::printf("check the input compression ratio (%d, %d)\n", w[WsqEncodeParams::RATIO],
                    w[WsqEncodeParams::RATIO_HUNDREDTHS]);
        return WSQ_E_ENC_RATIO;
    }
    return 0;
}

// Turns an allocation failure into false, so each caller can return its own error code.
template <typename T>
bool TryResize(std::vector<T>& v, size_t n)
{
    try {
        v.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// The target is 8 bits per pixel divided by the ratio, in Q16 as the final rate words read it:
// 1550 hundredths give 52428800 / 1550 = 33825, about 0.52. Ratios outside 1.01 to 127.99 fall
// back to 147456 (2.25) when DEFAULT_RATE is 225, and to 49152 (0.75) otherwise.
int32_t WsqTargetRate(const WsqEncodeParams& params)
{
    const int64_t r = RatioHundredths(params);
    if (r >= 101 && r <= 12799) return int32_t(52428800 / r);
    return params.words[WsqEncodeParams::DEFAULT_RATE] == 225 ? 147456 : 49152;
}

int WsqNormalizeImage(std::span<const uint8_t> pixels, WsqNormalization& normalization, std::span<int32_t> samples)
{
    const int64_t nPixels = int64_t(pixels.size());
    // nHalvings becomes the smallest shift that brings the pixel count below 32768: 500 x 500 =
    // 250000 gives 3, as 250000 >> 3 = 31250. A count of 2^26 or more needs 12.
    int nHalvings = 0;
    while ((nPixels >> nHalvings) >= 32768) ++nHalvings;
    if (nHalvings > 11) {
        std::printf("%s", ERROR_TITLE);
        std::printf(" the input image is too large----width*height=%d>2^26 (8192*8192)\n", int(nPixels));
        return WSQ_E_ENC_TOO_LARGE;
    }

    int64_t nSum = 0;
    int nMin = 255;
    int nMax = 0;
    std::array<int64_t, 256> histogram{};
    for (uint8_t p : pixels) ++histogram[p];
    // Only values present in the image move the minimum and maximum, which start from the opposite
    // ends of the range.
    for (int p = 0; p < 256; ++p) {
        if (histogram[size_t(p)] == 0) continue;
        nSum += histogram[size_t(p)] * p;
        nMin = std::min(nMin, p);
        nMax = std::max(nMax, p);
    }
    // The sum is scaled by 2^(8 - nHalvings) while the count is divided by 2^nHalvings, so the
    // quotient is 256 times the mean, approximate when the count's shifted-out bits are not zero.
    const int64_t nScaledSum = nHalvings <= 8 ? nSum << (8 - nHalvings) : nSum >> (nHalvings - 8);
    const int32_t nMean8 = int32_t(nScaledSum / (nPixels >> nHalvings));
    // The larger distance from the mean to either extreme, times 256; a uniform image gives 0,
    // which is replaced by 32768 so the division below never divides by zero.
    int32_t nDeviation8 = std::max(nMean8 - 256 * nMin, 256 * nMax - nMean8);
    if (nDeviation8 == 0) nDeviation8 = 32768;
    const int32_t nScale = 2 * nDeviation8;
    normalization.nMeanQ16 = nMean8 * 256;
    normalization.nScaleQ16 = nScale;

    // A pixel takes one of 256 values: normalise each value once.
    std::array<int32_t, 256> sampleOf{};
    // For every value that occurs, |256p - nMean8| is at most nDeviation8, so the quotient lies
    // within 8192 and the sample within 2^21; the product before the division stays well inside 32
    // bits. The division truncates before the factor 256, so every sample has its low eight bits
    // zero.
    for (int p = 0; p < 256; ++p) sampleOf[size_t(p)] = ((256 * p - nMean8) * 16384) / nScale * 256;
    for (size_t i = 0; i < pixels.size(); ++i) samples[i] = sampleOf[pixels[i]];
    return 0;
}

int CWsqEncoding::Prepare(const uint8_t* pImage, std::span<uint8_t> output, const WsqEncodeParams& params,
                          const uint8_t* pHeader)
{
    if (int n = CheckParams(pImage, output.data(), params); n < 0) return n;
    const auto& w = params.words;

    WsqEncoderState& state = m_state;
    // Reset first, so nothing of an earlier Prepare survives in the state.
    state = {};
    state.nHeight = w[WsqEncodeParams::HEIGHT];
    state.nWidth = w[WsqEncodeParams::WIDTH];
    state.nResolution = w[WsqEncodeParams::RESOLUTION];
    state.nPixels = int64_t(state.nHeight) * state.nWidth;
    state.nBlack = w[WsqEncodeParams::BLACK];
    state.nWhite = w[WsqEncodeParams::WHITE];
    state.nRecording = w[WsqEncodeParams::RECORDING];
    if (w[WsqEncodeParams::MESSAGES] == 1) {
        if (state.nRecording == 2)
            std::printf("original image resolution is recorded.\n");
        else if (state.nRecording == 1)
            std::printf("tavrin image header is recorded.\n");
        else
            std::printf("there is no additional information being passed.\n");
    }

    // Checked here rather than after the allocation: the same result without
    // asking for gigabytes first.
    if (state.nPixels >= (int64_t(1) << 26)) {
        std::printf("%s", ERROR_TITLE);
        std::printf(" the input image is too large----width*height=%d>2^26 (8192*8192)\n", int(state.nPixels));
        return WSQ_E_ENC_TOO_LARGE;
    }
    const size_t nPixels = size_t(state.nPixels);
    // Both arrays get 16 samples beyond the image; the decomposition later works in place in
    // m_coefficients.
    if (!TryResize(m_coefficients, nPixels + 16)) {
        std::printf("wsq_comp_ti(): alloc failed, no enough memory. 1\n");
        return WSQ_E_ENC_NO_COEFFICIENTS;
    }
    if (!TryResize(m_indices, nPixels + 16)) {
        // The first array is emptied when the second cannot be had.
        m_coefficients = {};
        std::printf("wsq_comp_ti(): alloc failed, no enough memory. 2\n");
        return WSQ_E_ENC_NO_INDICES;
    }

    m_header = {};
    if (state.nRecording == 1 && pHeader != nullptr) {
        // Exactly m_header.size() bytes are read from pHeader.
        for (size_t i = 0; i < m_header.size(); ++i) m_header[i] = pHeader[i];
        // The header's 16-bit fields at 0, 2 and 4 and its 32-bit field at 8
        // are stored in the other byte order.
        for (size_t nField : {0u, 2u, 4u}) std::swap(m_header[nField], m_header[nField + 1]);
        std::swap(m_header[8], m_header[11]);
        std::swap(m_header[9], m_header[10]);
    }

    // Normalisation fills m_coefficients, which WsqDecompose then splits in place while filling
    // m_layout; Encode reads both, so Prepare must succeed before any Encode.
    if (int n = WsqNormalizeImage({pImage, nPixels}, m_normalization, m_coefficients); n < 0) return n;
    return WsqDecompose(state.nHeight, state.nWidth, m_layout, m_coefficients);
}

WsqAttemptResult CWsqEncoding::Encode(int32_t nRate, std::span<uint8_t> output, bool bDump)
{
    m_normalization.nRate = nRate;
    // Subbands coded at one rate may be dropped at the next: nothing of an
    // earlier attempt may show through.
    std::fill(m_indices.begin(), m_indices.end(), 0);
    WsqQuantTable quant;
    // nIndices is the index count, as the dump below uses it, or a negative code.
    const int64_t nIndices = eta_qua(m_coefficients, m_state, m_normalization, m_layout, quant, m_indices);
    // The clamp flag is never cleared: once one attempt has clamped, the
    // rate control treats the later ones as clamped too.
    if (nIndices < 0) return {nIndices, m_state.bClamped};
    if (bDump) {
        WsqDumpIndices(std::span<const int32_t>(m_indices).first(size_t(nIndices)));
        WsqDumpBinWidths(quant);
    }

    const std::span<const int32_t> all(m_indices);
    // Block 1 gets a Huffman table of its own; blocks 2 and 3 share the second one, built from
    // both together.
    const size_t nEnd1 = size_t(m_state.blockEnd[0]);
    const size_t nEnd2 = size_t(m_state.blockEnd[1]);
    const size_t nEnd3 = size_t(m_state.blockEnd[2]);
    const std::span<const int32_t> block1[] = {all.subspan(0, nEnd1)};
    const std::span<const int32_t> blocks23[] = {all.subspan(nEnd1, nEnd2 - nEnd1), all.subspan(nEnd2, nEnd3 - nEnd2)};
    const WsqHuffmanSpec table0 = WsqBuildHuffmanTable(block1);
    const WsqHuffmanSpec table1 = WsqBuildHuffmanTable(blocks23);
    m_state.valueCount = {table0.nValues, table1.nValues};

    int64_t nLength = 0;
    const int64_t n = WsqWriteStream(m_state, m_normalization, m_header, table0, table1, quant, all, output, &nLength);
    // A full output is not treated as a failure here: the length still comes back, possibly beyond
    // the output's size, for the caller to compare.
    if (n < 0 && n != WSQ_E_OUTPUT_FULL) return {n, m_state.bClamped};
    return {nLength, m_state.bClamped};
}

int64_t wsq_comp_ti(const uint8_t* pImage, std::span<uint8_t> output, WsqEncodeParams& params, const uint8_t* pHeader)
{
    CWsqEncoding encoding;
    if (int n = encoding.Prepare(pImage, output, params, pHeader); n < 0) return n;
    auto& w = params.words;

    // Every attempt writes from the start of the output; what a longer
    // earlier one left beyond the last stream is cleared at the end.
    int64_t nWritten = 0;
    // nWritten keeps the furthest byte any attempt may have written, capped at the output's size.
    const WsqAttemptFn attempt = [&](int32_t nRate) {
        const WsqAttemptResult result = encoding.Encode(nRate, output, false);
        nWritten = std::max(nWritten, std::min(result.nLength, int64_t(output.size())));
        return result;
    };
    WsqRateOutcome outcome;
    const int nMode = w[WsqEncodeParams::RATE_MODE];
    if (WsqIsRateMode(nMode)) {
        outcome = WsqControlRate(nMode, encoding.Pixels(), RatioHundredths(params), attempt);
    } else {
        // Without a rate mode a single attempt runs at the target rate, dumping indices and bin
        // widths when DEFAULT_RATE is 75 or 225.
        const int nDump = w[WsqEncodeParams::DEFAULT_RATE];
        outcome.nRate = WsqTargetRate(params);
        outcome.nLength = encoding.Encode(outcome.nRate, output, nDump == 75 || nDump == 225).nLength;
        outcome.nAttempts = 1;
    }
    // A negative length passes through as the error code.
    if (outcome.nLength < 0) return outcome.nLength;
    if (outcome.nLength > int64_t(output.size())) return WSQ_E_OUTPUT_FULL;
    // Bytes from the final stream's end up to the furthest byte an earlier attempt wrote are
    // zeroed; the range is empty when the final stream was the longest.
    std::fill(output.begin() + outcome.nLength, output.begin() + std::max(nWritten, outcome.nLength), uint8_t(0));

    // The rate is Q16: 33825 gives 0 whole bits and (33825 x 100) / 65536 = 51 hundredths.
    w[WsqEncodeParams::FINAL_RATE_BITS] = outcome.nRate / 65536;
    w[WsqEncodeParams::FINAL_RATE_HUNDREDTHS] = ((outcome.nRate % 65536) * 100) / 65536;
    return outcome.nLength;
}
