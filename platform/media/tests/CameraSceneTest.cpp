/*
 * Tests the emulated camera's finger sensor against scenes set through terminal commands, and
 * tests the scene image decoder against malformed and reference images. Frames are 712 x 480
 * bytes, one grey byte a pixel, read row by row through At.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/testing/TerminalFixture.h"
#include "devices/CameraProtocol.h"
#include "devices/Terminal.h"
#include "devices/server/SceneImage.h"
#include "media/CameraDevice.h"
#if __has_include("GreyImage.h")
#include "GreyImage.h"
// Set only when the image library's header is present; it enables the comparison test below.
#define HAVE_IMAGE_IO 1
#endif

namespace fs = std::filesystem;

namespace {
class CameraSceneTest : public TerminalTest
{
protected:
    // A frame of the finger sensor at a gain step and exposure.
    std::vector<BYTE> FingerFrame(int nGain = 0, int nExposure = 440)
    {
        CCameraDevice device;
        EXPECT_TRUE(device.Open(L"CAM1:"));
        // Each setting is made with flag 2 before one frame is taken, and the frame must be filled
        // completely.
        device.SetProperty(CAMERA_PROPERTY_SENSOR, CAMERA_SENSOR_FINGER, 2);
        device.SetProperty(CAMERA_PROPERTY_GAIN, nGain, 2);
        device.SetProperty(CAMERA_PROPERTY_EXPOSURE, nExposure, 2);
        std::vector<BYTE> frame(712 * 480);
        EXPECT_EQ(device.TakeFrame(frame), std::optional<size_t>(frame.size()));
        return frame;
    }
    static int At(const std::vector<BYTE>& frame, int x, int y) { return frame[size_t(y) * 712 + size_t(x)]; }

    // A white 500 x 500 finger window with one dark square, as a PGM in the root.
    void WriteSquareFinger(const char* pszName)
    {
        std::ofstream out(Host(pszName), std::ios::binary);
        out << "P5\n500 500\n255\n";
        // The square covers columns 90 to 109 and rows 240 to 259 of the window; every other pixel
        // is white.
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 500; ++x) out.put(char(x >= 90 && x < 110 && y >= 240 && y < 260 ? 0 : 255));
    }
};
}

TEST_F(CameraSceneTest, EmptySensorAnswersGainAndExposure)
{
    const auto dim = FingerFrame(0, 200);
    const auto bright = FingerFrame(0, 400);
    const auto gained = FingerFrame(3, 200);
    // At the sensor centre, brightness grows with exposure: doubling 200 to 400 doubles about 98
    // to about 196.
    EXPECT_NEAR(At(dim, 356, 240), 98, 4);
    EXPECT_NEAR(At(bright, 356, 240), 196, 4);
    EXPECT_NEAR(At(gained, 356, 240), 196, 4);  // step 3 doubles the sensitivity
    // A high gain step with a long exposure saturates at 255.
    EXPECT_EQ(At(FingerFrame(5, 2000), 356, 240), 255);
    // Evenly lit but not flat: the corners are a little darker.
    EXPECT_LT(At(bright, 2, 2), At(bright, 356, 240) - 6);
}

TEST_F(CameraSceneTest, PlacedFingerDarkensTheSensorTurnedOver)
{
    WriteSquareFinger("finger.pgm");
    ASSERT_EQ(TerminalCommand("finger place /finger.pgm").rfind("finger placed", 0), 0u);
    const auto frame = FingerFrame();
    // Window column 100 lies at sensor column (499 - 100) * 712 / 500.
    EXPECT_LT(At(frame, 568, 240), 70);
    // Column 142 maps back to window column 399 by the same formula, away from the square, so it
    // stays bright; the dark column 568 is bright again at row 150.
    EXPECT_GT(At(frame, 142, 240), 200);
    EXPECT_GT(At(frame, 568, 150), 200);
    // Lifting the finger brings back the empty sensor's brightness.
    EXPECT_EQ(TerminalCommand("finger lift"), "finger lifted\n");
    EXPECT_GT(At(FingerFrame(), 568, 240), 200);
}

TEST_F(CameraSceneTest, FingerOutlivesTheTerminalProcess)
{
    WriteSquareFinger("f.pgm");
    ASSERT_EQ(TerminalCommand("finger place /f.pgm").rfind("finger placed", 0), 0u);
    const std::string show = TerminalCommand("camera show");
    // The placed finger is remembered as the first line of a state file under the root, with its
    // host path, so it is still there for a later terminal process.
    EXPECT_NE(show.find("finger=" + Host("f.pgm").string()), std::string::npos) << show;
    std::ifstream state(Host(".terminal/camera.state"));
    std::string line;
    std::getline(state, line);
    EXPECT_EQ(line, "finger=" + Host("f.pgm").string());
}

TEST_F(CameraSceneTest, UnreadableFilesAreRefused)
{
    std::ofstream(Host("junk.pgm")) << "P5\n10 10\n255\nshort";
    // Each line must fail with an error prefix: missing files, a truncated image, a command
    // without its argument, and an unknown source.
    for (const char* pszLine : {"finger place /nothing.pgm", "finger place /junk.pgm", "finger", "camera source face /nothing.pgm",
                                "camera source nose scene"}) {
        EXPECT_EQ(TerminalCommand(pszLine).rfind("error:", 0), 0u) << pszLine;
    }
}

TEST(SceneImage, MalformedImagesAreRefused)
{
    auto bytes = [](std::string text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    std::vector<uint8_t> tiffHeaderOnly = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
    std::vector<uint8_t> tiffPointingAway = {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0};
    const struct {
        const char* pszDefect;
        std::vector<uint8_t> data;
    } cases[] = {
        {"pgm-cut-short", bytes("P5\n4 4\n255\n0123")},
        {"pgm-16-bit", bytes("P5\n2 2\n65535\n01234567")},
        {"pgm-huge", bytes("P5\n100000 100000\n255\n0")},
        {"pgm-no-size", bytes("P5\n#\n\n\n\n")},
        {"tiff-no-directory", tiffHeaderOnly},
        {"tiff-directory-outside", tiffPointingAway},
        {"not-an-image", bytes("GIF89a....")},
    };
    // Every case must decode to nothing, and the name in each failure message reports which one
    // did not.
    for (const auto& c : cases) EXPECT_FALSE(DecodeSceneImage(c.data)) << c.pszDefect;
    // Any whitespace may separate the header fields, and the two pixel bytes come back as they
    // were.
    auto good = DecodeSceneImage(bytes("P5 2 1 255\n\x01\x02"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->pixels, (std::vector<uint8_t>{1, 2}));
}

TEST(SceneImage, ReadsTheFingerprintSetsAsTheImageLibraryDoes)
{
#ifdef HAVE_IMAGE_IO
    const fs::path file = fs::path(TVR_DATA_DIR) / "fingerprints/fvc2002_DB1_B/101_1.tif";
    // Skips when no data directory is configured or the file is not there.
    if (std::string(TVR_DATA_DIR).empty() || !fs::exists(file)) GTEST_SKIP() << "no fingerprint data";
    auto ours = LoadSceneImage(file);
    auto theirs = LoadGreyImage(file);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(ours->nWidth, theirs->nWidth);
    EXPECT_EQ(ours->nHeight, theirs->nHeight);
    // Our decoder and the library must agree on the size and on every pixel.
    EXPECT_EQ(ours->pixels, theirs->pixels);
#else
    GTEST_SKIP() << "built without the image library";
#endif
}
