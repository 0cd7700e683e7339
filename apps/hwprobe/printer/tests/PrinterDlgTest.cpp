// The printer tests against a printer played on a pseudo-terminal: the
// built-in printer's line opened through a copy of DevCtl, a Bluetooth
// printer's virtual port opened by name; the Bluetooth stack's scan and
// virtual ports are stood in for by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "PipeTestSupport.h"
#include "PrintJobs.h"
#include "printer/PrinterBluetoothDlg.h"
#include "printer/PrinterCOMDlg.h"
#include "printer/PrinterMainDlg.h"
#include "printer/PrinterResources.h"
#include "printer/PrinterTests.h"
#include "printer/tests/LoadedPrinterCalls.h"
#include "ProbeCalls.h"
#include "Resources.h"
#include "bluetooth/PrinterPeer.h"
#include "core/Sync.h"
#include "devctl/tests/SerialPeer.h"
#include "ui/CommCtrl.h"
#include "ui/testing/UiFixture.h"
#include "devices/Terminal.h"

namespace {
// The serial calls of a copy of DevCtl, and a Bluetooth stack whose scan
// the test drives (or DevCtl's own, when the test says so).
class CTestPrinterCalls final : public CLoadedPrinterCalls
{
public:
    int m_nInit = 1;
    int m_nInits = 0, m_nExits = 0;
    bool m_bRealStack = false;  // the Bluetooth calls go to DevCtl too
    // This holds the parameter block of the last scan started, so Report can call its callback and
    // tests can read its stop flag.
    BT_SCAN_PARAM* m_pScan = nullptr;
    // Each created virtual port is recorded as a pair of port number and device address, in order.
    std::vector<std::pair<int, BT_ADDR>> m_virtualPorts;
    int m_nVirtualCloses = 0;
    bool m_bVirtualFails = false;
    // Every ComOpen is recorded before it is forwarded, including opens that then fail.
    std::vector<std::wstring> m_opens;
    std::vector<int> m_openRates, m_openFlows;

    // Recording comes first, then DevCtl opens a real line, so the pseudo-terminal peer sees the
    // bytes.
    int ComOpen(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
                int bFlowControl) override
    {
        m_opens.push_back(pszPort);
        m_openRates.push_back(nBaudRate);
        m_openFlows.push_back(bFlowControl);
        return CLoadedPrinterCalls::ComOpen(pszPort, nBaudRate, nParity, nDataBits, nStopBits, nReadIntervalMs,
                                            bFlowControl);
    }
    int BtInitService() override
    {
        ++m_nInits;
        return m_bRealStack ? CLoadedPrinterCalls::BtInitService() : m_nInit;
    }
    int BtExitService() override
    {
        ++m_nExits;
        return m_bRealStack ? CLoadedPrinterCalls::BtExitService() : 1;
    }
    // Without the real stack, nothing is scanned and 1 is returned. Devices arrive only through
    // Report.
    int BtStartScanDevice(BT_SCAN_PARAM* pParam) override
    {
        m_pScan = pParam;
        return m_bRealStack ? CLoadedPrinterCalls::BtStartScanDevice(pParam) : 1;
    }
    HANDLE BtCreateClientVirtualComPort(int nPort, BT_ADDR address, int nChannel) override
    {
        if (m_bRealStack) return CLoadedPrinterCalls::BtCreateClientVirtualComPort(nPort, address, nChannel);
        if (m_bVirtualFails) return nullptr;
        m_virtualPorts.emplace_back(nPort, address);
        // Each port number gets a distinct non-null handle; port 4, for example, gives 0x4004.
        return reinterpret_cast<HANDLE>(intptr_t(0x4000 + nPort));
    }
    int BtCloseVirtualComPort(HANDLE hDevice) override
    {
        ++m_nVirtualCloses;
        return m_bRealStack ? CLoadedPrinterCalls::BtCloseVirtualComPort(hDevice) : 1;
    }

