// The card reader tests driven headless through a fake of the readers: the
// menu's refusals and frequency driver, the stripe test, and the contact
// and contactless tests' writes, reads and card watch.
#include "../CardDlgs.h"
#include "DeviceFixture.h"
#include "core/Strings.h"

namespace {
// Fixture for the card menu and the test dialogs it opens; m_hDlg always points at the dialog
// currently under test.
class CardDlgsTest : public DeviceTest
{
protected:
    // A test dialog opened from the card menu; its caption names it.
    HWND OpenFromMenu(UINT nButton, const wchar_t* pszCaption)
    {
        // After the menu opens the test dialog, m_hDlg is switched to that dialog so Item, Tap and
        // TextOf address it, and the menu is kept in m_hMenu.
        OpenDevice<CMagcardMainDlg>(L"Magcard");
        Tap(nButton);
        const HWND hTest = WaitForWindow(pszCaption);
        EXPECT_NE(hTest, m_hDlg);
        m_hMenu = m_hDlg;
        m_hDlg = hTest;
        Idle();
        return hTest;
    }
    void SetText(UINT nId, const wchar_t* pszText) { SetWindowTextW(Item(nId), pszText); }
    // Focus into a field and out again, as the tester's taps do.
    void Leave(UINT nId)
    {
        // EN_KILLFOCUS is sent straight to the dialog, because that is when it takes the edited
        // value, for example the read length.
        SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, EN_KILLFOCUS), LPARAM(Item(nId)));
        Idle();
    }
    HWND m_hMenu = nullptr;
};
using Boxes = std::vector<std::wstring>;
}

// Each row pairs a model with a menu button: either the refusal box appears and no other top-level
// window does, or a window with the given caption opens.
TEST_F(CardDlgsTest, MenuRefusesReadersTheModelLacks)
{
    const struct {
        int nModel;
        UINT nButton;
        const wchar_t* pszBox;   // null: the test opens
        const wchar_t* pszCaption;
    } cases[] = {
        {3, IDC_CARD_SWIPE, L"HwProbe: Device does not support", nullptr},
        {2, IDC_CARD_SWIPE, nullptr, L"SwipeCard"},
        {1, IDC_CARD_CONTACTLESS, L"HwProbe: Device does not support", nullptr},
        {20, IDC_CARD_CONTACTLESS, nullptr, L"ContactlessCard"},
        {20, IDC_CARD_IC, L"HwProbe: Device does not support", nullptr},
        {5, IDC_CARD_IC, nullptr, L"ICCard"},
        {20, IDC_CARD_SMART, L"HwProbe: Device does not support", nullptr},
    };
    for (const auto& c : cases) {
        m_device.m_nModel = c.nModel;
        OpenDevice<CMagcardMainDlg>(L"Magcard");
        Tap(c.nButton);
        if (c.pszBox) {
            EXPECT_EQ(BoxTexts(), Boxes{c.pszBox}) << c.nModel << " " << c.nButton;
            EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg);
        } else {
            const HWND hTest = WaitForWindow(c.pszCaption);
            EXPECT_NE(hTest, m_hDlg) << c.nModel << " " << c.nButton;
        }
        // Everything is closed between rows so each row starts from a fresh menu.
        CloseAll();
    }
}

TEST_F(CardDlgsTest, ContactlessOpensEvenWhenThePowerStateFails)
{
    // A nonzero power result is reported in a box, but the contactless dialog still opens, after
    // exactly one power call.
    m_device.m_dwPowerResult = 1;
    OpenFromMenu(IDC_CARD_CONTACTLESS, L"ContactlessCard");
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: PowerState failed"});
    EXPECT_EQ(m_device.m_nPowerCalls, 1);
}

