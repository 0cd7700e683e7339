/*
 * Tests the WSQ stream writer through the encoder: segment order and lengths, the transform, frame
 * and quantisation contents, and the scaled decimal numbers in the headers. It also covers comment
 * segments for recording options, target rates and parameter checks. Most tests encode a synthetic
 * image with wsqtest::Encode and take the stream apart with wsqtest::SplitSegments; the rate and
 * parameter tests call WsqTargetRate and wsq_comp_ti directly.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Encoder.h"
#include "StreamWriter.h"
#include "WsqTestSupport.h"

using wsqtest::Segment;

namespace {

std::vector<uint8_t> Body(std::initializer_list<int> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

TEST(WsqStreamWriter, SegmentsComeInOrderWithTheirLengths)
{
    const auto pixels = wsqtest::RidgeImage(96, 80);
    const auto stream = wsqtest::Encode(pixels, 96, 80);
    ASSERT_TRUE(stream);
    const auto segments = wsqtest::SplitSegments(*stream);
    // -1 marks markers that carry no length, and -2 the DHT, whose length depends on the image and
    // is checked below; each block has length 3, its table byte alone.
    const std::vector<std::pair<int, int>> expected = {
        {0xA0, -1}, {0xA4, 58}, {0xA5, 389}, {0xA2, 17}, {0xA6, -2}, {0xA3, 3}, {0xA3, 3}, {0xA3, 3}, {0xA1, -1}};
    ASSERT_EQ(segments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(segments[i].nMarker, expected[i].first) << i;
        if (expected[i].second != -2) {
            EXPECT_EQ(segments[i].nLength, expected[i].second) << i;
        }
    }
    // DHT: 36 plus the values of both tables; blocks use tables 0, 1, 1.
    const auto& dht = segments[4].body;
    // The DHT body is table 0's identifier, sixteen counts and n0 values, then table 1 in the same
    // form from offset 17 + n0. Its length is therefore 2 + (1 + 16 + n0) + (1 + 16 + n1) = 36 +
    // n0 + n1.
    const int n0 = std::accumulate(dht.begin() + 1, dht.begin() + 17, 0);
    const int n1 = std::accumulate(dht.begin() + 18 + n0, dht.begin() + 34 + n0, 0);
    EXPECT_EQ(dht[0], 0);
    EXPECT_EQ(dht[size_t(17 + n0)], 1);
    EXPECT_EQ(segments[4].nLength, 36 + n0 + n1);
    EXPECT_EQ(segments[5].body, Body({0}));
    EXPECT_EQ(segments[6].body, Body({1}));
    EXPECT_EQ(segments[7].body, Body({1}));
    // The end marker is the last two bytes of the stream; nothing follows it.
    EXPECT_EQ(segments.back().nOffset + 2, stream->size());
}

TEST(WsqStreamWriter, TransformTableCarriesTheNineSevenFilters)
{
    const auto stream = wsqtest::Encode(wsqtest::RidgeImage(64, 64), 64, 64);
    ASSERT_TRUE(stream);
    const auto dtt = wsqtest::SplitSegments(*stream)[1];
    ASSERT_EQ(dtt.nMarker, 0xA4);
    // The filter lengths 9 and 7, then nine six-byte entries, compared byte for byte.
    const std::vector<uint8_t> expected = Body({
        9, 7,
        0, 9, 0x32, 0xD3, 0x26, 0x37,
        0, 9, 0x16, 0x7E, 0xB5, 0xE8,
        1, 9, 0x06, 0x97, 0xFE, 0x94,
        1, 9, 0x01, 0x6B, 0xE9, 0xF9,
        0, 9, 0x02, 0x41, 0x37, 0x68,
        0, 9, 0x2E, 0xFF, 0x55, 0xF0,
        1, 9, 0x18, 0xEB, 0x94, 0xF1,
        1, 9, 0x02, 0x6C, 0xDF, 0x0A,
        0, 9, 0x03, 0xD8, 0xC9, 0x03});
    EXPECT_EQ(dtt.body, expected);
}

TEST(WsqStreamWriter, FrameHeaderAndQuantTableOfAUniformImage)
{
    const std::vector<uint8_t> grey(100 * 100, 100);
    const auto stream = wsqtest::Encode(grey, 100, 100);
    ASSERT_TRUE(stream);
    const auto segments = wsqtest::SplitSegments(*stream);
    // black 0, white 255, 100 x 100, M 100.00 (scale 2), R 1.0000 (scale 4:
    // no spread, so the unit scale), encoder 130, software 57928.
    EXPECT_EQ(segments[3].body, Body({0, 255, 0, 100, 0, 100, 2, 0x27, 0x10, 4, 0x27, 0x10, 0x82, 0xE2, 0x48}));
    // Bin centre 0.44, then every subband uncoded.
    std::vector<uint8_t> dqt = Body({2, 0, 44});
    // The three bin-centre bytes, then 64 six-byte entries, all zero for a uniform image.
    dqt.resize(3 + 64 * 6, 0);
    EXPECT_EQ(segments[2].body, dqt);
    // Three empty blocks and two empty tables.
    EXPECT_EQ(segments[4].nLength, 36);
    // Length 36 is 2 + 2 x (1 + 16) with no values, and no block carries entropy data.
    for (int b = 5; b < 8; ++b) EXPECT_TRUE(segments[size_t(b)].data.empty());

    const auto black = wsqtest::Encode(std::vector<uint8_t>(100 * 100, 0), 100, 100);
    ASSERT_TRUE(black);
    const auto sof = wsqtest::SplitSegments(*black)[3].body;
    // Bytes 6 to 8 of the frame body hold the mean's scale and 16-bit value, all zero for an
    // all-black image.
    EXPECT_EQ(std::vector<uint8_t>(sof.begin() + 6, sof.begin() + 9), Body({0, 0, 0}));  // M = 0
}

TEST(WsqStreamWriter, ScaledValuesKeepTheMostDigitsThatFit)
{
    // The value is fixed point with nBits fraction bits; the scale is the most decimals whose
    // truncated value still fits 16 bits. So 10.5 at scale 3 is 10500, since scale 4 would need
    // 105000. Likewise 1 / 16384 = 0.0000610351... becomes 61035 at scale 9.
    const struct { int64_t v; int nBits; int nScale; int nValue; } cases[] = {
        {172032, 14, 3, 10500},          // 10.5
        {16384, 14, 4, 10000},           // 1.0
        {1, 14, 9, 61035},               // 1/16384 = 0.000061035...
        {int64_t(65535) << 14, 14, 0, 65535},
        {0, 14, 0, 0},
        {65536, 16, 4, 10000},
        {6553600, 16, 2, 10000},         // 100.0
        {16711680, 16, 2, 25500},        // 255.0
    };
    for (const auto& c : cases) {
        const WsqScaled s = WsqScaleFixed(c.v, c.nBits);
        EXPECT_EQ(s.nScale, c.nScale) << c.v;
        EXPECT_EQ(s.nValue, c.nValue) << c.v;
    }
}

TEST(WsqStreamWriter, RecordingOptionsAddACommentAfterTheStart)
{
    const auto pixels = wsqtest::RidgeImage(64, 64);
    const auto withResolution = wsqtest::Encode(pixels, 64, 64, 1, 2);
    ASSERT_TRUE(withResolution);
    const auto com = wsqtest::SplitSegments(*withResolution)[1];
    EXPECT_EQ(com.nMarker, 0xA8);
    // 0x01 0xF4 is 500, high byte first: the resolution PrintParams sets.
    EXPECT_EQ(com.body, Body({'r', 'e', 's', 0x01, 0xF4}));

    uint8_t header[32];
    for (int i = 0; i < 32; ++i) header[i] = uint8_t(i + 1);
    const auto withHeader = wsqtest::Encode(pixels, 64, 64, 1, 1, header);
    ASSERT_TRUE(withHeader);
    const auto record = wsqtest::SplitSegments(*withHeader)[1];
    // Length 40 is 2 + 6 letters + 32 header bytes. In the expected body, the header's first six
    // bytes are swapped in pairs, bytes 6 and 7 kept, bytes 8 to 11 reversed and the remaining 20
    // copied unchanged.
    EXPECT_EQ(record.nLength, 40);
    std::vector<uint8_t> expected = Body({'t', 'a', 'v', 'r', 'i', 'n', 2, 1, 4, 3, 6, 5, 7, 8, 12, 11, 10, 9});
    for (int i = 12; i < 32; ++i) expected.push_back(uint8_t(i + 1));
    EXPECT_EQ(record.body, expected);
    // Both decode like the stream without a comment.
    EXPECT_EQ(wsqtest::Decode(*withHeader).pixels, wsqtest::Decode(*wsqtest::Encode(pixels, 64, 64)).pixels);
}

TEST(WsqStreamWriter, RateFollowsTheRatio)
{
    // Rates are bits per pixel times 65536 and follow 8 / ratio: 8 / 15 = 0.5333 gives 34952, 8 /
    // 2 = 4 gives 262144, and 8 / 1.01 gives 519097. A ratio of exactly 1, at or above 128, or at
    // or below 0 takes 0.75 (49152). With ratio 1 and DEFAULT_RATE set, the rate comes from
    // DEFAULT_RATE in hundredths instead: 225 gives 2.25, or 147456.
    const struct { int nRatio, nHundredths, nDefault; int32_t nRate; } cases[] = {
        {15, 0, 0, 34952}, {1, 0, 0, 49152}, {1, 1, 0, 519097}, {2, 0, 0, 262144}, {127, 0, 0, 4128},
        {128, 0, 0, 49152}, {0, 0, 0, 49152}, {-5, 0, 0, 49152}, {INT32_MAX, 0, 0, 49152}, {1, 0, 225, 147456},
    };
    for (const auto& c : cases) {
        WsqEncodeParams params;
        params.words[WsqEncodeParams::RATIO] = c.nRatio;
        params.words[WsqEncodeParams::RATIO_HUNDREDTHS] = c.nHundredths;
        params.words[WsqEncodeParams::DEFAULT_RATE] = c.nDefault;
        EXPECT_EQ(WsqTargetRate(params), c.nRate) << c.nRatio << "." << c.nHundredths;
    }
    const auto pixels = wsqtest::RidgeImage(64, 64);
    std::vector<uint8_t> out(64 * 64);
    WsqEncodeParams params;
    params.words[WsqEncodeParams::HEIGHT] = 64;
    params.words[WsqEncodeParams::WIDTH] = 64;
    params.words[WsqEncodeParams::WHITE] = 255;
    params.words[WsqEncodeParams::RATIO] = 15;
    ASSERT_GT(wsq_comp_ti(pixels.data(), out, params, nullptr), 0);
    // The final rate comes back as whole bits and hundredths, 0 and 53: the 0.53 bits per pixel of
    // a ratio of 15.
    EXPECT_EQ(params.words[WsqEncodeParams::FINAL_RATE_BITS], 0);
    EXPECT_EQ(params.words[WsqEncodeParams::FINAL_RATE_HUNDREDTHS], 53);
}

TEST(WsqStreamWriter, ParameterChecksRunBeforeAnyWork)
{
    const struct { int nHeight, nWidth, nBlack, nWhite, nRecording, nResolution; int64_t nCode; } cases[] = {
        {8193, 64, 0, 255, 0, 0, -102},  {64, 8193, 0, 255, 0, 0, -102}, {8193, 10, 0, 255, 0, 0, -102},
        {64, 63, 0, 255, 0, 0, -103},    {63, 64, 0, 255, 0, 0, -103},   {64, 64, 0, 255, 2, 0, -104},
        {64, 64, 0, 255, 2, 65536, -104}, {64, 64, -1, 255, 0, 0, -105},  {64, 64, 0, 256, 0, 0, -105},
        {8192, 8192, 0, 255, 0, 0, -102},
    };
    const std::vector<uint8_t> pixels(64 * 64, 9);
    // out holds only 100 bytes, too few for any stream, so each expected code must come from the
    // parameter checks.
    std::vector<uint8_t> out(100);
    for (const auto& c : cases) {
        WsqEncodeParams params;
        params.words[WsqEncodeParams::HEIGHT] = c.nHeight;
        params.words[WsqEncodeParams::WIDTH] = c.nWidth;
        params.words[WsqEncodeParams::BLACK] = c.nBlack;
        params.words[WsqEncodeParams::WHITE] = c.nWhite;
        params.words[WsqEncodeParams::RECORDING] = c.nRecording;
        params.words[WsqEncodeParams::RESOLUTION] = c.nResolution;
        EXPECT_EQ(wsq_comp_ti(pixels.data(), out, params, nullptr), c.nCode) << c.nHeight << "x" << c.nWidth;
    }
    WsqEncodeParams params;
    EXPECT_EQ(wsq_comp_ti(nullptr, out, params, nullptr), -101);
    EXPECT_EQ(wsq_comp_ti(pixels.data(), {}, params, nullptr), -101);
}
