#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Encoder.h"
#include "GreyImage.h"
#include "RateControl.h"
#include "WsqTestSupport.h"

namespace {

// An attempt that answers from a script (the last entry repeats) and
// records the rates it was asked for.
struct ScriptedAttempts {
    struct Answer {
        int64_t nLength;
        bool bClamped;
    };
    std::vector<Answer> script;
    std::vector<int32_t> rates;

    WsqRateOutcome Run(int nMode, int64_t nPixels, int64_t nRatio100)
    {
        return WsqControlRate(nMode, nPixels, nRatio100, [this](int32_t nRate) {
            const Answer& a = script[std::min(rates.size(), script.size() - 1)];
            rates.push_back(nRate);
            return WsqAttemptResult{a.nLength, a.bClamped};
        });
    }
};

// 100000 pixels at ratio 15.00: the ratio's rate is 52428800 / 1500 = 34952.
// Ceiling: target 6666 bytes, first rate 34952 + 16384 = 51336.
// Band: target 6667, band 6333..7000, first rate 51336 (up to 250000 pixels).
constexpr int64_t PIXELS = 100000;
constexpr int64_t RATIO = 1500;

}  // namespace

// The rates tried, worked out by hand from each script: where each loop
// stops, how far each step goes and which rate the outcome reports.
TEST(WsqRateControl, StepsAndStopsFollowTheSizes)
{
    const struct {
        const char* pszName;
        int nMode;
        std::vector<ScriptedAttempts::Answer> script;
        std::vector<int32_t> rates;
        int64_t nLength;
    } cases[] = {
        {"ceiling: down by 3277 until at most the target", WSQ_RATE_MODE_CEILING,
         {{7000, false}, {6667, false}, {6666, false}}, {51336, 48059, 44782}, 6666},
        {"ceiling: a clamped attempt is the last", WSQ_RATE_MODE_CEILING, {{7000, false}, {6800, true}},
         {51336, 48059}, 6800},
        {"band: down while above, then up by 655 and 328 + 328 / i while below", WSQ_RATE_MODE_BAND,
         {{9000, false}, {7001, false}, {6000, false}, {6332, false}, {6333, false}},
         {51336, 48060, 45603, 46258, 46668}, 6333},
        {"band: the upper bound itself is inside", WSQ_RATE_MODE_BAND, {{7000, false}}, {51336}, 7000},
        // Clamped from the start, but only once the lowered rate 41372 is
        // below 1.2 x 34952 does the attempt at 43419 become the last.
        {"band: clamped near the ratio's rate", WSQ_RATE_MODE_BAND, {{9000, true}},
         {51336, 48060, 45603, 43419}, 9000},
        {"band: clamped while raising", WSQ_RATE_MODE_BAND, {{5000, false}, {5500, true}}, {51336, 51991}, 5500},
    };
    for (const auto& c : cases) {
        ScriptedAttempts attempts{c.script, {}};
        const WsqRateOutcome outcome = attempts.Run(c.nMode, PIXELS, RATIO);
        EXPECT_EQ(attempts.rates, c.rates) << c.pszName;
        EXPECT_EQ(outcome.nRate, c.rates.back()) << c.pszName;
        EXPECT_EQ(outcome.nLength, c.nLength) << c.pszName;
        EXPECT_EQ(outcome.nAttempts, int(c.rates.size())) << c.pszName;
    }
}

TEST(WsqRateControl, BothModesShareThirtyAttempts)
{
    ScriptedAttempts ceiling{{{7000, false}}, {}};
    WsqRateOutcome outcome = ceiling.Run(WSQ_RATE_MODE_CEILING, PIXELS, RATIO);
    EXPECT_EQ(outcome.nAttempts, 30);
    EXPECT_EQ(outcome.nRate, 51336 - 29 * 3277);  // the rate of the 30th attempt, not the one after it
    EXPECT_EQ(outcome.nLength, 7000);

    // Too large 29 times, then too small: the raising loop has no attempt
    // left.
    std::vector<ScriptedAttempts::Answer> script(29, {9000, false});
    script.push_back({5000, false});
    ScriptedAttempts band{script, {}};
    outcome = band.Run(WSQ_RATE_MODE_BAND, PIXELS, RATIO);
    EXPECT_EQ(outcome.nAttempts, 30);
    EXPECT_EQ(outcome.nRate, -2646);  // 51336 less 1638 + 1638 / i for i = 1..29
    EXPECT_EQ(outcome.nLength, 5000);
}

