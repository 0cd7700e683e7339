// Building and reading the finger transfer's packets.
#include "BtFrames.h"

#include <algorithm>

#include "core/ByteReader.h"

namespace {
// The two bytes that follow the length field in every first packet; BtParseFirstPacket answers
// anything else with BT_FRAME_FIXED.
constexpr BYTE FIXED_0 = 0x01, FIXED_1 = 0x00;
// The fixed bytes and the sub-command: what L holds at least.
constexpr DWORD HEAD_OF_BODY = 3;
// The largest values of the one-byte and three-byte length forms; any value above the second takes
// the seven-byte form.
constexpr DWORD ONE_BYTE_MAX = 0x7F;
constexpr DWORD TWO_BYTE_MAX = 0x7FFF;
constexpr BYTE ESCAPE = 0xFF;
// The size of one PING block in the peer's replies.
constexpr size_t PING_BLOCK = 7;

BYTE XorOf(std::span<const BYTE> bytes)
{
    BYTE nCheck = 0;
    // The XOR of no bytes is 0.
    for (BYTE b : bytes) nCheck ^= b;
    return nCheck;
}
}

void BtPacketBegin(BtPacket& packet)
{
    packet.bytes[0] = BT_START;
    // Only the count is reset; earlier bytes stay in the array until later appends overwrite them.
    packet.count = 1;
}

bool BtPacketAppend(BtPacket& packet, const BYTE* pBytes, size_t cbCount)
{
    if (pBytes == nullptr || cbCount == 0) return true;
    // Room for PACKET_SIZE bytes after the start byte; the check has its own.
    if (packet.count > PACKET_SIZE + 1 || cbCount > PACKET_SIZE + 1 - packet.count) return false;
    std::copy_n(pBytes, cbCount, packet.bytes.begin() + packet.count);
    packet.count += DWORD(cbCount);
    return true;
}

int BtPacketPutLength(BtPacket& packet, DWORD nValue)
{
    BYTE field[7] = {};
    size_t cbField = 0;
    // For example, 127 becomes 7F, 200 becomes FF C8 00, and 0x12345 becomes FF FF FF 45 23 01 00.
    if (nValue <= ONE_BYTE_MAX) {
        field[cbField++] = BYTE(nValue);
    } else if (nValue <= TWO_BYTE_MAX) {
        field[cbField++] = ESCAPE;
        field[cbField++] = BYTE(nValue);
        field[cbField++] = BYTE(nValue >> 8);
    } else {
        for (int i = 0; i < 3; ++i) field[cbField++] = ESCAPE;
        for (int i = 0; i < 4; ++i) field[cbField++] = BYTE(nValue >> (8 * i));
    }
    return BtPacketAppend(packet, field, cbField) ? int(cbField) : 0;
}

bool BtPacketSeal(BtPacket& packet)
{
    // Fails when the packet was never begun, or when there is no slot left for the check (count
    // 3074).
    if (packet.count < 1 || packet.count >= packet.bytes.size()) return false;
    packet.bytes[packet.count] = XorOf(std::span<const BYTE>(packet.bytes.data() + 1, packet.count - 1));
    ++packet.count;
    return true;
}

std::optional<DWORD> BtMessageLength(size_t cbPayload, BYTE nType)
{
    // For example, 10 payload bytes with a type byte give L = 14, and without one L = 13.
    const size_t cbHead = nType == BT_TYPE_NONE ? HEAD_OF_BODY : HEAD_OF_BODY + 1;
    // This can reject a payload only where size_t is wider than 32 bits.
    if (cbPayload > size_t(0xFFFFFFFFu) - cbHead) return std::nullopt;
    return DWORD(cbPayload + cbHead);
}

