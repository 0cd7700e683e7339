// The touch screen test driven headless: strokes of the stylus read back
// from the screen.
#include "ProbeFixture.h"
#include "TouchScreenDlg.h"

namespace {
constexpr COLORREF RED = 0x0000FF;

class TouchScreenDlgTest : public ProbeTest
{
protected:
    void OpenTouch()
    {
        Load();
        Open<CTouchScreenDlg>(L"TouchScreen");
        GetWindowRect(Item(IDC_TOUCH_AREA), &m_rcArea);
    }
    // A point of the drawing area, from its top-left corner (screen pixels).
    POINT At(int dx, int dy) const { return POINT{m_rcArea.left + dx, m_rcArea.top + dy}; }
    // Each step is handled before the next, as moves still queued are
    // merged into the last one.
    void Down(POINT pt)
    {
        UiStylusDown(pt.x, pt.y);
        Idle();
    }
    void Move(POINT pt)
    {
        UiStylusMove(pt.x, pt.y);
        Idle();
    }
    void Up(POINT pt)
    {
        UiStylusUp(pt.x, pt.y);
        Idle();
    }
    static bool IsRed(POINT pt) { return UiCaptureScreen().At(pt.x, pt.y) == RED; }

    RECT m_rcArea{};
};
}

TEST_F(TouchScreenDlgTest, StrokesBreakWhereThePenLeavesTheAreaAndClearErasesThem)
{
    OpenTouch();
    // A horizontal stroke inside the area.
    Down(At(20, 40));
    Move(At(60, 40));
    Move(At(100, 40));
    Up(At(100, 40));
    EXPECT_TRUE(IsRed(At(40, 40)));
    EXPECT_TRUE(IsRed(At(80, 40)));

    // Out through the top and back in further right: the exit and re-entry
    // points are not joined; the stroke goes on from the re-entry point.
    Down(At(20, 100));
    Move(At(60, 100));
    Move(At(60, -10));
    Move(At(140, 100));
    Move(At(180, 100));
    Up(At(180, 100));
    EXPECT_TRUE(IsRed(At(40, 100)));
    EXPECT_FALSE(IsRed(At(100, 100)));
    EXPECT_TRUE(IsRed(At(160, 100)));

    // A press outside the area starts nothing until the pen comes in.
    Down(At(-5, 150));
    Move(At(30, 150));
    Move(At(70, 150));
    Up(At(70, 150));
    EXPECT_FALSE(IsRed(At(10, 150)));
    EXPECT_TRUE(IsRed(At(50, 150)));

    Tap(IDC_TOUCH_CLEAR);
    for (POINT pt : {At(40, 40), At(40, 100), At(160, 100), At(50, 150)}) EXPECT_FALSE(IsRed(pt));
    // The frame stays.
    EXPECT_EQ(UiCaptureScreen().At(At(50, 0).x, At(50, 0).y), 0x000000u);
}
