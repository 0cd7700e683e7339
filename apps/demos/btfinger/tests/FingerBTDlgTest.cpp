// The finger transfer: the sender and the port reader against a scripted
// peer, and the dialog's buttons driven headless.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/FakeDemosCalls.h"
#include "btfinger/BtFingerResources.h"
#include "btfinger/BtFrames.h"
#include "btfinger/BtSender.h"
#include "FakeBtPort.h"
#include "core/Clock.h"
#include "core/Sync.h"
#include "ui/testing/UiFixture.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

// The exact bytes the MISSING and CANCEL buttons are expected to write, each compared whole with a
// single write the port received.
const Bytes MISSING_FRAME = {0x02, 0x61, 0x04, 0x01, 0x00, 0x08, 0xFD, 0x91};
const Bytes CANCEL_FRAME = {0x02, 0x61, 0x04, 0x01, 0x00, 0x09, 0xFF, 0x92};

// Test data whose byte at index i is (i*13 + i/251) mod 256, so it depends on the index alone. For
// example, i=1 gives 13, i=20 gives 260, which wraps to 4, and i=251 gives 3263+1=3264, which
// wraps to 192. The i/251 term breaks the 256-byte period that i*13 alone would have, so a shifted
// or repeated block shows. A longer frame always begins with a shorter one.
Bytes CountingFrame(size_t cbCount)
{
    Bytes bytes(cbCount);
    for (size_t i = 0; i < cbCount; ++i) bytes[i] = BYTE(i * 13 + i / 251);
    return bytes;
}

// The payload of a message from its packets, checked as the peer reads them;
// empty when a packet is malformed.
Bytes Reassembled(const std::vector<Bytes>& packets, BYTE* pSubCommand = nullptr)
{
    if (packets.empty()) return {};
    BtFirstPacket frame;
    // As in CBtPeer::ReadMessage, a first packet without rest counts as malformed. The first byte
    // of rest is left out of the payload.
    if (BtParseFirstPacket(packets[0], &frame) != BT_FRAME_OK || frame.rest.empty()) return {};
    if (pSubCommand) *pSubCommand = frame.subCommand;
    Bytes payload(frame.rest.begin() + 1, frame.rest.end());
    for (size_t i = 1; i < packets.size(); ++i) {
        std::span<const BYTE> part;
        if (BtParseContinuation(packets[i], &part) != BT_FRAME_OK) return {};
        payload.insert(payload.end(), part.begin(), part.end());
    }
    // The length field counts 4 bytes beyond the payload, so a 40000-byte payload needs nLength
    // 40004. A lost or extra continuation fails this check and gives the empty result.
    return frame.nLength == payload.size() + 4 ? payload : Bytes{};
}

