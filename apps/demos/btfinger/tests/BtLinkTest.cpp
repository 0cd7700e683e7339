// The finger transfer over the Bluetooth stack stand-in: the terminal's
// serial-port service and virtual port through a copy of DevCtl, a remote
// device at the far end of the RFCOMM link reading and acknowledging packets
// as they come off the stream.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "DevCtlLibrary.h"
#include "bluetooth/Bluetooth.h"
#include "btfinger/BtFrames.h"
#include "btfinger/BtSender.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
using Bytes = std::vector<BYTE>;
constexpr BT_ADDR READER = 0x0019E3010203ull;

class CLoadedBtFingerCalls final : public CSerialBtFingerCalls
{
public:
    explicit CLoadedBtFingerCalls(CDevCtlLibrary& devctl) : m_devctl(devctl) {}
    HANDLE CreateSerialPortServer(int nPort, int nChannel, int* pnStatus) override
    {
        return m_devctl.Call<HANDLE>("BT_CreateSerialPortServer", nPort, nChannel, pnStatus);
    }
    int CloseVirtualComPort(HANDLE hDevice) override { return m_devctl.Call<int>("BT_CloseVirtualComPort", hDevice); }
    int WritePort(int hPort, const BYTE* pData, int cbData) override
    {
        return m_devctl.Call<int>("COM_Write", hPort, pData, cbData);
    }
    int ClosePort(int hPort) override { return m_devctl.Call<int>("COM_Close", hPort); }

private:
    CDevCtlLibrary& m_devctl;
};

// The remote device's end of the link.
class CPeer
{
public:
    explicit CPeer(int fd) : m_fd(fd) {}
    ~CPeer()
    {
        if (m_fd >= 0) close(m_fd);
    }
    // Reads until the buffer holds cbCount bytes; false after 5 s without them.
    bool Fill(size_t cbCount)
    {
        while (m_pending.size() < cbCount) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, 5000) <= 0) return false;
            BYTE buffer[4096];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            m_pending.insert(m_pending.end(), buffer, buffer + n);
        }
        return true;
    }
    Bytes Take(size_t cbCount)
    {
        Bytes bytes(m_pending.begin(), m_pending.begin() + long(cbCount));
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(cbCount));
        return bytes;
    }
    void Send(const Bytes& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // One message: each packet found by its size, checked and acknowledged.
    // The sub-command and the payload; nothing when a packet is malformed.
    std::optional<std::pair<BYTE, Bytes>> ReadMessage()
    {
        size_t cbPacket = 0;
        for (size_t cbHave = 1;; ++cbHave) {
            if (!Fill(cbHave)) return std::nullopt;
            const BtFrameResult result = BtFirstPacketSize(m_pending, &cbPacket);
            if (result == BT_FRAME_OK) break;
            if (result != BT_FRAME_SHORT) return std::nullopt;
        }
        if (!Fill(cbPacket)) return std::nullopt;
        const Bytes first = Take(cbPacket);
        BtFirstPacket frame;
        if (BtParseFirstPacket(first, &frame) != BT_FRAME_OK || frame.rest.empty()) return std::nullopt;
        Send({0x06});
        Bytes payload(frame.rest.begin() + 1, frame.rest.end());
        size_t cbRemaining = frame.nLength - 4 - payload.size();
        while (cbRemaining > 0) {
            if (!Fill(BtContinuationSize(cbRemaining))) return std::nullopt;
            const Bytes packet = Take(BtContinuationSize(cbRemaining));
            std::span<const BYTE> part;
            if (BtParseContinuation(packet, &part) != BT_FRAME_OK) return std::nullopt;
            payload.insert(payload.end(), part.begin(), part.end());
            cbRemaining -= part.size();
            Send({0x06});
        }
        return std::make_pair(frame.subCommand, payload);
    }

private:
    int m_fd;
    Bytes m_pending;
};

class BtLinkTest : public TerminalTest
{
protected:
    // The stack's server port waits on the terminal clock: real time here.
    bool UsesVirtualClock() const override { return false; }
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        BthDevice reader;
        reader.address = READER;
        reader.name = L"Finger Reader";
        reader.services = {{SdpBaseUuid(0x1101), 1}};
        ASSERT_TRUE(BthAddDevice(reader));
        m_devctl = std::make_unique<CDevCtlLibrary>();
        ASSERT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    }
    void TearDown() override
    {
        m_devctl->Call<int>("BT_ExitService");
        m_devctl.reset();
        TerminalTest::TearDown();
    }
    std::unique_ptr<CDevCtlLibrary> m_devctl;
};
}

TEST_F(BtLinkTest, RecordAndStatusCrossTheLinkPacketByPacket)
{
    CLoadedBtFingerCalls calls(*m_devctl);
    int nStatus = -1;
    HANDLE hServer = calls.CreateSerialPortServer(4, 4, &nStatus);
    ASSERT_NE(hServer, nullptr) << nStatus;
    CPeer peer(BthPeerConnect(READER, 4));

    BtReader reader;
    reader.link = BtLink{&calls, calls.OpenPort(L"COM4:"), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
    ASSERT_NE(reader.link.hPort, -1);
    HANDLE hThread = CreateThread(nullptr, 0, BtComReadThread, &reader, 0, nullptr);
    ASSERT_NE(hThread, nullptr);

    Bytes record(40000);
    for (size_t i = 0; i < record.size(); ++i) record[i] = BYTE(i * 31 + i / 97);
    std::vector<std::pair<BYTE, Bytes>> received;
    std::thread remote([&] {
        for (int i = 0; i < 2; ++i)
            if (auto message = peer.ReadMessage()) received.push_back(*message);
    });
    EXPECT_EQ(BtSendCommand(reader.link, 0x61, 8, 2, nullptr, 0), 1);
    EXPECT_EQ(BtSendCommand(reader.link, 0x61, 0, 2, record.data(), DWORD(record.size())), 1);
    remote.join();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::make_pair(BYTE(8), Bytes{}));
    EXPECT_EQ(received[1].first, 0);
    EXPECT_EQ(received[1].second, record);
    EXPECT_EQ(reader.nAcks, 15);

    // The remote device's PING is answered with one ACK byte.
    peer.Send({0x02, 0x89, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(peer.Fill(1));
    EXPECT_EQ(peer.Take(1), Bytes{0x06});

    // Closing the port ends the reader.
    EXPECT_EQ(calls.ClosePort(reader.link.hPort), 1);
    EXPECT_EQ(WaitForSingleObject(hThread, 5000), WAIT_OBJECT_0);
    CloseHandle(hThread);
    CloseHandle(reader.link.hAckEvent);
    EXPECT_EQ(calls.CloseVirtualComPort(hServer), 1);
}
