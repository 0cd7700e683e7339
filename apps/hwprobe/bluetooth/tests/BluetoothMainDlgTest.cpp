// The Bluetooth tests driven headless over DevCtl and the stack stand-in,
// with the test playing the phone.
#include "BluetoothFixture.h"
#include "bluetooth/BluetoothMainDlg.h"
#include "bluetooth/BluetoothComDlg.h"
#include "bluetooth/BluetoothNetDlg.h"

namespace {
// The power flag OpenMain sets by default. Calling OpenMain(0) leaves it clear, to check that the
// dialog powers the radio itself.
constexpr long FLAG_BLUETOOTH = 0x01;
// The text the COM and socket dialogs show as the text to send. Peers compare what they receive
// against it.
const std::string TEST_TEXT = "QWERTYUIOP{}!@#$%^&*()1234567890ASDFGHJKLZXCVBNM<>";

class BluetoothMainDlgTest : public BluetoothProbeTest
{
protected:
    // Runs the main dialog modally on the UI thread with both the terminal calls and the loaded
    // Bluetooth calls, and keeps its result in m_nResult. It then waits for the window, failing
    // the test if the window never appears.
    void OpenMain(long nPowerFlags = FLAG_BLUETOOTH)
    {
        TerminalSet("power.flags", nPowerFlags);
        LoadBluetooth();
        RunOnUiThread([this] {
            CBluetoothMainDlg dlg(*m_calls, *m_bt);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForDialog(L"Bluetooth");
        ASSERT_NE(m_hDlg, nullptr);
    }
    void Scan()
    {
        // A wait that fails is recorded with EXPECT, and the test goes on.
        Tap(IDC_BT_SCAN);
        EXPECT_TRUE(WaitForText(IDC_BT_STATUS, L"Scan complete!"));
    }
    // Reads the first three columns of each list row, joined by "|". A device row with empty
    // service and channel columns reads as "Phone(001a7dda7113)||". Any column text past 259
    // characters is cut off.
    std::vector<std::wstring> Rows()
    {
        std::vector<std::wstring> rows;
        const HWND hList = Item(IDC_BT_LIST);
        const int nCount = int(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < nCount; ++i) {
            std::wstring row;
            for (int nColumn = 0; nColumn < 3; ++nColumn) {
                WCHAR sz[260] = {};
                LVITEMW item{};
                item.iSubItem = nColumn;
                item.pszText = sz;
                item.cchTextMax = 260;
                SendMessageW(hList, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
                row += (nColumn ? L"|" : L"") + std::wstring(sz);
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Sets the selection and focus through the list view itself, then lets the dialog handle the
    // change notification before returning.
    void SelectRow(int nRow)
    {
        LVITEMW item{};
        item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(Item(IDC_BT_LIST), LVM_SETITEMSTATE, WPARAM(nRow), LPARAM(&item));
        UiWaitIdle(LOADED_HOST_MS);
    }
};
}

TEST(BluetoothChannelText, RowTextsGiveTheirChannels)
{
    // Each case pairs a row's channel text with the byte expected from it. An empty text gives 0,
    // and "254" is expected to give 25.
    const struct { const WCHAR* psz; BYTE channel; } cases[] = {{L"", 0}, {L"3", 3}, {L"12", 12}, {L"254", 25}, {L"99", 99}};
    for (const auto& c : cases) EXPECT_EQ(ChannelFromText(c.psz), c.channel) << std::string(c.psz, c.psz + wcslen(c.psz));
}

// Opens with the power flag clear and expects the wireless power state for index 4 to be 1
// afterwards. It expects four rows for the one saved phone: the device's own row with blank
// columns, then one row per service. Rescanning yields the same count, which shows the list was
// emptied first.
TEST_F(BluetoothMainDlgTest, PowersTheRadioScansAndListsEachServiceUnderItsDevice)
{
    OpenMain(0);
    EXPECT_EQ(m_calls->GetWirelessPowerState(4), 1);
    EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_BT_CLIENT_MODE), UINT(BST_CHECKED));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_SOCKET_TEST)));
    Scan();
    const std::vector<std::wstring> expected = {L"Phone(001a7dda7113)||", L"Phone(001a7dda7113)|PRINTER|1",
                                                L"Phone(001a7dda7113)|OBEX_OPP|12", L"Phone(001a7dda7113)|ASYNC|1"};
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_BT_SCAN)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_BT_QUIT)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_SOCKET_TEST))) << "nothing enables the socket test";
    Scan();
    EXPECT_EQ(Rows().size(), expected.size()) << "a new scan starts from an empty list";
}

