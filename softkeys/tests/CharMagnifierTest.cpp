// The key magnifier: its shaped window and where it stands over a key.
#include <gtest/gtest.h>

#include "KeyboardFixture.h"
#include "ui/WinGdi.h"

namespace {
class KeyMagnifier : public KeyboardTest
{
};
}

TEST_F(KeyMagnifier, MagnifierWindowIsCutToItsOvalOutline)
{
    OpenKeyboard(KEY_KIND_QWERTY);
    HWND hMagnifier = Magnifier();
    ASSERT_NE(hMagnifier, nullptr);
    EXPECT_FALSE(IsWindowVisible(hMagnifier));
    RECT rc{};
    GetWindowRect(hMagnifier, &rc);
    EXPECT_EQ(rc.right - rc.left, 48);
    EXPECT_EQ(rc.bottom - rc.top, 48);
    HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hMagnifier, hRegion), 0);
    int nInside = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) nInside += PtInRegion(hRegion, x, y) ? 1 : 0;
    DeleteObject(hRegion);
    EXPECT_EQ(nInside, 48 * 48 - 413);
    // The magnifier goes with its keyboard and comes again with the next one.
    OnUi([] { KEY_CloseKeyboard(); });
    EXPECT_FALSE(IsWindow(hMagnifier));
    OpenKeyboard(KEY_KIND_GRID);
    EXPECT_NE(Magnifier(), nullptr);
}

TEST_F(KeyMagnifier, MagnifierStandsAboveTheKeyAndLeavesItsCornersSeeThrough)
{
    OpenKeyboard(KEY_KIND_QWERTY);
    const UiImage before = UiCaptureScreen();
    // "Q": drawn at client 2..23 x 7..32, so the magnifier would start left
    // of the screen and is put at x 2.
    POINT pt{12, 20};
    ClientToScreen(Keyboard(), &pt);
    UiStylusDown(pt.x, pt.y);
    Settle();
    ASSERT_TRUE(IsWindowVisible(Magnifier()));
    RECT rc{};
    GetWindowRect(Magnifier(), &rc);
    EXPECT_EQ(rc.left, 2);
    EXPECT_EQ(rc.top, 198 - 48 - (48 - 25) / 2);
    const UiImage during = UiCaptureScreen();
    // The corner shows what lies beneath; the middle shows the magnifier.
    EXPECT_EQ(during.At(rc.left, rc.top), before.At(rc.left, rc.top));
    EXPECT_NE(during.At(rc.left + 24, rc.top + 4), before.At(rc.left + 24, rc.top + 4));
    UiStylusUp(pt.x, pt.y);
    Settle();
    EXPECT_FALSE(IsWindowVisible(Magnifier()));
    EXPECT_EQ(TakeKeys(), Plain('Q'));
}

TEST_F(KeyMagnifier, LaterFontReachesTheLabelsButNotTheMagnifier)
{
    OpenKeyboard(KEY_KIND_QWERTY);
    POINT pt{12, 20};  // "Q"
    ClientToScreen(Keyboard(), &pt);
    auto pressQ = [&] {
        UiStylusDown(pt.x, pt.y);
        Settle();
        const UiImage image = UiCaptureWindow(Magnifier());
        UiStylusUp(pt.x, pt.y);
        Settle();
        return image;
    };
    const UiImage magnifierBefore = pressQ();
    const UiImage keyboardBefore = UiCaptureWindow(Keyboard());

    CFont font;
    OnUi([&] {
        font.CreateFont(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        KEY_SetTextFont(&font);
        KEY_MoveKeyboard(&KEYBOARD_RECT);  // repaints
    });
    Settle();
    EXPECT_NE(UiCaptureWindow(Keyboard()).px, keyboardBefore.px);
    EXPECT_EQ(pressQ().px, magnifierBefore.px);
    // A keyboard created with the font set gives it to its magnifier.
    OnUi([] { KEY_CloseKeyboard(); });
    OpenKeyboard(KEY_KIND_QWERTY);
    EXPECT_NE(pressQ().px, magnifierBefore.px);
    OnUi([] { KEY_SetTextFont(nullptr); });
    TakeKeys();
}
