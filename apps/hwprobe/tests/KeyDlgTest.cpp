// The keypad test: which key a code lights, and the dialog driven headless
// with the terminal's keys.
#include "KeyDlg.h"
#include "ProbeFixture.h"

TEST(KeyTable, CodesLightTheirKeys)
{
    const struct {
        UINT nKey;
        bool bShift;
        const wchar_t* pszLabel;   // null: no key
        BYTE bit;
    } cases[] = {
        {51, false, L"3", KEY_LIT_SECONDARY},  {51, true, L"#", KEY_LIT_SECONDARY},
        {52, false, L"4", KEY_LIT_SECONDARY},  {52, true, L"$", KEY_LIT_SECONDARY},
        {48, false, L"0", KEY_LIT_SECONDARY},  {48, true, L")", KEY_LIT_SECONDARY},
        {109, false, L"-", KEY_LIT_SECONDARY}, {109, true, L"-", KEY_LIT_SECONDARY},
        {107, true, L"+", KEY_LIT_SECONDARY},  {186, false, L";", KEY_LIT_SECONDARY},
        {186, true, L":", KEY_LIT_SECONDARY},  {222, true, L"\"", KEY_LIT_SECONDARY},
        {50, true, L"@", KEY_LIT_SECONDARY},   {57, false, L"9", KEY_LIT_SECONDARY},
        {81, false, L"Q", KEY_LIT_PRIMARY},    {13, false, L"Ent", KEY_LIT_PRIMARY},
        {3, false, L"Esc", KEY_LIT_PRIMARY},   {112, false, nullptr, 0},
        {0, false, nullptr, 0},
    };
    for (const auto& c : cases) {
        const KeyMatch match = FindKey(g_keyTable, c.nKey, c.bShift);
        if (!c.pszLabel) {
            EXPECT_EQ(match.nIndex, -1) << c.nKey;
            continue;
        }
        ASSERT_GE(match.nIndex, 0) << c.nKey;
        const KeyTestEntry& entry = g_keyTable[match.nIndex];
        EXPECT_EQ(match.bit, c.bit) << c.nKey;
        EXPECT_STREQ(c.bit == KEY_LIT_PRIMARY ? entry.szPrimary : entry.szSecondary, c.pszLabel)
            << c.nKey << (c.bShift ? " shifted" : "");
    }
    // The shifted 51 is the "#" of "Q", the plain one the "3" of "R".
    EXPECT_STREQ(g_keyTable[FindKey(g_keyTable, 51, true).nIndex].szPrimary, L"Q");
    EXPECT_STREQ(g_keyTable[FindKey(g_keyTable, 51, false).nIndex].szPrimary, L"R");
}

namespace {
class KeyDlgTest : public ProbeTest
{
protected:
    void OpenKeys()
    {
        if (!m_calls) Load();
        Open<CKeyDlg>(L"Key");
    }
    // The colour near the bottom of a key of the picture (its gradient's
    // end: green when lit).
    COLORREF KeyBottom(int nIndex)
    {
        const RECT& rc = g_keyTable[nIndex].rcKey;
        POINT pt{(rc.left + rc.right) / 2, rc.bottom - 2};
        ClientToScreen(m_hDlg, &pt);
        return UiCaptureScreen().At(pt.x, pt.y);
    }
    static bool IsGreenish(COLORREF cr) { return GetGValue(cr) > 150 && GetRValue(cr) < 60 && GetBValue(cr) < 60; }
    // How many pixels of the last key's label are of each colour.
    int LabelPixels(COLORREF cr)
    {
        RECT rc{};
        GetWindowRect(Item(IDC_KEY_LABEL), &rc);
        const UiImage screen = UiCaptureScreen();
        int nCount = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) nCount += screen.At(x, y) == cr;
        return nCount;
    }
};
}

TEST_F(KeyDlgTest, KeysLightShowTheirLabelsAndClearPutsThemOut)
{
    OpenKeys();
    const int nR = FindKey(g_keyTable, 51, false).nIndex;
    const int nQ = FindKey(g_keyTable, 51, true).nIndex;
    const RECT rcFirstRun = g_keyTable[nR].rcKey;
    EXPECT_FALSE(IsGreenish(KeyBottom(nR)));

    UiKey(51);
    Idle();
    EXPECT_EQ(TextOf(IDC_KEY_LABEL), L"3");
    EXPECT_GT(LabelPixels(RGB(0, 255, 0)), 10);   // the label is written in green
    EXPECT_EQ(LabelPixels(RGB(0, 0, 0)), 0);
    EXPECT_TRUE(IsGreenish(KeyBottom(nR)));
    EXPECT_FALSE(IsGreenish(KeyBottom(nQ)));

    UiKeyDown(VK_SHIFT);
    UiKey(51);
    UiKeyUp(VK_SHIFT);
    Idle();
    EXPECT_EQ(TextOf(IDC_KEY_LABEL), L"#");
    EXPECT_TRUE(IsGreenish(KeyBottom(nQ)));

    UiKey(VK_F1);   // no key of the pad
    Idle();
    EXPECT_EQ(TextOf(IDC_KEY_LABEL), L" ");

    // Escape and Enter light their keys but never close the test.
    UiKey(VK_ESCAPE);
    UiKey(VK_RETURN);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    EXPECT_EQ(TextOf(IDC_KEY_LABEL), L"Ent");

    Tap(IDC_KEY_CLEAR);
    EXPECT_EQ(TextOf(IDC_KEY_LABEL), L"");
    EXPECT_FALSE(IsGreenish(KeyBottom(nR)));
    EXPECT_FALSE(IsGreenish(KeyBottom(nQ)));

    // A second run in the same process draws the keys at the same places.
    UiKey(51);
    Tap(IDC_KEY_EXIT);
    EXPECT_TRUE(Finish());
    OpenKeys();
    EXPECT_TRUE(EqualRect(&g_keyTable[nR].rcKey, &rcFirstRun));
    EXPECT_FALSE(IsGreenish(KeyBottom(nR)));   // each run starts unlit
}

TEST_F(KeyDlgTest, TheFieldTakesEnterButNoSpaces)
{
    OpenKeys();
    Tap(IDC_KEY_EDIT);
    UiTypeText(L"ab c");
    UiKey(VK_RETURN);
    UiTypeText(L"d");
    Idle();
    EXPECT_EQ(TextOf(IDC_KEY_EDIT), L"abc\r\nd");
    EXPECT_TRUE(IsWindow(m_hDlg));
    EXPECT_EQ(TextOf(IDC_KEY_LABEL), L"D");
}
