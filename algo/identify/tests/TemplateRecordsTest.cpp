// Record layouts byte by byte, parameters by resolution, and the checked
// template reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "StageFixtures.h"
#include "TemplateFixtures.h"
#include "TemplateRecords.h"

namespace {

// Pins the byte layouts written by WriteMntRecord, WriteMntCompactRecord and WriteMntRecord992. It
// also covers the values MntDeriveParams and MntGridFor derive from resolution, the bounds
// ReadMntTemplate holds stored records to, and the sizes and resolutions ExtractMinutiae accepts.
// LE16 reads a little-endian signed 16-bit field. ListOf builds a list with fixed header values,
// so the first eight record bytes can be checked against them. Writers take MntMinutiaList
// entries, and readers take records built with MakeRecord.
int LE16(const BYTE* p) { return int16_t(p[0] | (p[1] << 8)); }

MntMinutiaList ListOf(const std::vector<MntMinutia>& entries)
{
    MntMinutiaList list;
    list.head[0] = 200;
    list.head[1] = 256;
    list.head[2] = 126;
    list.head[3] = 4;
    for (size_t i = 0; i < entries.size(); ++i) list.entries[i] = entries[i];
    list.count = int16_t(entries.size());
    return list;
}

}  // namespace

TEST(TemplateRecords, ParametersFollowTheResolution)
{
    // At 500 dpi the scale is 1024, and other resolutions scale in proportion. For 400 dpi, 400 x
    // 1024 / 500 = 819.2 truncates to 819, and the inverse is 1024 x 500 / 400 = 1280.
    const struct { int nDpi, scale, invScale, coarse, block, limitA, limitB; } cases[] = {
        { 500, 1024, 1024, 48, 12, 0, 10 },
        { 250, 512, 2048, 24, 6, 50, 20 },
        { 400, 819, 1280, 38, 10, 14, 12 },
        { 200, 409, 2560, 19, 6, 50, 20 },
    };
    for (const auto& c : cases) {
        const MntParams p = MntDeriveParams(c.nDpi);
        EXPECT_EQ(p.scale, c.scale) << c.nDpi;
        EXPECT_EQ(p.invScale, c.invScale) << c.nDpi;
        EXPECT_EQ(p.coarseSize, c.coarse) << c.nDpi;
        EXPECT_EQ(p.blockSize, c.block) << c.nDpi;
        EXPECT_EQ(p.limitA, c.limitA) << c.nDpi;
        EXPECT_EQ(p.limitB, c.limitB) << c.nDpi;
    }
    // 388 / 12 gives 32 blocks with 4 pixels left over, and 374 / 12 gives 31 with 2 left over.
    // Half of each leftover becomes the offset: 2 and 1.
    const MntBlockGrid grid = MntGridFor(388, 374, 12);
    EXPECT_EQ(grid.blockCols, 32);
    EXPECT_EQ(grid.blockRows, 31);
    EXPECT_EQ(grid.offsetX, 2);
    EXPECT_EQ(grid.offsetY, 1);
}