TEST_F(BluetoothMainDlgTest, ClientTestNeedsARow)
{
    OpenMain();
    Tap(IDC_BT_COM_TEST);
    // Without a selected row, the COM test only shows this one box and opens no dialog.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Select a device"});
}

TEST_F(BluetoothMainDlgTest, SerialPortTestTalksToTheChosenDevice)
{
    OpenMain();
    Scan();
    // The test listens as the phone on channel 1 before any port is created, so the dialog's
    // client connection has somewhere to land.
    SelectRow(1);  // the phone's printer service on channel 1
    const int fdListen = BthPeerListen(PHONE, 1);
    ASSERT_GE(fdListen, 0);
    ASSERT_TRUE(UiTapWindow(Item(IDC_BT_COM_TEST)));
    const HWND hCom = WaitForDialog(L"Bluetooth COM");
    ASSERT_NE(hCom, nullptr);
    EXPECT_EQ(TextOf(IDC_BT_DEVICE_NAME, hCom), L"Phone(001a7dda7113)");
    // The description is built as service-channel-mode. The PIN field is disabled in client mode,
    // and the dialog creates its keyboard exactly once, with kind 1.
    EXPECT_EQ(TextOf(IDC_BT_DESCRIPTION, hCom), L"PRINTER-1-Client");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_PIN, hCom)));
    EXPECT_EQ(TextOf(IDC_BT_SEND_TEXT, hCom), std::wstring(TEST_TEXT.begin(), TEST_TEXT.end()));
    EXPECT_EQ(m_bt->m_keyboard, std::vector<std::string>{"create 1"});

    // Sending before a port exists only raises a box. The peer's accept is therefore done after
    // Create Port, which is what makes the link.
    Tap(IDC_BT_SEND, hCom);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: COM port not open"});
    Tap(IDC_BT_CREATE_PORT, hCom);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Virual client COM port created OK"});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_CREATE_PORT, hCom)));
    const int fdPeer = BthPeerAccept(fdListen);
    ASSERT_GE(fdPeer, 0);
    Tap(IDC_BT_SEND, hCom);
    EXPECT_EQ(ReceiveAtLeast(fdPeer, TEST_TEXT.size()), TEST_TEXT);
    SendText(fdPeer, "first");
    EXPECT_TRUE(WaitForText(IDC_BT_RECEIVED, L"first", hCom));
    SendText(fdPeer, "second");
    // Successive pieces received are joined with CRLF in the control.
    EXPECT_TRUE(WaitForText(IDC_BT_RECEIVED, L"first\r\nsecond", hCom));
    Tap(IDC_BT_CLEAR, hCom);
    EXPECT_EQ(TextOf(IDC_BT_RECEIVED, hCom), L"");

    // "Auto" sends once a second instead of "Send".
    Tap(IDC_BT_AUTO, hCom);
    // Send is disabled while Auto runs. Moving the terminal clock on by one second should trigger
    // exactly one automatic send of the test text.
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_SEND, hCom)));
    AdvanceInSteps(1000);
    EXPECT_EQ(ReceiveAtLeast(fdPeer, TEST_TEXT.size()), TEST_TEXT);

    Tap(IDC_BT_COM_OK, hCom);
    // Closing the dialog must take the link down: the peer sees no data for 2 s, and the
    // keyboard's last request is to close.
    EXPECT_EQ(ReceiveFor(fdPeer, 2000), "") << "the link went down with the port";
    EXPECT_EQ(m_bt->m_keyboard.back(), "close");
    close(fdPeer);
    close(fdListen);
}

