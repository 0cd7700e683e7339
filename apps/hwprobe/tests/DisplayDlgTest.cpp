// The display test driven headless: the colour cycle on the screen and the
// backlight requests the simulated driver records.
#include "DisplayDlg.h"
#include "ProbeFixture.h"
#include "ui/CommCtrl.h"

namespace {
// Fixture that opens the display dialog and checks what the simulated screen shows and which of
// its controls are visible.
class DisplayDlgTest : public ProbeTest
{
protected:
    // Loading comes before the log is cleared, so the log holds only the driver requests made from
    // opening the dialog onward.
    void OpenDisplay()
    {
        Load();
        TerminalClearLog();
        Open<CDisplayDlg>(L"Display");
    }
    // Samples the captured screen at the dialog's horizontal centre, 30 pixels below its top edge.
    COLORREF Middle()
    {
        RECT rc{};
        GetWindowRect(m_hDlg, &rc);
        return UiCaptureScreen().At((rc.left + rc.right) / 2, rc.top + 30);
    }
    // True only if all six controls are visible.
    bool ControlsShown()
    {
        for (UINT nId : {IDC_DISPLAY_TITLE, IDC_DISPLAY_COLOR, IDC_DISPLAY_SLIDER, IDC_DISPLAY_GROUP, IDC_TEST_OK,
                         IDC_TEST_EXIT})
            if (!IsWindowVisible(Item(nId))) return false;
        return true;
    }
    // True if even one of the six controls is visible, so a false result means the whole cycle
    // screen hides them.
    bool AnyControlShown()
    {
        for (UINT nId : {IDC_DISPLAY_TITLE, IDC_DISPLAY_COLOR, IDC_DISPLAY_SLIDER, IDC_DISPLAY_GROUP, IDC_TEST_OK,
                         IDC_TEST_EXIT})
            if (IsWindowVisible(Item(nId))) return true;
        return false;
    }
};
}

TEST_F(DisplayDlgTest, FiveColoursForTwoSecondsEachThenTheControls)
{
    OpenDisplay();
    const COLORREF crPlain = Middle();
    Tap(IDC_DISPLAY_COLOR);
    EXPECT_FALSE(AnyControlShown());
    // COLORREF stores 0x00BBGGRR, so the expected order is red, green, blue, white, then black,
    // each held for 2000 ms of simulated clock.
    for (COLORREF cr : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFFFFFFu, 0x000000u}) {
        EXPECT_EQ(Middle(), cr) << std::hex << cr;
        Advance(2000);
    }
    EXPECT_TRUE(ControlsShown());
    // After the fifth colour, the spot shows the dialog's own colour again, as sampled before the
    // tap.
    EXPECT_EQ(Middle(), crPlain);
    Advance(4000);
    EXPECT_EQ(Middle(), crPlain);   // the cycle has stopped
}

TEST_F(DisplayDlgTest, BacklightLevelReadAndSetThroughTheDriver)
{
    // A driver that reports level 0: the slider starts at 10.
    TerminalSet("backlight.level", 0);
    OpenDisplay();
    HWND hSlider = Item(IDC_DISPLAY_SLIDER);
    EXPECT_EQ(SendMessageW(hSlider, TBM_GETPOS, 0, 0), 10);
    EXPECT_TRUE(IsWindowEnabled(hSlider));
    EXPECT_TRUE(BoxTexts().empty());

    TerminalClearLog();
    RECT rc{};
    GetWindowRect(hSlider, &rc);
    // Tapping 2 pixels inside the slider's right end moves its position above the starting 10.
    UiTap(rc.right - 2, (rc.top + rc.bottom) / 2);
    Idle();
    const LRESULT nLevel = SendMessageW(hSlider, TBM_GETPOS, 0, 0);
    EXPECT_GT(nLevel, 10);
    const std::vector<std::string> log = TerminalLog("BKL1");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("ioctl 0x701"), std::string::npos) << log.back();
    char szLevel[16];
    std::snprintf(szLevel, sizeof szLevel, "data=%02x000000", unsigned(nLevel));
    // The level goes out as two hex digits followed by six zeros; for example, level 15 gives
    // "data=0f000000".
    EXPECT_NE(log.back().find(szLevel), std::string::npos) << log.back() << " " << szLevel;
    EXPECT_EQ(TerminalGetLong("backlight.level"), long(nLevel));

    // Enter and Escape never close the test; Exit does.
    for (BYTE bKey : {BYTE(VK_RETURN), BYTE(VK_ESCAPE)}) {
        UiKey(bKey);
        Idle();
        EXPECT_TRUE(IsWindow(m_hDlg));
    }
    Tap(IDC_TEST_EXIT);
    // Finish reports that the dialog closed through Exit.
    EXPECT_TRUE(Finish());
}

TEST_F(DisplayDlgTest, WithoutTheDriverTheSliderIsOff)
{
    // With the backlight driver gone, opening its port fails.
    TerminalCommand("driver BKL1 vanish");
    OpenDisplay();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Port Open Failed"});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DISPLAY_SLIDER)));
}

TEST_F(DisplayDlgTest, ALevelBeyondTheSlidersRangeMeansTheBacklightIsFixed)
{
    // A reported level of 32 lies outside the slider's range.
    TerminalSet("backlight.level", 32);
    OpenDisplay();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: The device can not adjust backlight"});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DISPLAY_SLIDER)));
}