    // What the stack's scan thread reports.
    void Report(int nEvent, BT_DEVICE_INFO* pDevice = nullptr)
    {
        ASSERT_NE(m_pScan, nullptr);
        // The callback runs on a thread of its own and is joined, as if from the stack's scan
        // thread, so the dialog must hand each event over to its own thread.
        std::thread([&] { m_pScan->callback(nEvent, pDevice, 0, nullptr); }).join();
    }
};

// Model 5 is the default, so the chooser accepts the built-in printer unless a test changes
// m_nModel.
class CTestProbeCalls final : public CProbeCalls
{
public:
    int m_nModel = 5;
    int m_nBluetoothPower = 1;
    std::vector<std::pair<int, int>> m_powerSwitches;
    CTestPrinterCalls m_printer;

    int GetModel() override { return m_nModel; }
    int OpenWirelessPower(int nModuleId, int bOn) override
    {
        m_powerSwitches.emplace_back(nModuleId, bOn);
        return 1;
    }
    // Module 4 reports m_nBluetoothPower and every other module reports 0. Switching power on is
    // only recorded; it changes no state here.
    int GetWirelessPowerState(int nModuleId) override { return nModuleId == 4 ? m_nBluetoothPower : 0; }
    int GetModulePowerState(MODULE_POWER_STATE*) override { return 0; }
    int CanOpenModulePower(int) override { return 1; }
    int SwitchBattery(int) override { return 0; }
    DWORD GetPowerStatus(SYSTEM_POWER_STATUS_EX2*, DWORD) override { return 0; }
    HRASCONN GetEntryConnection(const WCHAR*) override { return nullptr; }
    int HangupEntryConnection(const WCHAR*) override { return 0; }
    int StopConnMgtSvc(int, int) override { return 0; }
    int VibraStart() override { return 0; }
    int VibraStop() override { return 0; }
    int CameraInit() override { return 0; }
    int CameraExit() override { return 0; }
    int GetSizeInfo(int, CAM_SIZE_INFO*) override { return 0; }
    int OpenCamera(int, HWND, const RECT*, unsigned int) override { return 0; }
    void CloseCamera() override {}
    int Capture(void*, int) override { return 0; }
    int CaptureImage(void*, int, unsigned int) override { return 0; }
    int DecodeToBmp(const void*, void*) override { return 0; }
    void ResetIdleTimer() override {}
    size_t GetAvailablePhysicalMemory() override { return 0; }
    DWORD GetWaveVolume() override { return 0; }
    void SetWaveVolume(DWORD) override {}
    void PlaySystemSound(const WCHAR*) override {}
    void PlayWave(const std::vector<BYTE>&) override {}
    // Wait sleeps in real time, not on the terminal clock.
    void Wait(DWORD dwMilliseconds) override { Sleep(dwMilliseconds); }
    CPrinterProbeCalls& Printer() override { return m_printer; }
};

// The ruled line is 48 dashes ending in a carriage return. The printers' lines end in CR only.
const std::string RULE = std::string(48, '-') + "\r";
// This is the text page as it reaches the printer, given its date line. The built-in printer sends
// nine NUL bytes ahead of it.
std::string Receipt(const std::string& date)
{
    return RULE + "\r" + date + "\r1234567890 ABCDEFGHIJKLMN#$%^&*()\r     1234567890\r     ABCDEFGHIJKLMN#$%^&*\r\r" +
           RULE + "\r";
}

class PrinterDlgTest : public UiTest
{
protected:
    // Message boxes are answered IDOK, so confirmations such as "Sure to Terminate?" go through.
    // Resources are registered so the dialogs can be built without the chooser.
    void SetUp() override
    {
        UiTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        UiSetMessageBoxAnswer(IDOK);
        RegisterPrinterResources();
        m_calls = std::make_unique<CTestProbeCalls>();
    }
    // Up to 2000 rounds wait for the UI thread to finish. Every 20th round closes the topmost
    // window, which takes nested dialogs one at a time, and the clock moves 50 ms so a paused job
    // can end. The calls object goes only after that, since dialogs refer to it, and PrintState is
    // reset so a stopped job does not carry over.
    void TearDown() override
    {
        for (int i = 0; i < 2000 && !Finish(0); ++i) {
            if (HWND hTop = UiFindTopLevel(nullptr); hTop && i % 20 == 0) PostMessageW(hTop, WM_CLOSE, 0, 0);
            TerminalClock::Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(Finish());
        m_calls.reset();
        PrintState() = PRINT_STATE_IDLE;
        UiTest::TearDown();
    }

    // The dialog runs modally on the UI thread. The extra arguments are captured by value because
    // the lambda outlives this call, and the window is then found by its caption.
    template <typename Dlg, typename... Args>
    HWND Open(const wchar_t* pszCaption, Args... args)
    {
        RunOnUiThread([this, args...] {
            Dlg dlg(*m_calls, args...);
            dlg.DoModal();
        });
        m_hDlg = WaitForWindow(pszCaption);
        EXPECT_NE(m_hDlg, nullptr);
        return m_hDlg;
    }
    HWND Item(UINT nId) { return GetDlgItem(m_hDlg, int(nId)); }
    // Small steps, so a worker's wait keeps pace with the dialog.
    static void AdvanceInSteps(unsigned nMilliseconds)
    {
        while (nMilliseconds > 0) {
            const unsigned nStep = std::min(nMilliseconds, 10u);
            TerminalClock::Advance(nStep);
            nMilliseconds -= nStep;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        UiWaitIdle(LOADED_HOST_MS);
    }
    // A posted WM_COMMAND bypasses the button's enabled state, so the handler runs even for a
    // disabled button. The printer tests rely on this to check refusals.
    void Tap(UINT nId)
    {
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(Item(nId)));
        UiWaitIdle(LOADED_HOST_MS);
    }
    bool Enabled(UINT nId) { return IsWindowEnabled(Item(nId)) != FALSE; }
    std::wstring TextOf(UINT nId)
    {
        WCHAR sz[256] = {};
        GetWindowTextW(Item(nId), sz, 256);
        return sz;
    }
    // Each recorded box reads as "caption: text", for example "HwProbe: Port open failed!".
    std::vector<std::wstring> Boxes()
    {
        std::vector<std::wstring> texts;
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.caption + L": " + box.text);
        return texts;
    }
    // What the printer has been sent, once cbCount bytes came.
    static std::string ReadAtLeast(CSerialPeer& printer, size_t cbCount)
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        while (received.size() < cbCount && std::chrono::steady_clock::now() < deadline) received += printer.ReadFor(10);
        return received;
    }
    // Reads the printer's line while the clock runs the job's pauses.
    static std::string Collect(CSerialPeer& printer, size_t cbExpected, unsigned nStepMs = 20)
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        while (received.size() < cbExpected && std::chrono::steady_clock::now() < deadline) {
            const std::string chunk = printer.ReadFor(5);
            // The clock moves on only while the line is quiet: the job is
            // in one of its pauses.
            if (chunk.empty()) TerminalClock::Advance(nStepMs);
            received += chunk;
        }
        // A last 50 ms read catches anything beyond the expected size, so extra bytes fail the
        // comparison.
        received += printer.ReadFor(50);
        return received;
    }

    std::unique_ptr<CTestProbeCalls> m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST_F(PrinterDlgTest, MenuButtonOpensTheChooserOnly)
{
    // A button of another group returns false and opens nothing, so it can run on the test thread.
    EXPECT_FALSE(RunPrinterTest(IDC_BTN_BARCODE, *m_calls, nullptr));
    RunOnUiThread([this] { EXPECT_TRUE(RunPrinterTest(IDC_BTN_PRINTER, *m_calls, nullptr)); });
    m_hDlg = WaitForWindow(L"Printer");
    ASSERT_NE(m_hDlg, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_PRN_SENTRAVO3), UINT(BST_CHECKED));
}

