// Reading a WSQ stream: the marker list, the tables and frame header, and the
// three entropy-coded blocks into quantised indices. Every read is bounded by
// the stream's end and every table is checked before it is used.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "WsqTables.h"

constexpr int WSQ_MAX_MARKERS = 62;

// Parser codes; the decoder reports every one of them as WSQ_E_DEC_PARSE.
constexpr int WSQ_E_BAD_QUANT_TABLE = -117;
constexpr int WSQ_E_BAD_FRAME_LENGTH = -118;
constexpr int WSQ_E_BAD_HUFFMAN_TABLE = -119;  // more than 1024 codes, or more codes than the lengths allow
constexpr int WSQ_E_BAD_SYMBOL = -122;
constexpr int WSQ_E_BAD_TRANSFORM_TABLE = -123;
constexpr int WSQ_E_UNEXPECTED_MARKER = -127;
constexpr int WSQ_E_TRUNCATED_SEGMENT = -128;  // a segment that runs past its length or the stream
constexpr int WSQ_E_UNDEFINED_TABLE = -129;
constexpr int WSQ_E_FRAME_CHANGED = -131;      // a later frame header of another size
constexpr int WSQ_E_CODE_TOO_LONG = -140;

// Marker scan codes.
constexpr int WSQ_E_DEC_BAD_MARKER = -103;
constexpr int WSQ_E_DEC_TOO_MANY_MARKERS = -104;

struct WsqMarker {
    size_t nPosition = 0;  // the byte after the two marker bytes
    uint8_t nCode = 0;
};

// What the segments say about the image.
struct WsqFrame {
    int nHeight = 0;
    int nWidth = 0;
    int nBlack = 0;
    int nWhite = 0;
    int nLowpassLength = 0;
    int nHighpassLength = 0;
    int nEncoder = 0;
    int nSoftware = 0;
    bool bQuantTable = false;
    bool bTransformTable = false;
    bool bFrameHeader = false;
    int32_t nMean7 = 0;    // M in Q7
    int32_t nScale7 = 0;   // R in Q7
    int32_t nCentre7 = 0;  // C in Q7
    std::array<int32_t, WSQ_SUBBANDS> q7{};
    std::array<int32_t, WSQ_SUBBANDS> z7{};
};

// A scaled value (value / 10^scale) in Q7, through two decimals.
int32_t WsqScaledToQ7(int nScale, uint32_t nValue);

// Lists the markers of the stream in order and appends the sentinel
// (length + 2, 0xFF). 0, or a negative code.
int WsqScanMarkers(std::span<const uint8_t> stream, std::vector<WsqMarker>& markers);

// Parses the segments and decodes the blocks into indices, never more than
// nLimit of them. The number of indices decoded, or a parser code.
int64_t WsqParseSegments(std::span<const uint8_t> stream, std::span<const WsqMarker> markers,
                         std::span<int32_t> indices, size_t nLimit, WsqFrame& frame);
