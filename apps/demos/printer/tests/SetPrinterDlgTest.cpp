// The printer demonstration against printers played on pseudo-terminals:
// the serial calls of a copy of DevCtl, a Bluetooth stack stood in for by
// the test.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "PrintJobs.h"
#include "bluetooth/PrinterPeer.h"
#include "SerialPeer.h"
#include "apps/demos/tests/FakeDemosCalls.h"
#include "core/Clock.h"
#include "core/Library.h"
#include "core/testing/HostThread.h"
#include "Resources.h"
#include "printer/SetPrinterDlg.h"
#include "printer/SetPrinterResources.h"
#include "printer/tests/TestPrinterCalls.h"
#include "UtilBase.h"
#include "ui/CommCtrl.h"
#include "ui/testing/UiFixture.h"
#include "devices/Terminal.h"

// Declared here and called by SetUp before each test, ahead of any dialog or message box.
void UiInstallUtilBasePresenter();

namespace {
// Supplies the demonstration's shared fake calls with the test printer calls below in place of the
// printer part.
class CPrinterDemosCalls final : public CFakeDemosCalls
{
public:
    // Public so each test can set the fake's power, init and failure switches and read back the
    // calls it recorded.
    CTestPrinterCalls m_printer;
    CPrinterDemoCalls& Printer() override { return m_printer; }
};

// Forty-eight dashes and a carriage return: the line that opens and closes a printed text page in
// the expected output.
const std::string RULE = std::string(48, '-') + "\r";

class SetPrinterDlgTest : public UiTest
{
protected:
    // Order matters: the terminal powers the radio before any dialog starts, boxes answer OK at
    // once and are recorded, and the template is registered before Open builds the dialog.
    void SetUp() override
    {
        UiTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        UiInstallUtilBasePresenter();
        // A launcher run by an earlier test leaves its own font as the boxes'
        // font, and that font went with the launcher.
        SetMessageBoxFont(nullptr);
        UiSetMessageBoxAnswer(IDOK);
        RegisterSetPrinterResources();
        m_calls = std::make_unique<CPrinterDemosCalls>();
    }
    void TearDown() override
    {
        // Up to 2000 rounds of 50 ms on the terminal clock; every 20th round closes whatever
        // top-level window is left, such as a dialog or a box a test left open, so a test that
        // ends mid-job still comes to an end.
        for (int i = 0; i < 2000 && !Finish(0); ++i) {
            if (HWND hTop = UiFindTopLevel(nullptr); hTop && i % 20 == 0) PostMessageW(hTop, WM_CLOSE, 0, 0);
            TerminalClock::Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(Finish());
        // A scan outlives its dialog until it sees its stop flag, and runs in
        // the library the calls are about to unload.
        EXPECT_TRUE(WaitFor([] {
            TerminalClock::Advance(50);
            return HostThreadsNamed("BtScan") == 0;
        }));
        // Resetting the calls frees DevCtl, which is why the scan threads are waited for first;
        // the print state is set back so the next test does not start busy.
        m_calls.reset();
        PrintState() = PRINT_STATE_IDLE;
        UiTest::TearDown();
    }
    // Opens the dialog and waits until Bluetooth is ready.
    void Open(int nModel = 5)
    {
        // The model has to be set before the dialog is built on the UI thread; DoModal then blocks
        // that thread while the test thread finds the window by its caption.
        m_calls->m_nModel = nModel;
        RunOnUiThread([this] {
            CSetPrinterDlg dlg(*m_calls);
            dlg.DoModal();
        });
        m_hDlg = WaitForWindow(L"Printer");
        ASSERT_NE(m_hDlg, nullptr);
    }
    void Ready(unsigned nMs = 3000)
    {
        // Stops as soon as Scan is enabled, or after nMs + 1000 ms of terminal clock in 10 ms
        // steps; Ready(10) therefore allows up to 1010 ms.
        for (unsigned n = 0; n < nMs + 1000 && !Enabled(IDC_SP_SCAN); n += 10) {
            TerminalClock::Advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            UiWaitIdle(50);
        }
        // The ready timer may be handled only now, on a loaded host.
        UiWaitIdle(LOADED_HOST_MS);
    }
    HWND Item(UINT nId) { return GetDlgItem(m_hDlg, int(nId)); }
    void Tap(UINT nId)
    {
        // Posted rather than sent, as a real click would be, so the handler runs on the dialog's
        // own thread; the wait lets it finish.
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(Item(nId)));
        UiWaitIdle(LOADED_HOST_MS);
    }
    // A tap whose handler pauses on the clock.
    void TapAndRun(UINT nId, unsigned nMs)
    {
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(Item(nId)));
        // The clock moves in 10 ms steps with the UI given time between them, so TapAndRun(nId,
        // 1000) makes 100 steps.
        for (unsigned n = 0; n < nMs; n += 10) {
            UiWaitIdle(5);
            TerminalClock::Advance(10);
        }
        // A handler that began its pause late, on a loaded host, is still
        // in it: the clock goes on until it is done.
        EXPECT_TRUE(AdvanceUntilIdle(nMs));
    }
    bool Enabled(UINT nId) { return IsWindowEnabled(Item(nId)) != FALSE; }
    std::wstring TextOf(UINT nId)
    {
        // Text longer than 299 characters comes back cut short, which no caption here reaches.
        WCHAR sz[300] = {};
        GetWindowTextW(Item(nId), sz, 300);
        return sz;
    }
    std::vector<std::wstring> Boxes()
    {
        std::vector<std::wstring> texts;
        // Each box becomes "caption: text", in the order the boxes were shown since the test
        // began.
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.caption + L": " + box.text);
        return texts;
    }
    void SelectDevice(int nItem)
    {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        // Selected and focused together, as a click on the row would leave it; nItem is the row
        // index, starting at 0.
        SendMessageW(Item(IDC_SP_DEVICES), LVM_SETITEMSTATE, WPARAM(nItem), LPARAM(&item));
    }
    // Reads the printer's line; the clock moves on while the line is quiet.
    static std::string Collect(CSerialPeer& printer, size_t cbExpected, unsigned nStepMs = 10)
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        // Ends once cbExpected bytes have come or the real-time deadline passes; the terminal
        // clock moves only when a 5 ms read brings nothing, so a job pausing on that clock goes on
        // without the test running ahead of the bytes.
        while (received.size() < cbExpected && std::chrono::steady_clock::now() < deadline) {
            const std::string chunk = printer.ReadFor(5);
            if (chunk.empty()) TerminalClock::Advance(nStepMs);
            received += chunk;
        }
        // One more read after the expected count, so any extra bytes make the comparison fail.
        received += printer.ReadFor(50);
        return received;
    }

    std::unique_ptr<CPrinterDemosCalls> m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST_F(SetPrinterDlgTest, BluetoothIsReadyAfterThreeSecondsAndLocalOnlyWithAPrinter)
{
    const struct {
        int nModel;
        int nPower;
        unsigned nWaitMs;
        bool bLocal;
    } cases[] = {{5, 1, 3000, true}, {20, 1, 3000, false}, {7, 0, 6000, true}};
    for (const auto& c : cases) {
        m_calls = std::make_unique<CPrinterDemosCalls>();
        m_calls->m_printer.m_nPower = c.nPower;
        Open(c.nModel);
        EXPECT_EQ(TextOf(IDC_SP_STATUS), c.nPower ? L"Initializing ..." : L"Open bluetooth power,wait..");
        EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_SP_BLUETOOTH), UINT(BST_CHECKED));
        for (UINT nId : {UINT(IDC_SP_LOCAL), UINT(IDC_SP_SCAN), UINT(IDC_SP_CONNECT), UINT(IDOK)}) EXPECT_FALSE(Enabled(nId)) << nId;
        // Advancing to 10 ms short of the wait shows Scan is still off just before readiness;
        // Ready(10) then lets the last step through.
        for (unsigned n = 0; n + 10 < c.nWaitMs; n += 10) TerminalClock::Advance(10);
        UiWaitIdle(LOADED_HOST_MS);
        EXPECT_FALSE(Enabled(IDC_SP_SCAN)) << c.nModel;
        Ready(10);
        EXPECT_TRUE(Enabled(IDC_SP_SCAN)) << c.nModel;
        EXPECT_EQ(TextOf(IDC_SP_STATUS), L" Bluetooth Ready..");
        EXPECT_EQ(Enabled(IDC_SP_LOCAL), c.bLocal) << c.nModel;
        EXPECT_TRUE(Enabled(IDOK));
        EXPECT_FALSE(Enabled(IDC_SP_CONNECT));
        EXPECT_EQ(m_calls->m_printer.m_powerSwitches.size(), c.nPower ? 0u : 1u);
        // Winsock 1 is started while the dialog is open and cleaned up when it goes.
        EXPECT_EQ(m_calls->m_printer.m_wsaStartups, std::vector<WORD>{0x0001});
        EXPECT_EQ(m_calls->m_printer.m_nWsaCleanups, 0);
        Tap(IDOK);
        ASSERT_TRUE(Finish());
        // The cleanup is counted only once the dialog has finished, not when Exit is tapped.
        EXPECT_EQ(m_calls->m_printer.m_nWsaCleanups, 1);
    }
}

