// The WSQ exports as outside applications reach them: through libIdentify.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Identify.h"

// Encodes raw pixels, decodes the stream to an image with a header, and encodes that image again.
// It then checks two refusals of the raw decoder.
TEST(IdentifyWsqExports, RoundTripThroughTheLibrary)
{
    const int nWidth = 160, nHeight = 120;
    std::vector<unsigned char> pixels(size_t(nWidth * nHeight));
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            pixels[size_t(y * nWidth + x)] = (unsigned char)(128 + 100 * std::sin(0.7 * x + 0.2 * y));
    std::vector<unsigned char> stream(pixels.size());
    int nSize = int(stream.size());
    ASSERT_EQ(WSQ_EncodeRawToWsq(pixels.data(), nWidth, nHeight, stream.data(), &nSize, 1, 500), 0);
    std::vector<unsigned char> img(32 + pixels.size());
    // Width and height go in as the pixel capacity and come back as the stream's sides.
    int w = nWidth, h = nHeight;
    ASSERT_EQ(WSQ_DecodeWsqToTavrinImg(stream.data(), nSize, img.data(), &w, &h), 0);
    EXPECT_EQ(w, nWidth);
    EXPECT_EQ(h, nHeight);
    std::vector<unsigned char> again(pixels.size());
    int nAgain = int(again.size());
    ASSERT_EQ(WSQ_EncodeTavrinImgToWsq(img.data(), again.data(), &nAgain, 1), 0);
    // A capacity of one pixel passes the argument checks but makes the decode fail with -1, while
    // a length of 0 is refused up front with 87.
    w = h = 1;
    EXPECT_EQ(WSQ_DecodeWsqToRaw(again.data(), nAgain, pixels.data(), &w, &h), -1);  // one pixel of room
    EXPECT_EQ(WSQ_DecodeWsqToRaw(again.data(), 0, pixels.data(), &w, &h), 87);
}
