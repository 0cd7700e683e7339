/*
 * Exercises the Winsock RFCOMM calls from the terminal's side, with the remote peer played on a
 * second thread through BthPeerListen, BthPeerAccept and BthPeerConnect. Each test runs in the
 * TerminalTest fixture with the radio powered, the phone in range and one Winsock start-up, which
 * TearDown's clean-up matches. Besides the bytes both sides exchange, the tests read stack events
 * through a CEventQueue and check the version rules, the PIN rules, that closing a socket ends a
 * blocked accept, and that an unpowered radio hears and links to nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "BthTestSupport.h"
#include "core/testing/HostThread.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
class RfcommTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        ASSERT_TRUE(BthAddDevice(PhoneDevice()));
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    }
    void TearDown() override
    {
        // Matches the start-up made in SetUp, so a test that cleans up more must start Winsock
        // again before it ends.
        WSACleanup();
        TerminalTest::TearDown();
    }
    // Reads eight bytes from nOffset as a little-endian number: the bytes 13 71 DA 7D 1A 00 00 00
    // give 0x001A7DDA7113, the phone's address.
    static BT_ADDR AddressAt(const BYTE* pRecord, size_t nOffset)
    {
        BT_ADDR address = 0;
        for (int i = 7; i >= 0; --i) address = address << 8 | pRecord[nOffset + size_t(i)];
        return address;
    }
};
}

TEST_F(RfcommTest, WinsockStartsForTheVersionsItSpeaksAndEachStartNeedsItsCleanUp)
{
    // 0x0302 is 2.3 and 0x0003 is 3.0, and both are answered as 2.2. 0x0000 and 0x0100 have major
    // version 0 and are refused, yet wHighVersion is still set.
    const struct {
        WORD wAsked;
        int nResult;
        WORD wGiven;
    } cases[] = {{0x0001, 0, 0x0001}, {0x0101, 0, 0x0101}, {0x0202, 0, 0x0202}, {0x0302, 0, 0x0202},
                 {0x0003, 0, 0x0202}, {0x0000, WSAVERNOTSUPPORTED, 0x0202}, {0x0100, WSAVERNOTSUPPORTED, 0x0202}};
    for (const auto& c : cases) {
        WSADATA data{};
        EXPECT_EQ(WSAStartup(c.wAsked, &data), c.nResult) << c.wAsked;
        EXPECT_EQ(data.wVersion, c.wGiven) << c.wAsked;
        EXPECT_EQ(data.wHighVersion, 0x0202) << c.wAsked;
    }
    // The fixture's start-up and the five above that succeeded, then no more.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(WSACleanup(), 0) << i;
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // With the count back at zero, no socket can be made either.
    EXPECT_EQ(WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0), INVALID_SOCKET);
    WSADATA data{};
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);  // for the fixture's clean-up
}

TEST_F(RfcommTest, ClientSocketTalksBothWaysWithThePeerAndTheStackReportsTheLink)
{
    CEventQueue events;
    const int fdListen = BthPeerListen(PHONE, 1);
    ASSERT_GE(fdListen, 0);
    std::string fromTerminal;
    BT_ADDR terminal = 0;
    // After the first bytes arrive, the peer keeps reading until the terminal has been quiet for
    // 50 ms, then answers and waits for the close.
    std::thread peer([&] {
        const int fd = BthPeerAccept(fdListen, &terminal);
        ASSERT_GE(fd, 0);
        fromTerminal = ReceiveFor(fd, 30000);
        SendText(fd, "pong");
        ReceiveFor(fd, 30000);  // until the terminal closes
        close(fd);
    });

    const SOCKET s = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    SOCKADDR_BTH address{};
    address.addressFamily = AF_BTH;
    address.btAddr = PHONE;
    address.port = 1;
    ASSERT_EQ(connect(s, &address, sizeof address), 0);
    ASSERT_EQ(send(s, "ping", 4, 0), 4);
    char buffer[16] = {};
    ASSERT_EQ(recv(s, buffer, sizeof buffer, 0), 4);
    EXPECT_STREQ(buffer, "pong");
    EXPECT_EQ(closesocket(s), 0);
    peer.join();
    close(fdListen);
    EXPECT_EQ(fromTerminal, "ping");
    // The peer sees the local radio's address as the caller.
    EXPECT_EQ(terminal, BthLoadLocalRadio().address);

    BYTE record[BTEVENT_SIZE] = {};
    ASSERT_EQ(events.Next(record), DWORD(BTE_CONNECTION));
    EXPECT_EQ(AddressAt(record, 16), PHONE);
    ASSERT_EQ(events.Next(record), DWORD(BTE_DISCONNECTION));
    // The reason is LOCAL_HOST because the socket's destructor closes the link with that reason
    // once closesocket drops the socket.
    EXPECT_EQ(record[14], BT_REASON_LOCAL_HOST);

    // A device out of range or a channel nobody listens on refuses.
    const SOCKET s2 = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    // Channel 2 of the phone has no listener.
    address.port = 2;
    EXPECT_EQ(connect(s2, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // This address was never added to the scenery.
    address.btAddr = 0x0000DEADBEEFull;
    EXPECT_EQ(connect(s2, &address, sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEHOSTUNREACH);
    closesocket(s2);
}

TEST_F(RfcommTest, ServerSocketAcceptsThePeerAndClosingItEndsAWaitingAccept)
{
    const SOCKET server = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    SOCKADDR_BTH local{};
    local.addressFamily = AF_BTH;
    local.port = 0;  // any free channel
    ASSERT_EQ(bind(server, &local, sizeof local), 0);
    ASSERT_EQ(listen(server, 5), 0);
    int cbLocal = sizeof local;
    ASSERT_EQ(getsockname(server, &local, &cbLocal), 0);
    // The first free channel in the fixture's root is 1.
    EXPECT_EQ(local.port, 1u);

    std::thread peer([&] {
        const int fd = BthPeerConnect(PHONE, int(local.port));
        ASSERT_GE(fd, 0);
        SendText(fd, "hello terminal");
        EXPECT_EQ(ReceiveFor(fd, 30000), "hello phone");
        close(fd);
    });
    SOCKADDR_BTH from{};
    int cbFrom = sizeof from;
    const SOCKET accepted = accept(server, &from, &cbFrom);
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_EQ(from.btAddr, PHONE);
    char buffer[32] = {};
    ASSERT_EQ(recv(accepted, buffer, sizeof buffer, 0), 14);
    EXPECT_STREQ(buffer, "hello terminal");
    ASSERT_EQ(send(accepted, "hello phone", 11, 0), 11);
    peer.join();
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 0);  // the peer closed
    closesocket(accepted);

    // The closer waits on this thread's id before closing, so the accept below is the one the
    // close must end.
    std::atomic<pid_t> nAccepting{HostThreadId()};
    std::thread closer([&] {
        WaitUntilHostThreadSleeps(nAccepting, [] { return false; });
        closesocket(server);
    });
    EXPECT_EQ(accept(server, nullptr, nullptr), INVALID_SOCKET);
    closer.join();
    // Once accept returned, the last reference to the server was dropped and its destructor closed
    // the listener.
    EXPECT_LT(BthPeerConnect(PHONE, 1), 0);  // nobody listens any more
}

TEST_F(RfcommTest, ServerSocketAsksForThePinOnlyWhileTheAdapterAuthenticates)
{
    BT_ADDR local = BthLoadLocalRadio().address;
    unsigned char pin[] = "7096";
    // Stores 7096 as the PIN under the local radio's address.
    ASSERT_EQ(BthStack::BthSetPIN(&local, 4, pin), 0);
    const SOCKET server = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    SOCKADDR_BTH address{};
    address.addressFamily = AF_BTH;
    ASSERT_EQ(bind(server, &address, sizeof address), 0);
    ASSERT_EQ(listen(server, 5), 0);
    int cbAddress = sizeof address;
    ASSERT_EQ(getsockname(server, &address, &cbAddress), 0);
    const int nChannel = int(address.port);
    // Each peer sends its name; the one accepted is the one heard.
    auto acceptOne = [&](std::vector<std::pair<BT_ADDR, const char*>> peers) {
        std::vector<int> fds;
        for (const auto& [peer, pszPin] : peers) {
            const int fd = BthPeerConnect(peer, nChannel, pszPin);
            EXPECT_GE(fd, 0);
            SendText(fd, BthAddressText(peer));
            fds.push_back(fd);
        }
        const SOCKET accepted = accept(server, nullptr, nullptr);
        char buffer[16] = {};
        const int cb = accepted == INVALID_SOCKET ? -1 : recv(accepted, buffer, 12, 0);
        closesocket(accepted);
        for (int fd : fds) close(fd);
        return cb == 12 ? std::string(buffer, 12) : std::string("-");
    };

    // Authentication off: any PIN will do.
    EXPECT_EQ(acceptOne({{PHONE, "1111"}}), BthAddressText(PHONE));

    ASSERT_EQ(BthStack::BthWriteAuthenticationEnable(1), 0);
    const BT_ADDR other = 0x001122334455ull;
    CEventQueue events;
    // The phone offers the wrong PIN and is turned away, so the device accepted is the other one,
    // which offers 7096.
    EXPECT_EQ(acceptOne({{PHONE, "1111"}, {other, "7096"}}), BthAddressText(other));
    // The phone's attempt yields connection, authentication failure and disconnection; the other
    // device's yields connection and a link-key notice.
    EXPECT_EQ(events.Next(), DWORD(BTE_CONNECTION));
    EXPECT_EQ(events.Next(), DWORD(BTE_CONNECTION_AUTH_FAILURE));
    EXPECT_EQ(events.Next(), DWORD(BTE_DISCONNECTION));
    EXPECT_EQ(events.Next(), DWORD(BTE_CONNECTION));
    EXPECT_EQ(events.Next(), DWORD(BTE_KEY_NOTIFY));
    // Paired once, the link key lets it in without the PIN.
    EXPECT_TRUE(BthStoredLinkKey(other));
    EXPECT_EQ(acceptOne({{other, ""}}), BthAddressText(other));
    closesocket(server);
}

TEST_F(RfcommTest, AnUnpoweredRadioHearsNoDeviceAndMakesNoLinkUntilPoweredAgain)
{
    auto inquiryCount = [] {
        WSAQUERYSET query{};
        query.dwSize = sizeof query;
        query.dwNameSpace = NS_BTH;
        HANDLE hLookup = nullptr;
        // Counts the devices an inquiry returns, or gives -1 when the lookup cannot begin.
        if (BthStack::BthNsLookupServiceBegin(&query, LUP_CONTAINERS, &hLookup) != 0) return -1;
        alignas(8) BYTE buffer[2000];
        int nFound = 0;
        // cbBuffer is reset before each call because the lookup may rewrite it.
        for (DWORD cbBuffer = sizeof buffer; BthStack::BthNsLookupServiceNext(hLookup, LUP_RETURN_ADDR, &cbBuffer,
                                                                               reinterpret_cast<WSAQUERYSET*>(buffer)) == 0;
             cbBuffer = sizeof buffer)
            ++nFound;
        EXPECT_EQ(BthStack::BthNsLookupServiceEnd(hLookup), 0);
        return nFound;
    };
    const int fdListen = BthPeerListen(PHONE, 1);
    ASSERT_GE(fdListen, 0);
    SOCKADDR_BTH address{};
    address.addressFamily = AF_BTH;
    address.btAddr = PHONE;
    address.port = 1;

    ASSERT_TRUE(TerminalSet("power.flags", 0x0E));  // every module but the Bluetooth radio
    // No device is heard while the radio is unpowered.
    EXPECT_EQ(inquiryCount(), 0);
    const SOCKET s = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(connect(s, &address, sizeof address), SOCKET_ERROR);
    // An unpowered radio refuses with WSAENETUNREACH, distinct from the refusals for an unknown
    // address or an unused channel.
    EXPECT_EQ(WSAGetLastError(), WSAENETUNREACH);
    EXPECT_EQ(closesocket(s), 0);

    ASSERT_TRUE(TerminalSet("power.flags", 0x01));
    // Powered again, the inquiry hears the phone.
    EXPECT_EQ(inquiryCount(), 1);
    // The peer thread accepts so that the connect below can complete.
    std::thread peer([&] {
        const int fd = BthPeerAccept(fdListen);
        if (fd >= 0) close(fd);
    });
    const SOCKET s2 = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    EXPECT_EQ(connect(s2, &address, sizeof address), 0);
    peer.join();
    EXPECT_EQ(closesocket(s2), 0);
    close(fdListen);
}