TEST_F(SetPrinterDlgTest, LocalPrinterPrintsEachPageAfterItsPause)
{
    CSerialPeer printer("COM1");
    Open();
    Ready();
    Tap(IDC_SP_LOCAL);
    EXPECT_EQ(TextOf(IDC_SP_CONNECT), L"Open");
    EXPECT_FALSE(Enabled(IDC_SP_SCAN));
    Tap(IDC_SP_CONNECT);
    EXPECT_EQ(m_calls->m_printer.m_opens, std::vector<std::wstring>{L"COM1:"});
    // Local mode opens COM1 at 115200 baud with flow control on.
    EXPECT_EQ(m_calls->m_printer.m_openRates, std::vector<int>{115200});
    EXPECT_EQ(m_calls->m_printer.m_openFlows, std::vector<int>{1});
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Comm Port open OK!");
    EXPECT_EQ(TextOf(IDC_SP_CONNECT), L"Close");

    // A fixed local time makes the page's DATE line predictable.
    SYSTEMTIME now{2026, 1, 5, 2, 23, 59, 58, 0};
    ASSERT_TRUE(SetLocalTime(&now));
    Tap(IDC_SP_TEXT);
    EXPECT_FALSE(Enabled(IDOK));
    // Nothing goes out before the job's first pause has passed.
    EXPECT_EQ(printer.ReadFor(50), "");
    // The local page starts with nine zero bytes ahead of the same page the receipt printer gets.
    const std::string text = std::string(9, '\0') + RULE + "\rDATE: 2026-01-02 23:59:58\r1234567890 ABCDEFGHIJKLMN#$%^&*()\r"
                             "     1234567890\r     ABCDEFGHIJKLMN#$%^&*\r\r" + RULE + "\r";
    EXPECT_EQ(Collect(printer, text.size()), text);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_FALSE(Enabled(IDC_SP_SCAN));

    // The drawing: 30 bands of 250 bytes at dot 128, in writes of 12, 12
    // and 6 bands.
    Tap(IDC_SP_IMAGE);
    // 9 + 1 + 5 + 7500 + 2 + 2 = 7519 bytes in all; the first 24 bytes checked are the nine zeros,
    // six bytes of page start and the first band's nine-byte head.
    const size_t cbImage = 9 + 1 + 5 + 30 * 250 + 2 + 2;
    const std::string image = Collect(printer, cbImage);
    ASSERT_EQ(image.size(), cbImage);
    EXPECT_EQ(image.substr(0, 24), std::string(9, '\0') + std::string("\r\x1B\x40\x1B\x33\x00", 6) +
                                        std::string("\x1B\x24\x80\x00\x1B\x2A\x01\xF0\x00", 9));
    EXPECT_EQ(image.substr(image.size() - 4), "\x1B\x32\r\r");
    UiWaitIdle(LOADED_HOST_MS);

    Tap(IDC_SP_BARCODE);
    // 9 + 24 + 1 + 23 + 3 = 60 bytes are waited for, and only the four after the leading zeros are
    // compared.
    EXPECT_EQ(Collect(printer, 9 + 24 + 1 + 23 + 3).substr(9, 4), std::string("\x1D\x48\x02\x1D", 4));
    UiWaitIdle(LOADED_HOST_MS);

    Tap(IDC_SP_CONNECT);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Comm Port Closed");
    EXPECT_EQ(TextOf(IDC_SP_CONNECT), L"Open");
    EXPECT_FALSE(Enabled(IDC_SP_TEXT));
    // No box was shown at any point in the test.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SetPrinterDlgTest, ClosingTheDialogEndsALocalPage)
{
    CSerialPeer printer("COM1");
    Open();
    Ready();
    Tap(IDC_SP_LOCAL);
    Tap(IDC_SP_CONNECT);
    Tap(IDC_SP_TEXT);
    // The text job is still running when the window is closed, and it must be idle again once the
    // dialog has finished.
    EXPECT_EQ(PrintState(), PRINT_STATE_BUSY);
    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    for (int i = 0; i < 100 && !Finish(0); ++i) {
        TerminalClock::Advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(Finish());
    EXPECT_EQ(PrintState(), PRINT_STATE_IDLE);
}

TEST_F(SetPrinterDlgTest, AReceiptPrinterIsTakenByItsName)
{
    CSerialPeer printer("COM4");
    CTestPrinterCalls& stack = m_calls->m_printer;
    Open();
    Ready();
    Tap(IDC_SP_TEXT);
    // Printing before any connection is refused with a box.
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Demos: Connet device first"});
    Tap(IDC_SP_SCAN);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Scanning...");
    EXPECT_FALSE(Enabled(IDOK));
    stack.Found(L"ULT113", 0x0012AB34CD56ull);
    // A nameless device is still listed, so the list ends with two rows.
    stack.Found(L"", 0x0001000000FFull);
    // Event 1005 ends the scan, which turns on Connect and Exit again.
    stack.Report(1005);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Scan complete!");
    ASSERT_EQ(SendMessageW(Item(IDC_SP_DEVICES), LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_TRUE(Enabled(IDC_SP_CONNECT));
    EXPECT_TRUE(Enabled(IDOK));

    Tap(IDC_SP_CONNECT);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Printer: Select a device"});
    SelectDevice(0);
    TapAndRun(IDC_SP_CONNECT, 1000);
    // The ULT113 is reached over virtual port 4 at 9600 baud with no flow control, and its status
    // shows the address as twelve lowercase hex digits.
    EXPECT_EQ(stack.m_virtualPorts, (std::vector<std::pair<int, BT_ADDR>>{{4, 0x0012AB34CD56ull}}));
    EXPECT_EQ(stack.m_openRates.back(), 9600);
    EXPECT_EQ(stack.m_openFlows.back(), 0);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Connected to ULT113(0012ab34cd56) ");
    EXPECT_FALSE(Enabled(IDC_SP_BARCODE));

    // The receipt printer's page has the clock's date and no wake-up.
    SYSTEMTIME now{2027, 6, 1, 30, 7, 8, 9, 0};
    ASSERT_TRUE(SetLocalTime(&now));
    // Sent without the button's handle, which the handler works without; the page is read straight
    // from the port.
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_SP_TEXT, BN_CLICKED), 0);
    const std::string receipt = RULE + "\rDATE: 2027-06-30 07:08:09\r1234567890 ABCDEFGHIJKLMN#$%^&*()\r"
                                "     1234567890\r     ABCDEFGHIJKLMN#$%^&*\r\r" + RULE + "\r";
    EXPECT_EQ(Collect(printer, receipt.size()), receipt);
    UiWaitIdle(LOADED_HOST_MS);
    Tap(IDC_SP_BARCODE);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Demos: Not support now"});
    EXPECT_FALSE(Enabled(IDC_SP_BARCODE));
}

TEST_F(SetPrinterDlgTest, AnyOtherNameIsALabelPrinter)
{
    CSerialPeer printer("COM4");
    CTestPrinterCalls& stack = m_calls->m_printer;
    // Model 20 keeps Local off, and a device with no name counts as a label printer, so Barcode is
    // turned on.
    Open(20);
    Ready();
    Tap(IDC_SP_SCAN);
    stack.Found(L"", 0x42ull);
    stack.Report(1005);
    UiWaitIdle(LOADED_HOST_MS);
    SelectDevice(0);
    TapAndRun(IDC_SP_CONNECT, 1000);
    // A nameless device's address is padded to ten places with zeros.
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Connected to Zebra 0000000042 ");
    EXPECT_TRUE(Enabled(IDC_SP_BARCODE));
    EXPECT_FALSE(Enabled(IDC_SP_LOCAL));

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_SP_BARCODE, BN_CLICKED), 0);
    const std::vector<std::string> scripts = CpclBarcodeScripts();
    // Steps of 50 ms on the terminal clock; the two CPCL scripts come one after the other on the
    // same port.
    EXPECT_EQ(Collect(printer, scripts[0].size() + scripts[1].size(), 50), scripts[0] + scripts[1]);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_TRUE(Enabled(IDC_SP_BARCODE));
    EXPECT_FALSE(Enabled(IDC_SP_LOCAL));
}