TEST_F(PrinterDlgTest, ChooserOpensTheTestOfTheChosenPrinter)
{
    const struct {
        int nModel;
        UINT nRadio;
        const wchar_t* pszOpens;   // null: refused
        const wchar_t* pszKind;
    } cases[] = {
        {5, IDC_PRN_SENTRAVO3, L"Sentravo3 Printer", nullptr},
        {20, IDC_PRN_SENTRAVO3, nullptr, nullptr},
        {20, IDC_PRN_ULT113, L"Bluetooth Printer", L"ULT113"},
        {7, IDC_PRN_ZEBRA, L"Bluetooth Printer", L"Zebra"},
    };
    for (const auto& c : cases) {
        m_calls->m_nModel = c.nModel;
        HWND hChooser = Open<CPrinterMainDlg>(L"Printer");
        CheckRadioButton(hChooser, IDC_PRN_SENTRAVO3, IDC_PRN_ZEBRA, int(c.nRadio));
        PostMessageW(hChooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (c.pszOpens == nullptr) {
            UiWaitIdle(LOADED_HOST_MS);
            EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: Device does not support"});
        } else {
            m_hDlg = WaitForWindow(c.pszOpens);
            ASSERT_NE(m_hDlg, nullptr) << c.nRadio;
            if (c.pszKind) {
                EXPECT_EQ(TextOf(IDC_PRN_KIND), c.pszKind);
                // Only the label printer has a barcode page.
                EXPECT_EQ(Enabled(IDC_PRN_BARCODE), c.nRadio == IDC_PRN_ZEBRA);
            }
            Tap(IDC_PRN_EXIT);
            // The chooser stays for the next choice.
            EXPECT_EQ(WaitForWindow(L"Printer"), hChooser);
        }
        // Cancel ends the chooser, and Finish waits for the UI thread before the next case.
        PostMessageW(hChooser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        ASSERT_TRUE(Finish());
    }
}

TEST_F(PrinterDlgTest, BuiltInPrinterPrintsEachPageOnItsLine)
{
    SYSTEMTIME now{2026, 12, 1, 14, 8, 30, 5, 0};
    ASSERT_TRUE(SetLocalTime(&now));
    CSerialPeer printer("COM2");
    Open<CPrinterCOMDlg>(L"Sentravo3 Printer");
    EXPECT_FALSE(Enabled(IDC_PRN_TEXT));
    Tap(IDC_PRN_OPEN);
    ASSERT_EQ(m_calls->m_printer.m_opens, std::vector<std::wstring>{L"COM2:"});
    EXPECT_EQ(m_calls->m_printer.m_openRates, std::vector<int>{115200});
    EXPECT_EQ(m_calls->m_printer.m_openFlows, std::vector<int>{1});
    EXPECT_EQ(TextOf(IDC_PRN_OPEN), L"Close");
    EXPECT_FALSE(Enabled(IDC_PRN_PORT));

    Tap(IDC_PRN_TEXT);
    // While the page prints only "Terminate" is usable.
    EXPECT_FALSE(Enabled(IDC_PRN_OK));
    EXPECT_FALSE(Enabled(IDC_PRN_EXIT));
    EXPECT_FALSE(Enabled(IDC_PRN_OPEN));
    EXPECT_TRUE(Enabled(IDC_PRN_TERMINATE));
    // The text page is the nine NUL bytes followed by the receipt, and the date line comes from
    // the local time set above.
    const std::string text = std::string(9, '\0') + Receipt("DATE: 2026-12-14 08:30:05");
    EXPECT_EQ(Collect(printer, text.size()), text);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_TRUE(Enabled(IDC_PRN_EXIT));
    EXPECT_FALSE(Enabled(IDC_PRN_TERMINATE));

    Tap(IDC_PRN_BARCODE);
    // The lengths are given explicitly because both strings hold NUL bytes.
    const std::string barcode = std::string(9, '\0') +
                                std::string("\x1D\x48\x02\x1D\x66\x00\x1D\x6B\x04*TAVRIN2009*\x00\r\n\r", 25) +
                                std::string("\x1D\x48\x02\x1D\x66\x00\x1D\x6B\x08{BCode 128`\x00\r\n\r\r\r", 26);
    EXPECT_EQ(Collect(printer, barcode.size()), barcode);
    UiWaitIdle(LOADED_HOST_MS);

    // The test form: 235 bands of 570 bytes at dot 1, framed by the
    // wake-up, the reset and the line spacing.
    Tap(IDC_PRN_GRAPHICS);
    // That is 9 + 1 + 5 + 133950 + 2 + 2 = 133969 bytes. Each 570-byte band is 9 header bytes, 560
    // bytes for the form's width and a CR.
    const size_t cbImage = 9 + 1 + 5 + 235 * 570 + 2 + 2;
    const std::string image = Collect(printer, cbImage);
    ASSERT_EQ(image.size(), cbImage);
    EXPECT_EQ(image.substr(0, 15), std::string(9, '\0') + std::string("\r\x1B\x40\x1B\x33\x00", 6));
    for (size_t nBand : {size_t(0), size_t(1), size_t(234)}) {
        const std::string band = image.substr(15 + nBand * 570, 570);
        EXPECT_EQ(band.substr(0, 9), std::string("\x1B\x24\x01\x00\x1B\x2A\x01\x30\x02", 9)) << nBand;
        EXPECT_EQ(band.back(), '\r') << nBand;
    }
    // The frame's top edge prints; the paper inside it stays blank.
    EXPECT_NE(image[15 + 9 + 100], '\0');
    EXPECT_EQ(image.substr(image.size() - 4), "\x1B\x32\r\r");
    UiWaitIdle(LOADED_HOST_MS);

    Tap(IDC_PRN_OPEN);
    EXPECT_EQ(TextOf(IDC_PRN_OPEN), L"Open");
    EXPECT_FALSE(Enabled(IDC_PRN_TEXT));
    EXPECT_TRUE(Enabled(IDC_PRN_PORT));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PrinterDlgTest, TerminateEndsTheRunningPage)
{
    CSerialPeer printer("COM2");
    Open<CPrinterCOMDlg>(L"Sentravo3 Printer");
    Tap(IDC_PRN_OPEN);
    Tap(IDC_PRN_TEXT);
    // The clock stands still: the page waits after its first line.
    const std::string first = ReadAtLeast(printer, 9 + RULE.size());
    EXPECT_EQ(first, std::string(9, '\0') + RULE);
    // Escape does not close the dialog under the job.
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_TRUE(IsWindow(m_hDlg));

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PRN_TERMINATE, BN_CLICKED), LPARAM(Item(IDC_PRN_TERMINATE)));
    // The stop is asked for before the clock moves on: the dialog is done,
    // or waits on the clock for the job to end.
    const DWORD dwUiThread = UiThreadId();
    // Stopping happens before the clock moves. Advance(200) then matches the dialog's settle time.
    ASSERT_TRUE(AdvanceWhen(0, [dwUiThread] { return UiWaitIdle(0) || IsThreadBlockedInWait(dwUiThread); }));
    Advance(200);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: Sure to Terminate?"});
    EXPECT_EQ(PrintState(), PRINT_STATE_IDLE);
    EXPECT_TRUE(Enabled(IDC_PRN_TEXT));
    EXPECT_TRUE(Enabled(IDC_PRN_EXIT));
    EXPECT_FALSE(Enabled(IDC_PRN_TERMINATE));
    // Nothing more of the stopped page reaches the printer.
    Advance(500);
    EXPECT_EQ(printer.ReadFor(100), "");

    // The next page prints whole.
    Tap(IDC_PRN_BARCODE);
    // A page started after the stop prints. At least 60 bytes arrive within the deadline.
    EXPECT_EQ(Collect(printer, 60).size(), 60u);
}

