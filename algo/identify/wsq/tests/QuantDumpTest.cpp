#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Encoder.h"
#include "StreamParser.h"
#include "WsqTestSupport.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;

namespace {

class WsqQuantDump : public TerminalTest
{
protected:
    // Encodes a 200 x 160 ridge image with word 10 and the rate mode given;
    // returns the stream, and what was printed in printed.
    std::vector<uint8_t> Encode(int nDump, int nMode = 0, int nRatio = 15)
    {
        const auto pixels = wsqtest::RidgeImage(200, 160);
        std::vector<uint8_t> out(pixels.size());
        WsqEncodeParams params;
        params.words[WsqEncodeParams::HEIGHT] = 160;
        params.words[WsqEncodeParams::WIDTH] = 200;
        params.words[WsqEncodeParams::WHITE] = 255;
        params.words[WsqEncodeParams::RATIO] = nRatio;
        params.words[WsqEncodeParams::DEFAULT_RATE] = nDump;
        params.words[WsqEncodeParams::RATE_MODE] = nMode;
        testing::internal::CaptureStdout();
        const int64_t nLength = wsq_comp_ti(pixels.data(), out, params, nullptr);
        printed = testing::internal::GetCapturedStdout();
        EXPECT_GT(nLength, 0);
        out.resize(size_t(std::max<int64_t>(nLength, 0)));
        return out;
    }

    std::string printed;
};

// The indices the stream carries, as the decoder reads them.
std::vector<int32_t> StreamIndices(const std::vector<uint8_t>& stream)
{
    std::vector<WsqMarker> markers;
    EXPECT_EQ(WsqScanMarkers(stream, markers), 0);
    std::vector<int32_t> indices(200 * 160);
    WsqFrame frame;
    const int64_t n = WsqParseSegments(stream, markers, indices, indices.size(), frame);
    EXPECT_GT(n, 0);
    indices.resize(size_t(std::max<int64_t>(n, 0)));
    return indices;
}

// The bin widths of the stream's quantisation table.
std::vector<double> StreamBinWidths(const std::vector<uint8_t>& stream)
{
    std::vector<double> widths;
    for (const auto& segment : wsqtest::SplitSegments(stream)) {
        if (segment.nMarker != 0xA5) continue;
        for (size_t k = 0; k < 64; ++k) {
            const size_t p = 3 + 6 * k;  // after the bin centre; Q then Z, each a scale byte and 16 bits
            const int nValue = (segment.body[p + 1] << 8) | segment.body[p + 2];
            widths.push_back(nValue / std::pow(10.0, segment.body[p]));
        }
    }
    return widths;
}

std::vector<uint8_t> ReadHostFile(const fs::path& path) { return wsqtest::ReadBytes(path); }

}  // namespace

// The dump holds what the stream holds: every index, and every bin width to
// three decimals, checked against the stream as the decoder reads it.
TEST_F(WsqQuantDump, FilesHoldTheIndicesAndBinWidthsOfTheStream)
{
    for (int nDump : {75, 225}) {
        fs::remove(Host("index.data"));
        fs::remove(Host("binwidth.data"));
        // Ratio 0 lets word 10 choose the rate: 225 gives 2.25 bits per pixel.
        const auto stream = Encode(nDump, 0, 0);
        EXPECT_EQ(printed, "");

        const auto indices = StreamIndices(stream);
        const auto bytes = ReadHostFile(Host("index.data"));
        ASSERT_EQ(bytes.size(), indices.size() * 4) << nDump;
        std::vector<int32_t> dumped(indices.size());
        std::memcpy(dumped.data(), bytes.data(), bytes.size());
        EXPECT_EQ(dumped, indices) << nDump;

        const auto widths = StreamBinWidths(stream);
        ASSERT_EQ(widths.size(), 64u);
        std::ifstream text(Host("binwidth.data"));
        std::string line;
        size_t k = 0;
        for (; std::getline(text, line); ++k) {
            ASSERT_LT(k, 64u);
            int nWhole = -1;
            int nThousandths = -1;
            char szRest[4] = {};
            ASSERT_EQ(std::sscanf(line.c_str(), "%d.%3d%3s", &nWhole, &nThousandths, szRest), 2) << line;
            ASSERT_EQ(line.size(), line.find('.') + 4) << line;
            // Truncated to thousandths in the file, rounded to the stream's digits there.
            EXPECT_NEAR(nWhole + nThousandths / 1000.0, widths[k], 0.0011) << "subband " << k << ": " << line;
        }
        EXPECT_EQ(k, 64u);
    }
}

TEST_F(WsqQuantDump, OnlyTheSinglePassWithWord10Dumps)
{
    for (const auto& c : std::vector<std::pair<int, int>>{{0, 0}, {74, 0}, {226, 0}, {75, 2}, {225, 3}}) {
        Encode(c.first, c.second);
        EXPECT_FALSE(fs::exists(Host("index.data"))) << c.first << " mode " << c.second;
        EXPECT_FALSE(fs::exists(Host("binwidth.data"))) << c.first << " mode " << c.second;
    }
}

// The files go to the terminal's root folder, whatever the process's current
// folder; one that cannot be made is reported and left out.
TEST_F(WsqQuantDump, WrittenInsideTheRootOrReportedAndSkipped)
{
    const fs::path cwd = fs::current_path();
    const fs::path elsewhere = MakeTemporaryRoot();
    fs::current_path(elsewhere);
    Encode(75);
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(Host("index.data")));
    EXPECT_TRUE(fs::exists(Host("binwidth.data")));
    EXPECT_FALSE(fs::exists(elsewhere / "index.data"));
    EXPECT_FALSE(fs::exists(elsewhere / "binwidth.data"));
    fs::remove_all(elsewhere);

    const struct { const char* pszBlocked; const char* pszMessage; const char* pszWritten; } cases[] = {
        {"index.data", "Can't open index data file.\n", "binwidth.data"},
        {"binwidth.data", "Can't open binwidth file.\n", "index.data"},
    };
    for (const auto& c : cases) {
        fs::remove_all(Host("index.data"));
        fs::remove_all(Host("binwidth.data"));
        fs::create_directory(Host(c.pszBlocked));  // a folder of that name: the file cannot be opened
        const auto stream = Encode(225);
        EXPECT_EQ(printed, c.pszMessage);
        EXPECT_GT(fs::file_size(Host(c.pszWritten)), 0u) << c.pszWritten;
        EXPECT_EQ(wsqtest::Decode(stream).nResult, 200 * 160) << "the encoding went on";
    }
}