TEST(WsqRateControl, BandStartsHigherForLargerImages)
{
    const struct { int64_t nPixels; int32_t nFirstRate; } cases[] = {
        {250000, 34952 + 16384}, {250001, 34952 + 32768}, {1000001, 34952 + 49152}, {4000001, 34952 + 65536},
    };
    for (const auto& c : cases) {
        ScriptedAttempts attempts{{{c.nPixels * 100 / RATIO, false}}, {}};
        attempts.Run(WSQ_RATE_MODE_BAND, c.nPixels, RATIO);
        ASSERT_EQ(attempts.rates.size(), 1u) << c.nPixels;
        EXPECT_EQ(attempts.rates[0], c.nFirstRate) << c.nPixels;
    }
}

TEST(WsqRateControl, AFailedAttemptEndsTheLoop)
{
    for (int nMode : {WSQ_RATE_MODE_BAND, WSQ_RATE_MODE_CEILING}) {
        ScriptedAttempts attempts{{{9000, false}, {-133, false}}, {}};
        const WsqRateOutcome outcome = attempts.Run(nMode, PIXELS, RATIO);
        EXPECT_EQ(outcome.nLength, -133) << nMode;
        EXPECT_EQ(outcome.nAttempts, 2) << nMode;
    }
}

namespace {

WsqEncodeParams RateParams(int nWidth, int nHeight, int nMode, int nRatio, int nHundredths = 0)
{
    WsqEncodeParams params = wsqtest::PrintParams(nWidth, nHeight, nRatio);
    params.words[WsqEncodeParams::RATIO_HUNDREDTHS] = nHundredths;
    params.words[WsqEncodeParams::RATE_MODE] = nMode;
    params.words[WsqEncodeParams::FINAL_RATE_BITS] = -7;
    params.words[WsqEncodeParams::FINAL_RATE_HUNDREDTHS] = -7;
    return params;
}

struct TestImage {
    std::string name;
    int nWidth;
    int nHeight;
    std::vector<uint8_t> pixels;
};

std::vector<TestImage> RateTestImages()
{
    std::vector<TestImage> images = {{"ridges 300x300", 300, 300, wsqtest::RidgeImage(300, 300)},
                                     {"ridges 257x401", 257, 401, wsqtest::RidgeImage(257, 401, 7)}};
    const std::string root = TVR_DATA_DIR;
    if (!root.empty())
        for (const char* pszFile : {"fvc2002_DB1_B/101_1.tif", "fvc2002_DB2_B/105_3.tif"})
            if (auto image = LoadGreyImage(std::filesystem::path(root) / "fingerprints" / pszFile))
                images.push_back({pszFile, image->nWidth, image->nHeight, std::move(image->pixels)});
    return images;
}

}  // namespace

// Real images at everyday ratios: each mode lands on its target, and the
// stream decodes to an image close to the source image.
TEST(WsqRateControl, StreamsMeetTheirTargetAndDecode)
{
    for (const TestImage& image : RateTestImages())
        for (int nRatio : {10, 15, 20})
            for (int nMode : {WSQ_RATE_MODE_BAND, WSQ_RATE_MODE_CEILING}) {
                const std::string what = image.name + " ratio " + std::to_string(nRatio) + " mode " + std::to_string(nMode);
                std::vector<uint8_t> out(image.pixels.size());
                WsqEncodeParams params = RateParams(image.nWidth, image.nHeight, nMode, nRatio);
                const int64_t nLength = wsq_comp_ti(image.pixels.data(), out, params, nullptr);
                ASSERT_GT(nLength, 0) << what;
                const int64_t nTarget = int64_t(image.pixels.size()) * 100 / (100 * nRatio);
                if (nMode == WSQ_RATE_MODE_CEILING) {
                    EXPECT_LE(nLength, nTarget) << what;
                    EXPECT_GT(nLength, nTarget / 2) << what;  // not overshooting down either
                } else {
                    EXPECT_GE(nLength, 95 * (nTarget + 1) / 100) << what;
                    EXPECT_LE(nLength, 105 * (nTarget + 1) / 100) << what;
                }
                out.resize(size_t(nLength));
                const auto decoded = wsqtest::Decode(out);
                ASSERT_EQ(decoded.nResult, int64_t(image.pixels.size())) << what;
                // The noisy synthetic ridges lose more than real prints do
                // at the higher ratios (the benchmark reports the figures).
                EXPECT_GT(wsqtest::Psnr(image.pixels, decoded.pixels), nRatio == 10 ? 32.0 : 25.0) << what;
            }
}

