/*
 * Encodes synthetic and real grey images through the shared test helpers, decodes the streams and
 * compares the results with the source. One check covers odd and smallest sizes. Another requires
 * streams and fidelity to fall together as the ratio rises. A third covers extreme images, which
 * must decode to full size, with flat ones returned exactly. Real fingerprint images are checked
 * only when the data folder is configured.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GreyImage.h"
#include "WsqTestSupport.h"

// Encoding then decoding keeps a fingerprint-like image recognisable at every
// size the codec accepts, the smallest and odd ones included.
TEST(WsqRoundTrip, EverySizeDecodesAboveAQualityFloor)
{
    const struct { int nWidth, nHeight; } sizes[] = {
        {64, 64}, {65, 67}, {80, 200}, {200, 80}, {81, 81}, {64, 333}, {257, 129}, {500, 500},
    };
    for (const auto& s : sizes) {
        // The third argument follows the width, so each size gets a different ridge pattern.
        const auto pixels = wsqtest::RidgeImage(s.nWidth, s.nHeight, uint32_t(s.nWidth));
        const auto stream = wsqtest::Encode(pixels, s.nWidth, s.nHeight);
        ASSERT_TRUE(stream) << s.nWidth << "x" << s.nHeight;
        // The stream must be under half the raw size even at 64 x 64, where table overhead weighs
        // most.
        EXPECT_LT(stream->size(), pixels.size() / 2);  // the tables weigh on the smallest
        const auto decoded = wsqtest::Decode(*stream);
        ASSERT_EQ(decoded.nResult, int64_t(pixels.size())) << s.nWidth << "x" << s.nHeight;
        EXPECT_EQ(decoded.nWidth, s.nWidth);
        EXPECT_EQ(decoded.nHeight, s.nHeight);
        EXPECT_GT(wsqtest::Psnr(pixels, decoded.pixels), 28.0) << s.nWidth << "x" << s.nHeight;
    }
}

TEST(WsqRoundTrip, HigherRatiosGiveSmallerStreams)
{
    const auto pixels = wsqtest::RidgeImage(300, 300);
    // These starting values let the first ratio pass both strict comparisons.
    size_t nPrevious = SIZE_MAX;
    double nPreviousPsnr = 100;
    for (int nRatio : {2, 5, 10, 20, 40}) {
        const auto stream = wsqtest::Encode(pixels, 300, 300, nRatio);
        ASSERT_TRUE(stream);
        // Each higher ratio must give a strictly shorter stream and a strictly lower PSNR.
        EXPECT_LT(stream->size(), nPrevious) << nRatio;
        const double nPsnr = wsqtest::Psnr(pixels, wsqtest::Decode(*stream).pixels);
        EXPECT_LT(nPsnr, nPreviousPsnr) << nRatio;
        nPrevious = stream->size();
        nPreviousPsnr = nPsnr;
    }
    // Even at ratio 40 the image stays above 20 dB.
    EXPECT_GT(nPreviousPsnr, 20.0);
}

// Images that stretch the arithmetic: extremes of contrast, flat images and
// noise encode, decode and keep their size; the sanitizer build checks that
// nothing overflows on the way.
TEST(WsqRoundTrip, ExtremeImagesSurvive)
{
    const int n = 96;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
    std::vector<uint8_t> checker(n * n), stripes(n * n), noise(n * n), dot(n * n, 0);
    uint32_t state = 5;
    for (int i = 0; i < n * n; ++i) {
        checker[size_t(i)] = ((i % n + i / n) % 2) ? 255 : 0;
        stripes[size_t(i)] = (i % n) % 2 ? 255 : 0;
        // A linear congruential step with a fixed seed of 5, so the noise repeats on every run;
        // its top byte becomes the pixel.
        state = state * 1664525u + 1013904223u;
        noise[size_t(i)] = uint8_t(state >> 24);
    }
    // n * n / 2 + n / 2 is row 48, column 48 for n = 96: the centre pixel.
    dot[size_t(n * n / 2 + n / 2)] = 255;
    images = {{"checker", checker},    {"stripes", stripes}, {"noise", noise}, {"dot", dot},
              {"black", std::vector<uint8_t>(n * n, 0)}, {"white", std::vector<uint8_t>(n * n, 255)}};
    for (const auto& [name, pixels] : images)
        for (int nRatio : {1, 2, 127}) {
            const auto stream = wsqtest::Encode(pixels, n, n, nRatio);
            ASSERT_TRUE(stream) << name;
            const auto decoded = wsqtest::Decode(*stream);
            ASSERT_EQ(decoded.nResult, n * n) << name;
            // Only the flat images must come back exactly; the others need only decode to n * n
            // pixels.
            if (name == "black" || name == "white") {
                EXPECT_EQ(decoded.pixels, pixels) << name;
            }
        }
}

TEST(WsqRoundTrip, FvcImagesKeepTheirDetail)
{
    const std::string root = TVR_DATA_DIR;
    if (root.empty()) GTEST_SKIP() << "no data folder";
    for (const char* pszFile : {"fvc2002_DB1_B/101_1.tif", "fvc2002_DB2_B/105_3.tif"}) {
        const auto image = LoadGreyImage(std::filesystem::path(root) / "fingerprints" / pszFile);
        // GTEST_SKIP ends the whole test, so a missing first file also skips the second.
        if (!image) GTEST_SKIP() << pszFile << " missing";
        const auto stream = wsqtest::Encode(image->pixels, image->nWidth, image->nHeight);
        ASSERT_TRUE(stream);
        const auto decoded = wsqtest::Decode(*stream);
        ASSERT_EQ(decoded.nResult, int64_t(image->pixels.size()));
        EXPECT_GT(wsqtest::Psnr(image->pixels, decoded.pixels), 32.0) << pszFile;
        // The raw size over the stream size must exceed 6, i.e. better than 6:1 compression.
        EXPECT_GT(double(image->pixels.size()) / double(stream->size()), 6.0) << pszFile;
    }
}