TEST_F(PrinterDlgTest, BuiltInPrinterRefusesWithoutAPort)
{
    // COM2 is mapped to a device that does not exist, so DevCtl's COM_Open fails.
    std::ofstream(HostStateFolder() / "serial-ports", std::ios::app) << "COM2=/dev/no-such-tty\n";
    Open<CPrinterCOMDlg>(L"Sentravo3 Printer");
    Tap(IDC_PRN_OPEN);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: Port open failed!"});
    EXPECT_EQ(TextOf(IDC_PRN_OPEN), L"Open");
    EXPECT_FALSE(Enabled(IDC_PRN_TEXT));

    // No port chosen.
    SendMessageW(Item(IDC_PRN_PORT), CB_SETCURSEL, WPARAM(-1), 0);
    Tap(IDC_PRN_OPEN);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: Select port parameters first"});
    // With no port selected, OnOpen stops before ComOpen, so only the failed first open is
    // recorded.
    EXPECT_EQ(m_calls->m_printer.m_opens.size(), 1u);
}

namespace {
BT_DEVICE_INFO Device(const wchar_t* pszName, BT_ADDR address)
{
    BT_DEVICE_INFO device{};
    device.address = address;
    wcsncpy(device.szName, pszName, 248);
    // The high part is bits 32 to 47 and the low part is bits 0 to 31, each at least four hex
    // digits. For example, 0x000100000001 gives "0001" and "0001".
    swprintf(device.szAddressHigh, 5, L"%04x", unsigned(address >> 32) & 0xFFFF);
    swprintf(device.szAddressLow, 10, L"%04x", unsigned(address & 0xFFFFFFFF));
    return device;
}

// This reads the text of column 0 of item nItem, up to 255 characters.
std::wstring ListItem(HWND hList, int nItem)
{
    WCHAR sz[256] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = sz;
    item.cchTextMax = 256;
    SendMessageW(hList, LVM_GETITEMTEXTW, WPARAM(nItem), LPARAM(&item));
    return sz;
}

// The item is both selected and focused, as a tap would leave it.
void Select(HWND hList, int nItem)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hList, LVM_SETITEMSTATE, WPARAM(nItem), LPARAM(&item));
}
}