std::optional<size_t> BtBuildFirstPacket(BtPacket& packet, BYTE nCommand, BYTE nSubCommand, BYTE nType,
                                         std::span<const BYTE> payload)
{
    const std::optional<DWORD> nLength = BtMessageLength(payload.size(), nType);
    if (!nLength) return std::nullopt;
    BtPacketBegin(packet);
    BtPacketAppend(packet, &nCommand, 1);
    const size_t cbLengthField = size_t(BtPacketPutLength(packet, *nLength));
    // The type is sent as 0xFF minus its value, so type 1 goes out as 0xFE. It is appended only
    // when the type is not BT_TYPE_NONE.
    const BYTE head[] = {FIXED_0, FIXED_1, nSubCommand, BYTE(0xFF - nType)};
    const size_t cbTypeByte = nType == BT_TYPE_NONE ? 0 : 1;
    BtPacketAppend(packet, head, HEAD_OF_BODY + cbTypeByte);
    // Everything after the start byte but the payload: command, length,
    // fixed bytes, sub-command, type byte.
    const size_t cbHeader = 4 + cbLengthField + cbTypeByte;
    // For example, take 5000 payload bytes with a type byte. L = 5004 needs the 3-byte field, so
    // the header is 4+3+1 = 8 and 3064 payload bytes ride here. The other 1936 go in
    // continuations, and this packet is 3074 bytes with its check.
    const size_t cbCarried = cbHeader + payload.size() > PACKET_SIZE ? PACKET_SIZE - cbHeader : payload.size();
    BtPacketAppend(packet, payload.data(), cbCarried);
    BtPacketSeal(packet);
    return cbCarried;
}

size_t BtBuildContinuation(BtPacket& packet, std::span<const BYTE> rest)
{
    // An empty rest still yields a packet: the start byte and a check of 0, carrying 0 bytes.
    const size_t cbCarried = std::min(rest.size(), PACKET_SIZE);
    BtPacketBegin(packet);
    BtPacketAppend(packet, rest.data(), cbCarried);
    BtPacketSeal(packet);
    return cbCarried;
}

int BtParseReply(std::span<const BYTE> reply, BYTE* pKind)
{
    // A first byte of ACK is enough, even in a one-byte reply, before any length test.
    if (!reply.empty() && reply[0] == BT_ACK) {
        *pKind = BT_ACK;
        return 0;
    }
    if (reply.size() < PING_BLOCK) return 3;
    // For an exact multiple of 7, only the first block is checked, and it must begin with the
    // start byte and PING.
    if (reply.size() % PING_BLOCK == 0) {
        if (reply[0] != BT_START || reply[1] != BT_PING) return 99;
        *pKind = BT_PING;
        return 0;
    }
    // Blocks of 7 with something after them: an ACK at the head of any block
    // counts; start bytes are passed over.
    for (size_t nOffset = 0; nOffset <= PING_BLOCK * (reply.size() / PING_BLOCK); nOffset += PING_BLOCK) {
        if (reply[nOffset] == BT_START) continue;
        if (reply[nOffset] == BT_ACK) {
            *pKind = BT_ACK;
            return 0;
        }
    }
    *pKind = BT_PING;
    return 0;
}

BtFrameResult BtReadLength(std::span<const BYTE> bytes, DWORD* pnValue, size_t* pcbField)
{
    CByteReader in(bytes);
    const std::optional<BYTE> nFirst = in.ReadU8();
    if (!nFirst) return BT_FRAME_SHORT;
    if (*nFirst <= ONE_BYTE_MAX) {
        *pnValue = *nFirst;
        *pcbField = 1;
        return BT_FRAME_OK;
    }
    // A first byte from 0x80 to 0xFE begins no length form.
    if (*nFirst != ESCAPE) return BT_FRAME_LENGTH;
    const std::optional<WORD> nShort = in.ReadU16LE();
    if (!nShort) return BT_FRAME_SHORT;
    // 0xFFFF in the short position announces the long form. For example, FF C8 00 reads as 200 in
    // 3 bytes, while FF 7F 00 is BT_FRAME_LENGTH because 127 fits in one byte.
    if (*nShort != 0xFFFF) {
        // The short form holds what one byte cannot and no more.
        if (*nShort <= ONE_BYTE_MAX || *nShort > TWO_BYTE_MAX) return BT_FRAME_LENGTH;
        *pnValue = *nShort;
        *pcbField = 3;
        return BT_FRAME_OK;
    }
    const std::optional<DWORD> nLong = in.ReadU32LE();
    if (!nLong) return BT_FRAME_SHORT;
    // Long-form values that the short form could hold are refused, so each value has exactly one
    // encoding.
    if (*nLong <= TWO_BYTE_MAX) return BT_FRAME_LENGTH;
    *pnValue = *nLong;
    *pcbField = 7;
    return BT_FRAME_OK;
}

