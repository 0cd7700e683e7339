// The QWERTY keyboard: what each page types, Caps, the page keys, Enter,
// the space key's filtering, and taps that reach no key.
#include <gtest/gtest.h>

#include "KeyboardFixture.h"

namespace {
// A key's left edge and top in the keyboard's client area before the board's 5-pixel offset, and
// its width; every key is 29.5 high, and KeyPoint adds the height itself.
struct KeyPlace {
    float x;
    float y;
    float width;
};
// Key places of the tables (height 29.5, board 5 pixels down).
constexpr KeyPlace KEY_Q = {1, 0, 23.6f};
// The second key of the top row: it types "W" on the letter page and "`" on the punctuation page.
constexpr KeyPlace KEY_BACKTICK = {24.6f, 0, 23.6f};
constexpr KeyPlace KEY_ROW1_FIRST = {1, 29.5f, 23.6f};  // "!" on the digits page, "|" on punctuation
// Caps on the letter pages; on the digits page it is the "+/-" key, which goes to the punctuation
// page.
constexpr KeyPlace KEY_CAPS = {1, 59, 33.6f};
constexpr KeyPlace KEY_ROW2_SECOND = {37.6f, 59, 32.6f};  // "." digits, "?" punctuation
constexpr KeyPlace KEY_ROW2_THIRD = {71.2f, 59, 32.6f};   // "," digits, "/" punctuation
constexpr KeyPlace KEY_ROW2_FOURTH = {103.8f, 59, 32.6f}; // "?" digits, "@" punctuation
constexpr KeyPlace KEY_PAGE = {1, 88.5f, 47.2f};          // "1#0" or "ABC"
constexpr KeyPlace KEY_SPACE = {48.2f, 88.5f, 70.8f};
constexpr KeyPlace KEY_LEFT = {119, 88.5f, 35.6f};
constexpr KeyPlace KEY_RIGHT = {154.6f, 88.5f, 35.6f};
constexpr KeyPlace KEY_ENTER = {194.2f, 88.5f, 43.6f};
constexpr KeyPlace KEY_BACK = {204.6f, 59, 33.6f};

class QwertyKeyboard : public KeyboardTest
{
protected:
    void SetUp() override
    {
        KeyboardTest::SetUp();
        OpenKeyboard(KEY_KIND_QWERTY);
    }
    POINT KeyPoint(const KeyPlace& key) const
    {
        // The key's centre, truncated: for KEY_Q, x = int(1 + 11.8) = 12 and y = int(0 + 5 +
        // 14.75) = 19.
        return ScreenPoint(int(key.x + key.width / 2), int(key.y + 5 + 29.5f / 2));
    }
    void TapKey(const KeyPlace& key)
    {
        const POINT pt = KeyPoint(key);
        Tap(pt.x, pt.y);
    }
    void SetMode(int nMode)
    {
        OnUi([&] { KEY_SetKeyboardMode(nMode); });
    }
    // Mode 0 is letters, 1 letters with Caps, 2 digits and 3 punctuation, as the cases below use
    // them; OnUi waits for the lambda, so nMode is set before it is read.
    int Mode()
    {
        int nMode = -1;
        OnUi([&] { nMode = KEY_GetKeyboardMode(); });
        return nMode;
    }
    BOOL Visible()
    {
        BOOL bVisible = FALSE;
        OnUi([&] { bVisible = KEY_IsKeyboardVisible(); });
        return bVisible;
    }
};
}

// Shifted keys arrive as Shift (16) down, then the key down, then Shift up; with Caps on page 1
// even the space key is shifted.
TEST_F(QwertyKeyboard, EachPageTypesItsCharactersPlainOrShifted)
{
    const struct {
        int nMode;
        KeyPlace key;
        std::vector<std::string> keys;
        const char* pszWhat;
    } cases[] = {
        {0, KEY_Q, Plain('Q'), "q"},
        {1, KEY_Q, Shifted('Q'), "Q"},
        {1, KEY_SPACE, Shifted(VK_SPACE), "space with Caps"},
        {0, KEY_SPACE, Plain(VK_SPACE), "space"},
        {2, KEY_Q, Plain('1'), "1"},
        {2, KEY_ROW1_FIRST, Shifted('1'), "!"},
        {2, KEY_ROW2_SECOND, Plain(190), "."},
        {2, KEY_ROW2_THIRD, Plain(188), ","},
        {2, KEY_ROW2_FOURTH, Shifted(191), "? of the digits"},
        {3, KEY_ROW2_FOURTH, Shifted('2'), "@"},
        {3, KEY_ROW2_THIRD, Plain(191), "/"},
        {3, KEY_ROW2_SECOND, Shifted(191), "? of the punctuation"},
        {3, KEY_Q, Shifted(192), "~"},
        {3, KEY_BACKTICK, Plain(192), "`"},
        {3, KEY_ROW1_FIRST, Shifted(220), "|"},
    };
    // TakeKeys settles and empties the log, so each case sees only its own tap.
    for (const auto& c : cases) {
        SetMode(c.nMode);
        TapKey(c.key);
        EXPECT_EQ(TakeKeys(), c.keys) << c.pszWhat;
    }
}