TEST_F(PrinterDlgTest, BluetoothPowerComesUpBeforeTheScan)
{
    m_calls->m_nBluetoothPower = 0;
    Open<CPrinterBluetoothDlg>(L"Bluetooth Printer", PRINTER_KIND_ULT113);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Open Power, wait...");
    EXPECT_FALSE(Enabled(IDC_PRN_SCAN));
    // The scan stays disabled just short of 6000 ms on the clock. The loop below then gives the
    // worker's wait, which started a little later, up to another second.
    AdvanceInSteps(5990);
    EXPECT_FALSE(Enabled(IDC_PRN_SCAN));
    // The worker's wait began when its thread got going: a moment later.
    for (int i = 0; i < 100 && !Enabled(IDC_PRN_SCAN); ++i) AdvanceInSteps(10);
    EXPECT_TRUE(Enabled(IDC_PRN_SCAN));
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Ready for scan ...");
    // Power is switched on once for module 4, and the stack starts once after it.
    EXPECT_EQ(m_calls->m_powerSwitches, (std::vector<std::pair<int, int>>{{4, 1}}));
    EXPECT_EQ(m_calls->m_printer.m_nInits, 1);
}

TEST_F(PrinterDlgTest, ScanListsUpTo32DevicesAndZebraPrintsLabels)
{
    CSerialPeer printer("COM4");
    CTestPrinterCalls& stack = m_calls->m_printer;
    Open<CPrinterBluetoothDlg>(L"Bluetooth Printer", PRINTER_KIND_ZEBRA);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Ready for scan ...");
    // Printing needs a connection first.
    for (UINT nId : {IDC_PRN_TEXT, IDC_PRN_BARCODE, IDC_PRN_GRAPHICS}) Tap(nId);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"HwProbe: Connect device first", L"HwProbe: Connet device first",
                                                  L"HwProbe: Connet device first"}));

    Tap(IDC_PRN_SCAN);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Scanning...");
    EXPECT_FALSE(Enabled(IDC_PRN_SCAN));
    BT_DEVICE_INFO named = Device(L"QL320", 0x00AC3FA4123456ull);
    stack.Report(1002, &named);
    stack.Report(1004);
    // Thirty-two nameless devices follow the named one, 33 reports in all. The list keeps only the
    // first 32.
    for (int i = 1; i < 33; ++i) {
        BT_DEVICE_INFO nameless = Device(L"", 0x000100000000ull + BT_ADDR(i));
        stack.Report(1002, &nameless);
    }
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Found a new device");
    stack.Report(1005);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Scan complete!");
    HWND hList = Item(IDC_PRN_DEVICES);
    ASSERT_EQ(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 32);
    EXPECT_EQ(ListItem(hList, 0), L"QL320(ac3fa4123456)");
    // The nameless device at 0x000100000001 shows its two address parts, "0001" and "0001",
    // joined.
    EXPECT_EQ(ListItem(hList, 1), L"00010001");
    EXPECT_EQ(ListItem(hList, 31), L"0001001f");
    EXPECT_TRUE(Enabled(IDC_PRN_CONNECT));

    // Connect with nothing selected is refused, and no virtual port is made.
    Tap(IDC_PRN_CONNECT);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: Select a device"});
    Select(hList, 0);
    Tap(IDC_PRN_CONNECT);
    // The virtual port is made on COM4 for the selected device's address.
    EXPECT_EQ(stack.m_virtualPorts, (std::vector<std::pair<int, BT_ADDR>>{{4, 0x00AC3FA4123456ull}}));
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Conneted on COM4:");

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PRN_TEXT, BN_CLICKED), 0);
    const std::vector<std::string> scripts = CpclTextScripts();
    const std::string expected = scripts[0] + scripts[1] + scripts[2];
    // The text page is the three CPCL scripts back to back. The 50 ms clock steps let its pauses
    // pass.
    EXPECT_EQ(Collect(printer, expected.size(), 50), expected);
    UiWaitIdle(LOADED_HOST_MS);
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PRN_GRAPHICS, BN_CLICKED), 0);
    EXPECT_EQ(Collect(printer, CpclImageScript().size()), CpclImageScript());
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_TRUE(Boxes().empty());

    // A new scan drops the connection first.
    Tap(IDC_PRN_SCAN);
    // Scanning again closes the virtual port of the connection.
    EXPECT_EQ(stack.m_nVirtualCloses, 1);
}

