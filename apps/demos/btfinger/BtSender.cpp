// Sending the finger transfer's messages and reading the peer's replies.
#include "BtSender.h"

#include <span>

#include "BtFrames.h"
#include "UtilBase.h"
#include "core/Sync.h"
#include "devices/Serial.h"

namespace {
// Writes the packet whole; a short write shows as a missing acknowledgement.
void BtPacketFinish(const BtLink& link, const BtPacket& packet)
{
    const std::span<const BYTE> bytes = BtPacketBytes(packet);
    link.pPort->WritePort(link.hPort, bytes.data(), int(bytes.size()));
}

int WaitForAck(const BtLink& link)
{
    const DWORD dwResult = WaitForSingleObject(link.hAckEvent, ACK_TIMEOUT_MS);
    if (dwResult == WAIT_FAILED) return -1;
    return int(dwResult);
}
}

int BtSendMessage(const BtLink& link, BYTE nCommand, BYTE nSubCommand, BYTE nType, const BYTE* pPayload,
                  DWORD cbPayload)
{
    const std::span<const BYTE> payload =
        pPayload ? std::span<const BYTE>(pPayload, cbPayload) : std::span<const BYTE>();
    BtPacket packet;

    // An acknowledgement that came after the previous wait ended does not
    // count for this packet.
    ResetEvent(link.hAckEvent);
    const std::optional<size_t> cbFirst = BtBuildFirstPacket(packet, nCommand, nSubCommand, nType, payload);
    if (!cbFirst) return -1;
    BtPacketFinish(link, packet);
    if (const int nResult = WaitForAck(link); nResult != 0) {
        RetailMsg(L"BtSendMessage.......first packet %d", nResult);
        return nResult;
    }
    for (size_t cbSent = *cbFirst; cbSent < payload.size();) {
        ResetEvent(link.hAckEvent);
        // BtBuildContinuation overwrites the packet with the next chunk and returns how many
        // payload bytes it carried. The tests show at most 3072 per packet, so the loop moves
        // forward only by that count.
        cbSent += BtBuildContinuation(packet, payload.subspan(cbSent));
        BtPacketFinish(link, packet);
        if (const int nResult = WaitForAck(link); nResult != 0) {
            // cbSent already includes this packet's bytes, so the logged number is where the
            // unacknowledged packet ends, not where it starts.
            RetailMsg(L"BtSendMessage.......packet at %d: %d", int(cbSent), nResult);
            return nResult;
        }
    }
    // Success is 1 because a wait result of 0 (WAIT_OBJECT_0) means only that one packet was
    // acknowledged.
    return 1;
}

int BtSendCommand(const BtLink& link, BYTE nCommand, BYTE nSubCommand, BYTE nType, const BYTE* pPayload,
                  DWORD cbPayload)
{
    // Every failure collapses to 0: a failed build or wait (-1) and a timeout (258) alike.
    return BtSendMessage(link, nCommand, nSubCommand, nType, pPayload, cbPayload) == 1 ? 1 : 0;
}

// Each receive event gets one read of up to 256 bytes, which is parsed and dropped. An ACK is
// counted and sets the event that BtSendMessage waits on. The peer's PING is counted and answered
// with a single ACK byte.
DWORD BtComReadThread(LPVOID pParameter)
{
    BtReader& reader = *static_cast<BtReader*>(pParameter);
    const BtLink& link = reader.link;
    // Only received characters and port errors wake the loop below.
    link.pPort->SetPortMask(link.hPort, EV_RXCHAR | EV_ERR);
    DWORD dwEvent = 0;
    while (link.pPort->WaitPortEvent(link.hPort, &dwEvent)) {
        if (dwEvent & EV_RXCHAR) {
            BYTE reply[REPLY_READ_BYTES] = {};
            // No bytes are kept between events, so a reply split across two reads is parsed as two
            // short pieces. BtParseReply returns non-zero for each (3 in the tests), and both are
            // ignored.
            const int cbRead = link.pPort->ReadPort(link.hPort, reply, REPLY_READ_BYTES);
            BYTE nKind = 0;
            // A result of 0 means a recognised reply: an ACK at the start or at the start of a
            // later 7-byte block, otherwise PING blocks.
            if (cbRead > 0 && BtParseReply(std::span<const BYTE>(reply, size_t(cbRead)), &nKind) == 0) {
                if (nKind == BT_ACK) {
                    ++reader.nAcks;
                    SetEvent(link.hAckEvent);
                } else {
                    ++reader.nPings;
                    const BYTE nAck = BT_ACK;
                    // This ACK goes out on the same port handle the sender writes packets to, but
                    // from this thread.
                    link.pPort->WritePort(link.hPort, &nAck, 1);
                }
            }
        }
        // Errors are only logged, and the loop keeps waiting.
        if (dwEvent & EV_ERR) RetailMsg(L"BtComReadThread.......EV_ERR");
    }
    // The port was closed: its owner closed it and ends here too.
    RetailMsg(L"BtComReadThread.......End");
    return 0;
}
