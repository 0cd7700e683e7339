// Huffman table construction for the encoder.
#include "Huffman.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MAX_CODE_LENGTH = 16;

// Code lengths by repeatedly merging the two least frequent entries; among
// equal counts the lower symbol wins. Symbol 0 stands for the reserved code
// point: it is counted once, so it ends with the longest code.
std::array<int, 256> CodeLengths(std::array<int64_t, 256> freq)
{
    std::array<int, 256> codeSize{};
    std::array<int, 256> others;
    others.fill(-1);
    for (;;) {
        int v1 = -1;
        int v2 = -1;
        for (int v = 0; v < 256; ++v) {
            if (freq[size_t(v)] == 0) continue;
            if (v1 < 0 || freq[size_t(v)] < freq[size_t(v1)]) v1 = v;
        }
        for (int v = 0; v < 256; ++v) {
            if (freq[size_t(v)] == 0 || v == v1) continue;
            if (v2 < 0 || freq[size_t(v)] < freq[size_t(v2)]) v2 = v;
        }
        if (v2 < 0) break;
        freq[size_t(v1)] += freq[size_t(v2)];
        freq[size_t(v2)] = 0;
        ++codeSize[size_t(v1)];
        while (others[size_t(v1)] >= 0) {
            v1 = others[size_t(v1)];
            ++codeSize[size_t(v1)];
        }
        others[size_t(v1)] = v2;
        ++codeSize[size_t(v2)];
        while (others[size_t(v2)] >= 0) {
            v2 = others[size_t(v2)];
            ++codeSize[size_t(v2)];
        }
    }
    return codeSize;
}

}  // namespace

WsqHuffmanSpec WsqBuildHuffmanTable(std::span<const std::span<const int32_t>> ranges)
{
    std::array<int64_t, 256> freq{};
    for (const auto& range : ranges)
        WsqWalkSymbols(range, [&](int nSymbol, uint32_t, int) { ++freq[size_t(nSymbol)]; });
    WsqHuffmanSpec spec;
    bool bAnySymbol = false;
    for (int v = 1; v < 256; ++v) bAnySymbol = bAnySymbol || freq[size_t(v)] != 0;
    if (!bAnySymbol) return spec;  // an empty block needs no codes
    freq[0] = 1;

    const std::array<int, 256> codeSize = CodeLengths(freq);
    int nLongest = 0;
    for (int v = 0; v < 256; ++v) nLongest = std::max(nLongest, codeSize[size_t(v)]);
    // Up to 255 levels in theory; 32 is the most a real count distribution gives.
    std::vector<int> bits(size_t(std::max(nLongest, MAX_CODE_LENGTH)) + 1, 0);
    for (int v = 0; v < 256; ++v)
        if (codeSize[size_t(v)] > 0) ++bits[size_t(codeSize[size_t(v)])];

    for (int i = nLongest; i > MAX_CODE_LENGTH; --i) {
        while (bits[size_t(i)] > 0) {
            int j = i - 2;
            while (bits[size_t(j)] == 0) --j;
            bits[size_t(i)] -= 2;
            bits[size_t(i - 1)] += 1;
            bits[size_t(j + 1)] += 2;
            bits[size_t(j)] -= 1;
        }
    }
    // Drop the reserved code point: the last, all-ones code.
    int nLast = MAX_CODE_LENGTH;
    while (bits[size_t(nLast)] == 0) --nLast;
    bits[size_t(nLast)] -= 1;
    for (int l = 1; l <= MAX_CODE_LENGTH; ++l) spec.bits[size_t(l)] = uint8_t(bits[size_t(l)]);

    for (int l = 1; l <= nLongest; ++l)
        for (int v = 1; v < 256; ++v)
            if (codeSize[size_t(v)] == l) spec.values[size_t(spec.nValues++)] = uint8_t(v);
    return spec;
}

WsqHuffmanCodes WsqAssignCodes(const WsqHuffmanSpec& spec)
{
    WsqHuffmanCodes codes;
    uint32_t nCode = 0;
    int k = 0;
    for (int l = 1; l <= MAX_CODE_LENGTH; ++l) {
        for (int n = 0; n < spec.bits[size_t(l)] && k < spec.nValues; ++n, ++k) {
            codes.code[spec.values[size_t(k)]] = uint16_t(nCode);
            codes.size[spec.values[size_t(k)]] = uint8_t(l);
            ++nCode;
        }
        nCode <<= 1;
    }
    return codes;
}
