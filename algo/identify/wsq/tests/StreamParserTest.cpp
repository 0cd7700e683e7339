/*
 * Tests the WSQ stream parser, the decoder built on it and dequantisation, using hand-built byte
 * streams. CStreamBuilder appends one segment per call and returns itself, so a stream reads as a
 * chain from Start to End. Tables gives a valid prefix and WholeStream a complete 64 x 64 stream
 * that tests extend or vary in one place. Parse runs the parser's two stages in order, marker scan
 * then segments, while wsqtest::Decode runs the whole decoder. On success the tests expect counts
 * of indices from the parser or of pixels from the decoder; otherwise they expect error codes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BandLayout.h"
#include "Decoder.h"
#include "Dequantize.h"
#include "StreamParser.h"
#include "WsqTestSupport.h"

namespace {

// Builds small streams segment by segment, so that each test shows the one
// thing it varies.
class CStreamBuilder
{
public:
    CStreamBuilder& Marker(uint8_t n)
    {
        m_bytes.push_back(0xFF);
        m_bytes.push_back(n);
        return *this;
    }
    CStreamBuilder& Bytes(std::initializer_list<int> bytes)
    {
        for (int n : bytes) m_bytes.push_back(uint8_t(n));
        return *this;
    }
    CStreamBuilder& U16(int n) { return Bytes({n >> 8, n & 0xFF}); }
    CStreamBuilder& Start() { return Marker(0xA0); }
    CStreamBuilder& End() { return Marker(0xA1); }
    CStreamBuilder& Transform(int nLow = 9, int nHigh = 7)
    {
        // The length counts its own two bytes, the two filter lengths and six bytes per stored
        // coefficient, (nLow + 1) / 2 + (nHigh + 1) / 2 of them: for 9 and 7 that is 5 + 4 = 9
        // entries and 58 bytes.
        Marker(0xA4).U16(2 + 2 + 6 * ((nLow + 1) / 2 + (nHigh + 1) / 2)).Bytes({nLow, nHigh});
        for (int i = 0; i < (nLow + 1) / 2 + (nHigh + 1) / 2; ++i) Bytes({0, 9, 0, 0, 0, 1});
        return *this;
    }
    // Subband 0 with bin width 1.00 and zero bin 1.20, the rest uncoded.
    CStreamBuilder& Quant(int nEntries = 64)
    {
        // Length 2 + 3 + 6 x 64 = 389: the bin centre 0.44 as scale 2, value 44, then six bytes
        // per subband.
        Marker(0xA5).U16(2 + 3 + 6 * nEntries).Bytes({2, 0, 44});
        for (int k = 0; k < nEntries; ++k) k == 0 ? Bytes({2, 0, 100, 2, 0, 120}) : Bytes({0, 0, 0, 0, 0, 0});
        return *this;
    }
    // A frame of the given size, mean 100, scale 1.
    CStreamBuilder& Frame(int nHeight = 64, int nWidth = 64, int nLength = 17)
    {
        // The 15 body bytes plus the two length bytes make the full length of 17; a shorter
        // nLength drops that many trailing bytes, so Frame(64, 64, 16) loses the last one and the
        // header comes out one byte short.
        Marker(0xA2).U16(nLength).Bytes({0, 255}).U16(nHeight).U16(nWidth).Bytes({0, 0, 100, 0, 0, 1, 0x82, 0xE2, 0x48});
        if (nLength < 17) m_bytes.erase(m_bytes.end() - (17 - nLength), m_bytes.end());
        return *this;
    }
    // Table nId: codes "0" for nSymbol, and "1" for symbol 0 when asked.
    CStreamBuilder& Table(int nId, int nSymbol, bool bReserved = false)
    {
        // Length 2 + 1 + 16 + values: the identifier, sixteen counts of codes per length (only
        // length 1 is used) and one value per code, so 20 bytes, or 21 with the reserved symbol.
        Marker(0xA6).U16(2 + 1 + 16 + (bReserved ? 2 : 1)).Bytes({nId, bReserved ? 2 : 1});
        for (int l = 2; l <= 16; ++l) Bytes({0});
        Bytes({nSymbol});
        if (bReserved) Bytes({0});
        return *this;
    }
    CStreamBuilder& Block(int nTable, std::initializer_list<int> data)
    {
        // Length 3 covers only the length field and the table byte; the entropy-coded bytes follow
        // outside the segment.
        Marker(0xA3).U16(3).Bytes({nTable});
        return Bytes(data);
    }
    CStreamBuilder& Comment() { return Marker(0xA8).U16(3).Bytes({'x'}); }
    // A DHT segment of one table, its length from what it holds.
    CStreamBuilder& RawTable(int nId, std::vector<int> bits, std::vector<int> values, int nMissing = 0)
    {
        bits.resize(16, 0);
        // nMissing lowers the declared length below what is written, so the last nMissing values
        // lie past the segment's end.
        Marker(0xA6).U16(int(2 + 1 + 16 + values.size()) - nMissing).Bytes({nId});
        for (int n : bits) Bytes({n});
        for (int n : values) Bytes({n});
        return *this;
    }
    const std::vector<uint8_t>& Stream() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct Parsed {
    int64_t nResult = 0;
    std::vector<int32_t> indices;
    WsqFrame frame;
};

// A negative marker-scan result is returned as it is; the segment parser runs only after a
// successful scan, with an index vector of nLimit + 16 zeros.
Parsed Parse(const std::vector<uint8_t>& stream, size_t nLimit = 64 * 64)
{
    Parsed parsed;
    std::vector<WsqMarker> markers;
    parsed.nResult = WsqScanMarkers(stream, markers);
    if (parsed.nResult < 0) return parsed;
    parsed.indices.assign(nLimit + 16, 0);
    parsed.nResult = WsqParseSegments(stream, markers, parsed.indices, nLimit, parsed.frame);
    return parsed;
}

CStreamBuilder Tables() { return std::move(CStreamBuilder().Start().Transform().Quant().Frame()); }
// Tables, then a block of subband 0's four indices (2 x 2 in a 64 x 64
// frame): table 0 codes "0" for symbol 181 (index 1); the rest is padding.
CStreamBuilder WholeStream() { return std::move(Tables().Table(0, 181).Block(0, {0x0F}).End()); }

}  // namespace

TEST(WsqStreamParser, ScaledValuesBecomeQ7ThroughTwoDecimals)
{
    // The scaled value is cut to two decimals, then multiplied by 128 and truncated. For example,
    // 4 / 12345 is 1.2345, which is cut to 1.23 and gives 157.44, so 157; the full value would
    // give 158. Likewise 2 / 120 is 1.20 x 128 = 153.6, kept as 153.
    const struct { int nScale; uint32_t nValue; int32_t nQ7; } cases[] = {
        {3, 10500, 1344}, {2, 1050, 1344}, {3, 5, 0}, {2, 44, 56}, {2, 120, 153}, {0, 100, 12800},
        {1, 7, 89}, {9, 61035, 0}, {255, 65535, 0}, {4, 12345, 157},
    };
    for (const auto& c : cases) EXPECT_EQ(WsqScaledToQ7(c.nScale, c.nValue), c.nQ7) << c.nScale << "/" << c.nValue;
}

TEST(WsqStreamParser, StuffedByteIsOneDataByte)
{
    // Table 0: symbol 101 is "0". Block: 0 11111111 0 11111111, padded.
    const auto stream = Tables().Table(0, 101).Block(0, {0x7F, 0xBF, 0xFF, 0x00}).End().Stream();
    // In bits: 0 (symbol 101), eight ones, 0, eight ones, then padding ones, so each symbol 101
    // takes eight raw bits as 255. The 0x00 after 0xFF is dropped; read as data, its zero bits
    // would decode as further symbols.
    const Parsed parsed = Parse(stream);
    ASSERT_EQ(parsed.nResult, 2);
    EXPECT_EQ(parsed.indices[0], 255);
    EXPECT_EQ(parsed.indices[1], 255);
}

TEST(WsqStreamParser, MarkerCountLimitIsSixtyTwo)
{
    auto build = [](int nComments) {
        CStreamBuilder b;
        b.Start();
        for (int i = 0; i < nComments; ++i) b.Comment();
        return b.Transform().Quant().Frame().Table(0, 181).Block(0, {0x0F}).End().Stream();
    };
    // Besides the comments the stream holds Start, Transform, Quant, Frame, Table, Block and End.
    // So 55 comments make exactly 62 markers and decode, while 56 make 63 and are refused.
    EXPECT_EQ(wsqtest::Decode(build(62 - 7)).nResult, 64 * 64);  // 7 markers besides the comments
    EXPECT_EQ(wsqtest::Decode(build(63 - 7)).nResult, WSQ_E_DEC_TOO_MANY_MARKERS);
}

TEST(WsqStreamParser, TableIdentifiersAboveSevenAreSkipped)
{
    // One DHT: identifier 9 alone, then a valid table 0.
    auto b = Tables();
    // Length 2 + 1 + 1 + 16 + 1 = 21 counts the lone identifier 9 plus a full table 0. The four
    // indices of value 1 show that table 0 was still read after the 9.
    b.Marker(0xA6).U16(2 + 1 + 1 + 16 + 1).Bytes({9, 0, 1});
    for (int l = 2; l <= 16; ++l) b.Bytes({0});
    const auto stream = b.Bytes({181}).Block(0, {0x0F}).End().Stream();
    const Parsed parsed = Parse(stream);
    EXPECT_EQ(parsed.nResult, 4);
    EXPECT_EQ(parsed.indices[3], 1);
}

// Streams written while the reserved code was still listed could end a block
// with padding that spells it; that padding is not a symbol. The same code
// inside the data is.
TEST(WsqStreamParser, ReservedCodeInThePaddingEndsTheBlock)
{
    // 0x1F is 0001 1111: three "0" codes give index 5 each, then the "1" of symbol 0 begins the
    // padding and the block ends after three indices.
    const auto padded = Tables().Table(0, 185, true).Block(0, {0x1F}).End().Stream();
    const Parsed parsed = Parse(padded);
    EXPECT_EQ(parsed.nResult, 3);
    EXPECT_EQ(parsed.indices[2], 5);
    // 0x40 0x00 is 0100 0000 0000 0000: one "0", then the reserved "1" with more bits of data
    // after it, so it counts as a symbol and is refused.
    const auto inData = Tables().Table(0, 185, true).Block(0, {0x40, 0x00}).End().Stream();
    EXPECT_EQ(Parse(inData).nResult, WSQ_E_BAD_SYMBOL);
}

TEST(WsqStreamParser, MalformedSegmentsAreRefused)
{
    // In "more than 1024 codes", lengths 12 to 16 hold 255 codes each, 1275 in all. Their sum of
    // 2^-length is only 255 x 31 / 65536, so the count alone exceeds the limit. In the
    // oversubscribed case, three codes of length 1 need more than the two one-bit codes there are.
    const struct { const char* pszName; std::vector<uint8_t> stream; int64_t nCode; } cases[] = {
        {"block before its table", Tables().Table(0, 181).Block(1, {0x00}).End().Stream(), WSQ_E_UNDEFINED_TABLE},
        {"block naming table 8", Tables().Table(0, 181).Block(8, {0x00}).End().Stream(), WSQ_E_UNDEFINED_TABLE},
        {"frame header of 16 bytes", CStreamBuilder().Start().Transform().Quant().Frame(64, 64, 16).End().Stream(),
         WSQ_E_BAD_FRAME_LENGTH},
        {"63 quantisation entries", CStreamBuilder().Start().Quant(63).End().Stream(), WSQ_E_BAD_QUANT_TABLE},
        {"transform table too long",
         [] {
             CStreamBuilder b;
             // Declares 2 + 2 + 6 x 9 + 1 = 59, one byte more than the nine entries that filter
             // lengths 9 and 7 call for.
             b.Start().Marker(0xA4).U16(2 + 2 + 6 * 9 + 1).Bytes({9, 7});
             for (int i = 0; i < 9; ++i) b.Bytes({0, 9, 0, 0, 0, 1});
             return b.Bytes({0}).End().Stream();
         }(),
         WSQ_E_BAD_TRANSFORM_TABLE},
        {"second frame of another size", Tables().Frame(64, 65).End().Stream(), WSQ_E_FRAME_CHANGED},
        {"oversubscribed lengths", CStreamBuilder().Start().RawTable(0, {3}, {181, 182, 183}).End().Stream(),
         WSQ_E_BAD_HUFFMAN_TABLE},
        {"more than 1024 codes",
         CStreamBuilder().Start().RawTable(0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255}, {}).End().Stream(),
         WSQ_E_BAD_HUFFMAN_TABLE},
        {"values past the segment", CStreamBuilder().Start().RawTable(0, {0, 2}, {181, 182}, 1).End().Stream(),
         WSQ_E_TRUNCATED_SEGMENT},
        {"code longer than 16 bits",
         [] {
             // One code of length 16, sixteen zero bits; the data is three stuffed 0xFF bytes, 24
             // one bits, which match no code within 16 bits.
             std::vector<int> bits(16, 0);
             bits[15] = 1;
             return Tables().RawTable(0, bits, {181}).Block(0, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}).End().Stream();
         }(),
         WSQ_E_CODE_TOO_LONG},
        {"segment length past the end", CStreamBuilder().Start().Marker(0xA5).U16(389).Bytes({2, 0}).Stream(),
         WSQ_E_TRUNCATED_SEGMENT},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.stream).nResult, c.nCode) << c.pszName;
}

TEST(WsqStreamParser, DecoderReportsWhatIsMissing)
{
    const struct { const char* pszName; std::vector<uint8_t> stream; int64_t nCode; } cases[] = {
        {"no start", CStreamBuilder().Transform().Stream(), WSQ_E_DEC_NO_SOI},
        {"marker below A0", CStreamBuilder().Start().Marker(0x10).Stream(), WSQ_E_DEC_BAD_MARKER},
        {"marker A9", CStreamBuilder().Start().Marker(0xA9).Stream(), WSQ_E_DEC_BAD_MARKER},
        {"no frame", CStreamBuilder().Start().Transform().Quant().End().Stream(), WSQ_E_DEC_NO_FRAME},
        {"no quantisation table", CStreamBuilder().Start().Transform().Frame().End().Stream(),
         WSQ_E_DEC_NO_QUANT_TABLE},
        {"no transform table", CStreamBuilder().Start().Quant().Frame().End().Stream(),
         WSQ_E_DEC_NO_TRANSFORM_TABLE},
        {"63 rows", CStreamBuilder().Start().Transform().Quant().Frame(63, 64).End().Stream(), WSQ_E_DEC_TOO_SMALL},
        {"8193 columns", CStreamBuilder().Start().Transform().Quant().Frame(64, 8193).End().Stream(),
         WSQ_E_DEC_TOO_LARGE},
        {"parser failure", Tables().Block(1, {0}).End().Stream(), WSQ_E_DEC_PARSE},
        {"filter lengths swapped",
         CStreamBuilder().Start().Transform(7, 9).Quant().Frame().Table(0, 181).Block(0, {0x0F}).End().Stream(), -116},
    };
    for (const auto& c : cases) EXPECT_EQ(wsqtest::Decode(c.stream).nResult, c.nCode) << c.pszName;
    // The frame must fit the caller's pixels.
    const std::vector<uint8_t> whole = WholeStream().Stream();
    // The second argument is the decoder's pixel capacity; one short of 64 x 64 is refused,
    // exactly 64 x 64 decodes.
    EXPECT_EQ(wsqtest::Decode(whole, 64 * 64 - 1).nResult, WSQ_E_DEC_PIXELS_TOO_SMALL);
    EXPECT_EQ(wsqtest::Decode(whole, 64 * 64).nResult, 64 * 64);
}

// Subband 0 of a 64 x 64 frame holds 2 x 2 indices. A stream whose blocks
// end before all of them (cut short, or never written) fails: the missing
// ones would be taken for zeros.
TEST(WsqStreamParser, BlocksEndingBeforeTheLastIndexFail)
{
    // In the run case, 0xEF is 1110 1111: three "1" codes give index 1 and the "0" a run of one
    // zero, filling all four. In the last case, 0x5F is 0101 1111: index 1, the run code, then six
    // bits where the run length needs eight.
    const struct { const char* pszName; std::vector<uint8_t> stream; int64_t nCode; } cases[] = {
        {"four indices", WholeStream().Stream(), 64 * 64},
        // Table 0 here: "0" for a run of one zero, "1" for index 1.
        {"three indices and a run of one", Tables().RawTable(0, {2}, {1, 181}).Block(0, {0xEF}).End().Stream(), 64 * 64},
        {"no block", Tables().End().Stream(), WSQ_E_DEC_TRUNCATED},
        {"one index", Tables().Table(0, 181).Block(0, {0x7F}).End().Stream(), WSQ_E_DEC_TRUNCATED},
        {"cut after two indices", Tables().Table(0, 181).Block(0, {0x3F}).Stream(), WSQ_E_DEC_TRUNCATED},
        // Table 1: "0" for index 1, "1" for a run with an 8-bit length.
        {"cut inside a run's length", Tables().RawTable(1, {2}, {181, 105}).Block(1, {0x5F}).Stream(),
         WSQ_E_DEC_TRUNCATED},
    };
    for (const auto& c : cases) EXPECT_EQ(wsqtest::Decode(c.stream).nResult, c.nCode) << c.pszName;
}

TEST(WsqDequantize, ReconstructsTheBinCentres)
{
    // Q, Z and C are held times 128. The expected coefficients match (index - C) x Q + Z / 2 in
    // these units: (128 - 56) + 153 / 2 = 72 + 76 = 148 for index 1, and 200 + 76 = 276 for index
    // 2. Negative indices are mirrored and index 0 gives 0.
    WsqFrame frame;
    frame.q7[0] = 128;   // Q 1.00
    frame.z7[0] = 153;   // Z 1.20
    frame.nCentre7 = 56; // C 0.44
    frame.q7[53] = 128;  // stored in Q1's slot 52
    WsqLayout layout = WsqBuildLayout(64, 64);
    std::vector<int32_t> indices(64 * 64 + 16, 0);
    indices[0] = 1;
    indices[1] = -1;
    indices[2] = 2;
    // Coefficients start at 7, so each expected 0 shows that a value was written.
    std::vector<int32_t> coefficients(64 * 64 + 16, 7);
    WsqDequantize(indices, frame, layout, coefficients);
    EXPECT_EQ(coefficients[0], 148);
    EXPECT_EQ(coefficients[1], -148);
    EXPECT_EQ(coefficients[2], 276);
    EXPECT_EQ(coefficients[3], 0);
    EXPECT_EQ(coefficients[4], 0);  // uncoded subbands are zeros
    EXPECT_EQ(layout.nodes[2].quarterPresent, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(layout.nodes[1].quarterPresent, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_EQ(layout.nodes[0].quarterPresent, (std::array<bool, 4>{true, true, false, false}));
}