TEST_F(PrinterDlgTest, Ult113PrintsReceiptsWithTheFixedDateAndNoBarcode)
{
    CSerialPeer printer("COM6");
    CTestPrinterCalls& stack = m_calls->m_printer;
    Open<CPrinterBluetoothDlg>(L"Bluetooth Printer", PRINTER_KIND_ULT113);
    // Combo index 5 picks COM6, the port the peer listens on.
    SendMessageW(Item(IDC_PRN_PORT), CB_SETCURSEL, 5, 0);
    Tap(IDC_PRN_SCAN);
    BT_DEVICE_INFO device = Device(L"ULT113", 0x1122334455ull);
    stack.Report(1002, &device);
    stack.Report(1005);
    UiWaitIdle(LOADED_HOST_MS);
    Select(Item(IDC_PRN_DEVICES), 0);
    Tap(IDC_PRN_CONNECT);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Conneted on COM6:");

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PRN_TEXT, BN_CLICKED), 0);
    const std::string receipt = Receipt("DATE: 2009-01-01 0:0:0");
    EXPECT_EQ(Collect(printer, receipt.size()), receipt);
    UiWaitIdle(LOADED_HOST_MS);
    Tap(IDC_PRN_BARCODE);   // disabled for this printer: a click is refused
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: Not support now"});

    // The test form at dot 128, framed for the receipt printer.
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PRN_GRAPHICS, BN_CLICKED), 0);
    // The receipt printer's form has no nine NUL bytes ahead of it and one byte fewer at the end
    // than the built-in printer's.
    const size_t cbImage = 1 + 5 + 235 * 570 + 2 + 1;
    const std::string image = Collect(printer, cbImage);
    ASSERT_EQ(image.size(), cbImage);
    EXPECT_EQ(image.substr(0, 15), std::string("\r\x1B\x40\x1B\x33\x00\x1B\x24\x80\x00\x1B\x2A\x01\x30\x02", 15));
}

