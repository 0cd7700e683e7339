// The iris cameras of the model-15 terminal through CamHub: the graph gets
// the near-infrared iris sensor's 640 x 480 frames (not the document
// camera's, which share its sensor number), previews them, and a capture
// copies the eye before the sensor, which the iris library then locates.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GreyImage.h"
#include "HubTestSupport.h"
#include "IrisLib.h"

namespace {
constexpr int IRIS_WIDTH = 640, IRIS_HEIGHT = 480, IRIS_BYTES = IRIS_WIDTH * IRIS_HEIGHT;

struct Circles {
    int pupilX = 0, pupilY = 0, pupilR = 0, irisX = 0, irisY = 0, irisR = 0;
};

std::optional<Circles> Locate(const std::vector<BYTE>& image, int nWidth, int nHeight)
{
    Circles c;
    if (IrisLibLocationArm(image.data(), nWidth, nHeight, &c.pupilX, &c.pupilY, &c.pupilR, &c.irisX, &c.irisY,
                           &c.irisR) != 0)
        return std::nullopt;
    return c;
}

class IrisCaptureTest : public CamHubTest
{
protected:
    // CamHub on the model-15 terminal with the iris camera of one eye open.
    void OpenEye(int nKind, unsigned uFlags)
    {
        LoadHub("P52A");
        ASSERT_EQ(Init(), 1);
        CAM_SIZE_INFO info{};
        ASSERT_EQ(Hub().Call<int>("CAM_GetSizeInfo", nKind, &info), IRIS_BYTES * 3);
        EXPECT_EQ(info.rawSize, IRIS_BYTES);
        EXPECT_EQ(info.rawWidth, IRIS_WIDTH);
        EXPECT_EQ(info.rawHeight, IRIS_HEIGHT);
        ASSERT_EQ(Open(nKind, PREVIEW_WINDOW, &PREVIEW_RECT, uFlags), 1);
        // The preview shows the iris frames as they come.
        ASSERT_TRUE(WaitForFrames(2));
    }
    std::vector<BYTE> TakeEye()
    {
        std::vector<BYTE> eye;
        EXPECT_EQ(Capture(eye, IRIS_BYTES), 1);
        return eye;
    }
};
}

TEST_F(IrisCaptureTest, AnEyeFromAFileIsCapturedAndLocated)
{
    if (std::string(TVR_DATA_DIR).empty()) GTEST_SKIP() << "no shared data";
    const std::filesystem::path iris = std::filesystem::path(TVR_DATA_DIR) / "iris";
    // A sensor-sized eye, and a smaller one that lies in the middle of the frame.
    for (const char* pszName : {"open-iris/anonymized.png", "casia-iris-v1/1/001_1_1.jpg"}) {
        SCOPED_TRACE(pszName);
        const auto file = iris / pszName;
        auto picture = LoadGreyImage(file);
        if (!picture) GTEST_SKIP() << "no " << file;
        CClockPump pump;
        ASSERT_EQ(TerminalCommand("camera source iris " + file.string()), "source.iris=" + file.string() + "\n");
        OpenEye(CAM_KIND_IRIS_LEFT, 0);
        const std::vector<BYTE> eye = TakeEye();
        Close();

        // Pixel for pixel the picture, centred, under the sensor's noise.
        const int nLeft = (IRIS_WIDTH - picture->nWidth) / 2, nTop = (IRIS_HEIGHT - picture->nHeight) / 2;
        long nWorst = 0;
        for (int y = 0; y < picture->nHeight; ++y)
            for (int x = 0; x < picture->nWidth; ++x)
                nWorst = std::max<long>(nWorst, std::labs(long(eye[size_t(y + nTop) * IRIS_WIDTH + size_t(x + nLeft)]) -
                                                          long(picture->At(x, y))));
        EXPECT_LE(nWorst, 2);

        // The library finds the same pupil in the capture as in the file.
        const auto inFile = Locate(picture->pixels, picture->nWidth, picture->nHeight);
        const auto inCapture = Locate(eye, IRIS_WIDTH, IRIS_HEIGHT);
        ASSERT_TRUE(inFile.has_value());
        ASSERT_TRUE(inCapture.has_value());
        EXPECT_NEAR(inCapture->pupilX, inFile->pupilX + nLeft, 4);
        EXPECT_NEAR(inCapture->pupilY, inFile->pupilY + nTop, 4);
        EXPECT_NEAR(inCapture->pupilR, inFile->pupilR, 4);
    }
}

TEST_F(IrisCaptureTest, AFreshTerminalShowsAnEyeToBothIrisCameras)
{
    CClockPump pump;
    // The hardware test opens with the focus flag; the endurance test without.
    for (const auto& [nKind, uFlags] : {std::pair{CAM_KIND_IRIS_LEFT, 0u}, std::pair{CAM_KIND_IRIS_RIGHT, 1u}}) {
        SCOPED_TRACE(nKind);
        OpenEye(nKind, uFlags);
        const std::vector<BYTE> eye = TakeEye();
        std::vector<BYTE> decoded(size_t(IRIS_BYTES) * 3);
        EXPECT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(eye.data()), static_cast<void*>(decoded.data())), 1);
        EXPECT_EQ(decoded[(size_t(240) * IRIS_WIDTH + 320) * 3], eye[size_t(240) * IRIS_WIDTH + 320]);
        Close();
        const auto circles = Locate(eye, IRIS_WIDTH, IRIS_HEIGHT);
        ASSERT_TRUE(circles.has_value());
        EXPECT_NEAR(circles->pupilX, 320, 4);
        EXPECT_NEAR(circles->pupilY, 240, 4);
        EXPECT_NEAR(circles->pupilR, 42, 5);
        EXPECT_NEAR(circles->irisR, 110, 12);
    }
    // The iris camera is chosen by its frame size only while a graph takes it:
    // the next select of the line is the document camera again.
    EXPECT_NE(TerminalCommand("camera show").find("source.iris=scene\n"), std::string::npos);
}
