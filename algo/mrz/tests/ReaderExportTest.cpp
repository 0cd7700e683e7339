// The exports of both readers as a caller sees them, with the model files
// the build copies next to the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <filesystem>
#include <vector>

#include "MrzCore.h"
#include "MrzRender.h"
#include "MrzScan.h"
#include "core/WinTypes.h"

namespace {

// True only when both EIGEN.DAT and batch_templet.dat sit in TVR_BIN_DIR; the reader tests skip
// rather than fail without them.
bool ModelsBesideProgram()
{
    return std::filesystem::exists(std::filesystem::path(TVR_BIN_DIR) / "EIGEN.DAT") &&
           std::filesystem::exists(std::filesystem::path(TVR_BIN_DIR) / "batch_templet.dat");
}

struct ReadOutcome {
    int nResult = 0;
    std::string line2, line1;
};

// The frames vector must outlive the call, since only raw pointers to each frame's pixels are
// handed over.
ReadOutcome ReadFrames(std::vector<std::vector<BYTE>>& frames, int nWidth, int nHeight)
{
    std::vector<unsigned char*> pointers;
    for (auto& frame : frames) pointers.push_back(frame.data());
    char szLine2[64], szLine1[64];
    // Both buffers start as 0xA5 so that any byte the reader writes past the allowed 45 shows up
    // as a changed sentinel.
    std::memset(szLine2, 0xA5, sizeof(szLine2));
    std::memset(szLine1, 0xA5, sizeof(szLine1));
    ReadOutcome outcome;
    // Zero means a read, -1 a failure, as the tests below expect.
    outcome.nResult = TavrinReadMRZFunction(pointers.data(), int(pointers.size()), nWidth, nHeight, szLine2, szLine1);
    // Never more than 44 characters and the terminator.
    EXPECT_EQ(static_cast<unsigned char>(szLine2[45]), 0xA5);
    EXPECT_EQ(static_cast<unsigned char>(szLine1[45]), 0xA5);
    // A terminator must lie within the first 45 bytes, so the copies into std::string below stop
    // inside the checked range.
    EXPECT_NE(std::memchr(szLine2, 0, 45), nullptr);
    EXPECT_NE(std::memchr(szLine1, 0, 45), nullptr);
    outcome.line2 = szLine2;
    outcome.line1 = szLine1;
    return outcome;
}

// Each test starts from a successful init and ends with an exit, so no state carries from one test
// to the next.
class MrzScanReader : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ModelsBesideProgram()) GTEST_SKIP() << "model files not built";
        ASSERT_EQ(TavrinMrzInit(), 0);
    }
    void TearDown() override { TavrinMrzExit(); }
};

}  // namespace

// "L898902C36" holds its check digit and "C37" does not. In the image cases the left band counts
// as dark at 24 but not at 25, and a right band at 25 counts as not dark. Images smaller than the
// sample rows and a null image both give 0.
TEST(MrzScanExports, CheckAndImageTypeNeedNoModel)
{
    EXPECT_EQ(TavrinMrzCheck("L898902C36", 10), 0);
    EXPECT_EQ(TavrinMrzCheck("L898902C37", 10), -1);
    const struct {
        BYTE byLeft, byRight;
        int nExpected;
    } cases[] = {{0, 255, 2}, {0, 0, 3}, {255, 0, 1}, {24, 25, 2}, {25, 255, 0}};
    for (const auto& c : cases) {
        std::vector<BYTE> image(520 * 280, 200);
        for (int y = 0; y < 280; ++y) {
            for (int x = 20; x < 40; ++x) image[size_t(y) * 520 + x] = c.byLeft;
            for (int x = 501; x < 520; ++x) image[size_t(y) * 520 + x] = c.byRight;
        }
        EXPECT_EQ(TavrinEstimateMRZImageType(image.data(), 520, 280), c.nExpected) << int(c.byLeft);
    }
    std::vector<BYTE> tiny(4, 0);
    EXPECT_EQ(TavrinEstimateMRZImageType(tiny.data(), 2, 2), 0);
    EXPECT_EQ(TavrinEstimateMRZImageType(nullptr, 520, 280), 0);
}

TEST(MrzScanExports, ReadBeforeInitFails)
{
    // Exit first, so nothing set up by an earlier test is left in place; a read without init must
    // fail and still hand back an empty line.
    TavrinMrzExit();
    std::vector<std::vector<BYTE>> frames(1, std::vector<BYTE>(520 * 280, 200));
    const ReadOutcome outcome = ReadFrames(frames, 520, 280);
    EXPECT_EQ(outcome.nResult, -1);
    EXPECT_EQ(outcome.line2, "");
}

TEST_F(MrzScanReader, InitTwiceAndAgainAfterExit)
{
    EXPECT_EQ(TavrinMrzInit(), 0);
    EXPECT_EQ(TavrinMrzExit(), 0);
    EXPECT_EQ(TavrinMrzExit(), 0);
    EXPECT_EQ(TavrinMrzInit(), 0);
}

