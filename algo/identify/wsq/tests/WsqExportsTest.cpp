/*
 * Tests the exported encode and decode entry points, for raw pixels and for the TavrinImg form, as
 * callers see them. Buffers are filled with POISON beforehand, so a byte written outside the
 * allowed range shows. Invalid arguments must return 87 and leave both the buffer and the size,
 * width and height passed by pointer untouched. Codec failures must return -1 and also keep those
 * sizes, while success returns 0 and rewrites them. TavrinImg builds the header-plus-pixels input
 * that the TavrinImg entry points read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Identify.h"
#include "WsqTestSupport.h"

namespace {

constexpr uint8_t POISON = 0xA5;

// Header bytes 0 to 5 hold width, height and resolution, each high byte first; the rest of the 32
// bytes is filler 0x77, and the pixels follow it.
std::vector<uint8_t> TavrinImg(const std::vector<uint8_t>& pixels, int nWidth, int nHeight, int nPpi)
{
    std::vector<uint8_t> img(32 + pixels.size(), 0x77);
    img[0] = uint8_t(nWidth >> 8);
    img[1] = uint8_t(nWidth);
    img[2] = uint8_t(nHeight >> 8);
    img[3] = uint8_t(nHeight);
    img[4] = uint8_t(nPpi >> 8);
    img[5] = uint8_t(nPpi);
    std::copy(pixels.begin(), pixels.end(), img.begin() + 32);
    return img;
}

}  // namespace

TEST(WsqExports, ArgumentChecksWriteNothing)
{
    const auto pixels = wsqtest::RidgeImage(64, 64);
    const auto img = TavrinImg(pixels, 64, 64, 500);
    const auto stream = *wsqtest::Encode(pixels, 64, 64);
    const int nLength = int(stream.size());
    std::vector<uint8_t> out(8192, POISON);
    uint8_t* o = out.data();
    const uint8_t* p = pixels.data();
    const uint8_t* s = stream.data();
    // Each case supplies the entry size, width and height and makes one argument invalid. Raw
    // encoding refuses ratio 0, whereas the TavrinImg form accepts it, as
    // TavrinImgCarriesItsHeader shows.
    const struct { const char* pszName; int nSize, nWidth, nHeight; std::function<int(int*, int*, int*)> call; } cases[] = {
        {"raw: null pixels", 100, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeRawToWsq(nullptr, 64, 64, o, n, 1, 500); }},
        {"raw: null out", 100, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeRawToWsq(p, 64, 64, nullptr, n, 1, 500); }},
        {"raw: null size", 0, 0, 0, [&](int*, int*, int*) { return WSQ_EncodeRawToWsq(p, 64, 64, o, nullptr, 1, 500); }},
        {"raw: width 0", 100, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeRawToWsq(p, 0, 64, o, n, 1, 500); }},
        {"raw: height -1", 100, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeRawToWsq(p, 64, -1, o, n, 1, 500); }},
        {"raw: size 0", 0, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeRawToWsq(p, 64, 64, o, n, 1, 500); }},
        {"raw: ratio 0", 100, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeRawToWsq(p, 64, 64, o, n, 0, 500); }},
        {"img: null img", 100, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeTavrinImgToWsq(nullptr, o, n, 1); }},
        {"img: null out", 100, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeTavrinImgToWsq(img.data(), nullptr, n, 1); }},
        {"img: size -5", -5, 0, 0, [&](int* n, int*, int*) { return WSQ_EncodeTavrinImgToWsq(img.data(), o, n, 1); }},
        {"dec: null stream", 0, 64, 64, [&](int*, int* w, int* h) { return WSQ_DecodeWsqToRaw(nullptr, nLength, o, w, h); }},
        {"dec: null raw", 0, 64, 64, [&](int*, int* w, int* h) { return WSQ_DecodeWsqToRaw(s, nLength, nullptr, w, h); }},
        {"dec: length 0", 0, 64, 64, [&](int*, int* w, int* h) { return WSQ_DecodeWsqToRaw(s, 0, o, w, h); }},
        {"dec: width 0", 0, 0, 64, [&](int*, int* w, int* h) { return WSQ_DecodeWsqToRaw(s, nLength, o, w, h); }},
        {"dec: height 0", 0, 64, 0, [&](int*, int* w, int* h) { return WSQ_DecodeWsqToRaw(s, nLength, o, w, h); }},
        {"dec: null width", 0, 64, 64, [&](int*, int*, int* h) { return WSQ_DecodeWsqToRaw(s, nLength, o, nullptr, h); }},
        {"img dec: null img", 0, 64, 64, [&](int*, int* w, int* h) { return WSQ_DecodeWsqToTavrinImg(s, nLength, nullptr, w, h); }},
        {"img dec: width -1", 0, -1, 64, [&](int*, int* w, int* h) { return WSQ_DecodeWsqToTavrinImg(s, nLength, o, w, h); }},
    };
    for (const auto& c : cases) {
        std::fill(out.begin(), out.end(), POISON);
        int nSize = c.nSize, nWidth = c.nWidth, nHeight = c.nHeight;
        EXPECT_EQ(c.call(&nSize, &nWidth, &nHeight), 87) << c.pszName;
        EXPECT_EQ(nSize, c.nSize) << c.pszName;
        EXPECT_EQ(nWidth, c.nWidth) << c.pszName;
        EXPECT_EQ(nHeight, c.nHeight) << c.pszName;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == POISON; })) << c.pszName;
    }
}

TEST(WsqExports, EncodeFillsTheStreamAndZeroesTheRest)
{
    const auto pixels = wsqtest::RidgeImage(120, 90);
    std::vector<uint8_t> out(20000, POISON);
    // nSize enters as the capacity, 15000 of the 20000 bytes, and leaves as the stream length.
    int nSize = 15000;
    ASSERT_EQ(WSQ_EncodeRawToWsq(pixels.data(), 120, 90, out.data(), &nSize, 15, 500), 0);
    ASSERT_GT(nSize, 100);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xA0);
    EXPECT_EQ(out[size_t(nSize) - 1], 0xA1);
    // From the stream's end up to the stated capacity the bytes are zeroed; past the capacity
    // nothing is touched.
    EXPECT_TRUE(std::all_of(out.begin() + nSize, out.begin() + 15000, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(out.begin() + 15000, out.end(), [](uint8_t b) { return b == POISON; }));

    std::vector<uint8_t> raw(120 * 90, POISON);
    int nWidth = 120, nHeight = 90;
    ASSERT_EQ(WSQ_DecodeWsqToRaw(out.data(), nSize, raw.data(), &nWidth, &nHeight), 0);
    EXPECT_EQ(nWidth, 120);
    EXPECT_EQ(nHeight, 90);
    // A PSNR above 30 dB is the tolerance for this lossy round trip at ratio 15.
    EXPECT_GT(wsqtest::Psnr(pixels, raw), 30.0);
}

// The TavrinImg form takes its size from the header, encodes a ratio of 0 like
// 1 (0.75 bit per pixel), and decodes into a header that always says 500 ppi.
TEST(WsqExports, TavrinImgCarriesItsHeader)
{
    const auto pixels = wsqtest::RidgeImage(100, 70);
    const auto img = TavrinImg(pixels, 100, 70, 1000);
    std::vector<uint8_t> atZero(16384), atOne(16384), raw(16384);
    int nZero = 16384, nOne = 16384, nRaw = 16384;
    ASSERT_EQ(WSQ_EncodeTavrinImgToWsq(img.data(), atZero.data(), &nZero, 0), 0);
    ASSERT_EQ(WSQ_EncodeTavrinImgToWsq(img.data(), atOne.data(), &nOne, 1), 0);
    ASSERT_EQ(WSQ_EncodeRawToWsq(pixels.data(), 100, 70, raw.data(), &nRaw, 1, 1000), 0);
    EXPECT_EQ(nZero, nOne);
    EXPECT_EQ(atZero, atOne);
    // The output equals the raw encoding at 1000 ppi, so the resolution in the header is the one
    // that reaches the encoder.
    EXPECT_EQ(atOne, raw);

    std::vector<uint8_t> decoded(32 + 100 * 70 + 8, POISON);
    int nWidth = 100, nHeight = 70;
    ASSERT_EQ(WSQ_DecodeWsqToTavrinImg(atOne.data(), nOne, decoded.data(), &nWidth, &nHeight), 0);
    std::vector<uint8_t> header(decoded.begin(), decoded.begin() + 32);
    // The decoded header carries width 100 and height 70 high byte first, then 0x01 0xF4 (500)
    // whatever the source said, then zeros instead of the source's 0x77 filler.
    std::vector<uint8_t> expected = {0, 100, 0, 70, 0x01, 0xF4};
    expected.resize(32, 0);
    EXPECT_EQ(header, expected);
    EXPECT_GT(wsqtest::Psnr(pixels, {decoded.begin() + 32, decoded.begin() + 32 + 7000}), 30.0);
    // Exactly 32 + 100 x 70 bytes are written; the 8 spare bytes after them stay POISON.
    EXPECT_TRUE(std::all_of(decoded.end() - 8, decoded.end(), [](uint8_t b) { return b == POISON; }));
}

TEST(WsqExports, CodecFailuresGiveMinusOneAndKeepTheSizes)
{
    const std::vector<uint8_t> pixels(8200 * 70, 50);
    std::vector<uint8_t> out(4096, POISON);
    // Sides under 64 or over 8192 give -1, and so does 8192 x 8192 although neither side exceeds
    // 8192.
    const struct { int nWidth, nHeight; } sizes[] = {{63, 64}, {64, 63}, {8193, 64}, {64, 8193}, {8192, 8192}};
    for (const auto& s : sizes) {
        int nSize = 4096;
        EXPECT_EQ(WSQ_EncodeRawToWsq(pixels.data(), s.nWidth, s.nHeight, out.data(), &nSize, 1, 500), -1)
            << s.nWidth << "x" << s.nHeight;
        EXPECT_EQ(nSize, 4096);
    }
    // A stream that does not fit the stated capacity fails without writing
    // beyond it.
    const auto ridges = wsqtest::RidgeImage(128, 128);
    std::fill(out.begin(), out.end(), POISON);
    // 600 bytes is too little for this 128 x 128 stream at ratio 1.
    int nSize = 600;
    EXPECT_EQ(WSQ_EncodeRawToWsq(ridges.data(), 128, 128, out.data(), &nSize, 1, 500), -1);
    EXPECT_EQ(nSize, 600);
    EXPECT_TRUE(std::all_of(out.begin() + 600, out.end(), [](uint8_t b) { return b == POISON; }));

    // Decoding: the entry width x height is the pixel capacity.
    const auto stream = *wsqtest::Encode(ridges, 128, 128);
    std::vector<uint8_t> raw(128 * 128 + 64, POISON);
    // 127 x 128 is 128 pixels fewer than the frame holds, and no pixel is written.
    int nWidth = 127, nHeight = 128;
    EXPECT_EQ(WSQ_DecodeWsqToRaw(stream.data(), int(stream.size()), raw.data(), &nWidth, &nHeight), -1);
    EXPECT_EQ(nWidth, 127);
    EXPECT_EQ(nHeight, 128);
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b == POISON; }));
    nWidth = 64;
    nHeight = 256;  // the same number of pixels in another shape is enough
    EXPECT_EQ(WSQ_DecodeWsqToRaw(stream.data(), int(stream.size()), raw.data(), &nWidth, &nHeight), 0);
    // On success, width and height are replaced by the frame's 128 x 128.
    EXPECT_EQ(nWidth, 128);
    EXPECT_EQ(nHeight, 128);
    // A stream cut short fails.
    nWidth = nHeight = 128;
    EXPECT_EQ(WSQ_DecodeWsqToRaw(stream.data(), 40, raw.data(), &nWidth, &nHeight), -1);
}

// A stream cut anywhere past its tables used to decode with success into an
// image whose missing indices were zeros (at half the stream a tenth of the
// pixels came out right); every cut now fails, for the NIST reference
// encoder's streams as for this library's own, and the whole stream still
// decodes.
TEST(WsqExports, StreamsCutShortFail)
{
    struct Source {
        const char* pszName;
        std::vector<uint8_t> stream;
        int nPixels;
    };
    std::vector<Source> sources;
    const auto ridges = wsqtest::RidgeImage(400, 300);
    // Two of the library's own streams, at ratios 1 and 15, plus a reference stream from the data
    // folder when that folder exists.
    for (const int nRatio : {1, 15}) sources.push_back({"own stream", *wsqtest::Encode(ridges, 400, 300, nRatio), 400 * 300});
    if (const auto folder = wsqtest::NistFolder(); !folder.empty())
        sources.push_back({"fp-1", wsqtest::ReadBytes(folder / "fp-1.wsq"), 804 * 752});
    for (const Source& source : sources) {
        std::vector<uint8_t> raw(size_t(source.nPixels), POISON);
        auto decode = [&](size_t cbLength) {
            // Width nPixels by height 1 gives a capacity of exactly the frame's pixels in another
            // shape, which the previous test shows is accepted.
            int nWidth = source.nPixels;
            int nHeight = 1;
            return WSQ_DecodeWsqToRaw(source.stream.data(), int(cbLength), raw.data(), &nWidth, &nHeight);
        };
        ASSERT_EQ(decode(source.stream.size()), 0) << source.pszName;
        for (int nPercent = 1; nPercent <= 99; ++nPercent)
            EXPECT_EQ(decode(source.stream.size() * size_t(nPercent) / 100), -1) << source.pszName << " cut at " << nPercent << " %";
        // Only the end marker gone: every index is there.
        EXPECT_EQ(decode(source.stream.size() - 2), 0) << source.pszName;
    }
}
