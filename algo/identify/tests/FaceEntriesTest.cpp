// The face entries end to end: set-up from the trained model files the
// build puts beside the libraries, then detection, extraction and
// verification on photographs of people the models were not trained on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "GreyImage.h"
#include "Identify.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path FACES = fs::path(TVR_DATA_DIR) / "faces";
const fs::path BIN = TVR_BIN_DIR;
constexpr int MIN_FACE = 20;

bool HaveFacesAndModels()
{
    // All three must be present: a non-empty data directory, the cropped faces folder, and both
    // model files in the binary directory.
    return !std::string(TVR_DATA_DIR).empty() && fs::exists(FACES / "yaleb_cropped") &&
           fs::exists(BIN / "TavrinData1.dat") && fs::exists(BIN / "TavrinData2.dat");
}

// A photograph on a grey camera frame, scaled by nScale.
GreyImage Framed(const GreyImage& face, int nScale, int nWidth, int nHeight, int nLeft, int nTop)
{
    // The frame is filled with grey 128 first. The face is then copied by nearest neighbour, so
    // with nScale 2 output column 5 reads face column 2. Copying stops at the frame's right and
    // bottom edges.
    GreyImage out;
    out.nWidth = nWidth;
    out.nHeight = nHeight;
    out.pixels.assign(size_t(nWidth) * size_t(nHeight), 128);
    for (int y = 0; y < face.nHeight * nScale && nTop + y < nHeight; ++y)
        for (int x = 0; x < face.nWidth * nScale && nLeft + x < nWidth; ++x)
            out.pixels[size_t(nTop + y) * size_t(nWidth) + size_t(nLeft + x)] = face.At(x / nScale, y / nScale);
    return out;
}

GreyImage YaleFrame(const char* pszName)
{
    // On a failed load the test is marked failed, and an empty image is returned instead of
    // aborting.
    const std::optional<GreyImage> face = LoadGreyImage(FACES / "yaleb_cropped" / pszName);
    EXPECT_TRUE(face) << pszName;
    return face ? Framed(*face, 1, 320, 260, 60, 30) : GreyImage{};
}

class FaceEntries : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveFacesAndModels()) GTEST_SKIP() << "no face data or no trained models";
        // The model directory is passed with a trailing slash. The largest template size can only
        // be asked for after this set-up succeeds.
        ASSERT_EQ(FACE_InitFaceSdk((BIN.string() + "/").c_str()), 0);
        m_nMaxSize = FACE_GetMaxFeatureSize();
        ASSERT_GT(m_nMaxSize, 0);
    }
    void TearDown() override { FACE_Exit(); }

    // nSize goes in as the buffer's capacity and comes back as the length written. A negative
    // result is clamped to 0 before the resize, so it cannot become a huge size_t.
    std::vector<unsigned char> Extract(const GreyImage& image)
    {
        std::vector<unsigned char> feature(static_cast<size_t>(m_nMaxSize));
        int nSize = m_nMaxSize;
        EXPECT_EQ(FACE_ExtractFeature(image.pixels.data(), image.nWidth, image.nHeight, 8, feature.data(), &nSize,
                                      MIN_FACE),
                  0);
        EXPECT_GT(nSize, 0);
        EXPECT_LE(nSize, m_nMaxSize);
        feature.resize(size_t(std::max(nSize, 0)));
        return feature;
    }

    int m_nMaxSize = 0;
};

}  // namespace

