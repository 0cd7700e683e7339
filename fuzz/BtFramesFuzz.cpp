// The finger transfer's frames: any bytes as a peer's reply, as a length
// field, as a packet and as a stream of packets the peer reads; and any
// payload built into packets and read back unchanged.
#include <cstdint>
#include <span>
#include <vector>

#include "btfinger/BtFrames.h"

namespace {
// A stream read the way the peer reads it: the first packet found by its
// size, then continuations while L has bytes to come.
void ReadStream(std::span<const BYTE> stream)
{
    // The first packet's size comes from the stream itself. A size larger than the bytes present
    // means a cut stream, which is dropped quietly.
    size_t cbPacket = 0;
    if (BtFirstPacketSize(stream, &cbPacket) != BT_FRAME_OK || cbPacket > stream.size()) return;
    BtFirstPacket frame;
    if (BtParseFirstPacket(stream.first(cbPacket), &frame) != BT_FRAME_OK) return;
    // nLength counts 3 bytes beyond the data, so the first packet may not carry more than nLength
    // - 3. The rest must then come in continuations.
    if (frame.rest.size() + 3 > frame.nLength) __builtin_trap();
    size_t cbRemaining = frame.nLength - 3 - frame.rest.size();
    stream = stream.subspan(cbPacket);
    while (cbRemaining > 0) {
        // Each continuation's size follows from how many bytes are still owed, exactly as the peer
        // computes it.
        const size_t cbNext = BtContinuationSize(cbRemaining);
        if (cbNext > stream.size()) return;
        std::span<const BYTE> part;
        if (BtParseContinuation(stream.first(cbNext), &part) != BT_FRAME_OK) return;
        // A continuation never yields more than remains, so cbRemaining cannot wrap below zero.
        if (part.size() > cbRemaining) __builtin_trap();
        cbRemaining -= part.size();
        stream = stream.subspan(cbNext);
    }
}

// The input's first byte is the sub-command and its second is the type; the rest is the payload.
// Whatever is built must parse back to the same payload and use up the stream exactly.
void RoundTrip(std::span<const BYTE> input)
{
    if (input.size() < 3) return;
    const BYTE nSub = input[0], nType = input[1];
    const std::span<const BYTE> payload = input.subspan(2);
    std::vector<BYTE> stream;
    BtPacket packet;
    // Returns how many payload bytes fit in the first packet; building must succeed for any
    // payload.
    const std::optional<size_t> cbFirst = BtBuildFirstPacket(packet, 0x61, nSub, nType, payload);
    if (!cbFirst) __builtin_trap();
    auto bytes = BtPacketBytes(packet);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    // Each continuation reports how many more bytes it took, until the whole payload is sent.
    for (size_t cbSent = *cbFirst; cbSent < payload.size();) {
        cbSent += BtBuildContinuation(packet, payload.subspan(cbSent));
        bytes = BtPacketBytes(packet);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    size_t cbPacket = 0;
    BtFirstPacket frame;
    if (BtFirstPacketSize(stream, &cbPacket) != BT_FRAME_OK ||
        BtParseFirstPacket(std::span<const BYTE>(stream).first(cbPacket), &frame) != BT_FRAME_OK)
        __builtin_trap();
    // A type byte is sent only for types other than BT_TYPE_NONE. For example, a 10-byte payload
    // with a type gives nLength 10 + 3 + 1 = 14.
    const size_t cbTypeByte = nType == BT_TYPE_NONE ? 0 : 1;
    if (frame.subCommand != nSub || frame.nLength != payload.size() + 3 + cbTypeByte) __builtin_trap();
    // The type byte leads the first packet's rest, so it is skipped to leave only payload bytes.
    std::vector<BYTE> received(frame.rest.begin() + long(cbTypeByte), frame.rest.end());
    size_t cbAt = cbPacket;
    while (received.size() < payload.size()) {
        const size_t cbNext = BtContinuationSize(payload.size() - received.size());
        std::span<const BYTE> part;
        if (cbAt + cbNext > stream.size() ||
            BtParseContinuation(std::span<const BYTE>(stream).subspan(cbAt, cbNext), &part) != BT_FRAME_OK)
            __builtin_trap();
        received.insert(received.end(), part.begin(), part.end());
        cbAt += cbNext;
    }
    // A stream longer than what was read back, or any changed byte, fails the round trip.
    if (cbAt != stream.size() || !std::equal(received.begin(), received.end(), payload.begin(), payload.end()))
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::span<const BYTE> input(pData, cbData);
    BYTE nKind = 0;
    (void)BtParseReply(input, &nKind);
    DWORD nLength = 0;
    size_t cbField = 0;
    // A length field that parses may never claim more bytes than the input holds.
    if (BtReadLength(input, &nLength, &cbField) == BT_FRAME_OK && cbField > input.size()) __builtin_trap();
    BtFirstPacket frame;
    (void)BtParseFirstPacket(input, &frame);
    std::span<const BYTE> part;
    (void)BtParseContinuation(input, &part);
    ReadStream(input);
    RoundTrip(input);
    return 0;
}
