// The card reader demonstration in its magnetic-stripe mode: the opening
// retries and their status texts on the virtual clock, and swipes.
#include <gtest/gtest.h>

#include "LoadedDemosCalls.h"
#include "devices/Terminal.h"
#include "MagCardDlg.h"
#include "Resources.h"
#include "SoftKeys.h"
#include "ui/testing/UiFixture.h"

namespace {
// Runs CMagCardDlg modally on the UI thread. By default it drives the fake calls in m_calls, which
// each test sets before or between clock ticks.
class MagCardDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterDemosResources();
        UiSetMessageBoxAnswer(IDOK);
    }
    void TearDown() override
    {
        // Posts a close only while the dialog still exists, so a test that closed it itself gets
        // no stray message.
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        UiTest::TearDown();
    }
    // The lambda holds calls by reference, so an object passed as pCalls must outlive the dialog's
    // thread, which is why tests call Finish before it leaves scope.
    void Open(CMagCardDlg::Mode mode = CMagCardDlg::MODE_MAGNETIC, CDemosCalls* pCalls = nullptr)
    {
        CDemosCalls& calls = pCalls ? *pCalls : m_calls;
        RunOnUiThread([&calls, mode] {
            CMagCardDlg dlg(calls, mode);
            dlg.DoModal();
        });
        m_hDlg = WaitForWindow(L"Card");
        ASSERT_NE(m_hDlg, nullptr);
    }
    std::wstring Text(int nId)
    {
        // Text longer than 1099 characters comes back cut.
        WCHAR sz[1100] = {};
        GetDlgItemTextW(m_hDlg, nId, sz, 1100);
        return sz;
    }
    void Click(int nId)
    {
        // Sends the notification a button press would send, with the control's handle, then lets
        // the UI thread handle it before the test looks.
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(GetDlgItem(m_hDlg, nId)));
        Idle();
    }
    // Keeps only the texts of the recorded boxes. The contactless test expects each call to return
    // just the boxes shown since the previous call.
    std::vector<std::wstring> BoxTexts()
    {
        std::vector<std::wstring> texts;
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.text);
        return texts;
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
    // One open as the dialog starts plus one per tick: 1 + 7 = 8. The timer keeps trying after
    // "Open Error" shows.
    EXPECT_EQ(m_calls.m_nOpens, 8);
    EXPECT_FALSE(Enabled(IDC_KEYBOARD));
}

TEST_F(MagCardDlgTest, ShowsEachSwipe)
{
    // A reader handle other than -1 lets CardOpen succeed on the first try.
    m_calls.m_hReader = 7;
    Open();
    EXPECT_EQ(Text(IDC_STATUS), L"");
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"No Data");
    m_calls.m_swipe = L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101";
    Advance(500);
    // 70 is the whole text: "FIRST:" (6) + track 1 (31) + CR LF (2) + "SECOND:" (7) + track 2
    // (24).
    EXPECT_EQ(Text(IDC_STATUS), L"Read Length =70");
    EXPECT_EQ(Text(IDC_READ_DATA), L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101");
    Advance(500);
    // The fake empties m_swipe after each read, so the next tick reads 0 characters.
    EXPECT_EQ(Text(IDC_STATUS), L"No Data");
    // An open that succeeded is not repeated on later ticks.
    EXPECT_EQ(m_calls.m_nOpens, 1);

    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_calls.m_nCloses, 1);
}

TEST_F(MagCardDlgTest, ShowsTheTracksSwipedThroughTheTerminalsReader)
{
    // Lives on the test's stack: the dialog's thread uses it until Finish returns.
    CLoadedDemosCalls devCtl;
    Open(CMagCardDlg::MODE_MAGNETIC, &devCtl);
    EXPECT_EQ(Text(IDC_STATUS), L"");
    // The dialog labels the terminal's two tracks FIRST: and SECOND:, giving the same 70-character
    // text as the fake.
    TerminalSet("card.track1", "B4111111111111111^DOE/JOHN^2512");
    TerminalSet("card.track2", "4111111111111111=2512101");
    EXPECT_EQ(TerminalCommand("swipe"), "swiped\n");
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"Read Length =70");
    EXPECT_EQ(Text(IDC_READ_DATA), L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101");
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"No Data");
    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}