TEST(TemplateRecords, RecordLayoutByteByByte)
{
    const MntMinutiaList list = ListOf({
        { 10, 20, 0, 3, 0 },
        { 511, 300, 180, 11, 0 },
        { 77, 77, 77, 5, 1 },  // dropped: never written
        { 5, 6, 300, 0, 0 },
        { 40, 41, 359, 20, 0 },
    });
    std::array<BYTE, MNT_RECORD_SIZE> record;
    record.fill(0xA5);
    std::array<BYTE, 16> histogram{};
    ASSERT_EQ(WriteMntRecord(list, MntDeriveParams(500), record, histogram, 0), 4);
    EXPECT_EQ(LE16(&record[0]), 200);
    EXPECT_EQ(LE16(&record[2]), 256);
    EXPECT_EQ(LE16(&record[4]), 126);
    EXPECT_EQ(LE16(&record[6]), 4);
    // Degrees become 504 steps with a half turn added: (deg + 180) x 504 / 360 mod 504. So 0 gives
    // 252, 180 gives 0, 300 gives 672 - 504 = 168, and 359 gives 754.6, truncated to 754, minus
    // 504 = 250.
    const struct { int row, col, dir, quality; } expected[] = {
        { 10, 20, 252, 3 }, { 511, 300, 0, 11 }, { 5, 6, 168, 0 }, { 40, 41, 250, 20 } };
    for (size_t i = 0; i < 4; ++i) {
        // From byte 8, each minutia takes 8 bytes: row, column and direction as 16-bit fields,
        // then the quality byte and a zero pad byte.
        const BYTE* e = &record[8 + 8 * i];
        EXPECT_EQ(LE16(e), expected[i].row) << i;
        EXPECT_EQ(LE16(e + 2), expected[i].col) << i;
        EXPECT_EQ(LE16(e + 4), expected[i].dir) << i;
        EXPECT_EQ(e[6], expected[i].quality) << i;
        EXPECT_EQ(e[7], 0) << i;
    }
    for (size_t i = 8 + 8 * 4; i < 1020; ++i) ASSERT_EQ(record[i], 0) << i;
    EXPECT_EQ(LE16(&record[1020]), 4);
    EXPECT_EQ(record[1022], 0);
    EXPECT_EQ(record[1023], 0);
    EXPECT_EQ(histogram[3], 1);
    EXPECT_EQ(histogram[11], 1);
    EXPECT_EQ(histogram[0], 1);
    EXPECT_EQ(histogram[15], 1);  // qualities from 15 up count in the last entry

    // Positions are brought to 500 dpi.
    std::array<BYTE, MNT_RECORD_SIZE> half{};
    WriteMntRecord(list, MntDeriveParams(250), half, histogram, 0);
    EXPECT_EQ(LE16(&half[8]), 20);
    EXPECT_EQ(LE16(&half[10]), 40);
}

TEST(TemplateRecords, AtMost126OrTheLimitInListOrder)
{
    std::vector<MntMinutia> many;
    for (int i = 0; i < 150; ++i) many.push_back({ int16_t(i + 1), 5, 0, 0, 0 });
    const MntMinutiaList list = ListOf(many);
    std::array<BYTE, MNT_RECORD_SIZE> record{};
    std::array<BYTE, 16> histogram{};
    EXPECT_EQ(WriteMntRecord(list, MntDeriveParams(500), record, histogram, 0), 126);
    EXPECT_EQ(LE16(&record[8 + 8 * 125]), 126);
    EXPECT_EQ(LE16(&record[1020]), 126);
    // A nonzero last argument caps the count at 5. Slot 5, written by the previous call, reads 0
    // again, so the writer clears what it does not fill.
    EXPECT_EQ(WriteMntRecord(list, MntDeriveParams(500), record, histogram, 5), 5);
    EXPECT_EQ(LE16(&record[8 + 8 * 5]), 0);
}

TEST(TemplateRecords, CompactRecordPacksHalvedValues)
{
    const MntMinutiaList list = ListOf({ { 10, 21, 0, 3, 0 }, { 100, 50, 270, 7, 1 } });
    std::vector<BYTE> out(12, 0xEE);
    ASSERT_EQ(WriteMntCompactRecord(list, MntDeriveParams(500), 300, 400, out, 0), 2);
    EXPECT_EQ(out[0], 400 / 3);
    EXPECT_EQ(out[1], 0xEE);  // left as it was
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(out[3], 2);
    const BYTE expected[] = { 11, 5, 126, 3, 25, 50, 63, 7 };  // col, row, direction, quality
    // Values are halved: column 21 becomes 11 and row 10 becomes 5. Direction 0 degrees is 252
    // steps, stored as 126; 270 degrees is 630 mod 504 = 126 steps, stored as 63.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(out[4 + i], expected[i]) << i;
    // Two entries need 4 + 2 x 4 = 12 bytes, so with 11 bytes the writer returns -1.
    EXPECT_EQ(WriteMntCompactRecord(list, MntDeriveParams(500), 300, 400, std::span(out).first(11), 0), -1);
}