TEST_F(CardDlgsTest, FrequencyDriverOpensOnceUntilClosed)
{
    OpenDevice<CMagcardMainDlg>(L"Magcard");
    // A second "up" press reuses the open driver, and a second "down" press finds it already
    // closed. Only a press after a close opens it again.
    Tap(IDC_CARD_FREQ_UP);
    Tap(IDC_CARD_FREQ_UP);
    EXPECT_EQ(m_device.m_nFrequencyOpens, 1);
    Tap(IDC_CARD_FREQ_DOWN);
    Tap(IDC_CARD_FREQ_DOWN);
    EXPECT_EQ(m_device.m_nFrequencyCloses, 1);
    Tap(IDC_CARD_FREQ_UP);
    EXPECT_EQ(m_device.m_nFrequencyOpens, 2);

    // A driver that does not open stays unopened: the next press tries again.
    Tap(IDC_CARD_FREQ_DOWN);
    // With opening failing, each press shows its own box. BoxTexts takes the boxes it returns, so
    // the next call is empty.
    m_device.m_bFrequencyOpens = false;
    Tap(IDC_CARD_FREQ_UP);
    Tap(IDC_CARD_FREQ_UP);
    EXPECT_EQ(BoxTexts(), (Boxes{L"HwProbe: Adjuest Frequency failed", L"HwProbe: Adjuest Frequency failed"}));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(CardDlgsTest, SwipesAreShownOneByOneAndSavedAsTwoByteText)
{
    std::filesystem::create_directories(Host("Storage Card/SentravoData/Check"));
    OpenDevice<CSwipeCardDlg>(L"SwipeCard");
    // Saving before any swipe shows no box and writes nothing.
    Tap(IDC_CARD_SAVE);   // nothing read yet: nothing saved
    EXPECT_TRUE(BoxTexts().empty());
    m_device.m_swipe = L"%B1234^CARD?";
    // One second of terminal time is one poll. The field shows only the latest swipe, while the
    // saved file collects every swipe as two-byte text, one per line.
    Advance(1000);
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT), L"%B1234^CARD?");
    m_device.m_swipe = L";5678?";
    Advance(1000);
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT), L";5678?");
    Tap(IDC_CARD_SAVE);
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: Save OK"});
    const std::string saved = ReadHost("Storage Card/SentravoData/Check/swapcard.txt");
    const std::vector<BYTE> bytes(saved.begin(), saved.end());
    EXPECT_EQ(WideFromUtf16Le(bytes), L"%B1234^CARD?\r\n;5678?\r\n");

    // Clear empties both the field and the collected swipes, so the next save again shows no box.
    Tap(IDC_CARD_CLEAR);
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT), L"");
    Tap(IDC_CARD_SAVE);
    EXPECT_TRUE(BoxTexts().empty());

    // The writer takes at most 127 characters of the field.
    SetText(IDC_CARD_WRITE_TEXT, std::wstring(200, L'7').c_str());
    Tap(IDC_CARD_WRITE);
    EXPECT_EQ(m_device.m_written, std::string(127, '7'));
}

TEST_F(CardDlgsTest, StripeReaderThatDoesNotOpenDisablesOk)
{
    // A handle of -1 for the stripe reader makes its open fail.
    m_device.m_hReaders[1] = -1;
    OpenDevice<CSwipeCardDlg>(L"SwipeCard");
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: Open Error."});
    EXPECT_FALSE(Enabled(IDC_CARD_OK));
    Tap(IDC_CARD_EXIT);
    EXPECT_TRUE(Finish());
}

TEST_F(CardDlgsTest, BatchWritesStartZerosEndAndReportsTheLength)
{
    OpenDevice<CContactlessCardDlg>(L"ContactlessCard");
    // The dialog opens with a sample text and a batch length of 1024, and sets the fake's keyboard
    // mode to 2.
    EXPECT_EQ(TextOf(IDC_CARD_WRITE_TEXT), L"1234567890ABCDEFGHIJKL!@#$%^&*");
    EXPECT_EQ(TextOf(IDC_CARD_BATCH_LENGTH), L"1024");
    EXPECT_EQ(m_device.m_nKeyboardMode, 2);
    Tap(IDC_CARD_BATCH);
    EXPECT_FALSE(Enabled(IDC_CARD_WRITE_TEXT));
    EXPECT_TRUE(Enabled(IDC_CARD_BATCH_LENGTH));
    const struct {
        const wchar_t* pszLength;
        const char* pszWritten;
        const wchar_t* pszBox;
    } cases[] = {
        {L"12", "S0000000000E", L"HwProbe: WriteLen=12"},
        {L"1", "E", L"HwProbe: WriteLen=1"},
        {L"2", "SE", L"HwProbe: WriteLen=2"},
        {L"0", "", L"HwProbe: Input length of batch data(>10)"},
        {L"-5", "", L"HwProbe: Input length of batch data(>10)"},
    };
    for (const auto& c : cases) {
        m_device.m_written.clear();
        SetText(IDC_CARD_BATCH_LENGTH, c.pszLength);
        Tap(IDC_CARD_WRITE);
        EXPECT_EQ(m_device.m_written, c.pszWritten) << c.pszLength;
        EXPECT_EQ(BoxTexts(), Boxes{c.pszBox}) << c.pszLength;
    }
    // Without batch: the text, and a box when it is empty.
    Tap(IDC_CARD_BATCH);
    m_device.m_written.clear();
    // The box reports the length the write call returned (7), not the 30 characters sent.
    m_device.m_nWriteResult = 7;
    Tap(IDC_CARD_WRITE);
    EXPECT_EQ(m_device.m_written, "1234567890ABCDEFGHIJKL!@#$%^&*");
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: WriteLen=7"});
    SetText(IDC_CARD_WRITE_TEXT, L"");
    Tap(IDC_CARD_WRITE);
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: Input the text for write"});
}

