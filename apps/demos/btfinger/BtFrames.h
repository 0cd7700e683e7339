// The frames of the Bluetooth finger transfer: the packets of a message
// (start byte, command, escaped length, fixed bytes, sub-command, type byte,
// payload, XOR check, payload carried on in continuation packets), the
// peer's replies (ACK byte, PING blocks), and the reading of packets as the
// peer sees them. No port, no thread: the sender and the tests use them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "core/WinTypes.h"

// The most bytes a packet holds between its start byte and its check byte.
constexpr size_t PACKET_SIZE = 3072;
constexpr BYTE BT_START = 0x02;
constexpr BYTE BT_ACK = 0x06;
constexpr BYTE BT_PING = 0x89;
// The type whose type byte is left out.
constexpr BYTE BT_TYPE_NONE = 0xFF;

// A packet being built: the start byte, at most PACKET_SIZE bytes, the check.
struct BtPacket {
    DWORD count = 0;
    std::array<BYTE, PACKET_SIZE + 2> bytes{};
};

// Starts a packet: the start byte alone.
void BtPacketBegin(BtPacket& packet);
// Appends the bytes; nothing when either argument is null or zero. False,
// with nothing appended, when they would not fit the packet.
bool BtPacketAppend(BtPacket& packet, const BYTE* pBytes, size_t cbCount);
// Appends the escaped length: one byte up to 127, 0xFF and 16 bits up to
// 0x7FFF, else 0xFF 0xFF 0xFF and 32 bits, low bytes first. The field's size
// (1, 3 or 7), 0 when it would not fit.
int BtPacketPutLength(BtPacket& packet, DWORD nValue);
// Appends the XOR of every byte after the start byte; false when full.
bool BtPacketSeal(BtPacket& packet);
inline std::span<const BYTE> BtPacketBytes(const BtPacket& packet)
{
    return std::span<const BYTE>(packet.bytes.data(), packet.count);
}

// The whole-message length L: the two fixed bytes, the sub-command, the type
// byte when present and the payload. Nothing when it does not fit 32 bits.
std::optional<DWORD> BtMessageLength(size_t cbPayload, BYTE nType);
// Builds the first packet of a message; the payload bytes it carries, or
// nothing when the payload is too long for any message.
std::optional<size_t> BtBuildFirstPacket(BtPacket& packet, BYTE nCommand, BYTE nSubCommand, BYTE nType,
                                         std::span<const BYTE> payload);
// Builds a continuation packet with the next payload bytes; the bytes it carries.
size_t BtBuildContinuation(BtPacket& packet, std::span<const BYTE> rest);

// Classifies what the peer sent: 0 with the kind BT_ACK or BT_PING; 3 when
// fewer than 7 bytes came and the first is not an ACK (nothing at all is
// such a reply); 99 when blocks of 7 bytes do not begin a PING.
int BtParseReply(std::span<const BYTE> reply, BYTE* pKind);

// The peer's side.
enum BtFrameResult : int {
    BT_FRAME_OK = 0,
    BT_FRAME_SHORT = 1,      // fewer bytes than the packet's fields need
    BT_FRAME_START = 2,      // not a start byte
    BT_FRAME_LENGTH = 3,     // a length field in no form of the three, or in a longer form than its value needs
    BT_FRAME_FIXED = 4,      // the fixed bytes are not 0x01 0x00, or L leaves no room for them
    BT_FRAME_CHECK = 5,      // the XOR does not match
    BT_FRAME_OVERSIZE = 6,   // more than PACKET_SIZE bytes between start and check, or more than L announced
};
struct BtFirstPacket {
    BYTE command = 0;
    DWORD nLength = 0;                // L
    BYTE subCommand = 0;
    std::span<const BYTE> rest;       // after the sub-command: the type byte when present, then payload
};
// Reads the escaped length at the start of the bytes: its value and the
// field's size (BT_FRAME_SHORT while the bytes do not hold it all).
BtFrameResult BtReadLength(std::span<const BYTE> bytes, DWORD* pnValue, size_t* pcbField);
// The size of the first packet of a message whose first bytes are these
// (start, command, length field; more may follow): BT_FRAME_SHORT while they
// do not say it yet, another code when they cannot begin a message.
BtFrameResult BtFirstPacketSize(std::span<const BYTE> head, size_t* pcbPacket);
// The size of a continuation packet while cbRemaining bytes of L are to come.
size_t BtContinuationSize(size_t cbRemaining);
// Parses exactly one packet.
BtFrameResult BtParseFirstPacket(std::span<const BYTE> packet, BtFirstPacket* pFrame);
BtFrameResult BtParseContinuation(std::span<const BYTE> packet, std::span<const BYTE>* pPayload);