// Words 17 and 18 carry the rate the returned stream was written at, and an
// earlier, longer attempt leaves nothing behind the stream.
TEST(WsqRateControl, RecordsTheRateOfTheStreamReturned)
{
    const int nSide = 300;
    const auto pixels = wsqtest::RidgeImage(nSide, nSide);
    const int64_t nTarget = int64_t(nSide) * nSide / 20;
    constexpr uint8_t POISON = 0xA5;
    std::vector<uint8_t> out(pixels.size(), POISON);
    WsqEncodeParams params = RateParams(nSide, nSide, WSQ_RATE_MODE_CEILING, 20);
    const int64_t nLength = wsq_comp_ti(pixels.data(), out, params, nullptr);
    ASSERT_GT(nLength, 0);

    // The same schedule by hand: the first rate whose stream fits.
    CWsqEncoding encoding;
    std::vector<uint8_t> first(pixels.size()), expected(pixels.size());
    ASSERT_EQ(encoding.Prepare(pixels.data(), expected, params, nullptr), 0);
    const int32_t nFirstRate = 52428800 / 2000 + 16384;
    const int64_t nFirstLength = encoding.Encode(nFirstRate, first, false).nLength;
    ASSERT_GT(nFirstLength, nTarget) << "the test needs more than one attempt";
    int32_t nRate = nFirstRate;
    int64_t nExpected = nFirstLength;
    while (nExpected > nTarget) {
        nRate -= 3277;
        nExpected = encoding.Encode(nRate, expected, false).nLength;
    }
    ASSERT_EQ(nLength, nExpected);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + nLength, expected.begin()));
    EXPECT_EQ(params.words[WsqEncodeParams::FINAL_RATE_BITS], nRate / 65536);
    EXPECT_EQ(params.words[WsqEncodeParams::FINAL_RATE_HUNDREDTHS], (nRate % 65536) * 100 / 65536);

    EXPECT_TRUE(std::all_of(out.begin() + nLength, out.begin() + nFirstLength, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(out.begin() + nFirstLength, out.end(), [](uint8_t b) { return b == POISON; }));
}

// The buffer bounds every attempt: one that would not fit is just too long,
// and only a last stream that does not fit fails.
TEST(WsqRateControl, OutputTooSmallForEarlyAttemptsOnly)
{
    const int nSide = 300;
    const auto pixels = wsqtest::RidgeImage(nSide, nSide);
    const size_t nTarget = size_t(nSide) * nSide / 20;
    constexpr uint8_t GUARD = 0x5A;
    for (size_t nCapacity : {nTarget, nTarget / 2}) {
        std::vector<uint8_t> out(nCapacity + 64, GUARD);
        WsqEncodeParams params = RateParams(nSide, nSide, WSQ_RATE_MODE_CEILING, 20);
        const int64_t nLength = wsq_comp_ti(pixels.data(), std::span(out).first(nCapacity), params, nullptr);
        if (nCapacity == nTarget) {
            EXPECT_GT(nLength, 0);
            EXPECT_LE(nLength, int64_t(nTarget));
            EXPECT_EQ(wsqtest::Decode({out.begin(), out.begin() + nLength}).nResult, nSide * nSide);
        } else {
            EXPECT_EQ(nLength, -135);
        }
        EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(nCapacity), out.end(), [](uint8_t b) { return b == GUARD; }));
    }
}

TEST(WsqRateControl, RateModesNeedAPositiveRatio)
{
    const auto pixels = wsqtest::RidgeImage(64, 64);
    std::vector<uint8_t> out(64 * 64 * 2);
    const struct { int nMode, nRatio, nHundredths; int64_t nCode; } cases[] = {
        {WSQ_RATE_MODE_BAND, 0, 0, -106}, {WSQ_RATE_MODE_CEILING, 0, 0, -106}, {WSQ_RATE_MODE_CEILING, -1, 50, -106},
        {1, 0, 0, 1},  // the single pass takes its default rate
        {WSQ_RATE_MODE_CEILING, 0, 1, 1},  // ratio 0.01: 800 bits per pixel asked, the quantiser clamps
    };
    for (const auto& c : cases) {
        WsqEncodeParams params = RateParams(64, 64, c.nMode, c.nRatio, c.nHundredths);
        testing::internal::CaptureStdout();
        const int64_t n = wsq_comp_ti(pixels.data(), out, params, nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.nCode < 0) {
            EXPECT_EQ(n, c.nCode) << c.nMode << " " << c.nRatio << "." << c.nHundredths;
            EXPECT_NE(printed.find("compression subroutine error message:"), std::string::npos);
        } else {
            EXPECT_GT(n, 0) << c.nMode << " " << c.nRatio << "." << c.nHundredths;
        }
    }
}
