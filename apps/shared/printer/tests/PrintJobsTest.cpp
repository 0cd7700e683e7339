// The test pages and the worker that runs them, against a port that keeps
// every write and pause.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "PrintJobs.h"
#include "PrintWorker.h"
#include "RecordingPort.h"
#include "core/Clock.h"
#include "core/Sync.h"
#include "ui/testing/UiFixture.h"

namespace {
// A receipt's ruled line is 48 dashes and a CR, sent as one write.
const std::string RULE = std::string(48, '-') + "\r";

class PrintJobsTest : public UiTest
{
protected:
    // A print state still marked busy would make the next test's Start fail, so the shared state
    // is set back to idle after each test.
    void TearDown() override
    {
        PrintState() = PRINT_STATE_IDLE;
        UiTest::TearDown();
    }
};
}

TEST_F(PrintJobsTest, TestReceiptIsNineWritesWithPausesBetween)
{
    // The local clock is set to a known moment so the receipt's live date line can be compared
    // byte for byte.
    SYSTEMTIME now{2026, 3, 0, 7, 9, 5, 4, 0};
    ASSERT_TRUE(SetLocalTime(&now));
    // The receipt is printed twice. With FIXED_DATE_LINE the date line is that text whatever the
    // clock says, and with nullptr it comes from the local time.
    for (const bool bFixed : {false, true}) {
        CRecordingPort port;
        PrintTestReceipt(port, bFixed ? FIXED_DATE_LINE : nullptr);
        const std::string date = bFixed ? "DATE: 2009-01-01 0:0:0\r" : "DATE: 2026-03-07 09:05:04\r";
        // There are nine writes with a 20 ms pause between each pair, eight pauses in all, and
        // none after the last CR.
        EXPECT_EQ(port.Events(), (std::vector<std::string>{
                                     W(RULE), P(20), W("\r"), P(20), W(date), P(20),
                                     W("1234567890 ABCDEFGHIJKLMN#$%^&*()\r"), P(20), W("     1234567890\r"), P(20),
                                     W("     ABCDEFGHIJKLMN#$%^&*\r"), P(20), W("\r"), P(20), W(RULE), P(20), W("\r")}));
    }
}

TEST_F(PrintJobsTest, BarcodePageHoldsTwoCodesEndedByAZeroByte)
{
    CRecordingPort port;
    PrintBarcodePage(port);
    // The lengths are given because the codes hold zero bytes, at which a plain C string would
    // stop.
    const std::string code39("\x1D\x48\x02\x1D\x66\x00\x1D\x6B\x04*TAVRIN2009*\x00\x0D\x0A", 24);
    const std::string code128("\x1D\x48\x02\x1D\x66\x00\x1D\x6B\x08{BCode 128`\x00\x0D\x0A", 23);
    // A wake-up of nine zero bytes comes first, each code is followed by a CR, and two more CRs
    // end the page.
    EXPECT_EQ(port.Events(), (std::vector<std::string>{W(std::string(9, '\0')), W(code39), W("\r"), W(code128),
                                                       W("\r"), W("\r"), W("\r")}));
}

