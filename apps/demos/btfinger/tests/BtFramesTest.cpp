// The finger transfer's frames: built byte for byte, read back by the peer's
// side, and every malformed, cut or overlong input refused by its code.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "btfinger/BtFrames.h"

namespace {
using Bytes = std::vector<BYTE>;

// Every packet of a message, as the sender writes them.
std::vector<Bytes> BuildMessage(BYTE nCommand, BYTE nSub, BYTE nType, const Bytes& payload)
{
    std::vector<Bytes> packets;
    BtPacket packet;
    const std::optional<size_t> cbFirst = BtBuildFirstPacket(packet, nCommand, nSub, nType, payload);
    if (!cbFirst) return packets;
    auto bytes = BtPacketBytes(packet);
    packets.emplace_back(bytes.begin(), bytes.end());
    for (size_t cbSent = *cbFirst; cbSent < payload.size();) {
        cbSent += BtBuildContinuation(packet, std::span<const BYTE>(payload).subspan(cbSent));
        bytes = BtPacketBytes(packet);
        packets.emplace_back(bytes.begin(), bytes.end());
    }
    return packets;
}

Bytes Counting(size_t cbCount)
{
    Bytes bytes(cbCount);
    for (size_t i = 0; i < cbCount; ++i) bytes[i] = BYTE(i * 7 + i / 256);
    return bytes;
}

// Seals bytes after a start byte with their XOR, as a packet ends.
Bytes Sealed(Bytes bytes)
{
    BYTE nCheck = 0;
    for (size_t i = 1; i < bytes.size(); ++i) nCheck ^= bytes[i];
    bytes.push_back(nCheck);
    return bytes;
}
}

TEST(BtFramesTest, WorkedFramesByteForByte)
{
    const struct {
        BYTE nSub, nType;
        Bytes payload;
        Bytes frame;
    } cases[] = {
        {8, 2, {}, {0x02, 0x61, 0x04, 0x01, 0x00, 0x08, 0xFD, 0x91}},   // "Missing Finger"
        {9, 0, {}, {0x02, 0x61, 0x04, 0x01, 0x00, 0x09, 0xFF, 0x92}},   // "User Cancel"
        {0, 2, {0xAA, 0xAA, 0xAA}, {0x02, 0x61, 0x07, 0x01, 0x00, 0x00, 0xFD, 0xAA, 0xAA, 0xAA, 0x30}},
        // Type 0xFF has no type byte, and L counts one byte less.
        {5, 0xFF, {0x10}, Sealed({0x02, 0x61, 0x04, 0x01, 0x00, 0x05, 0x10})},
    };
    for (const auto& c : cases) {
        const std::vector<Bytes> packets = BuildMessage(0x61, c.nSub, c.nType, c.payload);
        ASSERT_EQ(packets.size(), 1u) << int(c.nSub);
        EXPECT_EQ(packets[0], c.frame) << int(c.nSub);
    }
}

TEST(BtFramesTest, LengthFieldFormsAndTheirLimits)
{
    const struct {
        DWORD nValue;
        Bytes field;
    } cases[] = {
        {0, {0x00}},
        {124, {0x7C}},
        {127, {0x7F}},
        {128, {0xFF, 0x80, 0x00}},
        {255, {0xFF, 0xFF, 0x00}},
        {0x7FFF, {0xFF, 0xFF, 0x7F}},
        {0x8000, {0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00}},
        {40004, {0xFF, 0xFF, 0xFF, 0x44, 0x9C, 0x00, 0x00}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        BtPacket packet;
        BtPacketBegin(packet);
        EXPECT_EQ(BtPacketPutLength(packet, c.nValue), int(c.field.size())) << c.nValue;
        const auto bytes = BtPacketBytes(packet).subspan(1);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.field) << c.nValue;
        // Read back, with the bytes that follow it left alone.
        Bytes trailing = c.field;
        trailing.push_back(0x55);
        DWORD nRead = 0;
        size_t cbField = 0;
        ASSERT_EQ(BtReadLength(trailing, &nRead, &cbField), BT_FRAME_OK) << c.nValue;
        EXPECT_EQ(nRead, c.nValue);
        EXPECT_EQ(cbField, c.field.size());
        // Cut short, it is not there yet.
        for (size_t cb = 0; cb < c.field.size(); ++cb)
            EXPECT_EQ(BtReadLength(std::span<const BYTE>(c.field).first(cb), &nRead, &cbField), BT_FRAME_SHORT)
                << c.nValue << " cut to " << cb;
    }
    // Bytes in no form, or in a longer form than the value needs.
    const Bytes bad[] = {{0x80}, {0xFE, 0x00, 0x00}, {0xFF, 0x7F, 0x00}, {0xFF, 0x00, 0x80},
                         {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00}};
    for (const Bytes& field : bad) {
        DWORD nRead = 0;
        size_t cbField = 0;
        EXPECT_EQ(BtReadLength(field, &nRead, &cbField), BT_FRAME_LENGTH) << int(field[0]) << " " << field.size();
    }
}

