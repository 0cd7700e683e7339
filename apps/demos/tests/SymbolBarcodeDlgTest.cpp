// The barcode engine demonstration against the simulated terminal: the
// engine's data port played by the test, the trigger on "SYB1:".
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoadedDemosCalls.h"
#include "Resources.h"
#include "SerialPeer.h"
#include "SymbolBarcodeDlg.h"
#include "core/Clock.h"
#include "core/testing/RetailLog.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

namespace {
class SymbolBarcodeDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterDemosResources();
        UiSetMessageBoxAnswer(IDOK);
        TerminalClearLog();
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        // Closing pauses on the clock before the power goes: the clock runs
        // until the dialog's thread is through, however late a loaded
        // machine lets it get there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Finish(0) && std::chrono::steady_clock::now() < deadline) StepClock(20);
        EXPECT_TRUE(Finish());
        m_calls.reset();
        UiTest::TearDown();
    }
    void Open()
    {
        m_calls = std::make_unique<CLoadedDemosCalls>();
        RunOnUiThread([this] {
            CSymbolBarcodeDlg dlg(*m_calls);
            dlg.DoModal();
        });
        m_hDlg = WaitForWindow(L"SymbolBarcode");
        ASSERT_NE(m_hDlg, nullptr);
    }
    static void StepClock(unsigned nMs)
    {
        TerminalClock::Advance(nMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::wstring Text()
    {
        WCHAR sz[4096] = {};
        GetDlgItemTextW(m_hDlg, IDC_BARCODE_TEXT, sz, 4096);
        return sz;
    }
    // Waits in real time for the reader thread to hand a read over.
    bool WaitForText(const std::wstring& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        do {
            Idle();
            if (Text() == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // What the engine has been sent, once cbCount bytes came.
    static std::string ReadAtLeast(CSerialPeer& engine, size_t cbCount)
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        while (received.size() < cbCount && std::chrono::steady_clock::now() < deadline) received += engine.ReadFor(10);
        return received;
    }
    // The reads the dialog took for the engine's own packets (and left out
    // of the text), as its debug lines count them.
    static size_t EnginePackets()
    {
        const std::string log = RetailLog();
        const std::string packet = "CSymbolBarcodeDlg: engine packet";
        size_t nFound = 0;
        for (size_t n = log.find(packet); n != std::string::npos; n = log.find(packet, n + 1)) ++nFound;
        return nFound;
    }
    static bool WaitForEnginePackets(size_t nPackets)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        while (EnginePackets() < nPackets) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::unique_ptr<CLoadedDemosCalls> m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST(SymbolBarcodeFrames, TriggerModeFramesCarryTheirChecksum)
{
    EXPECT_EQ(TriggerModeFrame(TRUE), (std::array<BYTE, 9>{0x07, 0xC6, 0x04, 0x00, 0x18, 0x8A, 0x08, 0xFE, 0x85}));
    EXPECT_EQ(TriggerModeFrame(FALSE), (std::array<BYTE, 9>{0x07, 0xC6, 0x04, 0x00, 0x18, 0x8A, 0x07, 0xFE, 0x86}));
    const struct {
        std::vector<BYTE> bytes;
        bool bBarcode;
    } reads[] = {
        {{'1', '2', 0, '4', '5'}, true},           // short reads are always barcodes
        {{0x04, 0xD0, 0x00, 0x00, 0xFF, 0x2C}, false},   // an engine acknowledgement
        {{'1', '2', '3', '4', '5', '6'}, true},
        {{}, false},
    };
    for (const auto& r : reads) EXPECT_EQ(IsBarcodeRead(r.bytes), r.bBarcode) << r.bytes.size();
}

TEST(SymbolBarcodeFrames, The999thBarcodeStartsTheTextAfresh)
{
    CBarcodeLog log;
    const BYTE code[] = {'A', 'B'};
    for (int i = 1; i < 999; ++i) log.Add(code);
    EXPECT_EQ(CString(log.Text()).Left(8), CString(L"001: AB\r"));
    EXPECT_EQ(log.Add(code), CString(L"999: AB"));
    EXPECT_EQ(log.Text(), CString(L"999: AB\r\n"));
    log.Add(code);
    EXPECT_EQ(log.Text(), CString(L"999: AB\r\n002: AB\r\n"));

    // Long reads are counted, not shown.
    const std::vector<BYTE> longRead(200, 'x');
    EXPECT_EQ(log.Add(longRead), CString(L"003: Read length:200"));
    EXPECT_EQ(log.Add(std::vector<BYTE>(199, 'x')).GetLength(), 5 + 199);
}

TEST(SymbolBarcodeFrames, ReadsBeyondAsciiShowOneCharacterPerByte)
{
    CBarcodeLog log;
    const BYTE latin[] = {'A', 0xC4, 'B', 0xFF};
    EXPECT_EQ(log.Add(latin), CString(L"001: A\u00C4B\u00FF"));
    const BYTE binary[] = {0x80, 0x81, 0x00, 'x'};
    EXPECT_EQ(log.Add(binary), CString(L"002: \u0080\u0081"));
    EXPECT_EQ(log.Text(), CString(L"001: A\u00C4B\u00FF\r\n002: \u0080\u0081\r\n"));
}

TEST_F(SymbolBarcodeDlgTest, ShowsBarcodesAndSendsTheTriggerMode)
{
    CSerialPeer engine("COM1");
    Open();
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());

    engine.Write("4006381333931");
    ASSERT_TRUE(WaitForText(L"001: 4006381333931\r\n"));
    engine.Write(std::string("\x04\xD0\x00\x00\xFF\x2C", 6));   // the engine's own packet: not shown
    ASSERT_TRUE(WaitForEnginePackets(1));   // read apart from the next code
    engine.Write("ABC");
    ASSERT_TRUE(WaitForText(L"001: 4006381333931\r\n002: ABC\r\n"));

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_SET_TRIGGER, BN_CLICKED), 0);
    Idle();
    EXPECT_EQ(ReadAtLeast(engine, 9), std::string("\x07\xC6\x04\x00\x18\x8A\x08\xFE\x85", 9));
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_CLEAR, BN_CLICKED), 0);
    Idle();
    EXPECT_EQ(Text(), L"");
    engine.Write("X");
    EXPECT_TRUE(WaitForText(L"003: X\r\n"));
}

