// The skinned button: its settings, and its look in each state on a
// dialog (structure and a few colours, not whole images, so that font
// rendering may change).
#include <gtest/gtest.h>

#include "JButton.h"
#include "SkinTestDialogs.h"
#include "ui/testing/UiFixture.h"

namespace {
// A test dialog that attaches five buttons and gives them one style before they first paint.
class CButtonsDlg : public CDialog
{
public:
    CButtonsDlg() : CDialog(IDD_SKIN) {}
    CJButton m_buttons[5];
    int m_nStyle = 2;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_NORMAL, m_buttons[0]);
        DDX_Control(pDX, IDC_FOCUS, m_buttons[1]);
        DDX_Control(pDX, IDC_PRESSED, m_buttons[2]);
        DDX_Control(pDX, IDC_DISABLED, m_buttons[3]);
        DDX_Control(pDX, IDC_QUIT, m_buttons[4]);
    }
    // DDX_Control inside CDialog::OnInitDialog attaches the buttons; the style is stored in the
    // object beforehand and applies from the first paint.
    BOOL OnInitDialog() override
    {
        for (auto& b : m_buttons) b.SetDrawStyle(m_nStyle);
        CDialog::OnInitDialog();
        m_buttons[1].SetFocus();
        // FALSE keeps the focus on button 1, set above, instead of letting the dialog focus its
        // first tab stop.
        return FALSE;
    }
};

// True when each of the three 8-bit channels differs by at most 16. This absorbs gradient
// rounding: 0x0A0A0A against 0x141414 is a difference of 10 per channel, so they count as near.
bool Near(COLORREF a, COLORREF b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 16) return false;
    return true;
}

class JButtonTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterSkinTestResources();
    }
    // The button's rectangle on the screen.
    RECT On(HWND hDlg, int nId)
    {
        RECT rc;
        GetWindowRect(GetDlgItem(hDlg, nId), &rc);
        return rc;
    }
};
}

TEST_F(JButtonTest, StyleOutsideOneToSixIsIgnoredAndTheColourTableRoundTrips)
{
    CJButton button;
    EXPECT_EQ(button.GetDrawStyle(), 2);
    // 0 and 7 lie just outside the range and -1 is negative; each leaves the default style 2.
    for (int nBad : {0, 7, -1}) {
        button.SetDrawStyle(nBad);
        EXPECT_EQ(button.GetDrawStyle(), 2) << nBad;
    }
    button.SetDrawStyle(5);
    EXPECT_EQ(button.GetDrawStyle(), 5);

    COLORREF table[CJButton::COLOR_COUNT];
    button.GetColorTable(table);
    const COLORREF expected[CJButton::COLOR_COUNT] = {0x000000, 0x000080, 0x400000, 0x000000, 0x000000, 0x000000,
                                                      0x800000, 0xC0C0C0, 0x0A0A0A, 0x141414, 0xFAFAFA, 0x787878,
                                                      0xB4B4B4, 0xBEBEBE, 0x0000FF, 0xF0D2D2};
    EXPECT_TRUE(std::equal(std::begin(table), std::end(table), std::begin(expected)));
    COLORREF border, text, top, bottom;
    // Disabled is column 3: text entry 7, top entry 11, bottom entry 15 of the table.
    button.GetStateColors(CJButton::STATE_DISABLED, &border, &text, &top, &bottom);
    EXPECT_EQ(text, 0xC0C0C0u);
    EXPECT_EQ(top, 0x787878u);
    EXPECT_EQ(bottom, 0xF0D2D2u);
    // Entry 4 is the normal text colour; reading it back through GetStateColors proves that
    // SetColorTable copied the table.
    table[CJButton::GROUP_TEXT * 4 + 0] = 0x123456;
    button.SetColorTable(table);
    button.GetStateColors(CJButton::STATE_NORMAL, nullptr, &text, nullptr, nullptr);
    EXPECT_EQ(text, 0x123456u);
}

TEST_F(JButtonTest, LoadBitmapsStopsAtTheFirstMissingOneAndKeepsTheEarlier)
{
    CJButton button;
    EXPECT_EQ(button.GetStateBitmap(CJButton::STATE_FOCUS), nullptr);
    // The argument order is normal, selected, focus, so the slots loaded in turn are normal
    // (IDB_FACE), focus (IDB_FACE), then selected (9999, which is not a resource).
    EXPECT_FALSE(button.LoadBitmaps(IDB_FACE, 9999, IDB_FACE));  // normal loads; focus loads; selected fails
    EXPECT_NE(button.GetStateBitmap(CJButton::STATE_NORMAL), nullptr);
    // A state without its own bitmap shows the normal one.
    EXPECT_EQ(button.GetStateBitmap(CJButton::STATE_DISABLED), button.GetStateBitmap(CJButton::STATE_NORMAL));
    EXPECT_TRUE(button.LoadBitmaps(IDB_FACE));
}