TEST_F(CardDlgsTest, ReadLengthIsCutToTheBufferAndTheTextToTheLength)
{
    OpenDevice<CContactlessCardDlg>(L"ContactlessCard");
    m_device.m_nextRead = "ABCDEFGHIJ";
    // A requested 20000 is cut to the 10240-byte buffer. The box shows that length and the 10
    // bytes the card returned.
    SetText(IDC_CARD_READ_LENGTH, L"20000");
    Leave(IDC_CARD_READ_LENGTH);
    Tap(IDC_CARD_READ);
    ASSERT_FALSE(m_device.m_readSizes.empty());
    EXPECT_EQ(m_device.m_readSizes.back(), 10240);
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: ReadLen=10240, 10"});

    SetText(IDC_CARD_READ_LENGTH, L"4");
    Leave(IDC_CARD_READ_LENGTH);
    Tap(IDC_CARD_READ);
    // With length 4, only the first four of the ten card bytes are shown.
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: ReadLen=4, 4"});
    EXPECT_EQ(TextOf(IDC_CARD_READ_TEXT), L"ABCD");
}

TEST_F(CardDlgsTest, ContactlessAutoReadAppendsEachTickUntilUnchecked)
{
    OpenDevice<CContactlessCardDlg>(L"ContactlessCard");
    m_device.m_nextRead = "CARD";
    Tap(IDC_CARD_AUTO_READ);
    EXPECT_FALSE(Enabled(IDC_CARD_READ));
    EXPECT_FALSE(Enabled(IDC_CARD_READ_LENGTH));
    // Two seconds give two reads, each appended on its own line. Turning auto read off clears the
    // field, stops the reads and enables the manual controls again.
    Advance(2000);
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT), L"CARD\r\nCARD\r\n");
    Tap(IDC_CARD_AUTO_READ);
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT), L"");
    const size_t nReads = m_device.m_readSizes.size();
    Advance(3000);
    EXPECT_EQ(m_device.m_readSizes.size(), nReads);
    EXPECT_TRUE(Enabled(IDC_CARD_READ));
}

TEST_F(CardDlgsTest, ContactCardWatchSeesRemovalAndReinsertion)
{
    OpenDevice<CICCardDlg>(L"ICCard");
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"Ready");
    m_device.m_nextRead = "IC";
    Tap(IDC_CARD_AUTO_READ);
    // Each tick waits 100 ms after the presence check: the clock stops
    // 100 ms past the ticks, so the dialog is never left asleep.
    Advance(2100);
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT), L"IC\r\n");

    // Pulled out: one tick notices, the reader is closed.
    m_device.m_nReadResult = -1;
    // A failed read together with a reader that will not reopen: one tick reports no card and
    // closes handle 12. Later ticks keep the status and close nothing more.
    m_device.m_hReaders[2] = -1;
    Advance(2000);
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"NO IC Card");
    EXPECT_EQ(m_device.m_closes, std::vector<int>{12});
    Advance(2000);
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"NO IC Card");

    // Back in: a later tick opens it again.
    m_device.m_nReadResult = -2;
    // A read result of -2 and a reader that opens again as 12 bring the status back to "Ready" on
    // a later tick.
    m_device.m_hReaders[2] = 12;
    Advance(2000);
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"Ready");
}

TEST_F(CardDlgsTest, ContactWatchWithoutAutoReadReadsOnlyThePresenceByte)
{
    OpenDevice<CICCardDlg>(L"ICCard");
    m_device.m_nextRead = "IC";
    // Without auto read, each of the two ticks in 4100 ms reads only a single presence byte and
    // shows nothing.
    Advance(4100);
    EXPECT_EQ(m_device.m_readSizes, (std::vector<int>{1, 1}));
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT), L"");

    // A read that fails closes the reader.
    m_device.m_nReadResult = -1;
    // A failed manual read reports no card in the status line, not in a box, and closes the
    // reader.
    Tap(IDC_CARD_READ);
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"NO IC Card");
    EXPECT_TRUE(BoxTexts().empty());
    CloseAll();
    // Closing the dialog does not close the already closed reader again, and leaves the fake's
    // keyboard flag off.
    EXPECT_EQ(m_device.m_closes, std::vector<int>{12});   // not closed twice
    EXPECT_FALSE(m_device.m_bKeyboard);
}