TEST_F(FaceEntries, DetectsAFaceInGreyAndColourFrames)
{
    const GreyImage frame = YaleFrame("yaleB08_P00A+000E+00.png");
    EXPECT_EQ(FACE_DetectFace(frame.pixels.data(), frame.nWidth, frame.nHeight, 8, MIN_FACE), 0);

    // The same face low in a tall colour frame: read as one byte a pixel,
    // the first third of the buffer would hold no face at all.
    const std::optional<GreyImage> face = LoadGreyImage(FACES / "yaleb_cropped" / "yaleB08_P00A+000E+00.png");
    ASSERT_TRUE(face);
    // The 240 by 480 frame puts the face at row 260, below the first third of the buffer. Each
    // grey pixel is then copied into three bytes to make a 24-bit image.
    const GreyImage tall = Framed(*face, 1, 240, 480, 36, 260);
    std::vector<unsigned char> colour(tall.pixels.size() * 3);
    for (size_t i = 0; i < tall.pixels.size(); ++i)
        colour[3 * i] = colour[3 * i + 1] = colour[3 * i + 2] = tall.pixels[i];
    EXPECT_EQ(FACE_DetectFace(colour.data(), tall.nWidth, tall.nHeight, 24, MIN_FACE), 0);

    const std::vector<unsigned char> flat(320 * 240, 128);
    // A flat frame gives -4, the no-face code, which differs from the -1 given for bad arguments.
    EXPECT_EQ(FACE_DetectFace(flat.data(), 320, 240, 8, MIN_FACE), -4);
}