// In server mode the dialog names the local device and enables the PIN field showing 7096. The
// phone then connects with that PIN on channel 1. While the dialog is open exactly one local
// service record exists, and closing the dialog removes it.
TEST_F(BluetoothMainDlgTest, ServerPortTestPublishesItsRecordAndTakesThePairedPhone)
{
    OpenMain();
    Tap(IDC_BT_SERVER_MODE);
    ASSERT_TRUE(UiTapWindow(Item(IDC_BT_COM_TEST)));
    const HWND hCom = WaitForDialog(L"Bluetooth COM");
    ASSERT_NE(hCom, nullptr);
    EXPECT_EQ(TextOf(IDC_BT_DEVICE_NAME, hCom), L"ThisDevice");
    EXPECT_EQ(TextOf(IDC_BT_DESCRIPTION, hCom), L"COM_Server-0-Server");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_BT_PIN, hCom)));
    EXPECT_EQ(TextOf(IDC_BT_PIN, hCom), L"7096");

    // Creating the server port waits half a second on the terminal clock, so the tap moves the
    // clock on a full second to get past that wait.
    TapAdvancing(IDC_BT_CREATE_PORT, 1000, hCom);  // the server port waits half a second
    EXPECT_TRUE(WaitForText(IDC_BT_DESCRIPTION, L"COM_Server-0-Server", hCom));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Virual server COM port created OK"});
    ASSERT_EQ(BthLocalRecords().size(), 1u);
    const int fdPeer = BthPeerConnect(PHONE, 1, "7096");
    ASSERT_GE(fdPeer, 0);
    SendText(fdPeer, "hello terminal");
    EXPECT_TRUE(WaitForText(IDC_BT_RECEIVED, L"hello terminal", hCom));
    Tap(IDC_BT_COM_OK, hCom);
    EXPECT_TRUE(BthLocalRecords().empty()) << "the record goes with the dialog";
    close(fdPeer);
}

// Builds the socket dialog straight from a BtTestDevice, without the main dialog. The client half
// listens first, then creates and accepts. The server half keeps trying to connect until the
// dialog listens, and keeps tapping Send until the accept is through.
TEST_F(BluetoothMainDlgTest, SocketTestAsClientAndAsServer)
{
    TerminalSet("power.flags", FLAG_BLUETOOTH);
    LoadBluetooth();
    const int fdListen = BthPeerListen(PHONE, 1);
    BtTestDevice client;
    wcscpy(client.szName, L"Phone(001a7dda7113)");
    wcscpy(client.szDescription, L"PRINTER");
    client.address = PHONE;
    client.channel = 1;
    RunOnUiThread([client] {
        CBluetoothNetDlg dlg(client);
        dlg.DoModal();
    });
    HWND hNet = WaitForDialog(L"Bluetooth Socket");
    ASSERT_NE(hNet, nullptr);
    EXPECT_EQ(TextOf(IDC_BT_DESCRIPTION, hNet), L"PRINTER-1-Client");
    Tap(IDC_BT_SEND, hNet);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: connection not created"});
    Tap(IDC_BT_CREATE_SOCKET, hNet);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Create Client Socket OK"});
    const int fdPeer = BthPeerAccept(fdListen);
    Tap(IDC_BT_SEND, hNet);
    EXPECT_EQ(ReceiveAtLeast(fdPeer, TEST_TEXT.size()), TEST_TEXT);
    Tap(IDC_BT_NET_EXIT, hNet);
    ASSERT_TRUE(Finish());
    close(fdPeer);
    close(fdListen);

    BtTestDevice server;
    wcscpy(server.szName, L"ThisDevice");
    wcscpy(server.szDescription, L"Net_Server");
    server.nMode = BT_MODE_SERVER;
    RunOnUiThread([server] {
        CBluetoothNetDlg dlg(server);
        dlg.DoModal();
    });
    hNet = WaitForDialog(L"Bluetooth Socket");
    ASSERT_NE(hNet, nullptr);
    Tap(IDC_BT_CREATE_SOCKET, hNet);
    int fdServerPeer = -1;
    // The assignment inside the lambda leaves the last connect result in fdServerPeer, whether or
    // not the wait succeeded.
    WaitFor([&] { return (fdServerPeer = BthPeerConnect(PHONE, 1)) >= 0; });
    ASSERT_GE(fdServerPeer, 0);
    WaitFor([&] {
        Tap(IDC_BT_SEND, hNet);
        const auto boxes = BoxTexts();  // "not accepted connection" until the accept is through
        return std::find(boxes.begin(), boxes.end(), L"HwProbe: not accepted connection") == boxes.end();
    });
    EXPECT_EQ(ReceiveAtLeast(fdServerPeer, TEST_TEXT.size()), TEST_TEXT);
    Tap(IDC_BT_NET_OK, hNet);
    ASSERT_TRUE(Finish());
    // After OK, the server announces its end in a box, which may arrive some time later.
    WaitFor([&] {
        const auto boxes = BoxTexts();
        return std::find(boxes.begin(), boxes.end(), L"HwProbe: BT server Quit") != boxes.end();
    });
    close(fdServerPeer);
}