// Moves the virtual clock on while a call waits on it.
class CClockMover
{
public:
    // Moves the virtual clock 20 ms on for about each real millisecond, so waits on TerminalClock
    // end quickly. m_bRun is declared before m_thread, so it is already true when the thread first
    // reads it.
    CClockMover()
        : m_thread([this] {
              while (m_bRun) {
                  TerminalClock::Advance(20);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~CClockMover()
    {
        // The join ensures that no Advance runs after the mover is gone.
        m_bRun = false;
        m_thread.join();
    }

private:
    std::atomic<bool> m_bRun{true};
    std::thread m_thread;
};

// The port open with its reader running, as the dialog has it after "Virual Com".
class BtSenderTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The event is auto-reset and starts unsignalled, so each acknowledgement the reader
        // signals releases one wait.
        m_reader.link = BtLink{&m_port, m_port.OpenPort(L"COM4:"), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
        m_hThread = CreateThread(nullptr, 0, BtComReadThread, &m_reader, 0, nullptr);
        ASSERT_NE(m_hThread, nullptr);
    }
    void TearDown() override
    {
        // Closing the port makes the fake's WaitPortEvent return FALSE, which lets the reader
        // thread end. Without it the INFINITE wait below would never return.
        m_port.ClosePort(m_reader.link.hPort);
        EXPECT_EQ(WaitForSingleObject(m_hThread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(m_hThread);
        CloseHandle(m_reader.link.hAckEvent);
        // The reader leaves the port to its owner: closed once.
        EXPECT_EQ(m_port.m_nCloses, 1);
        TerminalTest::TearDown();
    }

    CFakeBtPort m_port;
    BtReader m_reader;
    HANDLE m_hThread = nullptr;
};
}

TEST_F(BtSenderTest, EveryPacketWaitsForItsAcknowledgement)
{
    const Bytes payload = CountingFrame(40000);
    // 1 is success: every packet of the 40000 bytes was answered by the default peer, which
    // acknowledges each write longer than one byte.
    EXPECT_EQ(BtSendCommand(m_reader.link, 0x61, 0, 2, payload.data(), DWORD(payload.size())), 1);
    // By the time the send returns, the port is watched for received characters and errors.
    EXPECT_EQ(m_port.m_dwMask, DWORD(EV_RXCHAR | EV_ERR));
    const std::vector<Bytes> packets = m_port.Written();
    // One write per packet, and one acknowledgement counted per packet below.
    ASSERT_EQ(packets.size(), 14u);
    EXPECT_EQ(packets[0].size(), 3074u);
    EXPECT_EQ(packets[13].size(), 78u);
    EXPECT_EQ(Reassembled(packets), payload);
    EXPECT_EQ(m_reader.nAcks, 14);
}

TEST_F(BtSenderTest, MissingAcknowledgementEndsTheMessageAtThatPacket)
{
    const Bytes payload = CountingFrame(5000);
    // The acknowledgement wait runs on the virtual clock, so without the mover the timeouts below
    // would never come.
    CClockMover mover;
    // A silent peer: the first packet times out.
    m_port.m_peer = nullptr;
    // The first packet goes unanswered. BtSendMessage stops there and returns its wait result, so
    // only that one packet is written.
    EXPECT_EQ(BtSendMessage(m_reader.link, 0x61, 0, 2, payload.data(), DWORD(payload.size())), 258);
    EXPECT_EQ(m_port.Written().size(), 1u);
    // BtSendCommand reports the same unanswered send as 0.
    EXPECT_EQ(BtSendCommand(m_reader.link, 0x61, 8, 2, nullptr, 0), 0);

    // A peer that acknowledges only first packets: the continuation times out.
    m_port.ClearWritten();
    // Acknowledges a write only when it is exactly one complete first packet. The first
    // continuation then goes unanswered, after two writes.
    m_port.m_peer = [](CFakeBtPort& port, const Bytes& written) {
        size_t cbFirst = 0;
        if (BtFirstPacketSize(written, &cbFirst) == BT_FRAME_OK && cbFirst == written.size()) port.Send({0x06});
    };
    EXPECT_EQ(BtSendMessage(m_reader.link, 0x61, 0, 2, payload.data(), DWORD(payload.size())), 258);
    EXPECT_EQ(m_port.Written().size(), 2u);

    // A wait that cannot be made at all.
    BtLink broken = m_reader.link;
    // A null event makes the wait itself fail: -1 rather than the timeout result.
    broken.hAckEvent = nullptr;
    EXPECT_EQ(BtSendMessage(broken, 0x61, 9, 0, nullptr, 0), -1);
}

TEST_F(BtSenderTest, PingsAreAnsweredAndOtherBytesDropped)
{
    m_port.m_peer = nullptr;
    // With no peer callback, the only write that can follow is the reader's own answer to this
    // block.
    m_port.Send({0x02, 0x89, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(m_port.WaitUntilRead(UiTest::LOADED_HOST_MS));
    // The answer is one single-byte write from the reader thread.
    EXPECT_EQ(m_port.Written(), std::vector<Bytes>{{0x06}});
    EXPECT_EQ(m_reader.nPings, 1);

    // Neither an ACK nor a PING: no answer, no acknowledgement. (Read
    // together, the two would make a block with no ACK in it: a PING.)
    m_port.Send({0x02, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(m_port.WaitUntilRead(UiTest::LOADED_HOST_MS));
    m_port.Send({0x15, 0x15});
    ASSERT_TRUE(m_port.WaitUntilRead(UiTest::LOADED_HOST_MS));
    EXPECT_EQ(m_port.Written().size(), 1u);
    EXPECT_EQ(m_reader.nAcks, 0);
    // A zero timeout polls the auto-reset event without waiting. WAIT_TIMEOUT shows that no
    // acknowledgement was signalled.
    EXPECT_EQ(WaitForSingleObject(m_reader.link.hAckEvent, 0), DWORD(WAIT_TIMEOUT));
}

namespace {
// A finger camera whose answers the test writes.
class CScriptedFingerCamera final : public CCameraDemoCalls
{
public:
    // 1 makes Capture report a finger; 0 makes it report none, which the dialog turns into "No
    // Finger".
    int m_nCaptureResult = 1;
    std::vector<int> m_captureSizes;
    int m_nCloses = 0, m_nExits = 0;

    int CameraInit() override { return 1; }
    int CameraExit() override { return ++m_nExits; }
    int GetSizeInfo(int, CAM_SIZE_INFO* pInfo) override
    {
        *pInfo = CAM_SIZE_INFO{250000, 500, 500, 750000, 250, 250};
        return pInfo->decodedSize;
    }
    int OpenCamera(int, HWND, const RECT*, unsigned int) override { return 1; }
    void CloseCamera() override { ++m_nCloses; }
    int Capture(void*, int nSize) override
    {
        m_captureSizes.push_back(nSize);
        return m_nCaptureResult;
    }
    int DecodeToBmp(const void*, void* pDecoded) override
    {
        // Fills the decoded buffer with mid-grey, so the middle of the frozen preview reads
        // RGB(0x80,0x80,0x80).
        std::fill_n(static_cast<BYTE*>(pDecoded), 750000, BYTE(0x80));
        return 1;
    }
};

// One port and one camera serve every call the dialog makes, so each test reads the dialog's
// traffic back from m_calls.
class CBtTestCalls final : public CFakeDemosCalls
{
public:
    CFakeBtPort m_port;
    CScriptedFingerCamera m_camera;
    CBtFingerDemoCalls& BtFinger() override { return m_port; }
    CCameraDemoCalls& Camera() override { return m_camera; }
};

class FingerBTDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Every message box returns IDOK at once and is recorded, so no box blocks the UI thread,
        // and BoxTexts can list them.
        UiSetMessageBoxAnswer(IDOK);
    }
    void TearDown() override
    {
        // A dialog still open is closed here. The clock keeps moving while Finish waits, in case
        // shutdown waits on the virtual clock.
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        {
            CClockMover mover;
            EXPECT_TRUE(Finish());
        }
        UiTest::TearDown();
    }
    void Open()
    {
        // The dialog runs modally on the UI thread; the test finds its window by caption.
        RunOnUiThread([this] { RunFingerBtDialog(m_calls, nullptr); });
        m_hDlg = WaitForWindow(L"Bluetooth Send");
        ASSERT_NE(m_hDlg, nullptr);
    }
    // A press while the handler may wait on the clock: time moves on until
    // the dialog is idle again.
    void Click(int nId)
    {
        // Posted rather than sent, so the handler runs on the UI thread. The loop then moves the
        // clock 50 ms at a time until the UI stays idle, so a handler waiting on a timeout (4000
        // ms for a silent peer) finishes before the test reads the result.
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(GetDlgItem(m_hDlg, nId)));
        do {
            TerminalClock::Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!UiWaitIdle(20));
    }
    std::wstring Text(int nId)
    {
        // Text longer than 127 characters comes back cut.
        WCHAR sz[128] = {};
        GetDlgItemTextW(m_hDlg, nId, sz, 128);
        return sz;
    }
    std::wstring Status() { return Text(IDC_BT_STATUS); }
    bool IsEnabled(int nId) { return IsWindowEnabled(GetDlgItem(m_hDlg, nId)) != FALSE; }
    std::vector<std::wstring> BoxTexts()
    {
        std::vector<std::wstring> texts;
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.caption + L": " + box.text);
        return texts;
    }
    void WriteRecord(const Bytes& bytes)
    {
        // The dialog reads the stored record from this file under the host's storage card folder.
        fs::create_directories(Host("Storage Card"));
        std::ofstream(Host("Storage Card/0009.WSQ"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    CBtTestCalls m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST_F(FingerBTDlgTest, SwitchesBluetoothOnAndWaitsForItBeforeSending)
{
    // 0 makes the radio report off, so the dialog must switch module 4 on. The fake reports 0 for
    // every other module.
    m_calls.m_port.m_nPowerState = 0;
    Open();
    EXPECT_EQ(m_calls.m_port.m_powerOns, std::vector<int>{4});
    EXPECT_EQ(Status(), L"Width:500  Hegith:500  SampleSize:250000");
    EXPECT_EQ(Text(IDC_BT_PORT), L"COM4");
    EXPECT_EQ(Text(IDC_BT_CHANNEL), L"ch4");
    EXPECT_FALSE(IsEnabled(IDC_BT_SEND));
    EXPECT_FALSE(IsEnabled(IDCANCEL));
    // Send and Cancel stay disabled until 6000 ms of virtual time pass: still off at 5990, ready
    // at 6000.
    Advance(5990);
    EXPECT_FALSE(IsEnabled(IDC_BT_SEND));
    Advance(10);
    EXPECT_EQ(Status(), L" Bluetooth Ready..");
    EXPECT_TRUE(IsEnabled(IDC_BT_SEND));
    EXPECT_TRUE(IsEnabled(IDCANCEL));
}

TEST_F(FingerBTDlgTest, SendPublishesTheServiceOnTheChosenPortAndChannel)
{
    Open();
    // The radio already reports on, so nothing is switched.
    EXPECT_TRUE(m_calls.m_port.m_powerOns.empty());
    EXPECT_TRUE(IsEnabled(IDC_BT_SEND));
    Click(IDC_BT_SEND);
    EXPECT_EQ(Status(), L"SUCCESS  Create SPP");
    // The default selections COM4 and ch4 give the server (4, 4).
    EXPECT_EQ(m_calls.m_port.m_servers, (std::vector<std::pair<int, int>>{{4, 4}}));

    // Refused on COM1, channel 2: the status names the press.
    SendDlgItemMessageW(m_hDlg, IDC_BT_PORT, CB_SETCURSEL, 0, 0);
    // Port index 0 and channel index 2 select port 1 and channel 2, as the parsed status confirms.
    SendDlgItemMessageW(m_hDlg, IDC_BT_CHANNEL, CB_SETCURSEL, 2, 0);
    // A null server makes the fake report status 7.
    m_calls.m_port.m_hServer = nullptr;
    Click(IDC_BT_SEND);
    int nStatus = 0, nPress = 0, nPort = 0, nChannel = 0;
    ASSERT_EQ(swscanf(Status().c_str(), L"ERROR NO: %d    ntest:%d. port: %d.  channel:%d", &nStatus, &nPress, &nPort,
                      &nChannel), 4) << Status();
    EXPECT_EQ(nStatus, 7);
    EXPECT_EQ(nPort, 1);
    EXPECT_EQ(nChannel, 2);
    // Each press is counted, so the number in the status grows by one.
    Click(IDC_BT_SEND);
    int nNextPress = 0;
    swscanf(Status().c_str(), L"ERROR NO: %d    ntest:%d.", &nStatus, &nNextPress);
    EXPECT_EQ(nNextPress, nPress + 1);

    // The service that was published is withdrawn when the dialog goes.
    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
    // Only the first server was published. The refused presses returned null and leave nothing to
    // close.
    EXPECT_EQ(m_calls.m_port.m_closedServers, std::vector<HANDLE>{reinterpret_cast<HANDLE>(0x5150)});
}

TEST_F(FingerBTDlgTest, NoPortNothingSent)
{
    Open();
    // Before Virtual Com, each of these reports the missing port in the status.
    for (int nId : {IDC_BT_MISSING_FINGER, IDC_BT_USER_CANCEL, IDC_BT_SEND_FINGER}) {
        SetDlgItemTextW(m_hDlg, IDC_BT_STATUS, L"");
        Click(nId);
        EXPECT_EQ(Status(), L" INVALID_HANDLE_VALUE == m_hBTPort ") << nId;
    }
    // The raw send does nothing visible without a port: no write, no box.
    Click(IDC_BT_SEND_CHARS);
    EXPECT_TRUE(m_calls.m_port.Written().empty());
    EXPECT_TRUE(BoxTexts().empty());

    // A port that does not open takes the published service with it, and
    // starts no reader.
    Click(IDC_BT_SEND);
    m_calls.m_port.m_hOpenResult = -1;
    Click(IDC_BT_VIRTUAL_COM);
    EXPECT_EQ(Status(), L"Open port failed");
    EXPECT_EQ(m_calls.m_port.m_opens, std::vector<std::wstring>{L"COM4:"});
    EXPECT_EQ(m_calls.m_port.m_closedServers, std::vector<HANDLE>{reinterpret_cast<HANDLE>(0x5150)});
    // 0 means no reader ever set the port mask.
    EXPECT_EQ(m_calls.m_port.m_dwMask, 0u);
}

TEST_F(FingerBTDlgTest, MessagesReachThePeerAcknowledged)
{
    Open();
    Click(IDC_BT_VIRTUAL_COM);
    EXPECT_EQ(Status(), L"Open port OK");
    // A second press keeps the one reader.
    Click(IDC_BT_VIRTUAL_COM);
    // The port is opened only once.
    EXPECT_EQ(m_calls.m_port.m_opens.size(), 1u);

    Click(IDC_BT_MISSING_FINGER);
    EXPECT_EQ(Status(), L"Send MISSING Success");
    Click(IDC_BT_USER_CANCEL);
    EXPECT_EQ(Status(), L"Send CANCEL Success");
    // Each frame arrives as one write and is acknowledged by the default peer.
    EXPECT_EQ(m_calls.m_port.Written(), (std::vector<Bytes>{MISSING_FRAME, CANCEL_FRAME}));

    // Two raw blocks, not framed.
    m_calls.m_port.ClearWritten();
    Click(IDC_BT_SEND_CHARS);
    // Each block is 100 bytes: the text, then zeros.
    Bytes first(100, 0), second(100, 0);
    const char szFirst[] = "abc123ok  ", szSecond[] = "ABC987";
    std::copy(szFirst, szFirst + 10, first.begin());
    std::copy(szSecond, szSecond + 6, second.begin());
    EXPECT_EQ(m_calls.m_port.Written(), (std::vector<Bytes>{first, second}));

    // The stored record: missing, empty, then sent whole.
    Click(IDC_BT_SEND_FINGER);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Demos: Can not open the raw file."});
    WriteRecord({});
    Click(IDC_BT_SEND_FINGER);
    EXPECT_EQ(BoxTexts().back(), L"Demos:  nRead == 0.");
    const Bytes record = CountingFrame(40000);
    WriteRecord(record);
    m_calls.m_port.ClearWritten();
    Click(IDC_BT_SEND_FINGER);
    EXPECT_EQ(Status(), L"Send FINGER Success");
    // Preset to a value the sender is not expected to use, so reading 0 shows the sub-command
    // really came from the first packet.
    BYTE nSub = 0xEE;
    EXPECT_EQ(Reassembled(m_calls.m_port.Written(), &nSub), record);
    EXPECT_EQ(nSub, 0);

    // A record beyond 512000 bytes is cut there.
    WriteRecord(CountingFrame(600000));
    m_calls.m_port.ClearWritten();
    Click(IDC_BT_SEND_FINGER);
    // CountingFrame's bytes depend on the index only, so the first 512000 bytes of the 600000-byte
    // record equal CountingFrame(512000).
    EXPECT_EQ(Reassembled(m_calls.m_port.Written()), CountingFrame(512000));

    // The peer falls silent: the message fails after 4000 ms.
    m_calls.m_port.m_peer = nullptr;
    // Click keeps moving the clock, so the acknowledgement wait expires.
    Click(IDC_BT_MISSING_FINGER);
    EXPECT_EQ(Status(), L"Send MISSING Failed");

    PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(m_calls.m_port.IsOpen());
    EXPECT_EQ(m_calls.m_port.m_nCloses, 1);
    EXPECT_EQ(m_calls.m_camera.m_nCloses, 1);
    EXPECT_EQ(m_calls.m_camera.m_nExits, 1);
    // The radio stays on.
    EXPECT_TRUE(m_calls.m_port.m_powerOns.empty());
}

TEST_F(FingerBTDlgTest, CaptureFreezesTheFingerAndOffersSending)
{
    Open();
    // 0 means no finger: a box appears, and the button keeps its text.
    m_calls.m_camera.m_nCaptureResult = 0;
    Click(IDC_BT_CAPTURE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Demos: No Finger"});
    EXPECT_EQ(Text(IDC_BT_CAPTURE), L"Capture");

    m_calls.m_camera.m_nCaptureResult = 1;
    Click(IDC_BT_CAPTURE);
    EXPECT_EQ(Text(IDC_BT_CAPTURE), L"New");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(m_hDlg, IDC_BT_PREVIEW)));
    EXPECT_TRUE(IsEnabled(IDC_BT_SEND));
    const UiImage shown = UiCaptureWindow(GetDlgItem(m_hDlg, IDC_BT_PREVIEW));
    ASSERT_GT(shown.cx, 0);
    EXPECT_EQ(shown.At(shown.cx / 2, shown.cy / 2), RGB(0x80, 0x80, 0x80));

    // A third press returns to the live picture and withdraws the send.
    Click(IDC_BT_CAPTURE);
    EXPECT_EQ(Text(IDC_BT_CAPTURE), L"Capture");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_hDlg, IDC_BT_PREVIEW)));
    EXPECT_FALSE(IsEnabled(IDC_BT_SEND));

    // After a transfer the capture asks for the transfer's size, into a
    // buffer that holds it.
    Click(IDC_BT_VIRTUAL_COM);
    WriteRecord(CountingFrame(100));
    Click(IDC_BT_SEND_FINGER);
    Click(IDC_BT_CAPTURE);
    // Two captures ask for the sample size of 250000, and the one after the transfer asks for
    // 512000.
    EXPECT_EQ(m_calls.m_camera.m_captureSizes, (std::vector<int>{250000, 250000, 512000}));
}
