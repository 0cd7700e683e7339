// Virtual serial ports, service records, the serial-port server and the PIN
// store, with the test playing the remote device.
#include <fstream>

#include "BtScenery.h"
#include "core/Files.h"
#include "core/TerminalRoot.h"
#include "core/testing/RetailLog.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Serial.h"
#include "devices/Terminal.h"

namespace {
// The serial-port record that goes with a port on channel 1.
const std::vector<BYTE> COM_RECORD_CHANNEL_1 = {
    0x35, 0x4B, 0x09, 0x00, 0x01, 0x35, 0x19, 0x19, 0x11, 0x01, 0x1A, 0x66, 0x50, 0x00, 0x00, 0x1C,
    0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB,
    0x09, 0x00, 0x04, 0x35, 0x11, 0x35, 0x03, 0x19, 0x01, 0x00, 0x35, 0x03, 0x19, 0x00, 0x01, 0x35,
    0x05, 0x19, 0x00, 0x03, 0x08, 0x01, 0x09, 0x01, 0x00, 0x25, 0x12, 'S',  'e',  'r',  'i',  'a',
    'l',  'P',  'o',  'r',  't',  '_',  'b',  'y',  '_',  'w',  'k',  'p',  'n'};

// Each test starts with the radio powered, the three devices in range and the stack bound by a
// fresh library; the test plays the remote side through the sockets of BthPeerListen,
// BthPeerAccept and BthPeerConnect.
class BtPortsTest : public TerminalTest
{
protected:
    // The server port waits half a second on the terminal clock: real time here.
    bool UsesVirtualClock() const override { return false; }
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        PutDevicesInRange();
        m_devctl = std::make_unique<CDevCtlLibrary>();
        ASSERT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    }
    void TearDown() override
    {
        m_devctl->Call<int>("BT_ExitService");
        m_devctl.reset();
        TerminalTest::TearDown();
    }
    // Opens a port name such as "COM5:"; the 50 is the read timeout ReadCom relies on, and -1
    // means the open failed.
    int OpenCom(const WCHAR* pszPort) { return m_devctl->Call<int>("COM_Open", pszPort, 9600, 0, 8, 0, 50, 0); }
    std::string ReadCom(int hPort)
    {
        // Each read gives up after the port's 50 ms; the relay from the link
        // can take a loaded host far longer.
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Loops until one read returns bytes or 30 seconds pass; only that first nonempty read is
        // returned, so a reply arriving in two pieces gives only the first.
        while (text.empty() && std::chrono::steady_clock::now() < deadline) {
            BYTE buffer[64];
            const int n = m_devctl->Call<int>("COM_Read", hPort, buffer, int(sizeof buffer));
            if (n > 0) text.assign(reinterpret_cast<char*>(buffer), size_t(n));
        }
        return text;
    }
    int WriteCom(int hPort, const std::string& text)
    {
        return m_devctl->Call<int>("COM_Write", hPort, reinterpret_cast<const BYTE*>(text.data()), int(text.size()));
    }
    std::unique_ptr<CDevCtlLibrary> m_devctl;
};
}

TEST_F(BtPortsTest, ClientPortFindsTheSerialChannelAndCarriesBytesBothWays)
{
    // The peer listens on channel 1, where PutDevicesInRange puts the phone's serial port; the
    // client port has to find that channel by lookup to be accepted here.
    const int fdListen = BthPeerListen(PHONE, 1);
    ASSERT_GE(fdListen, 0);
    // The port number 5 is what lets the port open below as "COM5:".
    HANDLE hDevice = m_devctl->Call<HANDLE>("BT_CreateClientVirtualCOMPort", 5, PHONE, 0);
    ASSERT_NE(hDevice, nullptr);
    const int fdPeer = BthPeerAccept(fdListen);
    ASSERT_GE(fdPeer, 0);
    const int hPort = OpenCom(L"COM5:");
    ASSERT_NE(hPort, -1);
    EXPECT_EQ(WriteCom(hPort, "finger"), 6);
    // ReceiveFor waits up to 30 seconds for the first bytes, then takes whatever follows within 50
    // ms.
    EXPECT_EQ(ReceiveFor(fdPeer, 30000), "finger");
    SendText(fdPeer, "ack");
    EXPECT_EQ(ReadCom(hPort), "ack");
    m_devctl->Call<int>("COM_Close", hPort);
    // Closing answers 1 for the handle the client port gave and 0 for a null handle.
    EXPECT_EQ(m_devctl->Call<int>("BT_CloseVirtualComPort", hDevice), 1);
    EXPECT_EQ(m_devctl->Call<int>("BT_CloseVirtualComPort", static_cast<HANDLE>(nullptr)), 0);
    close(fdPeer);
    close(fdListen);
}

