#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "WsqTestSupport.h"

// Streams of the NIST reference encoder decode to within a grey level or two
// of the NIST reference decoder's output. The limits are what this decoder
// measured; it rounds pixels down where the reference rounds to nearest,
// which accounts for most of the mean.
TEST(WsqReferenceStreams, DecodeCloseToTheReferenceDecoder)
{
    const auto folder = wsqtest::NistFolder();
    if (folder.empty()) GTEST_SKIP() << "no NIST reference streams";
    const struct { int nFile, nWidth, nHeight, nMax; double nMean, nPsnr; } files[] = {
        {1, 804, 752, 1, 0.53, 50.9},  {2, 804, 752, 2, 0.54, 50.8},  {3, 804, 752, 2, 0.58, 50.5},
        {4, 776, 752, 1, 0.51, 51.0},  {5, 796, 752, 2, 0.60, 50.4},  {6, 804, 748, 1, 0.57, 50.6},
        {7, 804, 748, 2, 0.78, 48.2},  {8, 804, 748, 2, 0.80, 48.0},  {9, 776, 748, 1, 0.62, 50.2},
        {10, 796, 748, 2, 0.68, 49.8}, {11, 392, 1000, 1, 0.52, 51.0}, {12, 412, 1000, 1, 0.57, 50.6},
        {13, 1572, 1000, 2, 0.69, 49.7}, {14, 1608, 1000, 1, 0.52, 51.0},
    };
    for (const auto& f : files) {
        const std::string stem = "fp-" + std::to_string(f.nFile);
        const auto stream = wsqtest::ReadBytes(folder / (stem + ".wsq"));
        const auto reference = wsqtest::ReadBytes(folder / (stem + ".nbis-dwsq.raw"));
        ASSERT_EQ(reference.size(), size_t(f.nWidth * f.nHeight)) << stem;
        const auto decoded = wsqtest::Decode(stream, reference.size());
        ASSERT_EQ(decoded.nResult, int64_t(reference.size())) << stem;
        EXPECT_EQ(decoded.nWidth, f.nWidth) << stem;
        EXPECT_EQ(decoded.nHeight, f.nHeight) << stem;
        int nMax = 0;
        double nSum = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            const int d = std::abs(int(decoded.pixels[i]) - int(reference[i]));
            nMax = std::max(nMax, d);
            nSum += d;
        }
        EXPECT_LE(nMax, f.nMax) << stem;
        EXPECT_LE(nSum / double(reference.size()), f.nMean) << stem;
        EXPECT_GE(wsqtest::Psnr(decoded.pixels, reference), f.nPsnr) << stem;
    }
}