TEST_F(SetPrinterDlgTest, WithoutTheStackTheDialogStaysDisabled)
{
    // BtInitService returning 0 makes the dialog show a box and leave every control off, Exit
    // included; Ready(6000) waits up to 7000 ms to show nothing comes on later.
    m_calls->m_printer.m_nInit = 0;
    Open();
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Printer: BT_InitService Error"});
    Ready(6000);
    for (UINT nId : std::initializer_list<UINT>{IDC_SP_LOCAL, IDC_SP_BLUETOOTH, IDC_SP_SCAN, IDC_SP_CONNECT, IDC_SP_PORT, IDC_SP_RATE,
                     IDC_SP_DEVICES, IDC_SP_TEXT, IDC_SP_IMAGE, IDC_SP_BARCODE, UINT(IDOK)}) {
        SCOPED_TRACE(nId);
        EXPECT_FALSE(Enabled(nId));
    }
}

TEST_F(SetPrinterDlgTest, FailuresAreToldAndLeaveThePrintButtonsOff)
{
    // Both ports point at devices that do not exist, so every open that reaches DevCtl fails.
    std::ofstream(HostStateFolder() / "serial-ports", std::ios::app) << "COM4=/dev/no-such-tty\nCOM1=/dev/no-such-tty\n";
    CTestPrinterCalls& stack = m_calls->m_printer;
    Open();
    Ready();
    Tap(IDC_SP_SCAN);
    stack.Report(1001);
    stack.Found(L"ZQ510", 0x77ull);
    stack.Report(1005);
    UiWaitIdle(LOADED_HOST_MS);
    SelectDevice(0);
    // A null virtual port is reported at once; with it allowed again, the port opens and then
    // fails.
    stack.m_bVirtualFails = true;
    Tap(IDC_SP_CONNECT);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Create virtual com port failed");
    stack.m_bVirtualFails = false;
    TapAndRun(IDC_SP_CONNECT, 1000);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Open port failed");
    EXPECT_TRUE(Enabled(IDC_SP_CONNECT));
    EXPECT_FALSE(Enabled(IDC_SP_TEXT));

    Tap(IDC_SP_LOCAL);
    Tap(IDC_SP_CONNECT);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Comm Port open failed!");
    EXPECT_EQ(TextOf(IDC_SP_CONNECT), L"Open");
    // With no rate chosen, the open is refused both in the status and in a box.
    SendMessageW(Item(IDC_SP_RATE), CB_SETCURSEL, WPARAM(-1), 0);
    Tap(IDC_SP_CONNECT);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Select port parameters first");
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Demos: Select port parameters first"});
}