// A server whose dialog closes while its waiting box is still up must release the channel once
// that box is dismissed. Message box answer 0 is set first; the test then finds the waiting box
// among the top-level windows and taps its OK itself.
TEST_F(BluetoothMainDlgTest, ServerClosedUnderItsWaitingBoxFreesItsChannel)
{
    TerminalSet("power.flags", FLAG_BLUETOOTH);
    LoadBluetooth();
    BtTestDevice server;
    wcscpy(server.szName, L"ThisDevice");
    server.nMode = BT_MODE_SERVER;
    RunOnUiThread([server] {
        CBluetoothNetDlg dlg(server);
        dlg.DoModal();
    });
    const HWND hNet = WaitForDialog(L"Bluetooth Socket");
    ASSERT_NE(hNet, nullptr);
    UiSetMessageBoxAnswer(0);
    Tap(IDC_BT_CREATE_SOCKET, hNet);
    HWND hBox = nullptr;
    WaitFor([&] {
        for (HWND hTop : UiTopLevelWindows())
            if (UiFindChildByText(hTop, L"BT server waiting")) hBox = hTop;
        return hBox != nullptr;
    });
    ASSERT_NE(hBox, nullptr);
    // The connection is made while the waiting box is up, so it only succeeds if listening began
    // before the box appeared.
    const int fdEarly = BthPeerConnect(PHONE, 1);
    EXPECT_GE(fdEarly, 0) << "the server listens before it says so";
    if (fdEarly >= 0) close(fdEarly);

    // While the box is up the dialog knows no socket of the server's yet,
    // and it goes.
    UiSetMessageBoxAnswer(IDOK);
    UiRecordedMessageBoxes();
    // The commands are posted, not sent, so the dialog handles them from its own queue while the
    // waiting box's loop runs. The server's socket is not yet known to the dialog at that point.
    PostMessageW(hNet, WM_COMMAND, MAKEWPARAM(IDC_BT_SEND, BN_CLICKED), 0);
    std::vector<std::wstring> boxes;
    WaitFor([&] {
        UiWaitIdle(LOADED_HOST_MS);
        boxes = BoxTexts();
        return !boxes.empty();
    });
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"HwProbe: connection not created"});
    PostMessageW(hNet, WM_COMMAND, MAKEWPARAM(IDC_BT_NET_OK, BN_CLICKED), 0);
    ASSERT_TRUE(Finish());
    // The waiting box is dismissed only after the dialog has finished. The quit box must follow,
    // and a later connect on channel 1 must fail.
    ASSERT_TRUE(UiTapWindow(UiFindChildByText(hBox, L"OK")));
    bool bQuit = false;
    WaitFor([&] {
        for (const std::wstring& box : BoxTexts()) bQuit |= box == L"HwProbe: BT server Quit";
        return bQuit;
    });
    EXPECT_TRUE(bQuit);
    const int fdPeer = BthPeerConnect(PHONE, 1);
    EXPECT_LT(fdPeer, 0) << "nobody may listen on the channel any more";
    if (fdPeer >= 0) close(fdPeer);
}

TEST_F(BluetoothMainDlgTest, EscapeEndsThePortAndSocketTests)
{
    TerminalSet("power.flags", FLAG_BLUETOOTH);
    LoadBluetooth();
    BtTestDevice server;
    wcscpy(server.szName, L"ThisDevice");
    server.nMode = BT_MODE_SERVER;
    // Runs the same check once for the COM dialog, which gets the loaded calls, and once for the
    // socket dialog, both in server mode. Escape alone must end each one.
    for (const bool bCom : {true, false}) {
        const wchar_t* pszTitle = bCom ? L"Bluetooth COM" : L"Bluetooth Socket";
        SCOPED_TRACE(pszTitle);
        RunOnUiThread([this, server, bCom] {
            if (bCom) {
                CBluetoothCOMDlg dlg(*m_bt, server);
                dlg.DoModal();
            } else {
                CBluetoothNetDlg dlg(server);
                dlg.DoModal();
            }
        });
        ASSERT_NE(WaitForDialog(pszTitle), nullptr);
        UiKey(VK_ESCAPE);
        ASSERT_TRUE(Finish());
    }
}

