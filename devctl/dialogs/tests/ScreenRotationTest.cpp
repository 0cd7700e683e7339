// Turning the display: the terminal's orientation and this process's screen
// turn together.
#include "DialogFixture.h"

namespace {
using ScreenRotationTest = DevCtlDialogTest;

struct ScreenSize {
    int cx, cy;
    bool operator==(const ScreenSize&) const = default;
};
ScreenSize Screen() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }
}

TEST_F(ScreenRotationTest, WideAndNarrowAnglesTurnTheScreen)
{
    CDevCtlLibrary& devctl = Library();
    const int nNarrow = devctl.Call<int>("DISP_GetNarrowScreenAngle");
    const int nWide = devctl.Call<int>("DISP_GetWideScreenAngle");
    ASSERT_EQ(nNarrow, 4);  // 270 degrees when the settings name no angle
    ASSERT_EQ(nWide, 0);

    devctl.Call<void>("DISP_RotateScreen", nWide);
    EXPECT_EQ(devctl.Call<int>("DISP_GetCurrScreenAngle"), nWide);
    EXPECT_EQ(UiGetScreenOrientation(), DWORD(nWide));
    EXPECT_EQ(Screen(), (ScreenSize{320, 240}));

    devctl.Call<void>("DISP_RotateScreen", 3);  // no such angle: nothing turns
    EXPECT_EQ(devctl.Call<int>("DISP_GetCurrScreenAngle"), nWide);
    EXPECT_EQ(Screen(), (ScreenSize{320, 240}));

    devctl.Call<void>("DISP_RotateScreen", nNarrow);
    EXPECT_EQ(devctl.Call<int>("DISP_GetCurrScreenAngle"), nNarrow);
    EXPECT_EQ(Screen(), (ScreenSize{240, 320}));
}
