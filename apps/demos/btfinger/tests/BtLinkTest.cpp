// The finger transfer over the Bluetooth stack stand-in: the terminal's
// serial-port service and virtual port through a copy of DevCtl, a remote
// device at the far end of the RFCOMM link reading and acknowledging packets
// as they come off the stream.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "bluetooth/Bluetooth.h"
#include "btfinger/BtSender.h"
#include "btfinger/tests/BtPeer.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
using Bytes = CBtPeer::Bytes;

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
        ASSERT_TRUE(AddFingerReader());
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
    CBtPeer peer(BthPeerConnect(FINGER_READER, 4));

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
    EXPECT_EQ(WaitForSingleObject(hThread, 30000), WAIT_OBJECT_0);
    CloseHandle(hThread);
    CloseHandle(reader.link.hAckEvent);
    EXPECT_EQ(calls.CloseVirtualComPort(hServer), 1);
}