TEST_F(BtPortsTest, ClientPortFailuresAnswerNothingAndAFailedLinkForgetsThePin)
{
    // An address of 0 and a port number of 0 are both refused, each logging the parameter error.
    EXPECT_EQ(m_devctl->Call<HANDLE>("BT_CreateClientVirtualCOMPort", 5, BT_ADDR(0), 1), nullptr);
    EXPECT_EQ(m_devctl->Call<HANDLE>("BT_CreateClientVirtualCOMPort", 0, PHONE, 1), nullptr);
    EXPECT_NE(RetailLog().find("CreateClientVirtualCOMPort: paramter error"), std::string::npos);
    // The keyboard has no serial port to look up.
    EXPECT_EQ(m_devctl->Call<HANDLE>("BT_CreateClientVirtualCOMPort", 5, KEYBOARD, 0), nullptr);
    EXPECT_NE(RetailLog().find("CreateClientVirtualCOMPort: GetChannel failed"), std::string::npos);
    // Nobody answers on the phone's channel 1.
    BT_ADDR phone = PHONE;
    unsigned char pin[] = "1234";
    // BthSetPIN answers 0 on success; the PIN stays stored until the failed connection removes it.
    ASSERT_EQ(BthStack::BthSetPIN(&phone, 4, pin), 0);
    EXPECT_EQ(m_devctl->Call<HANDLE>("BT_CreateClientVirtualCOMPort", 5, PHONE, 1), nullptr);
    EXPECT_NE(RetailLog().find("CreateClientVirtualCOMPort: RegisterDevice failed0"), std::string::npos);
    EXPECT_FALSE(BthStoredPin(PHONE));
}

TEST_F(BtPortsTest, ServerPortWithItsRecordTakesAPairedPeer)
{
    // Port 4 with 0 as its channel argument ends up on channel 1, where the peer later connects;
    // the port also stores a four-character PIN for the local radio's address, which the peer then
    // uses.
    HANDLE hDevice = m_devctl->Call<HANDLE>("BT_CreateServerVirtualCOMPort", 4, 0);
    ASSERT_NE(hDevice, nullptr);
    const BT_ADDR local = BthLoadLocalRadio().address;
    const auto pin = BthStoredPin(local);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->size(), 4u);

    const HANDLE hPort = CreateFile(L"COM4:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hPort, INVALID_HANDLE_VALUE);
    ULONG nRecord = 0;
    ASSERT_EQ(m_devctl->Call<int>("BT_RegisterComService", hPort, &nRecord), 1);
    ASSERT_NE(nRecord, 0u);
    auto records = BthLocalRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, nRecord);
    EXPECT_EQ(records[0].second, COM_RECORD_CHANNEL_1);
    EXPECT_EQ(BthLoadLocalRadio().authEnable, 1);

    const int fdPeer = BthPeerConnect(PHONE, 1, *pin);
    ASSERT_GE(fdPeer, 0);
    SendText(fdPeer, "hello");
    char buffer[16] = {};
    DWORD cbRead = 0;
    // 50 ms between bytes, no per-byte factor and 2 seconds in all, so ReadFile returns soon after
    // "hello" has come instead of waiting for the 15 bytes it asks for.
    COMMTIMEOUTS timeouts{50, 0, 2000, 0, 0};
    SetCommTimeouts(hPort, &timeouts);
    // Reading one byte less than the buffer keeps its last zero for EXPECT_STREQ.
    ASSERT_TRUE(ReadFile(hPort, buffer, sizeof buffer - 1, &cbRead, nullptr));
    EXPECT_STREQ(buffer, "hello");

    // Deregistering removes the record and switches authentication off again; the second call
    // finds nothing to remove and logs the failure.
    EXPECT_EQ(m_devctl->Call<int>("BT_DeregisterComService", nRecord), 1);
    EXPECT_TRUE(BthLocalRecords().empty());
    EXPECT_EQ(BthLoadLocalRadio().authEnable, 0);
    EXPECT_EQ(m_devctl->Call<int>("BT_DeregisterComService", nRecord), 0) << "already removed";
    EXPECT_NE(RetailLog().find("DeregisterBtService:CBthNsSetService failed"), std::string::npos);
    CloseHandle(hPort);
    close(fdPeer);
    EXPECT_EQ(m_devctl->Call<int>("BT_CloseVirtualComPort", hDevice), 1);
}