// Only Load runs here, with no LoadBluetooth. The WiFi button id is not handled and returns false.
// The Bluetooth id opens the dialog with nullptr in place of the calls, and its failed init raises
// exactly one box.
TEST_F(BluetoothMainDlgTest, MenuButtonOpensTheScanDialogEvenWithoutAStack)
{
    TerminalSet("power.flags", FLAG_BLUETOOTH);
    Load();
    bool bOther = true;
    RunOnUiThread([this, &bOther] {
        bOther = RunBluetoothTest(IDC_BTN_WIFI, *m_calls, nullptr);
        RunBluetoothTest(IDC_BTN_BLUETOOTH, *m_calls, nullptr);  // the program's default calls: no stack
    });
    m_hDlg = WaitForDialog(L"Bluetooth");
    ASSERT_NE(m_hDlg, nullptr);
    EXPECT_FALSE(bOther);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: BT_InitService Error"});
    Tap(IDC_BT_SCAN);
    // The assertion message states that a scan which cannot start changes nothing.
    EXPECT_EQ(TextOf(IDC_BT_STATUS), L"") << "a scan that cannot start changes nothing";
}

namespace {
// A stack whose scan the test drives by hand, as its scan thread would.
class CHeldScanCalls final : public CBluetoothProbeCalls
{
public:
    int InitService() override { return 1; }
    int StartScanDevice(BT_SCAN_PARAM* pParam) override
    {
        m_pParam = pParam;
        return 1;
    }
    BT_SCAN_PARAM* m_pParam = nullptr;
};
}

// The dialog lives on the heap so its byte range can be recorded. After it is destroyed, the test
// checks that the scan parameters never lay inside that range, that pStop asks the scan to stop,
// and that late callbacks touch neither the old dialog nor a newly opened one.
TEST_F(BluetoothMainDlgTest, AScanOutlivingItsDialogIsToldToStopAndReachesNothing)
{
    TerminalSet("power.flags", FLAG_BLUETOOTH);
    Load();
    CHeldScanCalls stack;
    const BYTE* pBegin = nullptr;
    const BYTE* pEnd = nullptr;
    RunOnUiThread([&] {
        auto pDlg = std::make_unique<CBluetoothMainDlg>(*m_calls, stack);
        pBegin = reinterpret_cast<const BYTE*>(pDlg.get());
        pEnd = pBegin + sizeof *pDlg;
        pDlg->DoModal();
    });
    m_hDlg = WaitForDialog(L"Bluetooth");
    ASSERT_NE(m_hDlg, nullptr);
    Tap(IDC_BT_SCAN);
    BT_SCAN_PARAM* pParam = stack.m_pParam;
    ASSERT_NE(pParam, nullptr);
    EXPECT_NE(pParam->pStop, nullptr);
    if (pParam->pStop) {
        EXPECT_EQ(*pParam->pStop, 0);
    }
    BT_DEVICE_INFO device{};
    device.address = PHONE;
    wcscpy(device.szName, L"Phone");
    // The address text is split into its high four and low eight hex digits.
    wcscpy(device.szAddressHigh, L"001a");
    wcscpy(device.szAddressLow, L"7dda7113");
    // Code 1002 with a device is expected to add exactly one row. While the scan is still running,
    // Quit stays disabled.
    pParam->callback(1002, &device, 0, &device);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(SendMessageW(Item(IDC_BT_LIST), LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_BT_QUIT)));

    // The terminal's Escape ends the dialog all the same.
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(Finish());
    // The stack's thread goes on with the record it was given.
    const BYTE* pRecord = reinterpret_cast<const BYTE*>(pParam);
    // The parameters must lie outside the freed dialog, because the stack's thread goes on using
    // them.
    ASSERT_FALSE(pRecord >= pBegin && pRecord < pEnd) << "the record died with the dialog";
    ASSERT_NE(pParam->pStop, nullptr);
    EXPECT_NE(*pParam->pStop, 0) << "the scan is told to stop";
    pParam->callback(1002, &device, 0, &device);
    pParam->callback(1005, nullptr, 0, nullptr);

    // Opened again: the old scan's last reports are not this opening's.
    RunOnUiThread([&] {
        CBluetoothMainDlg dlg(*m_calls, stack);
        dlg.DoModal();
    });
    m_hDlg = WaitForDialog(L"Bluetooth");
    ASSERT_NE(m_hDlg, nullptr);
    // These callbacks come after the reopened dialog has started. The expected outcome is an empty
    // list and no completion status.
    pParam->callback(1002, &device, 0, &device);
    pParam->callback(1005, nullptr, 0, nullptr);
    UiWaitIdle(LOADED_HOST_MS);
    EXPECT_EQ(SendMessageW(Item(IDC_BT_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_NE(TextOf(IDC_BT_STATUS), L"Scan complete!");
    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(Finish());
}
