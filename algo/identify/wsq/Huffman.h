// Huffman tables of the WSQ stream: the symbols the blocks are coded in, the
// encoder's table construction and the code assignment shared with the
// decoder.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// Symbols of the standard's categories.
constexpr int WSQ_SYM_INDEX8_POS = 101;   // index 75..255, 8 extra bits
constexpr int WSQ_SYM_INDEX8_NEG = 102;   // index -255..-74, 8 extra bits of minus the index
constexpr int WSQ_SYM_INDEX16_POS = 103;  // index >= 256, 16 extra bits
constexpr int WSQ_SYM_INDEX16_NEG = 104;  // index <= -256, 16 extra bits of minus the index
constexpr int WSQ_SYM_RUN8 = 105;         // 101..255 zeros, 8 extra bits
constexpr int WSQ_SYM_RUN16 = 106;        // 256..65535 zeros, 16 extra bits
constexpr int WSQ_SYM_INDEX_BIAS = 180;   // symbols 107..254 are the indices -73..74
constexpr int WSQ_MAX_RUN = 65535;

// A table as the stream carries it: the number of codes of each length 1..16
// and the symbols in code order.
struct WsqHuffmanSpec {
    std::array<uint8_t, 17> bits{};  // bits[l] = codes of length l; bits[0] unused
    std::array<uint8_t, 256> values{};
    int nValues = 0;
};

// Calls sink(symbol, extra, extraBits) for every symbol the indices code
// into. Zero runs end at the next non-zero index, at the end of the range and
// after 65535 zeros.
template <typename Sink>
void WsqWalkSymbols(std::span<const int32_t> indices, Sink&& sink)
{
    const size_t nCount = indices.size();
    size_t i = 0;
    while (i < nCount) {
        const int32_t n = indices[i];
        if (n == 0) {
            size_t nRun = 1;
            while (i + nRun < nCount && indices[i + nRun] == 0 && nRun < size_t(WSQ_MAX_RUN)) ++nRun;
            i += nRun;
            if (nRun <= 100)
                sink(int(nRun), 0u, 0);
            else if (nRun <= 255)
                sink(WSQ_SYM_RUN8, uint32_t(nRun), 8);
            else
                sink(WSQ_SYM_RUN16, uint32_t(nRun), 16);
            continue;
        }
        ++i;
        if (n >= -73 && n <= 74)
            sink(WSQ_SYM_INDEX_BIAS + n, 0u, 0);
        else if (n > 0 && n <= 255)
            sink(WSQ_SYM_INDEX8_POS, uint32_t(n), 8);
        else if (n < 0 && n >= -255)
            sink(WSQ_SYM_INDEX8_NEG, uint32_t(-n), 8);
        else if (n > 0)
            sink(WSQ_SYM_INDEX16_POS, uint32_t(n) & 0xFFFFu, 16);
        else
            sink(WSQ_SYM_INDEX16_NEG, uint32_t(-int64_t(n)) & 0xFFFFu, 16);
    }
}

// Counts the symbols of the ranges (each with its own runs) and builds the
// table: code lengths by the JPEG procedure, limited to 16 bits, with the
// reserved all-ones code point removed so that the 1 bits padding a block
// never complete a code.
WsqHuffmanSpec WsqBuildHuffmanTable(std::span<const std::span<const int32_t>> ranges);

// The code of each symbol (Annex C order); size 0 for symbols without one.
struct WsqHuffmanCodes {
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> size{};
};
WsqHuffmanCodes WsqAssignCodes(const WsqHuffmanSpec& spec);