TEST_F(BtPortsTest, RecordCallsOnHandlesThatAreNoPort)
{
    BthLocalRadio radio = BthLoadLocalRadio();
    radio.authEnable = 1;
    ASSERT_TRUE(BthSaveLocalRadio(radio));
    std::ofstream(Host("plain.txt")) << "x";
    const HANDLE hFile = CreateFile(L"\\plain.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    ULONG nRecord = 99;
    // Registering a plain file answers 0 and writes 0 over the 99 in nRecord.
    EXPECT_EQ(m_devctl->Call<int>("BT_RegisterComService", hFile, &nRecord), 0);
    EXPECT_EQ(nRecord, 0u);
    EXPECT_EQ(BthLoadLocalRadio().authEnable, 1) << "left as it was";
    EXPECT_NE(RetailLog().find("RegisterComService:DeviceIoControl...........failed"), std::string::npos);
    CloseHandle(hFile);
    // Deregistering record 0 still answers 1 and turns authentication off, though no record was
    // registered.
    EXPECT_EQ(m_devctl->Call<int>("BT_DeregisterComService", ULONG(0)), 1);
    EXPECT_EQ(BthLoadLocalRadio().authEnable, 0);
}

TEST_F(BtPortsTest, ServerPortWithTheCallersPin)
{
    // Sixteen PIN characters are too many and fail; so does port 0 with a valid PIN.
    EXPECT_EQ(m_devctl->Call<HANDLE>("BT_CreateServerVirtualCOMPortEx", 4, 0, L"0123456789ABCDEF"), nullptr);
    EXPECT_NE(RetailLog().find("CreateServerVirtualCOMPort: Too long PIN code"), std::string::npos);
    EXPECT_EQ(m_devctl->Call<HANDLE>("BT_CreateServerVirtualCOMPortEx", 0, 3, L"1234"), nullptr);
    HANDLE hDevice = m_devctl->Call<HANDLE>("BT_CreateServerVirtualCOMPortEx", 4, 3, L"1234");
    ASSERT_NE(hDevice, nullptr);
    EXPECT_EQ(BthStoredPin(BthLoadLocalRadio().address), "1234");
    // The line is there, with the PIN's length, but none of its bytes.
    const std::string log = RetailLog();
    EXPECT_NE(log.find("CreateServerVirtualCOMPort: PIN4,*,*,*,*,*"), std::string::npos);
    EXPECT_EQ(log.find("49,50,51,52"), std::string::npos);
    // The second argument, 3, is the channel the peer connects on, with the caller's PIN.
    const int fdPeer = BthPeerConnect(PHONE, 3, "1234");
    EXPECT_GE(fdPeer, 0);
    close(fdPeer);
    EXPECT_EQ(m_devctl->Call<int>("BT_CloseVirtualComPort", hDevice), 1);
}

TEST_F(BtPortsTest, SerialPortServerPublishesItsRecordAndTakesItBackWhenThePortFails)
{
    int nStatus = -1;
    HANDLE hDevice = m_devctl->Call<HANDLE>("BT_CreateSerialPortServer", 6, 7, &nStatus);
    ASSERT_NE(hDevice, nullptr);
    EXPECT_EQ(nStatus, -1) << "untouched on success";
    auto records = BthLocalRecords();
    ASSERT_EQ(records.size(), 1u);
    // The published record is 63 bytes; the test checks only that byte 40 equals the channel 7
    // passed in and that it ends in "SSA".
    ASSERT_EQ(records[0].second.size(), 63u);
    EXPECT_EQ(records[0].second[40], 7);
    EXPECT_EQ(std::string(records[0].second.end() - 3, records[0].second.end()), "SSA");
    const int fdPeer = BthPeerConnect(PHONE, 7);
    EXPECT_GE(fdPeer, 0);
    close(fdPeer);

    // The same port again cannot be registered: its record is removed.
    EXPECT_EQ(m_devctl->Call<HANDLE>("BT_CreateSerialPortServer", 6, 8, &nStatus), nullptr);
    EXPECT_EQ(nStatus, 18);
    EXPECT_EQ(BthLocalRecords().size(), 1u);
    EXPECT_EQ(m_devctl->Call<int>("BT_CloseVirtualComPort", hDevice), 1);
}

TEST_F(BtPortsTest, RevokePinForgetsTheStoredPinOnlyWithTheStackBound)
{
    BT_ADDR phone = PHONE;
    unsigned char pin[] = "1234";
    ASSERT_EQ(BthStack::BthSetPIN(&phone, 4, pin), 0);
    // While bound, BT_RevokePIN answers 0 and the stored PIN is gone; after BT_ExitService it
    // answers nonzero and the PIN stays.
    EXPECT_EQ(m_devctl->Call<int>("BT_RevokePIN", &phone), 0);
    EXPECT_FALSE(BthStoredPin(PHONE));
    ASSERT_EQ(BthStack::BthSetPIN(&phone, 4, pin), 0);
    m_devctl->Call<int>("BT_ExitService");
    EXPECT_NE(m_devctl->Call<int>("BT_RevokePIN", &phone), 0);
    EXPECT_EQ(BthStoredPin(PHONE), "1234");
}
