// The road of one fingerprint capture, as the hardware test tool takes it.
#include <gtest/gtest.h>

#include "HubTestSupport.h"

TEST_F(CamHubTest, PlacedFingerprintIsCapturedAndDecoded)
{
#ifndef PIPE_TESTS_HAVE_IMAGE_IO
    GTEST_SKIP() << "built without the image library";
#else
    const auto file = FingerprintFile("105_3.tif");
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    ASSERT_EQ(TerminalCommand("finger place " + file.string()).rfind("finger placed", 0), 0u);

    LoadHub();
    ASSERT_EQ(Init(), 1);
    CAM_SIZE_INFO info{};
    ASSERT_EQ(Hub().Call<int>("CAM_GetSizeInfo", 1, &info), 750000);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(2));

    std::vector<BYTE> raw;
    ASSERT_EQ(Capture(raw, info.rawSize), 1);
    EXPECT_GT(Correlation(raw, FingerprintWindow(file)), 0.9);
    std::vector<BYTE> bitmap(size_t(info.decodedSize), 0xA5);
    EXPECT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(raw.data()), static_cast<void*>(bitmap.data())), 1);
    // A bottom-up grey picture: the bitmap's first row is the image's last.
    for (const auto& [x, y] : {std::pair{0, 0}, {250, 250}, {499, 123}, {17, 499}}) {
        const size_t i = (size_t(499 - y) * 500 + size_t(x)) * 3;
        const BYTE v = raw[size_t(y) * 500 + size_t(x)];
        EXPECT_EQ(bitmap[i], v);
        EXPECT_EQ(bitmap[i + 1], v);
        EXPECT_EQ(bitmap[i + 2], v);
    }
    auto shown = LastPresentedFrame(PREVIEW_WINDOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nWidth, info.previewWidth);
    EXPECT_EQ(shown->rcPlace.right - shown->rcPlace.left, 250);

    Close();
    EXPECT_FALSE(LastPresentedFrame(PREVIEW_WINDOW)->bVisible);
    EXPECT_EQ(Hub().Call<int>("CAM_CameraExit"), 1);
#endif
}

TEST_F(CamHubTest, BareSensorGivesNoFinger)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    LoadHub();
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(2));
    std::vector<BYTE> raw;
    EXPECT_EQ(Capture(raw), 0);
    Close();
}
