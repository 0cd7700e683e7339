// The PC/SC smart card test driven headless through a fake resource
// manager: the reader list, the card's fields each second, and the menu
// that opens the test only with a context.
#include "../CardDlgs.h"
#include "../SmartCardDlg.h"
#include "DeviceFixture.h"

namespace {
class SmartCardDlgTest : public DeviceTest
{
protected:
    // DoModal blocks until the dialog closes, so it runs on the UI thread. The reader wait is
    // released before the window is looked for, and m_nResult keeps what DoModal returned.
    void OpenSmartCard()
    {
        RunOnUiThread([this] {
            CSmartCardDlg dlg(m_device);
            m_nResult = int(dlg.DoModal());
        });
        WaitForReaderList();
        m_hDlg = WaitForWindow(L"SmartCard Check(PCSC mode)");
        ASSERT_NE(m_hDlg, nullptr);
        Idle();
    }
    // The test waits a second for the reader's power before it lists.
    void WaitForReaderList()
    {
        // The list count is taken first so the wait below ends only on a new list call, not on one
        // left over from an earlier case of a loop.
        const int nLists = m_device.m_nLists;
        ASSERT_TRUE(DialogWaits());
        // The dialog must be blocked in exactly one wait; advancing the terminal clock by 1000 ms
        // releases it.
        ASSERT_EQ(m_device.m_nWaiting, 1);
        TerminalClock::Advance(1000);
        ASSERT_TRUE(WaitFor([&] { return m_device.m_nLists != nLists; }));
    }
    // LB_GETCURSEL gives -1 when nothing is selected, as in the single-reader test.
    int Selected() { return int(SendMessageW(Item(IDC_SC_READERS), LB_GETCURSEL, 0, 0)); }
    std::vector<std::wstring> Fields()
    {
        return {TextOf(IDC_SC_VENDOR), TextOf(IDC_SC_TYPE), TextOf(IDC_SC_ATR), TextOf(IDC_SC_PROTOCOL)};
    }
};
using Boxes = std::vector<std::wstring>;
using Texts = std::vector<std::wstring>;
}