TEST(BtFramesTest, PayloadsSplitIntoPacketsOfAtMost3072)
{
    const struct {
        size_t cbPayload;
        Bytes lengthField;
        std::vector<size_t> carried;   // payload bytes of each packet
    } cases[] = {
        {0, {0x04}, {0}},
        {120, {0x7C}, {120}},
        {124, {0xFF, 0x80, 0x00}, {124}},
        // 3072 - (4 + 3 + 1): the most a first packet with a short length holds.
        {3064, {0xFF, 0xFC, 0x0B}, {3064}},
        {3065, {0xFF, 0xFD, 0x0B}, {3064, 1}},
        {40000, {0xFF, 0xFF, 0xFF, 0x44, 0x9C, 0x00, 0x00},
         {3060, 3072, 3072, 3072, 3072, 3072, 3072, 3072, 3072, 3072, 3072, 3072, 3072, 76}},
    };
    for (const auto& c : cases) {
        const Bytes payload = Counting(c.cbPayload);
        const std::vector<Bytes> packets = BuildMessage(0x61, 0, 2, payload);
        ASSERT_EQ(packets.size(), c.carried.size()) << c.cbPayload;
        EXPECT_TRUE(std::equal(c.lengthField.begin(), c.lengthField.end(), packets[0].begin() + 2)) << c.cbPayload;

        // The peer finds each packet's size from its first bytes, checks it and
        // puts the payload back together.
        size_t cbFirst = 0;
        ASSERT_EQ(BtFirstPacketSize(std::span<const BYTE>(packets[0]).first(2 + c.lengthField.size()), &cbFirst),
                  BT_FRAME_OK);
        EXPECT_EQ(cbFirst, packets[0].size());
        BtFirstPacket frame;
        ASSERT_EQ(BtParseFirstPacket(packets[0], &frame), BT_FRAME_OK) << c.cbPayload;
        EXPECT_EQ(frame.command, 0x61);
        EXPECT_EQ(frame.nLength, DWORD(c.cbPayload + 4));
        EXPECT_EQ(frame.subCommand, 0);
        ASSERT_FALSE(frame.rest.empty());
        EXPECT_EQ(frame.rest[0], 0xFD);
        Bytes received(frame.rest.begin() + 1, frame.rest.end());
        EXPECT_EQ(received.size(), c.carried[0]);
        for (size_t i = 1; i < packets.size(); ++i) {
            EXPECT_LE(packets[i].size(), 3074u);
            EXPECT_EQ(packets[i].size(), BtContinuationSize(payload.size() - received.size())) << i;
            std::span<const BYTE> part;
            ASSERT_EQ(BtParseContinuation(packets[i], &part), BT_FRAME_OK) << i;
            EXPECT_EQ(part.size(), c.carried[i]) << i;
            received.insert(received.end(), part.begin(), part.end());
        }
        EXPECT_EQ(received, payload) << c.cbPayload;
    }
}

TEST(BtFramesTest, PacketBufferNeverOverflows)
{
    BtPacket packet;
    BtPacketBegin(packet);
    const Bytes big(3072, 0x11);
    EXPECT_TRUE(BtPacketAppend(packet, big.data(), 3071));
    // One byte left before the check: a length of three does not fit, nor
    // two bytes; one does, and then the check.
    EXPECT_EQ(BtPacketPutLength(packet, 200), 0);
    EXPECT_FALSE(BtPacketAppend(packet, big.data(), 2));
    EXPECT_EQ(packet.count, 3072u);
    EXPECT_TRUE(BtPacketAppend(packet, big.data(), 1));
    EXPECT_FALSE(BtPacketAppend(packet, big.data(), 1));
    EXPECT_TRUE(BtPacketAppend(packet, nullptr, 5));   // nothing to add
    EXPECT_TRUE(BtPacketSeal(packet));
    EXPECT_EQ(packet.count, 3074u);
    EXPECT_FALSE(BtPacketSeal(packet));

    // A payload whose L would not fit 32 bits builds nothing.
    EXPECT_EQ(BtMessageLength(0xFFFFFFFBu, 2), std::optional<DWORD>(0xFFFFFFFFu));
    EXPECT_EQ(BtMessageLength(0xFFFFFFFCu, 2), std::nullopt);
    EXPECT_EQ(BtMessageLength(0xFFFFFFFCu, 0xFF), std::optional<DWORD>(0xFFFFFFFFu));
}