BtFrameResult BtFirstPacketSize(std::span<const BYTE> head, size_t* pcbPacket)
{
    CByteReader in(head);
    const std::optional<BYTE> nStart = in.ReadU8();
    if (!nStart) return BT_FRAME_SHORT;
    if (*nStart != BT_START) return BT_FRAME_START;
    if (!in.Skip(1)) return BT_FRAME_SHORT;   // the command
    DWORD nLength = 0;
    size_t cbField = 0;
    if (const BtFrameResult result = BtReadLength(in.Rest(), &nLength, &cbField); result != BT_FRAME_OK) return result;
    // An L below 3 cannot hold the fixed bytes and the sub-command.
    if (nLength < HEAD_OF_BODY) return BT_FRAME_FIXED;
    // The command, the length field and as much of L as the packet holds.
    const size_t cbBody = std::min(size_t(nLength), PACKET_SIZE - 1 - cbField);
    *pcbPacket = 1 + 1 + cbField + cbBody + 1;
    return BT_FRAME_OK;
}

// For example, 1936 bytes still to come give a 1938-byte packet; from 3072 bytes upward the packet
// is full at 3074.
size_t BtContinuationSize(size_t cbRemaining) { return 1 + std::min(cbRemaining, PACKET_SIZE) + 1; }

BtFrameResult BtParseFirstPacket(std::span<const BYTE> packet, BtFirstPacket* pFrame)
{
    size_t cbPacket = 0;
    if (const BtFrameResult result = BtFirstPacketSize(packet, &cbPacket); result != BT_FRAME_OK) return result;
    // The span must be exactly one packet: too few bytes give SHORT, too many give OVERSIZE.
    if (packet.size() < cbPacket) return BT_FRAME_SHORT;
    if (packet.size() > cbPacket) return BT_FRAME_OVERSIZE;
    // The check covers every byte between the start byte and the check byte.
    if (XorOf(packet.subspan(1, cbPacket - 2)) != packet[cbPacket - 1]) return BT_FRAME_CHECK;

    // Once the size and the check pass, the command and the length field are known to be present,
    // so ReadU8 is dereferenced directly and BtReadLength's result goes untested.
    CByteReader in(packet.first(cbPacket - 1));
    in.Skip(1);
    const BYTE nCommand = *in.ReadU8();
    DWORD nLength = 0;
    size_t cbField = 0;
    BtReadLength(in.Rest(), &nLength, &cbField);
    in.Skip(cbField);
    const std::optional<BYTE> nFixed0 = in.ReadU8(), nFixed1 = in.ReadU8(), nSub = in.ReadU8();
    if (!nFixed0 || !nFixed1 || !nSub) return BT_FRAME_SHORT;
    if (*nFixed0 != FIXED_0 || *nFixed1 != FIXED_1) return BT_FRAME_FIXED;
    pFrame->command = nCommand;
    pFrame->nLength = nLength;
    pFrame->subCommand = *nSub;
    // rest points into the caller's packet and excludes the check byte, so it stays valid only
    // while those bytes do.
    pFrame->rest = in.Rest();
    return BT_FRAME_OK;
}

BtFrameResult BtParseContinuation(std::span<const BYTE> packet, std::span<const BYTE>* pPayload)
{
    if (packet.empty()) return BT_FRAME_SHORT;
    if (packet[0] != BT_START) return BT_FRAME_START;
    // A start byte, at least one payload byte, the check.
    if (packet.size() < 3) return BT_FRAME_SHORT;
    // A continuation carries from 1 to PACKET_SIZE payload bytes.
    if (packet.size() > PACKET_SIZE + 2) return BT_FRAME_OVERSIZE;
    const std::span<const BYTE> payload = packet.subspan(1, packet.size() - 2);
    if (XorOf(payload) != packet.back()) return BT_FRAME_CHECK;
    *pPayload = payload;
    return BT_FRAME_OK;
}
