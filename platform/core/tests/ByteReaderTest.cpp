/*
 * Checks the byte reader's bounds and byte orders, its BER tag and length decoding, the writer's
 * back-patching, and the overflow-checked multiply.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Checked.h"

TEST(ByteReader, ReadsEachWidthInItsOrderAndStopsAtTheEnd)
{
    const std::array<BYTE, 7> bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    CByteReader in(bytes);
    EXPECT_EQ(in.ReadU16BE(), 0x1234);
    // After 0x12 0x34 are read big-endian, the next bytes 0x56 0x78 read little-endian give
    // 0x7856.
    EXPECT_EQ(in.ReadU16LE(), 0x7856);
    EXPECT_EQ(in.ReadU32BE(), std::nullopt);  // only three left: refused, nothing consumed
    EXPECT_EQ(in.Remaining(), 3u);
    EXPECT_EQ(in.ReadU8(), 0x9A);
    // 7 − 2 − 2 − 1 leaves two bytes, so three are refused. Skip(2) then takes exactly those two,
    // which shows the failed read consumed nothing.
    EXPECT_FALSE(in.ReadBytes(3));
    EXPECT_TRUE(in.Skip(2));
    EXPECT_FALSE(in.ReadU8());
}

TEST(ByteReader, SplitCannotReadPastItsOwnEnd)
{
    const std::array<BYTE, 4> bytes{1, 2, 3, 4};
    CByteReader in(bytes);
    auto part = in.Split(2);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->ReadU16BE(), 0x0102);
    EXPECT_FALSE(part->ReadU8());
    EXPECT_EQ(in.ReadU16BE(), 0x0304);
    // Split(2) consumed the first two bytes from in and the read took the last two, so nothing is
    // left to split.
    EXPECT_FALSE(in.Split(1));
}

TEST(ByteReader, BerTagsAndLengths)
{
    // 0x5F has all five low bits set, so its tag continues into the next byte. 0x81 and 0x82
    // announce one or two length bytes (0x80 = 128, 0x01 0x00 = 256). A lone 0x5F is cut short,
    // and continuation bytes 0x81 that never clear their high bit are refused.
    const struct { std::vector<BYTE> bytes; std::optional<DWORD> tag; std::optional<size_t> length; } cases[] = {
        {{0x61, 0x05}, 0x61, 5},
        {{0x5F, 0x1F, 0x81, 0x80}, 0x5F1F, 128},
        {{0x7F, 0x61, 0x82, 0x01, 0x00}, 0x7F61, 256},
        {{0x75, 0x80}, 0x75, std::nullopt},  // indefinite length is not accepted
        {{0x5F}, std::nullopt, std::nullopt},
        {{0x5F, 0x81, 0x81, 0x81}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        CByteReader in(c.bytes);
        auto tag = in.ReadBerTag();
        EXPECT_EQ(tag, c.tag);
        if (tag) {
            EXPECT_EQ(in.ReadBerLength(), c.length);
        }
    }
}

TEST(ByteWriter, WritesBothOrdersAndPatches)
{
    CByteWriter out;
    out.WriteU16BE(0);
    out.WriteU32LE(0x01020304);
    // Overwrites the two placeholder bytes at offset 0 without changing the length.
    out.PatchU16BE(0, 0xFFA0);
    EXPECT_EQ(out.Bytes(), (std::vector<BYTE>{0xFF, 0xA0, 4, 3, 2, 1}));
}

TEST(Checked, MultiplyRefusesOverflow)
{
    size_t n = 0;
    EXPECT_TRUE(CheckedMul<size_t>(1000, 1000, n));
    EXPECT_EQ(n, 1000000u);
    // (SIZE_MAX / 2) × 3 exceeds SIZE_MAX, and 65536 × 65536 = 2^32 exceeds any 32-bit int.
    EXPECT_FALSE(CheckedMul<size_t>(SIZE_MAX / 2, 3, n));
    int m = 0;
    EXPECT_FALSE(CheckedMul(65536, 65536, m));
}