TEST(BtFramesTest, MalformedCutAndOverlongPacketsAreRefused)
{
    const Bytes good = BuildMessage(0x61, 0, 2, {0xAA, 0xAA, 0xAA})[0];
    BtFirstPacket frame;
    // Every cut of a good packet is short.
    for (size_t cb = 0; cb < good.size(); ++cb)
        EXPECT_EQ(BtParseFirstPacket(std::span<const BYTE>(good).first(cb), &frame), BT_FRAME_SHORT) << cb;

    Bytes longer = good;
    longer.push_back(0x00);
    Bytes badCheck = good;
    badCheck.at(10) ^= 0x01;
    Bytes badStart = good;
    badStart[0] = 0x03;
    const struct {
        const char* pszWhat;
        Bytes packet;
        BtFrameResult expected;
    } cases[] = {
        {"one byte more than L says", longer, BT_FRAME_OVERSIZE},
        {"check", badCheck, BT_FRAME_CHECK},
        {"start", badStart, BT_FRAME_START},
        {"fixed bytes", Sealed({0x02, 0x61, 0x04, 0x01, 0x01, 0x08, 0xFD}), BT_FRAME_FIXED},
        {"L without room for the fixed bytes", Sealed({0x02, 0x61, 0x02, 0x01, 0x00}), BT_FRAME_FIXED},
        {"length in a long form", Sealed({0x02, 0x61, 0xFF, 0x04, 0x00, 0x01, 0x00, 0x08, 0xFD}), BT_FRAME_LENGTH},
        {"length byte in no form", Sealed({0x02, 0x61, 0x90, 0x01, 0x00, 0x08}), BT_FRAME_LENGTH},
    };
    for (const auto& c : cases) EXPECT_EQ(BtParseFirstPacket(c.packet, &frame), c.expected) << c.pszWhat;

    // A first packet announcing a huge L is as long as a packet can be, no more.
    size_t cbPacket = 0;
    const Bytes huge = {0x02, 0x61, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(BtFirstPacketSize(huge, &cbPacket), BT_FRAME_OK);
    EXPECT_EQ(cbPacket, 3074u);
    Bytes tooLong(3075, 0x00);
    std::copy(huge.begin(), huge.end(), tooLong.begin());
    EXPECT_EQ(BtParseFirstPacket(tooLong, &frame), BT_FRAME_OVERSIZE);

    // Continuations: start, at least one byte, the check, at most 3074 in all.
    std::span<const BYTE> part;
    EXPECT_EQ(BtParseContinuation(Bytes{}, &part), BT_FRAME_SHORT);
    EXPECT_EQ(BtParseContinuation(Bytes{0x02, 0x00}, &part), BT_FRAME_SHORT);
    EXPECT_EQ(BtParseContinuation(Sealed({0x03, 0x10}), &part), BT_FRAME_START);
    EXPECT_EQ(BtParseContinuation(Bytes{0x02, 0x10, 0x11}, &part), BT_FRAME_CHECK);
    Bytes full(3073, 0x00);
    full[0] = 0x02;
    EXPECT_EQ(BtParseContinuation(Sealed(full), &part), BT_FRAME_OK);
    EXPECT_EQ(part.size(), 3072u);
    full.push_back(0x00);
    EXPECT_EQ(BtParseContinuation(Sealed(full), &part), BT_FRAME_OVERSIZE);
}

TEST(BtFramesTest, RepliesClassified)
{
    Bytes ping7 = {0x02, 0x89, 0, 0, 0, 0, 0};
    Bytes ping14 = ping7;
    ping14.insert(ping14.end(), ping7.begin(), ping7.end());
    Bytes ackAt7 = {0x02, 0x89, 0, 0, 0, 0, 0, 0x06, 0, 0};
    Bytes startsAndOther = {0x02, 0x89, 0, 0, 0, 0, 0, 0x02, 0x33};
    const struct {
        const char* pszWhat;
        Bytes reply;
        int nResult;
        BYTE nKind;
    } cases[] = {
        {"ack", {0x06}, 0, 0x06},
        {"ack first, anything after", {0x06, 0x02, 0x89}, 0, 0x06},
        {"nothing", {}, 3, 0},
        {"short", {0x02, 0x89, 0, 0, 0, 0}, 3, 0},
        {"one ping block", ping7, 0, 0x89},
        {"seven bytes not a ping", {0x02, 0x11, 0, 0, 0, 0, 0}, 99, 0},
        {"two ping blocks", ping14, 0, 0x89},
        {"ack at the second block", ackAt7, 0, 0x06},
        {"no ack at any block", startsAndOther, 0, 0x89},
    };
    for (const auto& c : cases) {
        BYTE nKind = 0;
        EXPECT_EQ(BtParseReply(c.reply, &nKind), c.nResult) << c.pszWhat;
        EXPECT_EQ(nKind, c.nKind) << c.pszWhat;
    }
}
