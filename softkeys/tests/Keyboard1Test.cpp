// The grid keyboard: what each layout types, the unfiltered keys, the
// layout and hide keys, and the pen leaving the keyboard.
#include <gtest/gtest.h>

#include "KeyboardFixture.h"

namespace {
class GridKeyboard : public KeyboardTest
{
protected:
    void SetUp() override
    {
        KeyboardTest::SetUp();
        OpenKeyboard(KEY_KIND_GRID);
    }
    // The middle of a cell of the pop-up keyboard (client 238 x 128).
    POINT CellPoint(int nRow, int nColumn) const
    {
        return ScreenPoint(int(nColumn * 238 / 6.0) + 19, int(nRow * 128 / 6.0) + 10);
    }
    void TapCell(int nRow, int nColumn)
    {
        const POINT pt = CellPoint(nRow, nColumn);
        Tap(pt.x, pt.y);
    }
    void SetMode(int nMode)
    {
        OnUi([&] { KEY_SetKeyboardMode(nMode); });
    }
    int Mode()
    {
        int nMode = -1;
        OnUi([&] { nMode = KEY_GetKeyboardMode(); });
        return nMode;
    }
};
}

TEST_F(GridKeyboard, EachLayoutTypesItsCharactersPlainOrShifted)
{
    const struct {
        int nLayout, nRow, nColumn;
        std::vector<std::string> keys;
        const char* pszWhat;
    } cases[] = {
        {0, 1, 0, Plain(65), "a"},
        {0, 5, 5, Plain(90), "z"},
        {1, 1, 0, Shifted(65), "A"},
        {2, 1, 0, Plain(49), "1"},
        {2, 3, 0, Shifted(49), "!"},
        {2, 4, 1, Shifted(55), "&"},
        {3, 2, 0, Plain(187), "="},
        {3, 1, 4, Shifted(187), "+"},
        {3, 1, 1, Plain(192), "`"},
        {3, 1, 0, Shifted(192), "~"},
        {3, 3, 4, Shifted(222), "double quote"},
        {3, 4, 0, Plain(222), "'"},
        {3, 5, 1, Plain(191), "/"},
    };
    for (const auto& c : cases) {
        SetMode(c.nLayout);
        TapCell(c.nRow, c.nColumn);
        EXPECT_EQ(TakeKeys(), c.keys) << c.pszWhat;
    }
}

TEST_F(GridKeyboard, EditingKeysAndSpaceBypassTheFilter)
{
    OnUi([] { KEY_AddCharsFilter("", 0, TRUE); });
    TapCell(1, 0);  // "a" is refused
    EXPECT_TRUE(TakeKeys().empty());
    const struct {
        int nRow;
        int nKey;
    } cases[] = {{1, VK_BACK}, {2, VK_LEFT}, {3, VK_RIGHT}, {4, VK_SPACE}};
    for (const auto& c : cases) {
        TapCell(c.nRow, 5);
        EXPECT_EQ(TakeKeys(), Plain(c.nKey)) << c.nKey;
    }
}

