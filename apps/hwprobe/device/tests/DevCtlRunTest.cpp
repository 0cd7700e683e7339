// The card reader and MRZ reader tests on the real DevCtl, loaded for the
// test's terminal, with the test playing the device at the far end of its
// serial line.
#include "DeviceFixture.h"   // first: the serial peer reports through gtest

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "../../../../devctl/tests/SerialPeer.h"
#include "../CardDlgs.h"
#include "../ReaderDlgs.h"
#include "LoadedDeviceCalls.h"
#include "PipeTestSupport.h"
#include "core/Files.h"

namespace {
// Waits until cbCount bytes wait on the terminal's end of a serial line,
// without taking them: a pseudo-terminal hands what its far end writes on
// from a kernel worker, late on a loaded host, and a read that comes first
// ends at its time-out with nothing.
bool LineHolds(const std::string& port, int cbCount)
{
    std::string tty;
    std::ifstream in(HostStateFolder() / "serial-ports");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(port + "=", 0) == 0) tty = line.substr(port.size() + 1);
    if (tty.empty()) {
        tty = TerminalCommand("serial " + port);
        while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    }
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool bHolds = WaitUntil([&] {
        int cbWaiting = 0;
        return ioctl(fd, FIONREAD, &cbWaiting) == 0 && cbWaiting >= cbCount;
    });
    close(fd);
    return bHolds;
}

// What the far end of a line has been sent, once cbCount bytes came.
std::string ReadAtLeast(CSerialPeer& peer, size_t cbCount)
{
    std::string received;
    WaitUntil([&] {
        received += peer.ReadFor(10);
        return received.size() >= cbCount;
    });
    return received;
}

class DevCtlRunTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        CloseAll();
        {
            CClockPump pump;   // closing a reader may wait on the clock
            m_loaded.reset();
        }
        DeviceTest::TearDown();
    }
    template <typename Dlg>
    void OpenLoaded(const wchar_t* pszCaption)
    {
        TerminalSet("model", "QK3C");
        m_loaded = std::make_unique<CLoadedDeviceCalls>();
        RunOnUiThread([this] {
            Dlg dlg(*m_loaded);
            m_nResult = int(dlg.DoModal());
        });
        {
            CClockPump pump;   // opening a reader may wait on the clock
            m_hDlg = WaitForWindow(pszCaption);
        }
        ASSERT_NE(m_hDlg, nullptr);
        Idle();
    }
    bool Shows(UINT nId, const std::wstring& text)
    {
        return WaitUntil([&] {
            Idle();
            return LongTextOf(nId) == text;
        });
    }
    // Moves the clock on a timer period at a time until the text shows.
    bool ShowsAfterTicks(UINT nId, const std::wstring& text, unsigned nPeriodMs, int nTicks = 10)
    {
        for (int i = 0; i < nTicks; ++i) {
            AdvanceInSteps(nPeriodMs);
            Idle();
            if (LongTextOf(nId) == text) return true;
        }
        return false;
    }
    std::unique_ptr<CLoadedDeviceCalls> m_loaded;
};
}

TEST_F(DevCtlRunTest, ContactCardTestWritesAndReadsTheReadersLine)
{
    CSerialPeer reader("ICC1");
    OpenLoaded<CICCardDlg>(L"ICCard");
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"Ready");
    Tap(IDC_CARD_WRITE);
    EXPECT_EQ(ReadAtLeast(reader, 30), "1234567890ABCDEFGHIJKL!@#$%^&*");
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: WriteLen=30"});

    reader.Write("CHIPDATA");
    ASSERT_TRUE(LineHolds("ICC1", 8));
    SetWindowTextW(Item(IDC_CARD_READ_LENGTH), L"8");
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_CARD_READ_LENGTH, EN_KILLFOCUS), LPARAM(Item(IDC_CARD_READ_LENGTH)));
    Tap(IDC_CARD_READ);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: ReadLen=8"});
    EXPECT_EQ(TextOf(IDC_CARD_READ_TEXT), L"CHIPDATA");
}

