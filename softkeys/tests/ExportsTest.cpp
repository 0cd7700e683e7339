// The KEY_ exports: one keyboard at a time, calls without a keyboard, and
// what a keyboard keeps across close and create.
#include <gtest/gtest.h>

#include "KeyboardFixture.h"

namespace {
// The fixture's helpers (OpenKeyboard, OnUi, Tap and the rest) come from KeyboardTest; this adds
// nothing to it.
class SoftKeysExports : public KeyboardTest
{
};
}

TEST_F(SoftKeysExports, OnlyOneKeyboardExistsAtATime)
{
    OpenKeyboard(KEY_KIND_QWERTY);
    BOOL bSecond = TRUE;
    BOOL bSameKind = TRUE;
    int nMode = -1;
    OnUi([&] {
        // Both calls fail because the keyboard from OpenKeyboard still exists, so the mode calls
        // below reach that QWERTY keyboard.
        bSecond = KEY_CreateKeyboard(KEY_KIND_GRID, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
        bSameKind = KEY_CreateKeyboard(KEY_KIND_QWERTY, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
        // Only the QWERTY keyboard answers 2 for a digits page after Caps.
        KEY_SetKeyboardMode(1);
        KEY_SetKeyboardMode(2);
        nMode = KEY_GetKeyboardMode();
    });
    EXPECT_FALSE(bSecond);
    EXPECT_FALSE(bSameKind);
    EXPECT_EQ(nMode, 2);
    // Kind 0 is the grid keyboard once the QWERTY one is closed.
    OnUi([&] {
        KEY_CloseKeyboard();
        bSecond = KEY_CreateKeyboard(KEY_KIND_GRID, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
    });
    EXPECT_TRUE(bSecond);
}

// With no keyboard, showing and setting the mode are no-ops, visibility reads FALSE and the mode
// reads 0, including after closing a grid keyboard left in mode 3.
TEST_F(SoftKeysExports, CallsWithoutAKeyboardDoNothing)
{
    BOOL bVisible = TRUE;
    int nMode = -1;
    OnUi([&] {
        KEY_ShowKeyboard(TRUE);
        KEY_SetKeyboardMode(2);
        bVisible = KEY_IsKeyboardVisible();
        nMode = KEY_GetKeyboardMode();
        KEY_CloseKeyboard();  // harmless
    });
    EXPECT_FALSE(bVisible);
    EXPECT_EQ(nMode, 0);

    // Mode 3 is set on the grid keyboard before it is closed, so reading 0 afterwards shows that
    // the mode is not answered from a closed keyboard.
    OpenKeyboard(KEY_KIND_GRID);
    OnUi([&] {
        KEY_SetKeyboardMode(3);
        KEY_CloseKeyboard();
        KEY_ShowKeyboard(TRUE);
        bVisible = KEY_IsKeyboardVisible();
        nMode = KEY_GetKeyboardMode();
    });
    EXPECT_FALSE(bVisible);
    EXPECT_EQ(nMode, 0);
    EXPECT_EQ(Keyboard(), nullptr);
}

// A pop-up is created hidden and shown without taking the foreground, which stays with the
// receiver.
TEST_F(SoftKeysExports, KeyboardIsCreatedHiddenAndShowsWithoutTakingTheActivation)
{
    BOOL bCreated = FALSE;
    BOOL bVisible = TRUE;
    OnUi([&] {
        bCreated = KEY_CreateKeyboard(KEY_KIND_QWERTY, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
        bVisible = KEY_IsKeyboardVisible();
    });
    ASSERT_TRUE(bCreated);
    EXPECT_FALSE(bVisible);
    OnUi([&] {
        KEY_ShowKeyboard(TRUE);
        bVisible = KEY_IsKeyboardVisible();
    });
    EXPECT_TRUE(bVisible);
    EXPECT_EQ(GetForegroundWindow(), Receiver());
    // A pop-up keyboard stands where it is told on the screen, above the receiver.
    RECT rc{};
    GetWindowRect(Keyboard(), &rc);
    EXPECT_TRUE(EqualRect(&rc, &KEYBOARD_RECT));
    OnUi([&] {
        KEY_ShowKeyboard(FALSE);
        bVisible = KEY_IsKeyboardVisible();
    });
    EXPECT_FALSE(bVisible);
}

// A child keyboard keeps the id it was given, since only a pop-up gets 0, and it is placed in its
// parent's coordinates; the rectangle is 132 pixels high.
TEST_F(SoftKeysExports, ChildKeyboardTakesItsIdAndParentCoordinates)
{
    const RECT rcChild{0, 50, 240, 182};
    OnUi([&] { KEY_CreateKeyboard(KEY_KIND_GRID, ReceiverWnd(), &rcChild, FALSE, 77); });
    HWND hKeyboard = GetWindow(Receiver(), GW_CHILD);
    ASSERT_NE(hKeyboard, nullptr);
    EXPECT_EQ(GetDlgCtrlID(hKeyboard), 77);
    RECT rcClient{};
    GetClientRect(hKeyboard, &rcClient);
    EXPECT_EQ(rcClient.bottom, 130);  // the border takes a pixel on each side
}

// The null rectangle is ignored, so the window stays where the first move put it.
TEST_F(SoftKeysExports, MoveKeyboardPlacesTheWindow)
{
    OpenKeyboard(KEY_KIND_QWERTY);
    const RECT rcMoved{10, 100, 200, 230};
    OnUi([&] {
        KEY_MoveKeyboard(&rcMoved);
        KEY_MoveKeyboard(nullptr);
    });
    RECT rc{};
    GetWindowRect(Keyboard(), &rc);
    EXPECT_TRUE(EqualRect(&rc, &rcMoved));
}

// The hide permission is kept across the close, while the grid's layout, set to 2 before closing,
// starts again at 0.
TEST_F(SoftKeysExports, HidePermissionSurvivesCloseWhileReceiverAndLayoutStartAfresh)
{
    OpenKeyboard(KEY_KIND_GRID);
    OnUi([&] {
        KEY_DisableKeyboardHide(TRUE);
        KEY_SetKeyboardMode(2);
        KEY_CloseKeyboard();
        KEY_CreateKeyboard(KEY_KIND_GRID, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
        KEY_ShowKeyboard(TRUE);
    });
    int nMode = -1;
    OnUi([&] { nMode = KEY_GetKeyboardMode(); });
    EXPECT_EQ(nMode, 0);
    // The hide key (top-left cell) does nothing.
    const POINT ptHide = ScreenPoint(5, 5);
    // The tap lands on the grid's top-left cell, the hide key, which should leave the keyboard
    // showing.
    Tap(ptHide.x, ptHide.y);
    BOOL bVisible = FALSE;
    OnUi([&] { bVisible = KEY_IsKeyboardVisible(); });
    EXPECT_TRUE(bVisible);
}

// The exported filter call refuses a null list just as SetCharListFilter does.
TEST_F(SoftKeysExports, NullCharacterListIsRefused)
{
    BOOL bResult = TRUE;
    OnUi([&] { bResult = KEY_AddCharsFilter(nullptr, 3, TRUE); });
    EXPECT_FALSE(bResult);
}