TEST_F(SmartCardDlgTest, TheSecondReaderIsWatchedEverySecond)
{
    // With three readers, the dialog selects the one at index 1.
    m_device.m_readers = {"Contactless 0", "Contact 1", "SAM 2"};
    m_device.m_vendor = {'A', 'C', 'M', 'E'};
    m_device.m_interfaceType = {1, 0, 0, 0};
    // The ATR shows as uppercase hex with no separators, so these bytes read "3B8F80010A".
    m_device.m_atr = {0x3B, 0x8F, 0x80, 0x01, 0x0A};
    OpenSmartCard();
    // The smart card dialog also opens the barcode engine at 9600, the same event the barcode
    // dialog records.
    EXPECT_EQ(m_device.Events(), std::vector<std::string>{"open 9600"});
    EXPECT_EQ(SendMessageW(Item(IDC_SC_READERS), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(TextOf(IDC_SC_SELECTED), L"Contact 1");
    // Each one-second tick connects, reads the fields and disconnects once.
    Advance(1000);
    EXPECT_EQ(Fields(), (Texts{L"ACME", L"7816 Asynchronous", L"3B8F80010A", L"T1"}));
    // 65539 is 0x10003, the codes 1, 2 and 0x10000 that ProtocolText names T0, T1 and RAW, joined.
    EXPECT_EQ(m_device.m_connects, std::vector<std::string>{"Contact 1 1 65539"});
    EXPECT_EQ(m_device.m_nDisconnects, 1);

    // The card goes: the connection fails and the fields stay empty.
    m_device.m_nConnectResult = int32_t(0x80100069u);
    Advance(1000);
    EXPECT_EQ(Fields(), (Texts{L"", L"", L"", L""}));
    // The log carries the code as a signed decimal, so the expectation casts it the same way.
    EXPECT_NE(ReadHost(".terminal/RetailMsg.log").find("Failed SCardConnect:" + std::to_string(int32_t(0x80100069u))), std::string::npos);
    CloseAll();
    // The context is released exactly once, and the barcode port is closed last.
    EXPECT_EQ(m_device.m_nReleases, 1);
    EXPECT_EQ(m_device.Events().back(), "close");
}

// Codes outside the table fall back: protocol 4 gives "UNKNOWN", and interface types 3 and 0xFF
// both give "Other RFU".
TEST_F(SmartCardDlgTest, ProtocolsAndInterfaceTypesByTheirCodes)
{
    const struct {
        uint32_t dwProtocol;
        BYTE nType;
        const wchar_t *pszProtocol, *pszType;
    } cases[] = {{1, 0, L"T0", L"Unknown"},
                 {2, 2, L"T1", L"7816 Synchronous"},
                 {0x10000, 3, L"RAW", L"Other RFU"},
                 {4, 0xFF, L"UNKNOWN", L"Other RFU"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(ProtocolText(c.dwProtocol), c.pszProtocol);
        EXPECT_STREQ(InterfaceTypeText(c.nType), c.pszType);
    }
}

TEST_F(SmartCardDlgTest, ALoneReaderWaitsForTheTesterToPickIt)
{
    m_device.m_readers = {"Contact 0"};
    m_device.m_dwProtocol = 0x10000;
    OpenSmartCard();
    // With one reader nothing is preselected, and ticks read no card until the tester picks one.
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(TextOf(IDC_SC_SELECTED), L"...");
    Advance(1000);
    EXPECT_EQ(TextOf(IDC_SC_PROTOCOL), L"");
    SendMessageW(Item(IDC_SC_READERS), LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the notification a tap would bring is sent by hand.
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_SC_READERS, LBN_SELCHANGE), LPARAM(Item(IDC_SC_READERS)));
    Idle();
    EXPECT_EQ(TextOf(IDC_SC_SELECTED), L"Contact 0");
    Advance(1000);
    EXPECT_EQ(TextOf(IDC_SC_PROTOCOL), L"RAW");
    EXPECT_EQ(TextOf(IDC_SC_VENDOR), L"");   // an attribute the reader lacks stays empty
}

TEST_F(SmartCardDlgTest, ListFailuresAreShownAndNoTimerStarts)
{
    const struct {
        int32_t nResult;
        const wchar_t* pszBox;
    } cases[] = {{CDeviceProbeCalls::SC_E_NO_READERS_AVAILABLE, L"HwProbe: No available reader"},
                 {int32_t(0x80100001u), L"HwProbe: SCardListReaders Failed"}};
    for (const auto& c : cases) {
        m_device.m_nListResult = c.nResult;
        // Connects are cleared per case, so the check after two seconds sees only this case's
        // ticks.
        m_device.m_connects.clear();
        OpenSmartCard();
        EXPECT_EQ(BoxTexts(), (Boxes{c.pszBox}));
        EXPECT_EQ(TextOf(IDC_SC_SELECTED), L"No card reader");
        Advance(2000);
        EXPECT_TRUE(m_device.m_connects.empty());
        CloseAll();
    }
}

TEST_F(SmartCardDlgTest, MenuOpensTheTestOnlyWithAContext)
{
    // Without a context the tap shows only the box, and the menu stays on top.
    m_device.m_nContextResult = CDeviceProbeCalls::SC_E_NO_SERVICE;
    OpenDevice<CMagcardMainDlg>(L"Magcard");
    Tap(IDC_CARD_SMART);
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: SmartCard context initialize failed"});
    EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg);

    m_device.m_nContextResult = 0;
    // The barcode open fails, yet the test still opens and shows its own failure text.
    m_device.m_nSybOpenResult = 5;
    m_device.m_readers = {"Only"};
    // UiTapWindow returns while the dialog sits in its one-second wait, which WaitForReaderList
    // then releases.
    ASSERT_TRUE(UiTapWindow(Item(IDC_CARD_SMART)));
    WaitForReaderList();
    EXPECT_NE(WaitForWindow(L"SmartCard Check(PCSC mode)"), nullptr);
    Idle();
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: SYB_OpenBarcode1 Failed"});
}
