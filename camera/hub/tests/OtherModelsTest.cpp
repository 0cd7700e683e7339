// The managers of the CamPipe2 family, over CamPipe3's code built under the
// model-1 pipeline's file name.
#include <gtest/gtest.h>

#include <filesystem>

#include "HubTestSupport.h"
#include "core/Library.h"

// The doubles sit beside this test program only: a program of the build,
// which loads pipelines from its own folder, finds none on those models.
TEST(CamHubTestDoubles, AreBesideTheTestsAndNeverBesideThePrograms)
{
    for (const char* pszName : {"libCamPipe2.so", "libCamPipe2WET.so"}) {
        EXPECT_TRUE(std::filesystem::exists(ProgramFolder() / pszName)) << pszName;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TVR_BIN_DIR) / pszName)) << pszName;
    }
    EXPECT_NE(ProgramFolder(), std::filesystem::path(TVR_BIN_DIR));
}

TEST_F(CamHubTest, ModelOneHandsTheFingerUpsideDownAndDecodesItUpright)
{
    const auto file = FingerprintFile();
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    TerminalCommand("finger place " + file.string());
    LoadHub("QK2D");  // model 1: "CamPipe2.dll"
    ASSERT_EQ(Init(), 1);
    CAM_SIZE_INFO info{};
    ASSERT_EQ(Hub().Call<int>("CAM_GetSizeInfo", 1, &info), 750000);
    EXPECT_EQ(Hub().Call<int>("CAM_GetSizeInfo", 7, &info), 0);  // no MRZ camera on this model
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(2));

    std::vector<BYTE> flipped;
    ASSERT_EQ(Capture(flipped), 1);
    std::vector<BYTE> straight(250000);
    ASSERT_EQ(Hub().Call<int>("CAM_CaptureImage", static_cast<void*>(straight.data()), 250000, 0u), 1);
    // Two captures of the live sensor differ only by its noise: the first,
    // turned back, matches the second.
    std::vector<BYTE> turnedBack(250000);
    for (int y = 0; y < 500; ++y)
        std::copy_n(flipped.begin() + long(size_t(499 - y) * 500), 500, turnedBack.begin() + long(size_t(y) * 500));
    EXPECT_GT(Correlation(turnedBack, straight), 0.95);
    EXPECT_LT(Correlation(flipped, straight), 0.6);

    // The decoded bitmap is the pipeline's own, flip or not.
    std::vector<BYTE> bitmap(750000), expected(750000);
    ASSERT_EQ(Capture(flipped), 1);
    ASSERT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(flipped.data()), static_cast<void*>(bitmap.data())), 1);
    for (int k = 0; k < 500; ++k)  // bitmap row k is the pipeline's row 499 - k, the flipped buffer's row k
        for (int x = 0; x < 500; ++x) expected[(size_t(k) * 500 + size_t(x)) * 3 + 1] = flipped[size_t(k) * 500 + size_t(x)];
    for (size_t i = 1; i < bitmap.size(); i += 3) ASSERT_EQ(bitmap[i], expected[i]) << i;

    // A buffer smaller than the image cannot be turned over: nothing is taken.
    std::vector<BYTE> small(1000);
    EXPECT_EQ(Hub().Call<int>("CAM_Capture", static_cast<void*>(small.data()), 1000), 0);
    // The bracketing calibration is for models 5 and 2 only: elsewhere it is
    // not made, and says so rather than "no error".
    CAM_CALIB_PARAM param{};
    EXPECT_EQ(Hub().Call<int>("CAM_CalibrateFingerCamera2", PREVIEW_WINDOW, 0, 0, 400, 400, &param), -5);
    EXPECT_EQ(Hub().Call<int>("CAM_CalibrateSensorFP", PREVIEW_WINDOW, 0, 0, 400, 400, &param), -5);
    Close();
}

TEST_F(CamHubTest, ModelTwoCalibratesWithOrWithoutTheCallersRecord)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    LoadHub("QK2W");  // model 2: "CamPipe2WET.dll"
    ASSERT_EQ(Init(), 1);
    // With the finger camera running the pipeline refuses to calibrate (-5):
    // the answer shows it was asked, record or not.
    // (Each calibration stops the finger camera after it: it is opened anew.)
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    CAM_CALIB_PARAM* pNone = nullptr;
    EXPECT_EQ(Hub().Call<int>("CAM_CalibrateFingerCamera2", PREVIEW_WINDOW, 0, 0, 400, 400, pNone), -5);
    Close();
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    CAM_CALIB_PARAM param{};
    EXPECT_EQ(Hub().Call<int>("CAM_CalibrateFingerCamera2", PREVIEW_WINDOW, 0, 0, 400, 400, &param), -5);
    EXPECT_EQ(param.result, -5.0f);
    Close();
}