TEST_F(SetPrinterDlgTest, OnlyThePrinterIconOpensIt)
{
    // Any other icon returns false and opens nothing; the printer icon runs the dialog on the UI
    // thread.
    EXPECT_FALSE(RunPrinterDemo(IDC_ICON_SMARTCARD, *m_calls, nullptr));
    RunOnUiThread([this] { EXPECT_TRUE(RunPrinterDemo(IDC_ICON_PRINTER, *m_calls, nullptr)); });
    m_hDlg = WaitForWindow(L"Printer");
    ASSERT_NE(m_hDlg, nullptr);
    EXPECT_EQ(TextOf(IDC_SP_STATUS), L"Initializing ...");
}

TEST_F(SetPrinterDlgTest, AScanLeftBehindStaysStoppedWhenTheDialogOpensAgain)
{
    CTestPrinterCalls& stack = m_calls->m_printer;
    Open();
    Ready();
    Tap(IDC_SP_SCAN);
    // The scan parameter and its stop flag are still read after the dialog is gone, to show the
    // first scan was told to stop.
    BT_SCAN_PARAM* pFirst = stack.m_pScan;
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pFirst->pStop, nullptr);
    EXPECT_EQ(*pFirst->pStop, 0);
    // Exit is off while scanning; closing the window is not.
    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
    EXPECT_NE(*pFirst->pStop, 0) << "the scan outlives its dialog";

    Open();
    Ready();
    Tap(IDC_SP_SCAN);
    BT_SCAN_PARAM* pSecond = stack.m_pScan;
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(*pSecond->pStop, 0);
    // The second scan gets a flag of its own, and the first flag stays set.
    EXPECT_NE(*pFirst->pStop, 0) << "a new opening must not wake the old scan";
}

