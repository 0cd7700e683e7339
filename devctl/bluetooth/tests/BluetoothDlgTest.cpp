// The Bluetooth information dialog on the headless screen, scanning the
// devices in range.
#include <filesystem>
#include <fstream>

#include "BtScenery.h"
#include "ui/CommCtrl.h"
#include "ui/testing/UiFixture.h"
#include "devices/Terminal.h"

namespace {
// The controls of template 11020.
constexpr UINT IDC_BT_STATUS = 11023, IDC_BT_LIST = 11078, IDC_BT_SCAN = 11079, IDC_BT_QUIT = 2;

// Each test starts with the radio powered, the phone, headset and keyboard in range, a freshly
// loaded library and its info dialog open; TearDown closes every top-level window and unloads the
// library only once no scan thread is left.
class BluetoothDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        UiInstallUtilBasePresenter();
        UiSetMessageBoxAnswer(IDOK);
        PutDevicesInRange();
        m_devctl = std::make_unique<CDevCtlLibrary>();
        OpenDialog();
    }
    void OpenDialog()
    {
        // BT_ShowInfoDlg does not return while its dialog is open, so the window is found by
        // waiting for it rather than from the call.
        RunOnUiThread([this] { m_devctl->Call<void>("BT_ShowInfoDlg"); });
        m_hDlg = WaitForWindow();
        ASSERT_NE(m_hDlg, nullptr);
        Idle();
    }
    void TearDown() override
    {
        for (HWND h : UiTopLevelWindows()) PostMessageW(h, WM_CLOSE, 0, 0);
        if (Finish()) {
            // A closed dialog's scan ends at its next step, in the library
            // about to be unloaded.
            EXPECT_TRUE(WaitUntil([] { return RunningScans() == 0; }));
            m_devctl.reset();
        }
        UiTest::TearDown();
        m_devctl.reset();
    }
    HWND Item(UINT nId) const { return GetDlgItem(m_hDlg, int(nId)); }
    std::wstring Text(UINT nId) const
    {
        WCHAR sz[128] = {};
        GetWindowTextW(Item(nId), sz, 128);
        return sz;
    }
    void Tap(UINT nId)
    {
        ASSERT_TRUE(UiTapWindow(Item(nId))) << nId;
        Idle();
    }
    // Waits (real time) until the scan thread has reported its end.
    void WaitForScanEnd()
    {
        // Up to 3000 steps of 10 ms, about 30 seconds; Idle on each step lets the dialog's thread
        // take the scan's reports, which the scan waits for, so without it the status would never
        // change.
        for (int i = 0; i < 3000 && Text(IDC_BT_STATUS) != L"Scan complete!"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Idle();
        }
        EXPECT_EQ(Text(IDC_BT_STATUS), L"Scan complete!");
    }
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        const HWND hList = Item(IDC_BT_LIST);
        // Each row becomes "device|kind|channel" from the list view's three columns; a device's
        // own row leaves the last two empty, as in "Phone(001a7dda7113)||".
        const int nCount = int(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < nCount; ++i) {
            std::wstring row;
            for (int nColumn = 0; nColumn < 3; ++nColumn) {
                WCHAR sz[300] = {};
                LVITEMW item{};
                item.iSubItem = nColumn;
                item.pszText = sz;
                item.cchTextMax = 300;
                SendMessageW(hList, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
                row += (nColumn ? L"|" : L"") + std::wstring(sz);
            }
            rows.push_back(row);
        }
        return rows;
    }

    std::unique_ptr<CDevCtlLibrary> m_devctl;
    HWND m_hDlg = nullptr;
};
}

TEST_F(BluetoothDlgTest, ScanListsDevicesAndTheirServices)
{
    EXPECT_EQ(Text(IDC_BT_STATUS), L"Ready for scan");
    EXPECT_TRUE(Rows().empty());
    Tap(IDC_BT_SCAN);
    WaitForScanEnd();
    // One row per device, then one per service kind with a nonzero channel: the phone's serial
    // port on 1 answers both PRINTER and ASYNC's second request, OBEX_OPP gets 9, and HID, the
    // keyboard's only service, adds no row. The nameless headset shows its bare address
    // "0000abcd", without parentheses.
    const std::vector<std::wstring> expected = {
        L"Phone(001a7dda7113)||",
        L"Phone(001a7dda7113)|PRINTER|1",
        L"Phone(001a7dda7113)|OBEX_OPP|9",
        L"Phone(001a7dda7113)|ASYNC|1",
        L"0000abcd||",
        L"0000abcd|HEADSET|3",
        L"0000abcd|HANDSFREE|4",
        L"Keyboard(00c0ffee0001)||",
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_BT_SCAN)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_BT_QUIT)));

    // A second scan starts from an empty list.
    Tap(IDC_BT_SCAN);
    WaitForScanEnd();
    EXPECT_EQ(Rows(), expected);
}

TEST_F(BluetoothDlgTest, TheScansStatusLineIsNotTranslated)
{
    // The dialog and the library go first, so the language files are in place when a new library
    // opens the dialog.
    PostMessageW(m_hDlg, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(Finish());
    m_devctl.reset();
    std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nLanguage=/Windows/Deutsch.ini\r\n";
    std::ofstream(Host("Windows/Deutsch.ini")) << "[DevCtl_]\r\nReady for scan=Bereit\r\nDevice=Geraet\r\n"
                                                  "Scanning...=Suche\r\nFound a new device=Neu\r\n"
                                                  "Find next device...=Weiter\r\nScan complete!=Fertig\r\n";
    m_devctl = std::make_unique<CDevCtlLibrary>();
    OpenDialog();
    EXPECT_EQ(Text(IDC_BT_STATUS), L"Bereit") << "the template's text, translated when it opened";
    WCHAR szTitle[32] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = szTitle;
    column.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(Item(IDC_BT_LIST), LVM_GETCOLUMNW, 0, LPARAM(&column)));
    EXPECT_STREQ(szTitle, L"Geraet");
    // WaitForScanEnd still waits for the English "Scan complete!", not "Fertig", so passing shows
    // that the scan's messages skip the table while the template text and column title use it.
    Tap(IDC_BT_SCAN);
    WaitForScanEnd();
    EXPECT_EQ(Rows().size(), 8u);
}