TEST_F(MagCardDlgTest, LateReaderEnablesTheKeyboard)
{
    Open();
    Advance(500);
    EXPECT_FALSE(Enabled(IDC_KEYBOARD));
    // Set after one failed tick, so the next tick's open succeeds.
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

// BatchBytes(n) gives "S", then n-2 '0's, then "E" (5 gives "S000E"); 1 gives only "E", and 0 or
// less gives nothing. TextBytes keeps at most 127 bytes.
TEST(CardWrites, BatchAndTextBytes)
{
    const struct {
        int nLength;
        std::string bytes;
    } batches[] = {{1, "E"}, {2, "SE"}, {5, "S000E"}, {0, ""}, {-3, ""}};
    for (const auto& b : batches) {
        const std::vector<BYTE> bytes = BatchBytes(b.nLength);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), b.bytes) << b.nLength;
    }
    const std::vector<BYTE> text = TextBytes(L"12AB");
    EXPECT_EQ(std::string(text.begin(), text.end()), "12AB");
    EXPECT_EQ(TextBytes(std::wstring(127, L'x')).size(), 127u);
    EXPECT_EQ(TextBytes(std::wstring(128, L'x')).size(), 127u);
    EXPECT_EQ(TextBytes(std::wstring(255, L'x')).size(), 127u);
}

TEST_F(MagCardDlgTest, ContactReaderRetriesItsPortAndReportsNoCard)
{
    Open(CMagCardDlg::MODE_CONTACT);
    EXPECT_EQ(Text(IDC_TITLE), L"IC Card");
    EXPECT_EQ(Text(IDC_READ_LENGTH), L"1024");
    // Contact mode opens the "ICC1:" port once as the dialog starts.
    EXPECT_EQ(m_calls.m_portOpens, std::vector<std::wstring>{L"ICC1:"});
    // Six failed ticks still say "Open ..."; the seventh says "NO IC Card", one tick later than
    // the magnetic mode.
    for (int nTick = 1; nTick <= 6; ++nTick) {
        Advance(500);
        EXPECT_EQ(Text(IDC_STATUS), L"Open ...") << nTick;
    }
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"NO IC Card");
    EXPECT_FALSE(Enabled(IDC_WRITE));

    // Opened: a read with nothing there reopens the port.
    m_calls.m_hPort = 9;
    Advance(500);
    EXPECT_EQ(Text(IDC_STATUS), L"No Data");
    EXPECT_TRUE(Enabled(IDC_WRITE));
    EXPECT_EQ(m_calls.m_nPortCloses, 1);
    // 1 open at start + 7 failed ticks = 8; on this tick the open succeeds (9), the read finds
    // nothing, and the port is closed and reopened (10).
    EXPECT_EQ(m_calls.m_portOpens.size(), 10u);
    EXPECT_EQ(m_calls.m_readSizes, std::vector<int>{1024});

    // Asked for more than the buffer holds: cut to 10240.
    SetDlgItemTextW(m_hDlg, IDC_READ_LENGTH, L"99999");
    m_calls.m_nNextRead = 4;
    // The read reports 4 bytes, but the shown data stops at the NUL, leaving "3B".
    m_calls.m_readBytes = std::string("3B\0xyz", 6);
    Advance(500);
    EXPECT_EQ(m_calls.m_readSizes.back(), 10240);
    EXPECT_EQ(Text(IDC_STATUS), L"Read Length = 4");
    EXPECT_EQ(Text(IDC_READ_DATA), L"3B");
}

TEST_F(MagCardDlgTest, ContactlessWritesATextOrABatch)
{
    // Set before opening, so the first "RFC1:" open succeeds; this mode's read length starts at 2.
    m_calls.m_hPort = 4;
    Open(CMagCardDlg::MODE_CONTACTLESS);
    EXPECT_EQ(Text(IDC_TITLE), L"RF Card");
    EXPECT_EQ(Text(IDC_READ_LENGTH), L"2");
    EXPECT_EQ(m_calls.m_portOpens, std::vector<std::wstring>{L"RFC1:"});

    // With the text field empty, only a prompt box shows and nothing is written.
    Click(IDC_WRITE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Input the text for write"});
    SetDlgItemTextW(m_hDlg, IDC_WRITE_TEXT, L"HELLO");
    Click(IDC_WRITE);
    EXPECT_EQ(m_calls.m_written, "HELLO");
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"WriteLen=5"});

    m_calls.m_written.clear();
    // BM_CLICK toggles the check box into batch mode, which swaps which input is enabled.
    PostMessageW(GetDlgItem(m_hDlg, IDC_BATCH), BM_CLICK, 0, 0);
    Idle();
    EXPECT_TRUE(Enabled(IDC_BATCH_LENGTH));
    EXPECT_FALSE(Enabled(IDC_WRITE_TEXT));
    const struct {
        const wchar_t* pszLength;
        std::string written;
        std::wstring box;
    } batches[] = {{L"5", "S000E", L"WriteLen=5"}, {L"1", "E", L"WriteLen=1"},
                   {L"0", "", L"Input length of batch data(>10)"}, {L"99999999", "", L"Out of memory"}};
    for (const auto& b : batches) {
        SetDlgItemTextW(m_hDlg, IDC_BATCH_LENGTH, b.pszLength);
        Click(IDC_WRITE);
        EXPECT_EQ(m_calls.m_written, b.written) << b.pszLength;
        EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{b.box}) << b.pszLength;
        m_calls.m_written.clear();
    }
}