TEST_F(GridKeyboard, RangeFilterTestsTheLabelCharacter)
{
    OnUi([] { KEY_AddRangeFilter('a', 'c', TRUE); });
    TapCell(1, 1);  // "b"
    TapCell(1, 3);  // "d"
    EXPECT_EQ(TakeKeys(), Plain(66));
    // In layout 1 the label is "B", which no range holds.
    SetMode(1);
    TapCell(1, 1);
    EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(GridKeyboard, EmptyCellsTypeNothing)
{
    SetMode(2);
    for (int nColumn = 0; nColumn < 6; ++nColumn) TapCell(5, nColumn);
    SetMode(3);
    for (int nColumn = 2; nColumn < 6; ++nColumn) TapCell(5, nColumn);
    EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(GridKeyboard, TopRowChoosesTheLayoutAndHides)
{
    TapCell(0, 3);
    EXPECT_EQ(Mode(), 2);
    TapCell(0, 3);  // the current layout again changes nothing
    EXPECT_EQ(Mode(), 2);
    TapCell(0, 2);
    EXPECT_EQ(Mode(), 1);
    EXPECT_TRUE(TakeKeys().empty());

    OnUi([] { KEY_DisableKeyboardHide(TRUE); });
    TapCell(0, 5);
    EXPECT_TRUE(IsWindowVisible(Keyboard()));
    EXPECT_EQ(Mode(), 1);
    OnUi([] { KEY_DisableKeyboardHide(FALSE); });
    TapCell(0, 0);
    EXPECT_FALSE(IsWindowVisible(Keyboard()));
}

TEST_F(GridKeyboard, LayoutsAboveThreeAreIgnored)
{
    SetMode(3);
    SetMode(4);
    SetMode(-1);
    EXPECT_EQ(Mode(), 3);
}

TEST_F(GridKeyboard, PenLeavingTheKeyboardReleasesTheCellWithinOneTick)
{
    const UiImage before = UiCaptureWindow(Keyboard());
    const POINT pt = CellPoint(2, 1);
    UiStylusDown(pt.x, pt.y);
    Settle();
    EXPECT_TRUE(IsWindowVisible(Magnifier()));
    EXPECT_NE(UiCaptureWindow(Keyboard()).px, before.px);  // the cell shows pressed
    UiStylusMove(120, 60);  // over the receiver
    Advance(50);
    EXPECT_FALSE(IsWindowVisible(Magnifier()));
    EXPECT_EQ(UiCaptureWindow(Keyboard()).px, before.px);
    UiStylusUp(120, 60);
    EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(GridKeyboard, MagnifierStandsAboveACharacterCellOnly)
{
    const POINT pt = CellPoint(3, 2);  // "m"
    UiStylusDown(pt.x, pt.y);
    Settle();
    ASSERT_TRUE(IsWindowVisible(Magnifier()));
    RECT rcMagnifier{};
    GetWindowRect(Magnifier(), &rcMagnifier);
    // Cell 79..119 x 64..85 of the client, whose origin is (1, 191).
    EXPECT_EQ(rcMagnifier.left, 1 + 79 - (48 - 40) / 2);
    EXPECT_EQ(rcMagnifier.top, 191 + 64 - 48 - (48 - 21) / 2);
    UiStylusUp(pt.x, pt.y);
    Settle();
    EXPECT_FALSE(IsWindowVisible(Magnifier()));
    TakeKeys();

    const POINT ptBack = CellPoint(1, 5);
    UiStylusDown(ptBack.x, ptBack.y);
    Settle();
    EXPECT_FALSE(IsWindowVisible(Magnifier()));
    UiStylusUp(ptBack.x, ptBack.y);
}

// A child keyboard of its own size, not the pop-up of the other tests.
class GridKeyboardWindow : public KeyboardTest
{
};

TEST_F(GridKeyboardWindow, GridPositionsPastTheLastFullCellAreNoCell)
{
    // Client 238 x 130: the hit test's cells are 39 x 21, so y 126 and over
    // and x 234 and over are off the grid.
    const RECT rcChild{0, 50, 240, 182};
    OnUi([&] {
        KEY_CreateKeyboard(KEY_KIND_GRID, ReceiverWnd(), &rcChild, FALSE, 5);
        KEY_SetReceiveWindow(ReceiverWnd());
        KEY_ShowKeyboard(TRUE);
    });
    const POINT ptLow = ScreenPoint(20, 127);
    Tap(ptLow.x, ptLow.y);
    const POINT ptRight = ScreenPoint(235, 30);
    Tap(ptRight.x, ptRight.y);
    EXPECT_TRUE(TakeKeys().empty());
    EXPECT_FALSE(IsWindowVisible(Magnifier()));
    const POINT ptU = ScreenPoint(20, 120);  // row 5: "u"
    Tap(ptU.x, ptU.y);
    EXPECT_EQ(TakeKeys(), Plain('U'));
}
