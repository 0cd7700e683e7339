// The GPS dialog's score bar: a bar as high as its share of the range, a
// caption, and nothing at all when the range is empty.
#include <gtest/gtest.h>

#include "ScoreCtrl.h"
#include "ui/testing/UiFixture.h"

namespace {
using ScoreCtrlTest = UiTest;

int CountInColumn(const UiImage& image, int x, COLORREF cr)
{
    int n = 0;
    for (int y = 0; y < image.cy; ++y) n += image.At(x, y) == cr;
    return n;
}
}

TEST_F(ScoreCtrlTest, BarFillsItsShareOfTheInnerHeight)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"Gps", WS_POPUP | WS_VISIBLE, CRect(0, 0, 240, 320), nullptr, 0));
    CScoreCtrl bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE, CRect(10, 10, 30, 112), &parent, 11052));
    bar.SetColors(0x3C3C3C, 0x969696, 0x0000C8, 0xE6E6E6);
    bar.SetRange(0, 99);
    bar.SetPos(50);
    UiWaitIdle();
    UiImage image = UiCaptureWindow(bar.m_hWnd);
    ASSERT_EQ(image.cy, 102);
    EXPECT_EQ(CountInColumn(image, 10, 0x0000C8), 50);  // 100 x 50 / 99, truncated
    EXPECT_EQ(image.At(0, 50), 0x808080u);               // the one-pixel outline
    EXPECT_EQ(CountInColumn(image, 1, 0x0000C8), 0);     // the bar leaves one more pixel each side
    EXPECT_EQ(image.At(10, 100), 0x0000C8u);             // it grows from the bottom

    // An empty range paints nothing, not even the background.
    bar.SetRange(5, 5);
    bar.Invalidate();
    UiWaitIdle();
    image = UiCaptureWindow(bar.m_hWnd);
    EXPECT_EQ(CountInColumn(image, 10, 0x0000C8), 50);  // what was there stays
    parent.DestroyWindow();
}