TEST_F(SymbolBarcodeDlgTest, ScanKeyPullsTheTriggerWhileHeld)
{
    CSerialPeer engine("COM1");
    Open();
    UiKeyDown(38);
    // The pull pauses 300 ms on the clock.
    ASSERT_TRUE(AdvanceUntilIdle(1000));
    UiKeyUp(38);
    Idle();
    std::vector<std::string> requests;
    for (const std::string& line : TerminalLog("SYB1"))
        if (line.find("ioctl") != std::string::npos) requests.push_back(line.substr(line.find("ioctl")));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("ioctl 0x502", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1].rfind("ioctl 0x501", 0), 0u) << requests[1];
}

TEST_F(SymbolBarcodeDlgTest, TheTerminalsEngineReadsItsCodeAtEachPull)
{
    TerminalSet("barcode.code", "4006381333931");
    Open();
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
    for (const wchar_t* pszShown : {L"001: 4006381333931\r\n", L"001: 4006381333931\r\n002: 4006381333931\r\n"}) {
        UiKeyDown(38);
        // The pull pauses 300 ms on the clock.
        ASSERT_TRUE(AdvanceUntilIdle(1000));
        EXPECT_TRUE(WaitForText(pszShown));
        UiKeyUp(38);
        Idle();
    }
    // The engine's acknowledgement of the trigger mode is not listed.
    const size_t nPackets = EnginePackets();
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_SET_TRIGGER, BN_CLICKED), 0);
    Idle();
    ASSERT_TRUE(WaitForEnginePackets(nPackets + 1));
    EXPECT_TRUE(WaitForText(L"001: 4006381333931\r\n002: 4006381333931\r\n"));
}

TEST_F(SymbolBarcodeDlgTest, WithoutTheDataPortNothingElseOpens)
{
    // The data port mapped to a line that does not exist.
    std::ofstream(HostStateFolder() / "serial-ports", std::ios::app) << "COM1=/dev/no-such-tty\n";
    Open();
    std::vector<std::wstring> texts;
    for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"Open data port failed!"});
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_SET_TRIGGER, BN_CLICKED), 0);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
}
