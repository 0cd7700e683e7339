// The MRZ entries end to end: a swipe of a rendered passport zone read
// through the SDK with the reader's model beside the test program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Identify.h"
#include "MrzRender.h"

namespace {

bool ModelBesideProgram()
{
    // Looks for EIGEN.DAT in the directory TVR_BIN_DIR names; the fixture skips rather than fails
    // when it is absent.
    return std::filesystem::exists(std::filesystem::path(TVR_BIN_DIR) / "EIGEN.DAT");
}

// Each test starts with MRZ_Init having returned 0, and TearDown calls MRZ_Exit after it, so a
// test that releases the model itself must initialise again before it ends.
class MrzEntries : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ModelBesideProgram()) GTEST_SKIP() << "the MRZ model is not built";
        if (!MrzFontAvailable()) GTEST_SKIP() << "no OCR-B font to print a zone with";
        ASSERT_EQ(MRZ_Init(), 0);
    }
    void TearDown() override { MRZ_Exit(); }
};

// frames own the pixel buffers and pointers holds each frame's data(), the array form the parse
// calls take; a copied Swipe would still point into the original's frames.
struct Swipe {
    MrzText text;
    std::vector<std::vector<unsigned char>> frames;
    std::vector<unsigned char*> pointers;
};

// The seed feeds both the mt19937 that draws the TD3 text and RenderSwipe, and text keeps the
// lines the reader is expected to return.
Swipe RenderedSwipe(uint32_t nSeed)
{
    std::mt19937 rng(nSeed);
    Swipe swipe;
    swipe.text = RandomTd3Text(rng);
    for (const GreyPicture& picture : RenderSwipe(swipe.text, PrintStyle{}, SwipeStyle{}, nSeed))
        swipe.frames.push_back(picture.pixels);
    // Pointers are collected in a second pass, once every frame is in place.
    for (auto& frame : swipe.frames) swipe.pointers.push_back(frame.data());
    return swipe;
}

}  // namespace

TEST_F(MrzEntries, BothFormsReadARenderedSwipe)
{
    Swipe swipe = RenderedSwipe(31);
    // Runs the same swipe through the six-argument entry and the nine-argument one, the latter
    // with a zeroed reserved buffer and zeros for its last two arguments; both must return 0 and
    // the rendered lines.
    for (bool bNineArguments : {false, true}) {
        char szLine2[64], szLine1[64];
        // A non-zero fill, so the string compares only pass if the reader writes its own
        // terminators, and any byte it never touches keeps 0x5A.
        std::memset(szLine2, 0x5A, sizeof(szLine2));
        std::memset(szLine1, 0x5A, sizeof(szLine1));
        char reserved[256] = {};
        const int nResult =
            bNineArguments
                ? MRZ_ParseImages2(swipe.pointers.data(), int(swipe.pointers.size()), 520, 280, szLine2, szLine1,
                                   reserved, 0, 0)
                : MRZ_ParseImages(swipe.pointers.data(), int(swipe.pointers.size()), 520, 280, szLine2, szLine1);
        EXPECT_EQ(nResult, 0) << "nine arguments: " << bNineArguments;
        EXPECT_EQ(std::string(szLine2), swipe.text.line2);
        EXPECT_EQ(std::string(szLine1), swipe.text.line1);
        // Byte 45 of the second line's buffer must keep the fill, so the reader writes nothing
        // past index 44.
        EXPECT_EQ(szLine2[45], '\x5A');
        // The check digits of the line read hold.
        EXPECT_EQ(MRZ_Check(szLine2, 10), 0);
    }
}

TEST_F(MrzEntries, ReadsNothingOnceTheModelIsReleased)
{
    Swipe swipe = RenderedSwipe(32);
    // Releases the model the fixture loaded; the parse after it must return -1 and leave the
    // second line as an empty string.
    EXPECT_EQ(MRZ_Exit(), 0);
    char szLine2[45], szLine1[45];
    EXPECT_EQ(MRZ_ParseImages(swipe.pointers.data(), int(swipe.pointers.size()), 520, 280, szLine2, szLine1), -1);
    EXPECT_STREQ(szLine2, "");
    // Initialising again restores reading, and leaves a model for TearDown's MRZ_Exit.
    EXPECT_EQ(MRZ_Init(), 0);
    EXPECT_EQ(MRZ_ParseImages(swipe.pointers.data(), int(swipe.pointers.size()), 520, 280, szLine2, szLine1), 0);
}

TEST(MrzEntriesWithoutModel, ChecksAndEstimatesPassStraightThrough)
{
    // ICAO 9303's specimen document number and its check digit.
    EXPECT_EQ(MRZ_Check("L898902C36", 10), 0);
    // Changing the check digit from 6 to 7, or lower-casing the C, makes the check return -1.
    EXPECT_EQ(MRZ_Check("L898902C37", 10), -1);
    EXPECT_EQ(MRZ_Check("L898902c36", 10), -1);

    // A 520 by 280 frame of grey 200; a dark band over columns 20 to 39 gives type 2, and a second
    // band over columns 501 to 519, at the right edge, gives type 3.
    std::vector<unsigned char> frame(520 * 280, 200);
    for (int y = 0; y < 280; ++y)
        for (int x = 20; x < 40; ++x) frame[size_t(y) * 520 + size_t(x)] = 0;
    EXPECT_EQ(MRZ_EstimateImageType(frame.data(), 520, 280), 2);
    for (int y = 0; y < 280; ++y)
        for (int x = 501; x < 520; ++x) frame[size_t(y) * 520 + size_t(x)] = 0;
    EXPECT_EQ(MRZ_EstimateImageType(frame.data(), 520, 280), 3);

    // No fixture runs in this test, so MRZ_Init has not been called here, and the decode returns
    // -1.
    EXPECT_EQ(PASSPORT_DecodeMRZToString(), -1);
}
