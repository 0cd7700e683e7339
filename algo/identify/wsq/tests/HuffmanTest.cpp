/*
 * Checks the Huffman stage: how WsqWalkSymbols turns indices and zero runs into symbols with extra
 * bits, and what WsqBuildHuffmanTable makes of a single symbol, of no symbols and of a deep tree.
 * It also checks the exact bytes WsqEncodeBlock writes with a hand-made table. Symbols records
 * each callback as a triple. EncodeBlock codes into a 64-byte buffer and keeps only as many bytes
 * as the encoder reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "Huffman.h"
#include "StreamWriter.h"

namespace {

struct Symbol {
    int nSymbol;
    uint32_t nExtra;
    int nBits;
    bool operator==(const Symbol&) const = default;
};

std::vector<Symbol> Symbols(const std::vector<int32_t>& indices)
{
    std::vector<Symbol> symbols;
    WsqWalkSymbols(std::span<const int32_t>(indices),
                   [&](int nSymbol, uint32_t nExtra, int nBits) { symbols.push_back({nSymbol, nExtra, nBits}); });
    return symbols;
}

std::vector<uint8_t> EncodeBlock(const WsqHuffmanSpec& spec, const std::vector<int32_t>& indices)
{
    std::vector<uint8_t> buffer(64);
    CWsqOutput out(buffer);
    const int64_t n = WsqEncodeBlock(out, indices, WsqAssignCodes(spec));
    EXPECT_GE(n, 0);
    // A failed block, with its negative result, comes back empty.
    buffer.resize(size_t(std::max<int64_t>(n, 0)));
    return buffer;
}

}  // namespace

TEST(WsqHuffman, IndicesMapToTheStandardsCategories)
{
    // Indices -73 to 74 map straight to 180 + index; larger magnitudes use 101 or 102 with 8 extra
    // bits up to 255, and 103 or 104 with 16 extra bits above that, the extra bits holding the
    // magnitude.
    const struct { int32_t nIndex; Symbol symbol; } cases[] = {
        {1, {181, 0, 0}},       {74, {254, 0, 0}},      {-73, {107, 0, 0}},     {-1, {179, 0, 0}},
        {75, {101, 75, 8}},     {255, {101, 255, 8}},   {-74, {102, 74, 8}},    {-255, {102, 255, 8}},
        {256, {103, 256, 16}},  {65535, {103, 65535, 16}}, {-256, {104, 256, 16}}, {-65534, {104, 65534, 16}},
    };
    for (const auto& c : cases) {
        const auto symbols = Symbols({c.nIndex});
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(symbols[0], c.symbol) << c.nIndex;
    }
}

TEST(WsqHuffman, ZeroRunsSplitAtTheirLimits)
{
    // Runs up to 100 are their own symbol, runs up to 255 use symbol 105 with 8 bits, and runs up
    // to 65535 use 106 with 16 bits; longer runs split, so 70000 gives 65535 and 4465.
    const struct { size_t nRun; std::vector<Symbol> expected; } cases[] = {
        {1, {{1, 0, 0}}},
        {100, {{100, 0, 0}}},
        {101, {{105, 101, 8}}},
        {255, {{105, 255, 8}}},
        {256, {{106, 256, 16}}},
        {65535, {{106, 65535, 16}}},
        {65536, {{106, 65535, 16}, {1, 0, 0}}},
        {70000, {{106, 65535, 16}, {106, 4465, 16}}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> indices(c.nRun, 0);
        indices.push_back(3);
        auto expected = c.expected;
        // The closing index 3 is symbol 183.
        expected.push_back({183, 0, 0});
        EXPECT_EQ(Symbols(indices), expected) << c.nRun;
    }
}

TEST(WsqHuffman, SingleSymbolGetsOneBitWithoutTheAllOnesCode)
{
    const std::vector<int32_t> indices(10, 5);
    const std::span<const int32_t> ranges[] = {indices};
    const WsqHuffmanSpec spec = WsqBuildHuffmanTable(ranges);
    // The single symbol gets code 0 of length 1, because the one-bit code 1 would be all ones.
    EXPECT_EQ(spec.bits[1], 1);
    EXPECT_EQ(std::accumulate(spec.bits.begin(), spec.bits.end(), 0), 1);
    ASSERT_EQ(spec.nValues, 1);
    EXPECT_EQ(spec.values[0], 185);
    // Ten 0 bits, then six bits of padding.
    EXPECT_EQ(EncodeBlock(spec, indices), (std::vector<uint8_t>{0x00, 0x3F}));
}

TEST(WsqHuffman, EmptyRangesGiveAnEmptyTable)
{
    const std::vector<int32_t> none;
    const std::span<const int32_t> ranges[] = {none, none};
    const WsqHuffmanSpec spec = WsqBuildHuffmanTable(ranges);
    EXPECT_EQ(spec.nValues, 0);
    EXPECT_EQ(std::accumulate(spec.bits.begin(), spec.bits.end(), 0), 0);
    // With no bits pending, flushing writes nothing.
    EXPECT_TRUE(EncodeBlock(spec, {}).empty());
}

// Counts that grow like Fibonacci numbers make a tree far deeper than 16;
// the limited table still codes every symbol, with a prefix code of at most
// 16 bits that has no all-ones code.
TEST(WsqHuffman, DeepTreesAreLimitedToSixteenBits)
{
    std::vector<int32_t> indices;
    int64_t a = 1, b = 1;
    // Index k appears as many times as the k-th Fibonacci number.
    for (int nIndex = 1; nIndex <= 26; ++nIndex) {
        for (int64_t i = 0; i < a; ++i) indices.push_back(nIndex);
        const int64_t c = a + b;
        a = b;
        b = c;
    }
    const std::span<const int32_t> ranges[] = {indices};
    const WsqHuffmanSpec spec = WsqBuildHuffmanTable(ranges);
    ASSERT_EQ(spec.nValues, 26);
    const WsqHuffmanCodes codes = WsqAssignCodes(spec);
    double nKraft = 0;
    for (int v = 0; v < spec.nValues; ++v) {
        const int nSymbol = spec.values[size_t(v)];
        const int nSize = codes.size[size_t(nSymbol)];
        ASSERT_GE(nSize, 1);
        ASSERT_LE(nSize, 16);
        nKraft += std::ldexp(1.0, -nSize);
        EXPECT_NE(codes.code[size_t(nSymbol)], (1u << nSize) - 1) << "all-ones code for " << nSymbol;
    }
    // The sum is below 1 rather than equal to it because the all-ones code at the longest length
    // is left unused.
    EXPECT_LT(nKraft, 1.0);
    EXPECT_GT(EncodeBlock(spec, {1, 2, 26}).size(), 0u);
}

TEST(WsqHuffman, BlocksArePaddedWithOnesAndStuffed)
{
    // Codes: 185 (index 5) "0", 101 "100", 181 (index 1) "101".
    WsqHuffmanSpec spec;
    spec.bits[1] = 1;
    spec.bits[3] = 2;
    spec.values[0] = 185;
    spec.values[1] = 101;
    spec.values[2] = 181;
    spec.nValues = 3;
    const struct { std::vector<int32_t> indices; std::vector<uint8_t> bytes; } cases[] = {
        {{1}, {0xBF}},                    // 101 and five bits of padding
        {{5, 5, 5, 5, 5, 5, 5, 5}, {0x00}},  // a full byte needs no padding
        {{255}, {0x9F, 0xFF, 0x00}},      // 100 11111111 + padding: the padded byte is 0xFF
        {{5, 5, 5, 5, 5, 255, 5}, {0x04, 0xFF, 0x00, 0x7F}},     // a data 0xFF is stuffed too
    };
    // In case 3, 100 and the eight bits of 255 make 0x9F, and three leftover 1s plus five padding
    // bits make 0xFF, which is stuffed. In case 4, five 0s and 100 make 0x04, then 0xFF is
    // followed by 0x00, and one 0 with seven padding 1s makes 0x7F.
    for (const auto& c : cases) EXPECT_EQ(EncodeBlock(spec, c.indices), c.bytes);
}