TEST_F(DevCtlRunTest, MrzTestListsTheLinesTheReaderSends)
{
    CSerialPeer reader("COM1");
    OpenLoaded<CCrxMrzDlg>(nullptr);
    EXPECT_TRUE(BoxTexts().empty());
    const std::string line1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
    const std::string line2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    reader.Write("\x02\r" + line1 + "\r" + line2 + "\r\x03");
    EXPECT_TRUE(Shows(IDC_LIST_TEXT, std::wstring(line1.begin(), line1.end()) + L"\r\n" +
                                         std::wstring(line2.begin(), line2.end()) + L"\r\n\r\n"));
}

TEST_F(DevCtlRunTest, BarcodeTestListsTheEnginesCodesAndSetsItsTriggerMode)
{
    CSerialPeer engine("COM1");
    std::string frame;
    std::mutex frameLock;
    std::vector<std::string> frames;
    engine.Serve(
        [&](const std::string& piece) {
            frame += piece;
            if (frame.size() < 9) return std::string();
            std::lock_guard lock(frameLock);
            frames.push_back(std::exchange(frame, {}));
            return std::string("\x04\xD0\x00\x00\xFF\x2C", 6);   // the engine's acknowledgement
        },
        false);
    OpenLoaded<CSymbolBarcodeDlg>(L"SYMBarcode");
    EXPECT_TRUE(BoxTexts().empty());
    engine.Write("0123456789012\r\n");
    EXPECT_TRUE(Shows(IDC_LIST_TEXT, L"001: 0123456789012\r\n\r\n"));
    {
        CClockPump pump;   // the engine has 300 ms to acknowledge
        Tap(IDC_BARCODE_SET_TRIGGER);
    }
    std::lock_guard lock(frameLock);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], std::string("\x07\xC6\x04\x00\x18\x8A\x08\xFE\x85", 9));
}

// The devices the terminal plays on a fresh root, each reached through the
// test dialog that exercises it.

TEST_F(DevCtlRunTest, StripeTestShowsTheTracksOfEachSwipe)
{
    OpenLoaded<CSwipeCardDlg>(L"SwipeCard");
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(TerminalCommand("swipe"), "swiped\n");
    EXPECT_TRUE(ShowsAfterTicks(IDC_CARD_READ_TEXT,
                                L"FIRST:B4000001234567899^CARDHOLDER/TEST^2812101000000000000\r\n"
                                L"SECOND:4000001234567899=28121010000000000000",
                                1000));
    // Both records, both ways round, sentinels given or not, a track 3 of
    // either alphabet: the same tracks come out.
    const struct {
        const char* pszFormat;
        const char* pszDirection;
        const char* pszTrack1;
        const char* pszTrack2;
        const char* pszTrack3;
        const wchar_t* pszShown;
    } swipes[] = {
        {"raw", "reverse", "%B6011000990139424^DOE/JANE M^2608?", ";6011000990139424=2608?", "0123456789",
         L"FIRST:B6011000990139424^DOE/JANE M^2608\r\nSECOND:6011000990139424=2608\r\nTHIRD:0123456789"},
        {"raw", "forward", "A1", "42", "CARD NO 7", L"FIRST:A1\r\nSECOND:42\r\nTHIRD:CARD NO 7"},
        {"decoded", "forward", "JOHN Q", "98765", "", L"FIRST:JOHN Q\r\nSECOND:98765"},
    };
    for (const auto& swipe : swipes) {
        TerminalSet("card.format", swipe.pszFormat);
        TerminalSet("card.direction", swipe.pszDirection);
        TerminalSet("card.track1", swipe.pszTrack1);
        TerminalSet("card.track2", swipe.pszTrack2);
        TerminalSet("card.track3", swipe.pszTrack3);
        EXPECT_EQ(TerminalCommand("swipe"), "swiped\n") << swipe.pszTrack1;
        EXPECT_TRUE(ShowsAfterTicks(IDC_CARD_READ_TEXT, swipe.pszShown, 1000)) << swipe.pszTrack1;
    }
    // Text the stripe cannot hold is refused when it is set, and the card keeps its tracks.
    EXPECT_FALSE(TerminalSet("card.track2", "12A4"));
    EXPECT_EQ(TerminalCommand("get card.track2"), "98765\n");
}