// The filter's eleven characters leave out the space, so the space key, tested by its label, is
// refused, while Backspace (8), Left (37) and Right (39) pass unfiltered.
TEST_F(QwertyKeyboard, SpaceIsFilteredAsItsLabelWhileEditingKeysAreNot)
{
    OnUi([] { KEY_AddCharsFilter("0123456789.", 11, TRUE); });
    TapKey(KEY_SPACE);
    TapKey(KEY_Q);
    EXPECT_TRUE(TakeKeys().empty());
    TapKey(KEY_BACK);
    TapKey(KEY_LEFT);
    TapKey(KEY_RIGHT);
    const std::vector<std::string> editing = {"d8", "d37", "d39"};
    EXPECT_EQ(TakeKeys(), editing);
    // On the digits page the "." key (190) and "1" (49) are in the filter, but "," is not.
    SetMode(2);
    TapKey(KEY_ROW2_SECOND);  // "."
    TapKey(KEY_ROW2_THIRD);   // "," is refused
    TapKey(KEY_Q);            // "1"
    const std::vector<std::string> digits = {"d190", "d49"};
    EXPECT_EQ(TakeKeys(), digits);
}

TEST_F(QwertyKeyboard, CreationClearsFiltersSetBeforeIt)
{
    // OpenKeyboard has already made a keyboard; it is closed so that the refuse-all filter is set
    // while none exists, and the new keyboard must still type Q.
    OnUi([&] {
        KEY_CloseKeyboard();
        KEY_AddCharsFilter("", 0, TRUE);
        KEY_CreateKeyboard(KEY_KIND_QWERTY, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
        KEY_SetReceiveWindow(ReceiverWnd());
        KEY_ShowKeyboard(TRUE);
    });
    TapKey(KEY_Q);
    EXPECT_EQ(TakeKeys(), Plain('Q'));
}

// Caps and the page key combine into the mode: 1, then page gives 2, Caps there gives 3, page
// again gives 1 because Caps stays on, and Caps gives 0.
TEST_F(QwertyKeyboard, CapsAndPageKeysChangeTheMode)
{
    SetMode(1);
    EXPECT_EQ(Mode(), 1);
    TapKey(KEY_PAGE);  // "1#0"
    EXPECT_EQ(Mode(), 2);
    TapKey(KEY_CAPS);  // "+/-" on the digits page
    EXPECT_EQ(Mode(), 3);
    TapKey(KEY_PAGE);  // "ABC": Caps is still on
    EXPECT_EQ(Mode(), 1);
    TapKey(KEY_CAPS);
    EXPECT_EQ(Mode(), 0);
    EXPECT_TRUE(TakeKeys().empty());
    // Caps belongs to the keyboard object: it outlives the window.
    TapKey(KEY_CAPS);
    // The window is recreated without resetting the mode, so the Caps set just before must still
    // read as mode 1.
    OnUi([&] {
        KEY_CloseKeyboard();
        KEY_CreateKeyboard(KEY_KIND_QWERTY, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
    });
    EXPECT_EQ(Mode(), 1);
}

// With hiding disabled, Enter leaves the keyboard up; once hiding is allowed, Enter hides it;
// neither tap logs a key.
TEST_F(QwertyKeyboard, EnterTypesNothingAndHidesOnlyWhenAllowed)
{
    OnUi([] { KEY_DisableKeyboardHide(TRUE); });
    TapKey(KEY_ENTER);
    EXPECT_TRUE(Visible());
    OnUi([] { KEY_DisableKeyboardHide(FALSE); });
    TapKey(KEY_ENTER);
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(QwertyKeyboard, TapsThatReachNoKeyDoNothing)
{
    const POINT ptBand = ScreenPoint(100, 2);  // above the board
    Tap(ptBand.x, ptBand.y);
    const POINT ptGap = ScreenPoint(5, 44);  // before the first key of the second row
    // The pen is held with Settle before lifting, so a magnifier would have had its pause to
    // appear.
    UiStylusDown(ptGap.x, ptGap.y);
    Settle();
    EXPECT_FALSE(IsWindowVisible(Magnifier()));
    UiStylusUp(ptGap.x, ptGap.y);
    EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(QwertyKeyboard, PenSlidingTypesTheKeyItIsLiftedFrom)
{
    // The pen goes down on Q and is lifted over the next key, and the key it is lifted from is the
    // one typed.
    const POINT ptQ = KeyPoint(KEY_Q);
    const POINT ptW = KeyPoint(KEY_BACKTICK);
    UiStylusDown(ptQ.x, ptQ.y);
    UiStylusMove(ptW.x, ptW.y);
    UiStylusUp(ptW.x, ptW.y);
    EXPECT_EQ(TakeKeys(), Plain('W'));
    // Sliding into a gap between keys lets the key go: nothing is typed.
    const POINT ptGap = ScreenPoint(5, 44);
    UiStylusDown(ptQ.x, ptQ.y);
    UiStylusMove(ptGap.x, ptGap.y);
    // Settling over the gap gives the magnifier its pause; it stays hidden, and returning to Q
    // does not press Q again.
    Settle();
    EXPECT_FALSE(IsWindowVisible(Magnifier()));
    UiStylusMove(ptQ.x, ptQ.y);
    UiStylusUp(ptQ.x, ptQ.y);
    EXPECT_TRUE(TakeKeys().empty());
}