TEST_F(MrzScanReader, HostileFramesReadNothing)
{
    const struct {
        int w, h;
        BYTE by;
    } cases[] = {{1, 1, 0}, {3, 300, 0}, {520, 208, 0}, {520, 280, 0}, {520, 280, 255}, {520, 280, 128}, {2000, 209, 30}};
    for (const auto& c : cases) {
        std::vector<std::vector<BYTE>> frames(3, std::vector<BYTE>(size_t(c.w) * size_t(c.h), c.by));
        const ReadOutcome outcome = ReadFrames(frames, c.w, c.h);
        EXPECT_EQ(outcome.nResult, -1) << c.w << " x " << c.h;
        EXPECT_EQ(outcome.line2, "");
    }
    char szLine2[45], szLine1[45];
    // A null frame array, a null frame pointer, zero frames and a negative width each give -1.
    EXPECT_EQ(TavrinReadMRZFunction(nullptr, 1, 520, 280, szLine2, szLine1), -1);
    unsigned char* pNull = nullptr;
    EXPECT_EQ(TavrinReadMRZFunction(&pNull, 1, 520, 280, szLine2, szLine1), -1);
    std::vector<BYTE> frame(520 * 280, 200);
    unsigned char* pFrame = frame.data();
    EXPECT_EQ(TavrinReadMRZFunction(&pFrame, 0, 520, 280, szLine2, szLine1), -1);
    EXPECT_EQ(TavrinReadMRZFunction(&pFrame, 1, -520, 280, szLine2, szLine1), -1);
}

TEST_F(MrzScanReader, NoiseAndBlobsReadNothing)
{
    // Grey noise with dark and light rectangles of character size and
    // larger: every stage runs on them, none may read a zone.
    std::mt19937 rng(11);
    for (int nCase = 0; nCase < 4; ++nCase) {
        std::vector<std::vector<BYTE>> frames(3, std::vector<BYTE>(520 * 280));
        for (auto& frame : frames) {
            const int nBase = int(rng() % 256);
            // Each frame gets its own base level with noise of plus or minus 30, clamped to
            // 0..255.
            for (BYTE& by : frame) by = BYTE(std::clamp(nBase + int(rng() % 61) - 30, 0, 255));
            // Up to 79 rectangles, 5..44 wide and 5..54 high, clipped at the frame's edges.
            for (int k = int(rng() % 80); k > 0; --k) {
                const int x0 = int(rng() % 520), y0 = int(rng() % 280);
                const int w = 5 + int(rng() % 40), h = 5 + int(rng() % 50);
                const BYTE by = BYTE(rng() % 256);
                for (int y = y0; y < std::min(280, y0 + h); ++y)
                    for (int x = x0; x < std::min(520, x0 + w); ++x) frame[size_t(y) * 520 + size_t(x)] = by;
            }
        }
        EXPECT_EQ(ReadFrames(frames, 520, 280).nResult, -1) << nCase;
        char szResult[89];
        // The single-image reader gets the first frame of each case and must fail as well.
        EXPECT_EQ(Passport_MRZ(frames[0].data(), 520, 280, szResult), -1) << nCase;
    }
}

TEST_F(MrzScanReader, ReadsACleanSwipe)
{
    ASSERT_TRUE(MrzFontAvailable());
    std::mt19937 rng(2024);
    // The two swipes differ in their text and in the render seed, 77 and then 78.
    for (int nSwipe = 0; nSwipe < 2; ++nSwipe) {
        const MrzText text = RandomTd3Text(rng);
        const std::vector<GreyPicture> pictures = RenderSwipe(text, PrintStyle{}, SwipeStyle{}, 77u + unsigned(nSwipe));
        std::vector<std::vector<BYTE>> frames;
        for (const GreyPicture& picture : pictures) frames.push_back(picture.pixels);
        const ReadOutcome outcome = ReadFrames(frames, 520, 280);
        EXPECT_EQ(outcome.nResult, 0) << text.line1 << "\n" << text.line2;
        EXPECT_EQ(outcome.line2, text.line2);
        EXPECT_EQ(outcome.line1, text.line1);
    }
}

TEST(MrzCoreExport, ReadsACleanImage)
{
    if (!ModelsBesideProgram()) GTEST_SKIP() << "model files not built";
    ASSERT_TRUE(MrzFontAvailable());
    std::mt19937 rng(99);
    const MrzText text = RandomTd3Text(rng);
    PrintStyle style;
    style.dEm = 40.0;
    style.dPitch = 29.0;
    style.dLineSpacing = 56.0;
    GreyPicture picture = RenderMrzPage(text, style, 40, 40, 5);
    char szResult[100];
    std::memset(szResult, 0xA5, sizeof(szResult));
    ASSERT_EQ(Passport_MRZ(picture.pixels.data(), picture.nWidth, picture.nHeight, szResult), 0);
    EXPECT_EQ(szResult[88], '\0');
    EXPECT_EQ(static_cast<unsigned char>(szResult[89]), 0xA5);
    EXPECT_EQ(std::string(szResult, 44), text.line1);
    EXPECT_EQ(std::string(szResult + 44, 44), text.line2);
}

TEST(MrzCoreExport, HostileImagesFail)
{
    if (!ModelsBesideProgram()) GTEST_SKIP() << "model files not built";
    char szResult[89];
    std::vector<BYTE> black(1400 * 300, 0);
    // An all-black page, a 1 by 1 image, a null image and a null result buffer each give -1.
    EXPECT_EQ(Passport_MRZ(black.data(), 1400, 300, szResult), -1);
    EXPECT_EQ(Passport_MRZ(black.data(), 1, 1, szResult), -1);
    EXPECT_EQ(Passport_MRZ(nullptr, 1400, 300, szResult), -1);
    EXPECT_EQ(Passport_MRZ(black.data(), 1400, 300, nullptr), -1);
}
