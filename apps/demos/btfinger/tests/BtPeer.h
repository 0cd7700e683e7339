// The finger transfer over the Bluetooth stack stand-in, as its tests play
// it: the terminal's calls bound to a copy of DevCtl, and the remote device
// at the far end of the RFCOMM link reading and acknowledging packets as
// they come off the stream.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

#include "DevCtlLibrary.h"
#include "bluetooth/Bluetooth.h"
#include "btfinger/BtFingerDemo.h"
#include "btfinger/BtFrames.h"

// The remote reader the transfer's tests play, in range with a serial-port
// service.
inline constexpr BT_ADDR FINGER_READER = 0x0019E3010203ull;
inline bool AddFingerReader()
{
    BthDevice reader;
    reader.address = FINGER_READER;
    reader.name = L"Finger Reader";
    reader.services = {{SdpBaseUuid(0x1101), 1}};
    return BthAddDevice(reader);
}

class CLoadedBtFingerCalls final : public CSerialBtFingerCalls
{
public:
    explicit CLoadedBtFingerCalls(CDevCtlLibrary& devctl) : m_devctl(devctl) {}
    int GetWirelessPowerState(int nModuleId) override
    {
        return m_devctl.Call<int>("PW_GetWirelessPowerState", nModuleId);
    }
    int OpenWirelessPower(int nModuleId, int bOn) override
    {
        return m_devctl.Call<int>("PW_OpenWirelessPower", nModuleId, bOn);
    }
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
class CBtPeer
{
public:
    using Bytes = std::vector<BYTE>;
    explicit CBtPeer(int fd) : m_fd(fd) {}
    ~CBtPeer()
    {
        if (m_fd >= 0) close(m_fd);
    }
    // How long the peer waits for the terminal's next bytes.
    int m_nWaitMs = 5000;
    // Reads until the buffer holds cbCount bytes; false after m_nWaitMs without them.
    bool Fill(size_t cbCount)
    {
        while (m_pending.size() < cbCount) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, m_nWaitMs) <= 0) return false;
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