TEST_F(PrintJobsTest, CpclScriptsAreOneWriteEachWithTheirPauses)
{
    CRecordingPort text, barcode, image;
    PrintCpclText(text);
    PrintCpclBarcode(barcode);
    PrintCpclImage(image);
    // Each script goes out in a single write. The text scripts are 500 ms apart, the barcode and
    // QR scripts 2000 ms apart, and the lines script has no pause.
    EXPECT_EQ(text.Events(),
              (std::vector<std::string>{
                  W("! 100 200 200 210 1\r\nTEXT 4 0 200 100 TEXT\r\nTEXT90 4 0 200 100 T90\r\n"
                    "TEXT180 4 0 200 100 T180\r\nTEXT270 4 0 200 100 T270\r\nPRINT\r\n"),
                  P(500),
                  W("! 50 200 200 210 1\r\nCONCAT 75 75\r\n4 2 5 $\r\n4 3 0 12\r\n4 2 5 34\r\nENDCONCAT\r\nPRINT\r\n"),
                  P(500),
                  W("! 100 200 200 250 1\r\n; Specify fonts 0-0, 7-0, 5-0, 4-0 as members\r\n; of font group 3.\r\n"
                    "FG 3 0 0 7 0 5 0 4 0\r\nVT FG 3 10 250 Ketchup\r\nVT FG 3 70 250 Fancy Ketchup\r\n"
                    "VT FG 3 120 250 Extra Fancy Ketchup\r\nVT FG 3 180 250 Large Size Extra Fancy Ketchup\r\n"
                    "PRINT\r\n")}));
    EXPECT_EQ(barcode.Events(),
              (std::vector<std::string>{
                  W("! 0 200 200 210 3\r\n; Print 3 labels\r\nCENTER\r\nTEXT 4 0 0 50 TESTING 001\r\nCOUNT 1\r\n"
                    "TEXT 7 0 0 100 Barcode Value is 123456789\r\nCOUNT -10\r\n"
                    "BARCODE 128 1 1 50 0 130 123456789\r\nCOUNT -10\r\nPRINT\r\n"),
                  P(2000),
                  W("! 100 200 200 500 1\r\nB QR 10 100 M 2 U 10\r\nMA,QR code ABC123\r\nENDQR\r\n"
                    "T 4 0 10 400 QR code ABC123\r\nPRINT\r\n")}));
    EXPECT_EQ(image.Events(), (std::vector<std::string>{W("! 200 200 200 210 1\r\nLINE 0 0 200 0 1\r\n"
                                                          "LINE 0 0 200 200 2\r\nLINE 0 0 0 200 3\r\nPRINT\r\n")}));
}

TEST_F(PrintJobsTest, PicturePagesFrameTheBitmapAsEachPrinterWants)
{
    // The 8 x 8 bitmap is filled white, so every column byte of its one band is zero.
    HDC hdcScreen = GetDC(nullptr);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdcScreen, 8, 8);
    ReleaseDC(nullptr, hdcScreen);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, hBitmap);
    const RECT rc{0, 0, 8, 8};
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(hdc, hOld);
    DeleteDC(hdc);

    // This builds a band at position x (high byte 0), 8 dots wide, with eight zero columns, laid
    // out as EncodeRasterBand lays it out.
    auto Band = [](BYTE x) {
        return std::string("\x1B\x24", 2) + char(x) + std::string("\x00\x1B\x2A\x01\x08\x00", 6) + std::string(8, '\0') +
               "\r";
    };
    // The reset and the spacing arrive as two separate writes, hence the split below.
    const std::string reset("\x1B\x40\x1B\x33\x00", 5), spacing("\x1B\x32", 2);
    CRecordingPort builtIn, bluetooth;
    // The built-in page prints at position 1 with the default block. The Bluetooth page prints at
    // 128 with a 3000-byte block that goes on past failed writes.
    PrintBuiltInImage(builtIn, 1, hBitmap, PrinterBitmapStyle{});
    PrintBluetoothImage(bluetooth, hBitmap, PrinterBitmapStyle{3000, false});
    DeleteObject(hBitmap);
    // The built-in page starts with the nine-zero wake-up and ends with two CRs. The Bluetooth
    // page has no wake-up and ends with a CR and a pause.
    EXPECT_EQ(builtIn.Events(),
              (std::vector<std::string>{W(std::string(9, '\0')), W("\r"), P(20), W(reset.substr(0, 2)),
                                        W(reset.substr(2)), P(100), W(Band(1)), W(spacing), P(20), W("\r"), W("\r")}));
    EXPECT_EQ(bluetooth.Events(),
              (std::vector<std::string>{W("\r"), P(20), W(reset.substr(0, 2)), W(reset.substr(2)), P(100),
                                        W(Band(128)), W(spacing), P(20), W("\r"), P(20)}));
}