TEST(TemplateRecords, Record992GroupsMinutiaeByTheirHighBits)
{
    // Per the entry comments, bit 8 of the row adds 4 to the group, of the column 2, of the
    // direction 1. So row 300 with direction 260 gives group 5, and column 400 gives group 2.
    const TestRecord record = MakeRecord({
        { 300, 10, 260, 5 },  // group 4 + 1 = 5
        { 10, 20, 30, 1 },    // group 0
        { 20, 400, 10, 2 },   // group 2
        { 30, 40, 300, 15 },  // group 1
        { 40, 50, 60, 4 },    // group 0
    });
    MntCoreDelta none;
    none.Clear();
    std::array<BYTE, MNT_RECORD992_SIZE> out{};
    WriteMntRecord992(record, none, out);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0);
    EXPECT_EQ(out[6], 4);
    EXPECT_EQ(out[10], 4);
    EXPECT_EQ(out[13], 4);
    EXPECT_EQ(out[16], 4);
    for (size_t i = 17; i <= 21; ++i) EXPECT_EQ(out[i], 50);
    for (size_t i = 24; i <= 535; ++i) ASSERT_EQ(out[i], 255);
    // Running totals through groups 0 to 7, which hold 2, 1, 1, 0, 0, 1, 0 and 0 minutiae.
    const BYTE cumulative[8] = { 2, 3, 4, 4, 4, 5, 5, 5 };
    for (size_t g = 0; g < 8; ++g) EXPECT_EQ(out[539 + g], cumulative[g]) << g;
    const BYTE triples[] = { 10, 20, 30, 40, 50, 60, 30, 40, 48, 20, 144, 10, 44, 10, 8 };
    for (size_t i = 0; i < std::size(triples); ++i) EXPECT_EQ(out[547 + i], triples[i]) << i;
    // Qualities are packed two to a byte in group order, the first in the low nibble. Group 0
    // gives 1 and 4, then come 15 and 2, and 5 sits alone.
    EXPECT_EQ(out[925], 1 | (4 << 4));
    EXPECT_EQ(out[926], 15 | (2 << 4));
    EXPECT_EQ(out[927], 5);
    EXPECT_EQ(out[988], 0x41);
    EXPECT_EQ(out[989], 0x40);
    EXPECT_EQ(out[990], 0);
    unsigned nSum = 0;
    for (size_t i = 0; i <= 990; ++i) nSum += out[i];
    EXPECT_EQ(out[991], nSum & 0xFF);
}

