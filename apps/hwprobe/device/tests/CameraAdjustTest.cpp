// The finger camera calibration test driven headless through a fake
// calibration: the call each model makes, the outcome and the values.
#include "../CameraAdjust.h"
#include "DeviceFixture.h"

namespace {
// Fixture that opens the calibration dialog and works out the picture area in the form the fake
// records its calibrate calls.
class CameraAdjustTest : public DeviceTest
{
protected:
    void OpenAdjust() { OpenDevice<CCameraAdjust>(L"FingerAdjust"); }
    // Converts the picture control's screen rectangle to dialog client coordinates. That is the
    // position and size the dialog is expected to hand to the calibration call.
    std::string PictureRect()
    {
        RECT rc{};
        GetWindowRect(Item(IDC_ADJUST_PICTURE), &rc);
        POINT pt{rc.left, rc.top};
        ScreenToClient(m_hDlg, &pt);
        return CFakeDeviceCalls::Rect(pt.x, pt.y, rc.right - rc.left, rc.bottom - rc.top);
    }
};
using Boxes = std::vector<std::wstring>;
}

TEST_F(CameraAdjustTest, ModelsTwoAndFiveShowTheMeasuredValues)
{
    // The fake returns a dirty-window result together with six measured values.
    m_device.m_nCalibResult = CAM_CALIB_DIRTY_WINDOW;
    m_device.m_calibValues = {4.0f, 12.5f, 130.25f, 0.125f, 3.0f, 250.0f};
    OpenAdjust();
    Tap(IDC_ADJUST_START);
    // Opening records "init". The start press makes one calibration call that takes the picture
    // rectangle.
    EXPECT_EQ(m_device.Events(), (std::vector<std::string>{"init", "calibrate2 " + PictureRect()}));
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: Calibration failed! Clean the sensor and try again"});
    // Every value is printed with three decimals on its own line. The first line also carries the
    // text for the result code, here "DirtySensor".
    EXPECT_EQ(LongTextOf(IDC_ADJUST_VALUES),
              L"Ret=4.000(DirtySensor)\r\nVar=12.500\r\nMean=130.250\r\nSaturetion=0.125\r\nGain=3.000\r\n"
              L"Exposure=250.000");
    EXPECT_EQ(TextOf(IDC_ADJUST_STATUS), L"Clean the sensor and don't touch it during calibration");
    // After a failed run both buttons work again, so the tester can retry or leave.
    EXPECT_TRUE(Enabled(IDC_ADJUST_START));
    EXPECT_TRUE(Enabled(IDC_ADJUST_EXIT));

    // A second press runs a whole calibration again.
    m_device.m_nCalibResult = CAM_CALIB_NO_ERROR;
    // With no values and a success result, only the start of the text is checked:
    // "Ret=0.000(success)" followed by a carriage return, 19 characters.
    m_device.m_calibValues = {};
    Tap(IDC_ADJUST_START);
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: Calibration Complete"});
    EXPECT_EQ(LongTextOf(IDC_ADJUST_VALUES).substr(0, 19), L"Ret=0.000(success)\r");
    Tap(IDC_ADJUST_EXIT);
    ASSERT_TRUE(Finish());
    // Exit ends the calibration on the fake before the dialog closes, with IDCANCEL.
    EXPECT_EQ(m_device.Events().back(), "exit");
    EXPECT_EQ(m_nResult, IDCANCEL);
}

TEST_F(CameraAdjustTest, OtherModelsCalibrateWithoutValues)
{
    // Model 1 uses the call without values, so the value field stays empty even though the
    // calibration fails.
    m_device.m_nModel = 1;
    m_device.m_nCalibResult = CAM_CALIB_TOO_DARK;
    OpenAdjust();
    Tap(IDC_ADJUST_START);
    EXPECT_EQ(m_device.Events(), (std::vector<std::string>{"init", "calibrate " + PictureRect()}));
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: Calibration failed! Clean the sensor and try again"});
    EXPECT_EQ(LongTextOf(IDC_ADJUST_VALUES), L"");
}

TEST_F(CameraAdjustTest, KeysThatWouldCloseTheDialogAreSwallowed)
{
    OpenAdjust();
    // The codes 13, 27 and 3 are sent as key presses; the dialog must still be open afterwards.
    for (BYTE bKey : {13, 27, 3}) UiKey(bKey);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    // Whatever the message that carries those codes.
    for (WPARAM wCode : {13, 27, 3}) PostMessageW(m_hDlg, WM_CLOSE, wCode, 0);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    // A plain close, with a zero code, does end the dialog.
    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}

TEST(CalibrationResultText, CodesWithoutATextGiveAnEmptyOne)
{
    const struct {
        int nCode;
        const wchar_t* pszText;
    } cases[] = {{0, L"success"}, {1, L"TooBright"}, {2, L"TooDark"},     {3, L"LowBrightness"},
                 {4, L"DirtySensor"}, {5, L""},      {-1, L""}};
    for (const auto& c : cases) EXPECT_STREQ(CalibrationResultText(c.nCode), c.pszText) << c.nCode;
}