TEST_F(PrinterDlgTest, BluetoothFailuresAreToldInTheStatusLine)
{
    // A failed stack start is reported by a box at opening, and the dialog stays usable.
    m_calls->m_printer.m_nInit = 0;
    // COM4 is mapped to a missing device, so the virtual port is made but opening it fails.
    std::ofstream(HostStateFolder() / "serial-ports", std::ios::app) << "COM4=/dev/no-such-tty\n";
    CTestPrinterCalls& stack = m_calls->m_printer;
    Open<CPrinterBluetoothDlg>(L"Bluetooth Printer", PRINTER_KIND_ZEBRA);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: BT_InitService Error"});
    Tap(IDC_PRN_SCAN);
    stack.Report(1001);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"WSA_INIT_ERROR");
    BT_DEVICE_INFO device = Device(L"ZQ510", 0x42ull);
    stack.Report(1002, &device);
    stack.Report(1005);
    UiWaitIdle(LOADED_HOST_MS);
    Select(Item(IDC_PRN_DEVICES), 0);

    stack.m_bVirtualFails = true;
    Tap(IDC_PRN_CONNECT);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Create virtual com port failed");
    stack.m_bVirtualFails = false;
    Tap(IDC_PRN_CONNECT);
    EXPECT_EQ(TextOf(IDC_PRN_STATUS), L"Open port failed");
    // The virtual port made by the second try is closed once after its open failed.
    EXPECT_EQ(stack.m_nVirtualCloses, 1);
    Tap(IDC_PRN_TEXT);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"HwProbe: Connect device first"});

    Tap(IDC_PRN_EXIT);
    ASSERT_TRUE(Finish());
    // Leaving the dialog shuts the stack down once, even though it failed to start.
    EXPECT_EQ(stack.m_nExits, 1);
}