TEST(TemplateRecords, ReaderHoldsCountsAndDirectionsToTheFormat)
{
    const std::vector<TestMinutia> m = RandomMinutiae(10, 4);
    MntTemplateView view;
    // No extraction writes a count beyond 126: such a record is refused.
    const struct { int nStored, nRead; } cases[] = { { 32767, -1 }, { 127, -1 }, { -5, -1 }, { 126, 126 }, { 7, 7 }, { 0, 0 } };
    for (const auto& c : cases) {
        const TestRecord r = MakeRecord(m, c.nStored);
        EXPECT_EQ(ReadMntTemplate(r, false, view), c.nRead >= 0) << c.nStored;
        EXPECT_EQ(view.count, std::max(c.nRead, 0)) << c.nStored;
    }
    TestRecord r = MakeRecord(m);
    // Directions outside 0 to 503 wrap on reading: 600 reads as 96 and -10 as 494.
    PutLE16(r, 12, 600);
    PutLE16(r, 20, -10);
    ASSERT_TRUE(ReadMntTemplate(r, false, view));
    EXPECT_EQ(view.dir[0], 96);
    EXPECT_EQ(view.dir[1], 494);
    EXPECT_FALSE(ReadMntTemplate(std::span(r).first(1000), false, view));

    // Compact records: a count above 126 reads as 126, but the bytes must
    // hold every minutia read.
    auto compact = [](int nCountByte, int nHeld) {
        std::vector<BYTE> out(4 * size_t(nHeld + 1), 0);
        out[3] = BYTE(nCountByte);
        for (int k = 0; k < nHeld; ++k) {
            out[4 + 4 * size_t(k)] = BYTE(10 + k);      // column / 2
            out[5 + 4 * size_t(k)] = BYTE(20 + k);      // row / 2
            out[6 + 4 * size_t(k)] = BYTE(250 + k % 6);  // direction / 2: 502 and above wrap
            out[7 + 4 * size_t(k)] = BYTE(k % 12);
        }
        return out;
    };
    // A count byte above 126 reads as 126 only when the bytes hold 126 minutiae. A count needing
    // more minutiae than the bytes hold is refused (100 of 2, 3 of 2), while held entries past the
    // count are ignored.
    const struct { int nCountByte, nHeld, nRead; } compactCases[] = {
        { 2, 2, 2 }, { 2, 5, 2 }, { 0, 0, 0 }, { 126, 126, 126 }, { 127, 126, 126 }, { 255, 130, 126 },
        { 100, 2, -1 }, { 127, 125, -1 }, { 3, 2, -1 },
    };
    for (const auto& c : compactCases) {
        const std::vector<BYTE> bytes = compact(c.nCountByte, c.nHeld);
        EXPECT_EQ(ReadMntTemplate(bytes, true, view), c.nRead >= 0) << c.nCountByte << " of " << c.nHeld;
        EXPECT_EQ(view.count, std::max(c.nRead, 0)) << c.nCountByte << " of " << c.nHeld;
    }
    ASSERT_TRUE(ReadMntTemplate(compact(2, 2), true, view));
    // Stored halves are doubled on reading: row byte 21 gives 42, column 11 gives 22 and direction
    // 251 gives 502.
    EXPECT_EQ(view.row[1], 42);
    EXPECT_EQ(view.col[1], 22);
    EXPECT_EQ(view.dir[1], 502);
    EXPECT_EQ(view.quality[1], 1);
    ASSERT_TRUE(ReadMntTemplate(compact(4, 4), true, view));
    EXPECT_EQ(view.dir[2], 0);  // 2 x 252 wraps
    EXPECT_EQ(view.dir[3], 2);
    EXPECT_FALSE(ReadMntTemplate(std::vector<BYTE>{ 0, 0, 0 }, true, view));
}

TEST(TemplateRecords, WorkingSizeLimits)
{
    const struct { int W, H, nDpi, nExpected; } cases[] = {
        { 50, 50, 500, 0 }, { 49, 50, 500, -1 }, { 50, 49, 500, -1 }, { 512, 512, 500, 0 },
        { 100, 100, 199, -1 }, { 100, 100, 501, -1 }, { 100, 100, 0, 0 }, { 100, 100, 250, 0 },
    };
    for (const auto& c : cases) {
        MntImgHeader header{ c.W, c.H, c.nDpi };
        MntOptions options;
        std::array<BYTE, MNT_RECORD_SIZE> out{};
        std::array<BYTE, 16> histogram{};
        int32_t info[3] = {};
        const int n = ExtractMinutiae(header, std::vector<BYTE>(size_t(c.W * c.H), 128), out, histogram, info, options);
        EXPECT_EQ(n < 0 ? -1 : 0, c.nExpected) << c.W << "x" << c.H << " at " << c.nDpi;
        // On success the header is rewritten as 8-bit 'U' at 500 dpi, and options.written reports
        // the full 1024-byte record.
        if (n >= 0) {
            EXPECT_EQ(header.kind, 'U');
            EXPECT_EQ(header.bitsPerPixel, 8);
            EXPECT_EQ(header.nDpi, 500);
            EXPECT_EQ(options.written, 1024);
        }
    }
}