TEST_F(FaceEntries, RefusesShapesTheHeaderCannotCarry)
{
    const std::vector<unsigned char> image(64 * 64, 128);
    std::vector<unsigned char> feature(size_t(m_nMaxSize), 0xA5);
    const struct {
        int nWidth, nHeight, nBits;
    } cases[] = {{0, 64, 8},    {64, 0, 8},    {-64, 64, 8}, {64, -1, 8},
                 {65536, 1, 8}, {1, 70000, 8}, {64, 64, 1},  {64, 64, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(FACE_DetectFace(image.data(), c.nWidth, c.nHeight, c.nBits, MIN_FACE), -1)
            << c.nWidth << " x " << c.nHeight << " x " << c.nBits;
        int nSize = m_nMaxSize;
        EXPECT_EQ(FACE_ExtractFeature(image.data(), c.nWidth, c.nHeight, c.nBits, feature.data(), &nSize, MIN_FACE),
                  -1);
        EXPECT_EQ(nSize, m_nMaxSize);
    }
    // A null image is the engine's to report.
    EXPECT_EQ(FACE_DetectFace(nullptr, 64, 64, 8, MIN_FACE), -5);
}

TEST_F(FaceEntries, ExtractionNeedsRoomForTheLargestTemplate)
{
    const GreyImage frame = YaleFrame("yaleB04_P00A+000E+00.png");
    // Eight guard bytes past the largest template, together with the 0xA5 fill, reveal any write
    // beyond the allowed length.
    std::vector<unsigned char> feature(size_t(m_nMaxSize) + 8, 0xA5);

    // A capacity one byte below the largest template is refused before any extraction, leaving
    // both the buffer and nSize unchanged.
    int nSize = m_nMaxSize - 1;
    EXPECT_EQ(FACE_ExtractFeature(frame.pixels.data(), frame.nWidth, frame.nHeight, 8, feature.data(), &nSize,
                                  MIN_FACE),
              -1);
    EXPECT_EQ(nSize, m_nMaxSize - 1);
    EXPECT_TRUE(std::all_of(feature.begin(), feature.end(), [](unsigned char b) { return b == 0xA5; }));
    EXPECT_EQ(FACE_ExtractFeature(frame.pixels.data(), frame.nWidth, frame.nHeight, 8, nullptr, &nSize, MIN_FACE), -1);
    EXPECT_EQ(FACE_ExtractFeature(frame.pixels.data(), frame.nWidth, frame.nHeight, 8, feature.data(), nullptr,
                                  MIN_FACE),
              -1);

    nSize = m_nMaxSize;
    ASSERT_EQ(FACE_ExtractFeature(frame.pixels.data(), frame.nWidth, frame.nHeight, 8, feature.data(), &nSize,
                                  MIN_FACE),
              0);
    EXPECT_GT(nSize, 0);
    EXPECT_LE(nSize, m_nMaxSize);
    // Nothing beyond the largest template is ever written.
    for (size_t i = size_t(m_nMaxSize); i < feature.size(); ++i) EXPECT_EQ(feature[i], 0xA5);

    // No face: the engine's code, and the length it left.
    const std::vector<unsigned char> flat(320 * 240, 128);
    nSize = m_nMaxSize;
    // Only a negative result is required here; its exact value is left to the engine.
    EXPECT_LT(FACE_ExtractFeature(flat.data(), 320, 240, 8, feature.data(), &nSize, MIN_FACE), 0);
}

TEST_F(FaceEntries, VerificationTellsPeopleApart)
{
    // Two lightings of one held-out person against another held-out person.
    const std::vector<unsigned char> a1 = Extract(YaleFrame("yaleB08_P00A+000E+00.png"));
    const std::vector<unsigned char> a2 = Extract(YaleFrame("yaleB08_P00A+010E+00.png"));
    const std::vector<unsigned char> b1 = Extract(YaleFrame("yaleB04_P00A+000E+00.png"));
    ASSERT_FALSE(a1.empty() || a2.empty() || b1.empty());
    int nSelf = -1, nGenuine = -1, nImpostor = -1;
    ASSERT_EQ(FACE_Verify(a1.data(), int(a1.size()), a1.data(), int(a1.size()), &nSelf), 0);
    ASSERT_EQ(FACE_Verify(a1.data(), int(a1.size()), a2.data(), int(a2.size()), &nGenuine), 0);
    ASSERT_EQ(FACE_Verify(a1.data(), int(a1.size()), b1.data(), int(b1.size()), &nImpostor), 0);
    // A template scored against itself gives exactly 5000. Two lightings of one person must then
    // beat a different person by more than 500.
    EXPECT_EQ(nSelf, 5000);
    EXPECT_GT(nGenuine, nImpostor + 500);

    // A template cut short does not decode: the engine's code, score 0.
    int nScore = 77;
    EXPECT_EQ(FACE_Verify(a1.data(), int(a1.size()) - 1, a2.data(), int(a2.size()), &nScore), -3);
    EXPECT_EQ(nScore, 0);
}

TEST(FaceEntriesSetUp, FailedSetUpLeavesNoEngineBehind)
{
    // The folder name includes the process id, so concurrent test runs do not share it.
    const fs::path empty = fs::temp_directory_path() / ("identify-face-nomodels-" + std::to_string(getpid()));
    fs::create_directories(empty);
    EXPECT_EQ(FACE_InitFaceSdk((empty.string() + "/").c_str()), -1);
    // The detector it set up first was released again.
    EXPECT_EQ(FACE_GetMaxFeatureSize(), -1);
    const std::vector<unsigned char> flat(320 * 240, 128);
    // With no engine set up, detection gives -1 and verification gives -2. Teardown still returns
    // 0 when nothing is left to release.
    EXPECT_EQ(FACE_DetectFace(flat.data(), 320, 240, 8, MIN_FACE), -1);
    int nScore = 0;
    const unsigned char templ[4] = {};
    EXPECT_EQ(FACE_Verify(templ, 4, templ, 4, &nScore), -2);
    EXPECT_EQ(FACE_InitFaceSdk(nullptr), -1);
    EXPECT_EQ(FACE_DestroyFaceSdk(), 0);
    fs::remove_all(empty);
}

class FaceEntriesOnTerminal : public TerminalTest
{
};

TEST_F(FaceEntriesOnTerminal, InitFindsTheModelsInTheTerminalsWindowsFolder)
{
    if (!HaveFacesAndModels()) GTEST_SKIP() << "no trained models";
    // Before the models are copied into the terminal's Windows folder, set-up fails and no size is
    // reported. After FACE_Exit, the size query gives -1 again.
    EXPECT_EQ(FACE_Init(), -1);
    EXPECT_EQ(FACE_GetMaxFeatureSize(), -1);
    for (const char* pszModel : {"TavrinData1.dat", "TavrinData2.dat"})
        fs::copy_file(BIN / pszModel, Host("Windows") / pszModel);
    ASSERT_EQ(FACE_Init(), 0);
    EXPECT_GT(FACE_GetMaxFeatureSize(), 0);
    EXPECT_EQ(FACE_Exit(), 0);
    EXPECT_EQ(FACE_GetMaxFeatureSize(), -1);
}