TEST_F(JButtonTest, RoundedGradientButtonsShowEachStatesColours)
{
    CButtonsDlg dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Skin");
    ASSERT_NE(hDlg, nullptr);
    // One button held down while another keeps the focus.
    SendMessageW(GetDlgItem(hDlg, IDC_PRESSED), BM_SETSTATE, TRUE, 0);
    Idle();
    const UiImage screen = UiCaptureScreen();
    UiSavePng(screen, (Root() / "buttons.png").string());
    EXPECT_TRUE(std::filesystem::exists(Root() / "buttons.png"));

    struct Expect {
        int nId;
        COLORREF crBorder, crTop, crBottom;
    };
    // Each row is the column of one state in the default table: border, gradient top, gradient
    // bottom.
    const Expect cases[] = {{IDC_NORMAL, 0x000000, 0x0A0A0A, 0xB4B4B4},
                            {IDC_FOCUS, 0x000080, 0x141414, 0xBEBEBE},
                            {IDC_PRESSED, 0x400000, 0xFAFAFA, 0x0000FF},
                            {IDC_DISABLED, 0x000000, 0x787878, 0xF0D2D2}};
    // Outside the rounded shape the OR leaves whatever was painted beneath, here the dialog's
    // button-face colour.
    const COLORREF crDialog = GetSysColor(COLOR_BTNFACE);
    for (const auto& c : cases) {
        const RECT rc = On(hDlg, c.nId);
        // Four pixels in is inside the shape at the top and bottom rows, since the corners with
        // CORNER 10 round off only about the first few pixels.
        const int x = rc.left + 4;  // a column clear of the caption
        EXPECT_EQ(screen.At(x, rc.top), c.crBorder) << c.nId;
        // The gradient runs under the border: one row in, it is one step along.
        EXPECT_TRUE(Near(screen.At(x, rc.top + 1), c.crTop)) << c.nId << " " << std::hex << screen.At(x, rc.top + 1);
        EXPECT_TRUE(Near(screen.At(x, rc.bottom - 2), c.crBottom)) << c.nId << " " << std::hex << screen.At(x, rc.bottom - 2);
        EXPECT_EQ(screen.At(x, rc.bottom - 1), c.crBorder) << c.nId;
        // The corners outside the rounded shape keep the dialog's background.
        EXPECT_EQ(screen.At(rc.left, rc.top), crDialog) << c.nId;
        EXPECT_EQ(screen.At(rc.right - 1, rc.bottom - 1), crDialog) << c.nId;
    }
    // The disabled caption is drawn in light grey.
    const RECT rcOff = On(hDlg, IDC_DISABLED);
    int nGreyText = 0;
    for (int y = rcOff.top; y < rcOff.bottom; ++y)
        for (int x = rcOff.left; x < rcOff.right; ++x) nGreyText += screen.At(x, y) == 0xC0C0C0;
    EXPECT_GT(nGreyText, 5);

    UiTapWindow(GetDlgItem(hDlg, IDC_QUIT));
    ASSERT_TRUE(Finish());
}

TEST_F(JButtonTest, BitmapStyleWithOnlyANormalBitmapShowsItInEveryState)
{
    // Style 3 with only the normal bitmap: every state falls back to the green face that PaintFace
    // fills with 0x00C000.
    class CBitmapButtonsDlg : public CButtonsDlg
    {
    protected:
        BOOL OnInitDialog() override
        {
            // Set before the base OnInitDialog, which applies m_nStyle to each button.
            m_nStyle = 3;
            const BOOL b = CButtonsDlg::OnInitDialog();
            for (auto& button : m_buttons) button.LoadBitmaps(IDB_FACE);
            return b;
        }
    } dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Skin");
    ASSERT_NE(hDlg, nullptr);
    Idle();  // painted: a slow host shows the dialog before it paints it
    const UiImage screen = UiCaptureScreen();
    for (int nId : {IDC_NORMAL, IDC_FOCUS, IDC_DISABLED}) {
        const RECT rc = On(hDlg, nId);
        // The top-left corner and the centre of each button both show the face colour, with no
        // border and no caption.
        EXPECT_EQ(screen.At(rc.left, rc.top), 0x00C000u) << nId;
        EXPECT_EQ(screen.At((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2), 0x00C000u) << nId;
    }
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}
