// The card reader demonstration in its magnetic-stripe mode: the opening
// retries and their status texts on the virtual clock, and swipes.
#include <gtest/gtest.h>

#include "FakeDemosCalls.h"
#include "MagCardDlg.h"
#include "Resources.h"
#include "SoftKeys.h"
#include "ui/testing/UiFixture.h"

namespace {
class MagCardDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterDemosResources();
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        UiTest::TearDown();
    }
    void Open()
    {
        RunOnUiThread([this] {
            CMagCardDlg dlg(m_calls, CMagCardDlg::MODE_MAGNETIC);
            dlg.DoModal();
        });
        m_hDlg = WaitForWindow(L"Card");
        ASSERT_NE(m_hDlg, nullptr);
    }
    std::wstring Text(int nId)
    {
        WCHAR sz[1100] = {};
        GetDlgItemTextW(m_hDlg, nId, sz, 1100);
        return sz;
    }
    bool Enabled(int nId) { return IsWindowEnabled(GetDlgItem(m_hDlg, nId)) != FALSE; }

    CFakeDemosCalls m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST_F(MagCardDlgTest, ReaderThatNeverOpensIsAnErrorAfterSixTries)
{
    Open();
    EXPECT_EQ(Text(IDC_TITLE), L"Mag Swipe");
    EXPECT_EQ(Text(IDC_STATUS), L"Open ...");
    EXPECT_EQ(Text(IDC_READ_LENGTH), L"1024");
    EXPECT_FALSE(Enabled(IDC_READ_LENGTH));
    EXPECT_FALSE(Enabled(IDC_WRITE));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_hDlg, IDC_BATCH)));
    // Ticks every 500 ms: five failures say "Open ...", the sixth an error.
    for (int nTick = 1; nTick <= 5; ++nTick) {
        Advance(500);
        EXPECT_EQ(Text(IDC_STATUS), L"Open ...") << nTick;
    }
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"Open Error");
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"Open Error");
    EXPECT_EQ(m_calls.m_nOpens, 8);
    EXPECT_FALSE(Enabled(IDC_KEYBOARD));
}

TEST_F(MagCardDlgTest, ShowsEachSwipe)
{
    m_calls.m_hReader = 7;
    Open();
    EXPECT_EQ(Text(IDC_STATUS), L"");
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"No Data");
    m_calls.m_swipe = L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101";
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"Read Length =70");
    EXPECT_EQ(Text(IDC_READ_DATA), L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101");
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"No Data");
    EXPECT_EQ(m_calls.m_nOpens, 1);

    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_calls.m_nCloses, 1);
}

TEST_F(MagCardDlgTest, LateReaderEnablesTheKeyboard)
{
    Open();
    Advance(500);
    EXPECT_FALSE(Enabled(IDC_KEYBOARD));
    m_calls.m_hReader = 3;
    Advance(500);
    EXPECT_TRUE(Enabled(IDC_KEYBOARD));
    EXPECT_TRUE(Enabled(IDC_READ_LENGTH));
    EXPECT_FALSE(Enabled(IDC_WRITE));   // nothing is written to a stripe
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_KEYBOARD, BN_CLICKED), 0);
    Idle();
    EXPECT_TRUE(KEY_IsKeyboardVisible());
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_KEYBOARD, BN_CLICKED), 0);
    Idle();
    EXPECT_FALSE(KEY_IsKeyboardVisible());
}