namespace {
// Forwards to a recording port the test keeps, and signals when the job
// has let go of it.
class CForwardPort final : public CPrinterPort
{
public:
    CForwardPort(CRecordingPort& target, HANDLE hReleased) : m_target(target), m_hReleased(hReleased) {}
    // The worker's thread owns this port, so the event going up tells the test that the job has
    // let go of the recording port.
    ~CForwardPort() override { SetEvent(m_hReleased); }
    int Write(const BYTE* pData, int cbData) override { return m_target.Write(pData, cbData); }
    void Wait(DWORD dwMilliseconds) override { m_target.Wait(dwMilliseconds); }

private:
    // This is a reference, so the recording port must outlive the job. That is why the tests wait
    // on the release event before they end.
    CRecordingPort& m_target;
    HANDLE m_hReleased;
};

// Asks in real time, as long as a loaded host may need, until done() holds;
// step() runs between the asks.
bool WaitReal(const std::function<bool()>& done, const std::function<void()>& step = [] {})
{
    // The poll runs every 5 ms and gives false once LOADED_HOST_MS has passed with done() still
    // false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(UiTest::LOADED_HOST_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
bool WaitReal(HANDLE hEvent)
{
    // A zero timeout only tests the event. The events here are manual-reset, so a signal once seen
    // stays seen.
    return WaitReal([&] { return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0; });
}
}

TEST_F(PrintJobsTest, OneJobAtATimeAndAStoppedJobWritesNoMore)
{
    CRecordingPort recorded;
    HANDLE hReleased = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CPrintWorker worker;
    // The job writes a CR, then pauses a minute on the terminal clock, which this test never
    // advances, and only then would it write the wake-up.
    auto job = [](CPrinterPort& port) {
        PrinterSendCR(port);
        port.Wait(60000);
        PrinterWakeUp(port);
    };
    ASSERT_TRUE(worker.Start(job, std::make_unique<CForwardPort>(recorded, hReleased), nullptr, WM_APP));
    // Start marks the process-wide print state busy.
    EXPECT_EQ(PrintState(), PRINT_STATE_BUSY);
    EXPECT_NE(worker.Serial(), 0u);

    // A second job waits for the first to end.
    CPrintWorker second;
    HANDLE hUnused = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The print state is shared by every worker, so a second worker is refused while the first
    // one's job runs.
    EXPECT_FALSE(second.Start(job, std::make_unique<CForwardPort>(recorded, hUnused), nullptr, WM_APP));

    // The first CR shows the job has reached its long pause, so the stop lands mid-pause.
    ASSERT_TRUE(WaitReal([&] { return !recorded.Events().empty(); }));
    // A settle time of 0 returns with the state idle without waiting on the clock.
    worker.Stop(0);
    EXPECT_EQ(PrintState(), PRINT_STATE_IDLE);
    EXPECT_FALSE(worker.HasJob());
    // Once the port is destroyed no further write can reach the recording, so the check below is
    // final.
    ASSERT_TRUE(WaitReal(hReleased));
    // The pause (on the worker's own clock wait) ended early, and the last
    // write was dropped.
    EXPECT_EQ(recorded.Events(), (std::vector<std::string>{W("\r")}));
    CloseHandle(hReleased);
    CloseHandle(hUnused);
}

TEST_F(PrintJobsTest, AJobThatEndsMakesTheStateIdle)
{
    CRecordingPort recorded;
    HANDLE hReleased = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CPrintWorker worker;
    // The fixed date line keeps the receipt's content independent of the clock.
    ASSERT_TRUE(worker.Start([](CPrinterPort& port) { PrintTestReceipt(port, FIXED_DATE_LINE); },
                             std::make_unique<CForwardPort>(recorded, hReleased), nullptr, WM_APP));
    // The receipt's pauses run on the terminal's clock.
    EXPECT_TRUE(WaitReal([] { return PrintState() == PRINT_STATE_IDLE; }, [] { TerminalClock::Advance(20); }));
    ASSERT_TRUE(WaitReal(hReleased));
    // Only writes are counted, because the worker makes the pauses itself and they never reach the
    // port.
    EXPECT_EQ(recorded.WriteSizes().size(), 9u);
    // The job has told its end, so the worker only drops its thread.
    worker.Forget();
    CloseHandle(hReleased);
}
