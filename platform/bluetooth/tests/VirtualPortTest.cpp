/*
 * Tests the emulated Bluetooth serial port. RegisterDevice with btd.dll and PORTEMUPortParams
 * creates a COM port that either connects to a peer as a client or listens as a server.
 * CreateFile, ReadFile and WriteFile then carry bytes over the link, and an ioctl reports the
 * channel. PINs decide pairing on both sides, and failures show in the event queue and in the
 * host's serial-ports mapping file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "BthTestSupport.h"
#include "core/Files.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Serial.h"
#include "devices/Terminal.h"

namespace {
class VirtualPortTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        // The phone is added with the PIN 1234, so the tests below pair with 1234 and fail with
        // any other PIN.
        ASSERT_TRUE(BthAddDevice(PhoneDevice("1234")));
    }
    static std::string PortText(HANDLE hPort)
    {
        // Ends 50 ms after the last byte; the first may take a loaded host long.
        COMMTIMEOUTS timeouts{50, 0, 30000, 0, 0};
        SetCommTimeouts(hPort, &timeouts);
        char buffer[64] = {};
        DWORD cbRead = 0;
        // At most 63 bytes are read, which leaves the buffer's last byte zero.
        ReadFile(hPort, buffer, sizeof buffer - 1, &cbRead, nullptr);
        return std::string(buffer, cbRead);
    }
    static bool Mapped(const char* pszPort)
    {
        std::ifstream in(HostStateFolder() / "serial-ports");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(std::string(pszPort) + "=", 0) == 0) return true;
        return false;
    }
};
}

TEST_F(VirtualPortTest, ClientPortCarriesBytesBothWaysAndNamesItsChannel)
{
    const int fdListen = BthPeerListen(PHONE, 1);
    ASSERT_GE(fdListen, 0);
    BT_ADDR address = PHONE;
    unsigned char pin[] = "1234";
    ASSERT_EQ(BthStack::BthSetPIN(&address, 4, pin), 0);  // what the user entered

    PORTEMUPortParams params{};
    params.device = PHONE;
    params.channel = 1;
    params.uiportflags = RFCOMM_PORT_FLAGS_AUTHENTICATE;
    // Registering the client port connects to the peer at once, so the peer can accept before the
    // port is ever opened.
    const HANDLE hDevice = RegisterDevice(L"COM", 5, L"btd.dll", reinterpret_cast<ULONG_PTR>(&params));
    ASSERT_NE(hDevice, nullptr);
    std::string pinSent;
    // The peer reports the PIN it received, which must be the one stored with BthSetPIN.
    const int fdPeer = BthPeerAccept(fdListen, nullptr, &pinSent);
    ASSERT_GE(fdPeer, 0);
    EXPECT_EQ(pinSent, "1234");
    EXPECT_TRUE(BthStoredLinkKey(PHONE));  // paired

    const HANDLE hPort = CreateFile(L"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hPort, INVALID_HANDLE_VALUE);
    DWORD cbWritten = 0;
    ASSERT_TRUE(WriteFile(hPort, "AT\r", 3, &cbWritten, nullptr));
    EXPECT_EQ(ReceiveFor(fdPeer, 30000), "AT\r");
    SendText(fdPeer, "OK\r\n");
    EXPECT_EQ(PortText(hPort), "OK\r\n");

    DWORD dwChannel = 0, cbReturned = 0;
    // The ioctl writes the channel as a 4-byte DWORD and reports 4 bytes returned.
    ASSERT_TRUE(BthPortIoControl(hPort, IOCTL_BLUETOOTH_GET_RFCOMM_CHANNEL, &dwChannel, 4, &cbReturned));
    EXPECT_EQ(dwChannel, 1u);
    EXPECT_EQ(cbReturned, 4u);

    CloseHandle(hPort);
    // Deregistering takes the link down and removes the port's line from the serial-ports file.
    ASSERT_TRUE(DeregisterDevice(hDevice));
    EXPECT_EQ(ReceiveFor(fdPeer, 2000), "");  // the link went down with the port
    EXPECT_FALSE(Mapped("COM5"));
    // A second deregistration of the same handle fails.
    EXPECT_FALSE(DeregisterDevice(hDevice));
    close(fdPeer);
    close(fdListen);
}

TEST_F(VirtualPortTest, ClientPortWithAWrongPinFailsThePairing)
{
    const int fdListen = BthPeerListen(PHONE, 1);
    BT_ADDR address = PHONE;
    unsigned char pin[] = "9999";
    ASSERT_EQ(BthStack::BthSetPIN(&address, 4, pin), 0);
    // The queue is created before registering so that it records the events the failed connection
    // raises.
    CEventQueue events;
    PORTEMUPortParams params{};
    params.device = PHONE;
    params.channel = 1;
    params.uiportflags = RFCOMM_PORT_FLAGS_AUTHENTICATE;
    // 9999 differs from the phone's 1234, so authentication fails and registration returns
    // nullptr.
    EXPECT_EQ(RegisterDevice(L"COM", 5, L"btd.dll", reinterpret_cast<ULONG_PTR>(&params)), nullptr);
    EXPECT_EQ(events.Next(), DWORD(BTE_CONNECTION));
    EXPECT_EQ(events.Next(), DWORD(BTE_CONNECTION_AUTH_FAILURE));
    BYTE record[BTEVENT_SIZE] = {};
    EXPECT_EQ(events.Next(record), DWORD(BTE_DISCONNECTION));
    // Byte 14 of the disconnection record holds the reason, which here is the authentication
    // failure.
    EXPECT_EQ(record[14], BT_REASON_AUTH_FAILURE);
    EXPECT_FALSE(Mapped("COM5"));
    EXPECT_EQ(RegisterDevice(L"COM", 5, L"other.dll", reinterpret_cast<ULONG_PTR>(&params)), nullptr);
    close(fdListen);
}

TEST_F(VirtualPortTest, ServerPortTakesAPeerThatEntersThePin)
{
    BT_ADDR local = BthLoadLocalRadio().address;
    unsigned char pin[] = "7096";
    // A server port checks connecting peers against the PIN stored for the local radio's own
    // address.
    ASSERT_EQ(BthStack::BthSetPIN(&local, 4, pin), 0);
    PORTEMUPortParams params{};
    params.flocal = 1;
    // RFCOMM_CHANNEL_MULTIPLE lets the port pick its channel, and the ioctl below reports which
    // one it took.
    params.channel = RFCOMM_CHANNEL_MULTIPLE;
    const HANDLE hDevice = RegisterDevice(L"COM", 4, L"btd.dll", reinterpret_cast<ULONG_PTR>(&params));
    ASSERT_NE(hDevice, nullptr);
    const HANDLE hPort = CreateFile(L"COM4:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hPort, INVALID_HANDLE_VALUE);
    DWORD dwChannel = 0;
    ASSERT_TRUE(BthPortIoControl(hPort, IOCTL_BLUETOOTH_GET_RFCOMM_CHANNEL, &dwChannel, 4, nullptr));
    EXPECT_EQ(dwChannel, 1u);  // the first free channel

    // Created before the wrong peer connects so that its events are caught.
    CEventQueue events;
    const int fdWrong = BthPeerConnect(PHONE, int(dwChannel), "0000");
    ASSERT_GE(fdWrong, 0);
    // A peer with the wrong PIN gets a connection that is closed without any data.
    EXPECT_EQ(ReceiveFor(fdWrong, 2000), "");  // refused: the link is closed
    close(fdWrong);
    EXPECT_EQ(events.Next(), DWORD(BTE_CONNECTION));
    EXPECT_EQ(events.Next(), DWORD(BTE_CONNECTION_AUTH_FAILURE));

    const int fdPeer = BthPeerConnect(PHONE, int(dwChannel), "7096");
    ASSERT_GE(fdPeer, 0);
    SendText(fdPeer, "from the phone");
    EXPECT_EQ(PortText(hPort), "from the phone");
    DWORD cbWritten = 0;
    ASSERT_TRUE(WriteFile(hPort, "to the phone", 12, &cbWritten, nullptr));
    EXPECT_EQ(ReceiveFor(fdPeer, 30000), "to the phone");
    close(fdPeer);
    CloseHandle(hPort);
    ASSERT_TRUE(DeregisterDevice(hDevice));
}