TEST_F(SetPrinterDlgTest, ALabelPrinterPlayedOverBluetoothReceivesTheWholeJob)
{
    const std::filesystem::path out = Host("label.prn");
    // A played Bluetooth printer named QL320 writes what it receives to label.prn; its name is not
    // ULT113, so the dialog treats it as a label printer.
    CBthPrinterPeer printer({0x00C0FFEE0042ull, L"QL320", "", 1, out});
    std::string why;
    ASSERT_TRUE(printer.Start(&why)) << why;
    auto fileText = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The clock moves on while the scan, the connection and the job wait on it.
    auto run = [](unsigned nMs) {
        for (unsigned n = 0; n < nMs; n += 10) {
            UiWaitIdle(5);
            TerminalClock::Advance(10);
        }
        UiWaitIdle(LOADED_HOST_MS);
    };
    // With the real stack, scan, power and virtual port calls all go through DevCtl to the played
    // printer.
    m_calls->m_printer.m_bRealStack = true;
    Open();
    Ready();
    Tap(IDC_SP_SCAN);
    // The radio's peer answers in its own time while the loop moves the clock.
    WaitFor([&] {
        if (TextOf(IDC_SP_STATUS) == L"Scan complete!") return true;
        run(20);
        return false;
    });
    ASSERT_EQ(TextOf(IDC_SP_STATUS), L"Scan complete!");
    ASSERT_EQ(SendMessageW(Item(IDC_SP_DEVICES), LVM_GETITEMCOUNT, 0, 0), 1);
    SelectDevice(0);
    TapAndRun(IDC_SP_CONNECT, 1000);
    ASSERT_EQ(TextOf(IDC_SP_STATUS).rfind(L"Connected to Zebra ", 0), 0u) << TextOf(IDC_SP_STATUS);
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{}) << "connected";

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_SP_IMAGE, BN_CLICKED), 0);
    // The bytes reach the printer through the port's bridge thread, in its own time.
    const std::string label = CpclImageScript();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
    // Both waits share one deadline, so together they take no longer than LOADED_HOST_MS of real
    // time.
    auto waitFor = [&](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            run(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    waitFor([&] { return fileText(out) == label; });
    EXPECT_EQ(fileText(out), label);
    waitFor([&] { return fileText(printer.RenderingFile()).find("PRINT\n") != std::string::npos; });
    // The rendering file shows the CPCL image script as the printer understood it, ending with
    // PRINT.
    EXPECT_EQ(fileText(printer.RenderingFile()),
              "! 200 200 200 210 1\nLINE 0 0 200 0 1\nLINE 0 0 200 200 2\nLINE 0 0 0 200 3\nPRINT\n");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SetPrinterDlgTest, CaptionsFitTheirControls)
{
    Open();
    UiWaitIdle();
    // Captions are checked in three states: while Bluetooth starts, once it is ready, and in Local
    // mode.
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{}) << "while Bluetooth starts";
    Ready();
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{}) << "once Bluetooth is ready";
    Tap(IDC_SP_LOCAL);
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{}) << "in Local mode";
}