TEST_F(DevCtlRunTest, ContactCardTestSeesTheCardComeAndGo)
{
    OpenLoaded<CICCardDlg>(L"ICCard");
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"NO IC Card");
    TerminalSet("card.contact-data", "ATR3B8F8001");
    TerminalSet("card.contact", 1);
    EXPECT_TRUE(ShowsAfterTicks(IDC_CARD_STATUS, L"Ready", 2000));

    // What is written to the card is answered with the card's data.
    Tap(IDC_CARD_WRITE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: WriteLen=30"});
    ASSERT_TRUE(LineHolds("ICC1", 11));   // the card's answer to the write
    Tap(IDC_CARD_READ);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: ReadLen=11"});
    EXPECT_EQ(TextOf(IDC_CARD_READ_TEXT), L"ATR3B8F8001");

    // Pulled, the card's line goes: the next presence read fails.
    TerminalSet("card.contact", 0);
    EXPECT_TRUE(ShowsAfterTicks(IDC_CARD_STATUS, L"NO IC Card", 2000));
    TerminalSet("card.contact", 1);
    EXPECT_TRUE(ShowsAfterTicks(IDC_CARD_STATUS, L"Ready", 2000));
}

TEST_F(DevCtlRunTest, ContactlessAutoReadShowsTheCardInTheField)
{
    OpenLoaded<CContactlessCardDlg>(L"ContactlessCard");
    EXPECT_TRUE(BoxTexts().empty());
    Tap(IDC_CARD_AUTO_READ);
    TerminalSet("card.contactless-data", "UID04A1B2C3");
    TerminalSet("card.contactless", 1);
    EXPECT_TRUE(ShowsAfterTicks(IDC_CARD_READ_TEXT, L"UID04A1B2C3\r\n", 1000));
}

TEST_F(DevCtlRunTest, BarcodeTestListsTheCodeAtEachPullOfTheTrigger)
{
    TerminalSet("barcode.code", "9780201379624");
    OpenLoaded<CSymbolBarcodeDlg>(L"SYMBarcode");
    EXPECT_TRUE(BoxTexts().empty());
    for (const wchar_t* pszShown : {L"001: 9780201379624\r\n", L"001: 9780201379624\r\n002: 9780201379624\r\n"}) {
        {
            CClockPump pump;   // the pull pauses 300 ms
            UiKeyDown(0x26);
            EXPECT_TRUE(Shows(IDC_LIST_TEXT, pszShown));
        }
        UiKeyUp(0x26);
        Idle();
    }
    // The engine acknowledges the trigger mode; its answer is not listed.
    {
        CClockPump pump;
        Tap(IDC_BARCODE_SET_TRIGGER);
    }
    bool bTaken = false;
    for (const std::string& line : TerminalLog("COM1"))
        bTaken = bTaken || line.find("SSI opcode 0xC6 0x8A=0x08") != std::string::npos;
    EXPECT_TRUE(bTaken);
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"001: 9780201379624\r\n002: 9780201379624\r\n");
}

TEST_F(DevCtlRunTest, MrzTestShowsTheDocumentPassedThroughTheReader)
{
    OpenLoaded<CCrxMrzDlg>(nullptr);
    EXPECT_TRUE(BoxTexts().empty());
    const std::string line1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
    const std::string line2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    // The reader takes a document once the terminal has seen its port
    // opened at the reader's rate.
    EXPECT_TRUE(WaitUntil([&] { return TerminalCommand("mrz " + line1 + " " + line2) == "mrz sent\n"; }));
    EXPECT_TRUE(Shows(IDC_LIST_TEXT, std::wstring(line1.begin(), line1.end()) + L"\r\n" +
                                         std::wstring(line2.begin(), line2.end()) + L"\r\n\r\n"));
}

TEST_F(DevCtlRunTest, FrequencyGoesUpWhileTheMenuHoldsTheDriver)
{
    OpenLoaded<CMagcardMainDlg>(L"Magcard");
    TerminalClearLog();
    Tap(IDC_CARD_FREQ_UP);
    EXPECT_TRUE(BoxTexts().empty());
    Tap(IDC_CARD_FREQ_DOWN);
    const std::vector<std::string> log = TerminalLog("FRE1");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("FRE1: frequency up"), std::string::npos);
    EXPECT_NE(log[1].find("FRE1: frequency down"), std::string::npos);
}
