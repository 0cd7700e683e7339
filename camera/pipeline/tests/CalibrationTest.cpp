/*
 * Tests the calibration measure directly on synthetic check patterns, then drives the loaded
 * pipeline library through CalibrateSensor2 on a terminal fixture. The fixture loads CamPipe3.dll,
 * sets up COM and creates the host's Windows folder, where calibration writes para.cal and
 * xqm.raw. Teardown stops the finger camera under a clock pump before releasing COM and the
 * library.
 */
#include <gtest/gtest.h>

#include "CalibrationMeasure.h"
#include "CamPipe3.h"
#include "PipeTestSupport.h"
#include "core/testing/TerminalFixture.h"
#include "media/Com.h"

namespace fs = std::filesystem;

namespace {
// A 400 x 400 window of two levels in a fine check pattern: mean (a + b) / 2,
// variance ((a - b) / 2)^2 in both the middle band and the rest.
std::vector<BYTE> Checks(BYTE a, BYTE b)
{
    std::vector<BYTE> image(160000);
    // The level flips with both column and row parity (rows of 400), so each level fills half the
    // pixels of every band.
    for (size_t i = 0; i < image.size(); ++i) image[i] = ((i / 400 + i) % 2) ? a : b;
    return image;
}
}

TEST(CalibrationMeasure, ResultsAtTheirThresholds)
{
    const struct {
        BYTE a, b;
        bool bTestMode;
        int nResult;
    } cases[] = {
        {220, 220, false, 0}, {219, 219, false, 2}, {221, 221, false, 1},  // mean window 219.02 to 220.98
        {200, 240, false, 0}, {200, 240, true, 4},                         // variance 400
        {193, 247, false, 4}, {193, 247, true, 4},                         // variance 729
        {255, 255, false, 1},
    };
    for (const auto& c : cases) {
        const auto image = Checks(c.a, c.b);
        const CalibrationMeasurement m = MeasureCalibrationImage(400, 400, image.data(), c.bTestMode);
        EXPECT_EQ(m.nResult, c.nResult) << int(c.a) << "/" << int(c.b) << (c.bTestMode ? " test mode" : "");
    }
    // 255 and 185 average to 220 with a variance of 35 squared, 1225, and half the pixels sit at
    // 255, hence a saturation of 0.5.
    const auto saturated = Checks(255, 185);
    const CalibrationMeasurement m = MeasureCalibrationImage(400, 400, saturated.data(), false);
    EXPECT_FLOAT_EQ(m.fMean, 220.0f);
    EXPECT_FLOAT_EQ(m.fVar, 1225.0f);
    EXPECT_FLOAT_EQ(m.fSaturation, 0.5f);
    // A zero first size gives -4, and a zero second size gives -3.
    EXPECT_EQ(MeasureCalibrationImage(0, 400, saturated.data(), false).nResult, -4);
    EXPECT_EQ(MeasureCalibrationImage(400, 0, saturated.data(), false).nResult, -3);
    EXPECT_STREQ(CalibrationResultText(4), L"Dirty Sensor Window");
    EXPECT_STREQ(CalibrationResultText(-1), L"Invalid Input Parameters 4");
    // Codes without a text give a null pointer.
    EXPECT_EQ(CalibrationResultText(6), nullptr);
}

namespace {
class CalibrationTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        m_pPipe = std::make_unique<CLoadedLibrary>(L"CamPipe3.dll");
        m_pPipe->Call<HRESULT>("InitDirectShow");
        fs::create_directories(Host("Windows"));
    }
    void TearDown() override
    {
        {
            CClockPump pump;
            m_pPipe->Call<void>("StopCapture_finger", 0);
        }
        m_pPipe->Call<void>("ExitDirectShow");
        m_pPipe.reset();
        TerminalTest::TearDown();
    }
    std::unique_ptr<CLoadedLibrary> m_pPipe;
};
const HWND CALIBRATION_WINDOW = reinterpret_cast<HWND>(0x7101);
}

TEST_F(CalibrationTest, EmptySensorIsCalibratedAndItsFilesServeTheNextStart)
{
    // The sensor follows new settings in real time: the clock must not outrun
    // the frames the calibration waits a second for, even on a loaded machine.
    CClockPump pump;
    CAM_CALIB_PARAM param{};
    const int nResult = m_pPipe->Call<int>("CalibrateSensor2", CALIBRATION_WINDOW, 0, 0, 400, 400, &param);
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(param.result, 0.0f);
    EXPECT_GE(param.mean, 219.02f);
    EXPECT_LE(param.mean, 220.98f);
    EXPECT_LT(param.var, 625.0f);
    EXPECT_EQ(param.saturation, 0.0f);
    int nWidth = 0, nHeight = 0;
    m_pPipe->Call<void>("GetFingerPreviewSize", &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 400);

    // para.cal holds three 32-bit integers, 12 bytes; xqm.raw is one 712 x 480 grey frame, 341760
    // bytes.
    ASSERT_EQ(fs::file_size(Host("Windows/para.cal")), 12u);
    ASSERT_EQ(fs::file_size(Host("Windows/xqm.raw")), 341760u);
    int32_t para[3] = {};
    std::ifstream(Host("Windows/para.cal"), std::ios::binary).read(reinterpret_cast<char*>(para), sizeof para);
    // The first value is 0, followed by the gain and the exposure reported in param.
    EXPECT_EQ(para[0], 0);
    EXPECT_EQ(float(para[1]), param.gain);
    EXPECT_EQ(float(para[2]), param.exposure);
    // The reference is a bare-sensor frame at the settings found.
    std::vector<BYTE> reference(341760);
    std::ifstream(Host("Windows/xqm.raw"), std::ios::binary).read(reinterpret_cast<char*>(reference.data()), 341760);
    // Row 240, column 356 is the frame's centre.
    EXPECT_NEAR(reference[size_t(240) * 712 + 356], 228, 8);

    // A start after calibration takes the caller's 250 preview width rather than the 400 used
    // while calibrating.
    m_pPipe->Call<void>("StopCapture_finger", 0);
    EXPECT_EQ(m_pPipe->Call<HRESULT>("StartCapture_finger", CALIBRATION_WINDOW, 0, 0, 250, 250, FALSE), S_OK);
    m_pPipe->Call<void>("GetFingerPreviewSize", &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 250);
}

TEST_F(CalibrationTest, RefusedWhileTheFingerCameraRuns)
{
    CClockPump pump;
    // Calibration files exist before the start, and the refusal must leave their third value at
    // 333.
    WriteFingerCalibration(Root(), 2, 333);
    ASSERT_EQ(m_pPipe->Call<HRESULT>("StartCapture_finger", CALIBRATION_WINDOW, 0, 0, 250, 250, FALSE), S_OK);
    CAM_CALIB_PARAM param{};
    // -5 comes back both as the return value and in param.result.
    EXPECT_EQ(m_pPipe->Call<int>("CalibrateSensor2", CALIBRATION_WINDOW, 0, 0, 400, 400, &param), -5);
    EXPECT_EQ(param.result, -5.0f);
    int32_t para[3] = {};
    std::ifstream(Host("Windows/para.cal"), std::ios::binary).read(reinterpret_cast<char*>(para), sizeof para);
    EXPECT_EQ(para[2], 333);  // the files are as they were
}