TEST_F(PrinterDlgTest, AScanLeftBehindStaysStoppedWhenTheTestOpensAgain)
{
    CTestPrinterCalls& stack = m_calls->m_printer;
    Open<CPrinterBluetoothDlg>(L"Bluetooth Printer", PRINTER_KIND_ULT113);
    Tap(IDC_PRN_SCAN);
    BT_SCAN_PARAM* pFirst = stack.m_pScan;
    ASSERT_NE(pFirst, nullptr);
    // Each scan gets a stop flag that stays 0 while the scan runs.
    ASSERT_NE(pFirst->pStop, nullptr);
    EXPECT_EQ(*pFirst->pStop, 0);
    Tap(IDC_PRN_EXIT);
    ASSERT_TRUE(Finish());
    // The first scan's block is still read after its dialog ended. Its flag was set on the way
    // out.
    EXPECT_NE(*pFirst->pStop, 0) << "the scan outlives its dialog";

    Open<CPrinterBluetoothDlg>(L"Bluetooth Printer", PRINTER_KIND_ULT113);
    Tap(IDC_PRN_SCAN);
    BT_SCAN_PARAM* pSecond = stack.m_pScan;
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(*pSecond->pStop, 0);
    // The second opening has a flag of its own, so starting a scan leaves the first flag set.
    EXPECT_NE(*pFirst->pStop, 0) << "a new opening must not wake the old scan";
}

TEST_F(PrinterDlgTest, APrinterPlayedOverBluetoothReceivesTheWholeJob)
{
    const std::filesystem::path out = Host("ult113.prn");
    // The peer plays a printer at this address and name, writing every byte it receives to the
    // file out.
    CBthPrinterPeer printer({0x00A1B2C3D4E5ull, L"ULT113", "", 1, out});
    std::string why;
    ASSERT_TRUE(printer.Start(&why)) << why;
    auto fileText = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Every Bluetooth call now goes to DevCtl, so the scan finds the peer and the port reaches it.
    m_calls->m_printer.m_bRealStack = true;
    Open<CPrinterBluetoothDlg>(L"Bluetooth Printer", PRINTER_KIND_ULT113);
    Tap(IDC_PRN_SCAN);
    for (int i = 0; i < 100 && TextOf(IDC_PRN_STATUS) != L"Scan complete!"; ++i) AdvanceInSteps(500);
    ASSERT_EQ(TextOf(IDC_PRN_STATUS), L"Scan complete!");
    HWND hList = Item(IDC_PRN_DEVICES);
    ASSERT_EQ(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(ListItem(hList, 0), L"ULT113(00a1b2c3d4e5)");
    Select(hList, 0);
    Tap(IDC_PRN_CONNECT);
    // COM4 is the default port in the combo; no selection is made here.
    ASSERT_EQ(TextOf(IDC_PRN_STATUS), L"Conneted on COM4:");

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_PRN_TEXT, BN_CLICKED), 0);
    // The job pauses on the clock on the dialog's thread (so the dialog is
    // busy until it ends); its bytes reach the printer through the port's
    // bridge thread, in its own time.
    const std::string receipt = Receipt("DATE: 2009-01-01 0:0:0");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
    auto waitFor = [&](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            TerminalClock::Advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    waitFor([&] { return fileText(out) == receipt; });
    EXPECT_EQ(fileText(out), receipt);
    // The printer renders line by line: the page is whole once its last line came.
    const std::string rendered = std::string(48, '-') +
                                 "\n\nDATE: 2009-01-01 0:0:0\n1234567890 ABCDEFGHIJKLMN#$%^&*()\n     1234567890\n"
                                 "     ABCDEFGHIJKLMN#$%^&*\n\n" + std::string(48, '-') + "\n\n";
    waitFor([&] { return fileText(printer.RenderingFile()) == rendered; });
    EXPECT_EQ(fileText(printer.RenderingFile()), rendered);
    EXPECT_TRUE(Boxes().empty());
}