TEST_F(BluetoothDlgTest, EnterAndEscapeDoNotCloseItAndQuitUnbindsTheStack)
{
    UiKey(VK_ESCAPE);
    UiKey(VK_RETURN);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    // BT_EnableScanVisible answers 1 only while the stack is bound, so it shows the open dialog
    // holds a binding and that Quit releases it.
    EXPECT_EQ(m_devctl->Call<int>("BT_EnableScanVisible", 1), 1) << "bound while open";
    Tap(IDC_BT_QUIT);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_devctl->Call<int>("BT_EnableScanVisible", 1), 0) << "unbound when closed";
}

TEST_F(BluetoothDlgTest, AScanThatCannotStartLeavesTheButtonsDisabled)
{
    // With the stack reported down the scan cannot begin; the loop waits for the error's name in
    // the status line instead of the end of a scan.
    BthLocalRadio radio = BthLoadLocalRadio();
    radio.bStackUp = false;
    ASSERT_TRUE(BthSaveLocalRadio(radio));
    Tap(IDC_BT_SCAN);
    for (int i = 0; i < 3000 && Text(IDC_BT_STATUS) != L"WSA_INIT_ERROR"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Idle();
    }
    EXPECT_EQ(Text(IDC_BT_STATUS), L"WSA_INIT_ERROR");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_SCAN)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_QUIT)));
    EXPECT_TRUE(Rows().empty());
    // Nothing the user can tap closes it now; its owner can.
    PostMessageW(m_hDlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(Finish());
}

TEST_F(BluetoothDlgTest, ALongNameWithItsAddressIsCutToTheRowsLength)
{
    // The talker offers only a serial port on channel 2, which gives both a PRINTER and an ASYNC
    // row; the pen offers nothing and gets only its device row.
    BthDevice talker;
    talker.address = 0x001200345678ull;
    talker.name = std::wstring(240, L'n');
    talker.services = {{SdpBaseUuid(0x1101), 2}};
    BthDevice pen;
    pen.address = 0x000000000042ull;
    pen.name = L"Pen";
    ASSERT_TRUE(BthSaveDevices({talker, pen}));
    Tap(IDC_BT_SCAN);
    WaitForScanEnd();
    // "name(0012345678)" would be 252 characters: the row keeps the first 248,
    // and the next device's row is whole.
    const std::wstring cut = std::wstring(240, L'n') + L"(0012345";
    const std::vector<std::wstring> expected = {cut + L"||", cut + L"|PRINTER|2", cut + L"|ASYNC|2", L"Pen(00000042)||"};
    EXPECT_EQ(Rows(), expected);
}

TEST_F(BluetoothDlgTest, ClosedMidScanItsScanStopsAndReachesNoLaterDialog)
{
    // More devices than the scan gets through before the dialog closes.
    std::vector<BthDevice> devices;
    // Each device offers a serial port on a channel from 1 to 30 and object push on 9, three kinds
    // to report for each of the 80.
    for (int i = 0; i < 80; ++i) {
        BthDevice device;
        device.address = 0x00AB00000000ull + BT_ADDR(i);
        device.name = L"Device" + std::to_wstring(i);
        device.services = {{SdpBaseUuid(0x1101), BYTE(1 + i % 30)}, {SdpBaseUuid(0x1105), 9}};
        devices.push_back(device);
    }
    ASSERT_TRUE(BthSaveDevices(devices));
    // The first dialog takes "Scan" and, right behind it, its close; every
    // scan report waits for the dialog's thread, so the scan is early on
    // when the dialog goes. The same thread opens the next one at once.
    PostMessageW(m_hDlg, WM_COMMAND, IDCANCEL, 0);  // the fixture's dialog goes first
    ASSERT_TRUE(Finish());
    // WaitForWindow finds the first dialog; the second cannot exist until the first call has
    // returned.
    RunOnUiThread([this] {
        m_devctl->Call<void>("BT_ShowInfoDlg");
        m_devctl->Call<void>("BT_ShowInfoDlg");
    });
    const HWND hFirst = WaitForWindow();
    ASSERT_NE(hFirst, nullptr);
    PostMessageW(hFirst, WM_COMMAND, MAKEWPARAM(IDC_BT_SCAN, BN_CLICKED), LPARAM(GetDlgItem(hFirst, IDC_BT_SCAN)));
    PostMessageW(hFirst, WM_COMMAND, IDCANCEL, 0);
    for (int i = 0; i < 3000 && IsWindow(hFirst); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(IsWindow(hFirst));
    m_hDlg = WaitForWindow();
    ASSERT_NE(m_hDlg, nullptr);

    // Idle runs the second dialog's thread while the first dialog's scan may still be going, so
    // any report it sent on would land in this dialog.
    for (int i = 0; i < 3000 && RunningScans() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Idle();
    }
    EXPECT_EQ(RunningScans(), 0) << "the scan of the closed dialog stops";
    Idle();
    // The second dialog never scanned: an empty list, the initial status and enabled buttons show
    // that none of the closed dialog's reports reached it.
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Text(IDC_BT_STATUS), L"Ready for scan");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_BT_SCAN)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_BT_QUIT)));
}
