// The decoder core: markers, segments and blocks, dequantisation, inverse
// transform and pixels, in that order.
#include "Decoder.h"

#include <new>
#include <vector>

#include "BandLayout.h"
#include "Dequantize.h"
#include "Reconstruct.h"
#include "StreamParser.h"
#include "WsqTables.h"

int64_t WsqDecodeImage(std::span<const uint8_t> stream, std::span<uint8_t> pixels, WsqDecodeParams& params)
{
    if (stream.data() == nullptr || pixels.data() == nullptr) return WSQ_E_DEC_NULL;
    if (stream.size() < 2 || stream[0] != 0xFF || stream[1] != WSQ_SOI) return WSQ_E_DEC_NO_SOI;

    std::vector<WsqMarker> markers;
    if (int n = WsqScanMarkers(stream, markers); n < 0) return n;
    const WsqMarker* pFrame = nullptr;
    for (const WsqMarker& marker : markers)
        if (marker.nCode == WSQ_SOF) {
            pFrame = &marker;
            break;
        }
    // Height and width sit in the four bytes that follow the frame marker's first four, hence
    // eight bytes are needed from its position.
    if (markers.size() <= 1 || pFrame == nullptr || pFrame->nPosition + 8 > stream.size()) return WSQ_E_DEC_NO_FRAME;
    const size_t q = pFrame->nPosition;
    // Both sides are big-endian 16-bit values: bytes 0x01 and 0xF4 give 500.
    const int nHeight = (stream[q + 4] << 8) | stream[q + 5];
    const int nWidth = (stream[q + 6] << 8) | stream[q + 7];
    if (nHeight < WSQ_MIN_SIDE || nWidth < WSQ_MIN_SIDE) return WSQ_E_DEC_TOO_SMALL;
    if (nHeight > WSQ_MAX_SIDE || nWidth > WSQ_MAX_SIDE) return WSQ_E_DEC_TOO_LARGE;
    const size_t nPixels = size_t(nHeight) * size_t(nWidth);
    // Checked before any allocation, so a header that claims too large an image fails without
    // asking for memory.
    if (nPixels > pixels.size()) return WSQ_E_DEC_PIXELS_TOO_SMALL;

    std::vector<int32_t> indices;
    try {
        indices.resize(nPixels + 16);
    } catch (const std::bad_alloc&) {
        return WSQ_E_DEC_NO_INDICES;
    }
    WsqFrame frame;
    // nDecoded is the number of indices the blocks held, which is compared with the coded sample
    // count below.
    const int64_t nDecoded = WsqParseSegments(stream, markers, indices, nPixels, frame);
    if (nDecoded < 0) return WSQ_E_DEC_PARSE;
    if (!frame.bQuantTable) return WSQ_E_DEC_NO_QUANT_TABLE;
    if (!frame.bTransformTable) return WSQ_E_DEC_NO_TRANSFORM_TABLE;
    if (!frame.bFrameHeader) return WSQ_E_DEC_NO_FRAME_HEADER;
    // Every coded subband's indices are in the blocks of a whole stream,
    // its last zeros as a run; a stream cut short ends before them, and its
    // missing indices would be taken for zeros and decode to a wrong image.
    WsqLayout layout = WsqBuildLayout(nHeight, nWidth);
    size_t nCoded = 0;
    // A subband with zero bin width has no indices in the stream, so only subbands with a nonzero
    // width add their slot size to nCoded.
    for (int k = 0; k < WSQ_CODED_SUBBANDS; ++k)
        if (frame.q7[size_t(k)] != 0) nCoded += layout.slots[size_t(WsqBandSlot[size_t(k)])].Size();
    if (size_t(nDecoded) < nCoded) return WSQ_E_DEC_TRUNCATED;

    // params is written only once every check has passed; word 0 is not set here.
    auto& w = params.words;
    w[WsqDecodeParams::HEIGHT] = frame.nHeight;
    w[WsqDecodeParams::WIDTH] = frame.nWidth;
    w[WsqDecodeParams::BLACK] = frame.nBlack;
    w[WsqDecodeParams::WHITE] = frame.nWhite;
    w[WsqDecodeParams::ENCODER] = frame.nEncoder;
    w[WsqDecodeParams::SOFTWARE] = frame.nSoftware;
    w[WsqDecodeParams::RESERVED] = 0;

    std::vector<int32_t> coefficients;
    try {
        // resize value-initialises the new elements, so the coefficients start zeroed as
        // WsqDequantize requires.
        coefficients.resize(nPixels + 16);
    } catch (const std::bad_alloc&) {
        return WSQ_E_DEC_NO_COEFFICIENTS;
    }
    WsqDequantize(indices, frame, layout, coefficients);
    // WsqDequantize has just set the quarter presence in layout, which the inverse transform
    // reads.
    if (int n = WsqReconstruct(coefficients, layout, frame, pixels); n < 0) return n;
    return int64_t(nPixels);
}
