// The extended template: the block maps' code, the layout the encoder
// writes, its refusals and its shortening to a length asked for, the
// selection from an extraction, and real extractions read back and matched.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "EncodedTemplate.h"
#include "FixedPoint.h"
#include "GreyImage.h"
#include "MapCode.h"
#include "Matcher.h"
#include "StageFixtures.h"
#include "TemplateFixtures.h"

namespace {

// Big-endian 16-bit field.
int BE16(const std::vector<BYTE>& t, size_t at) { return t[at] << 8 | t[at + 1]; }

// Fails the test if the encoder reports anything but a positive size.
std::vector<BYTE> Coded(const std::vector<BYTE>& cells)
{
    std::vector<BYTE> out;
    EXPECT_GT(EncodeBlockMap(cells, out), 0);
    return out;
}

// Also requires that the reader used every byte, so trailing bytes count as a failure.
bool Decodes(const std::vector<BYTE>& coded, std::vector<BYTE>& cells)
{
    CByteReader reader(coded);
    return DecodeBlockMap(reader, cells) && reader.AtEnd();
}

// A 120 x 96 working image at 500 dpi: a 10 x 8 block grid whose levels and
// directions vary by block, a skeleton of upright ridge lines every 8
// columns, and a few minutiae.
struct Inputs {
    std::vector<BYTE> levels;
    std::vector<BYTE> directions;
    std::vector<BYTE> skeleton;
    std::vector<MntNewMinutia> minutiae;
    MntCoreDelta coreDelta;
    MntNewData data;

    Inputs()
    {
        data.W = 96;
        data.H = 120;
        data.params = MntDeriveParams(500);
        data.grid = MntGridFor(data.W, data.H, data.params.blockSize);
        for (int b = 0; b < data.grid.blockRows * data.grid.blockCols; ++b) {
            // Every third block gets level 15, and the others b % 7.
            levels.push_back(BYTE(b % 3 == 0 ? 15 : b % 7));
            // Every fifth block has no direction. The others are spread over 0..251.
            directions.push_back(BYTE(b % 5 == 0 ? MNT_NO_DIRECTION : (b * 37) % 252));
        }
        // 0x80 is background and 0x81 marks the ridge columns 4, 12, ..., 92, which the ridge
        // counts below are worked from.
        skeleton.assign(size_t(data.W * data.H), 0x80);
        for (int y = 0; y < data.H; ++y)
            for (int x = 4; x < data.W; x += 8) skeleton[size_t(y * data.W + x)] = 0x81;
        // Row, column, direction and level. Levels 8 and 11 come out doubtful in the layout test
        // below, while levels 0, 3 and 6 do not.
        minutiae = { { 20, 10, 100, 0 }, { 20, 50, 300, 8 }, { 60, 30, 0, 3 }, { 100, 90, 503, 11 }, { 110, 5, 252, 6 } };
        coreDelta.Clear();
        coreDelta.values[0] = 40;  // a core of type 1 at (40, 50), direction 123
        coreDelta.values[1] = 50;
        coreDelta.values[2] = 123;
        coreDelta.values[3] = 1;
        data.tgm = std::span<const MntNewMinutia>(minutiae);
        data.coreDelta = &coreDelta;
        data.qtyMap = std::span<const BYTE>(levels);
        data.dirMap = std::span<const BYTE>(directions);
        data.thin = std::span<const BYTE>(skeleton);
        data.areaMeasured = 70;
        data.areaGood = 5000;  // beyond what the form holds: 4095
    }
};

constexpr int ALL_SECTIONS =
    MNT_ENCODE_CORE_DELTA | MNT_ENCODE_QUALITY_MAP | MNT_ENCODE_DIRECTION_MAP | MNT_ENCODE_RIDGE_COUNTS;

// The template written, cut to the length it gives, or empty on failure.
std::vector<BYTE> Encode(const MntNewData& data, int nForm, std::string* pError = nullptr)
{
    // Filled with 0xA5 so that bytes the encoder leaves untouched are recognisable.
    std::vector<BYTE> out(MNT_ENCODED_MAX_SIZE, 0xA5);
    char szError[128];
    // Filled with 'x' so that a matching message shows the encoder wrote it.
    std::memset(szError, 'x', sizeof(szError));
    const int n = EncodeNewData(data, nForm, out, szError);
    if (pError != nullptr) *pError = szError;
    // Success returns the form number itself, and the only failure accepted is -1.
    if (n != MntEncodedFormNumber(nForm)) {
        EXPECT_EQ(n, -1);
        return {};
    }
    // Cut to the length the template records in its first two bytes.
    out.resize(size_t(BE16(out, 0)));
    return out;
}

}  // namespace

TEST(MapCode, MapsComeBackWhole)
{
    std::mt19937 random(5);
    std::vector<BYTE> skewed(64 * 64);
    // Geometric counts capped at 15 leave a few levels very common, for a short code.
    for (BYTE& v : skewed) v = BYTE(std::min<int>(std::geometric_distribution<int>(0.3)(random), 15));
    std::vector<BYTE> everyValue(64 * 64);
    // Multiplying by 7, an odd number, modulo 256 hits every byte value, so the table holds all
    // 256 values.
    for (size_t i = 0; i < everyValue.size(); ++i) everyValue[i] = BYTE(i * 7 % 256);
    // Counts 1, 1, 2, 3, 5, ...: the deepest code 4096 cells can need.
    std::vector<BYTE> fibonacci;
    // a and b step through 1, 1, 2, 3, 5, ... and value v is repeated a times. The 16 counts sum
    // to 2583, and the remaining cells take 200.
    for (size_t v = 0, a = 1, b = 1; v < 16; ++v) {
        fibonacci.insert(fibonacci.end(), a, BYTE(v));
        b = a + b;
        a = b - a;
    }
    fibonacci.resize(64 * 64, 200);
    const struct {
        const char* pszName;
        std::vector<BYTE> cells;
        size_t cbMost;
    } cases[] = {
        { "one cell", { 9 }, 5 },
        { "one value", std::vector<BYTE>(4096, 14), 5 },  // table and an empty stream
        { "two values", { 1, 0, 0, 1, 1, 1, 0, 0, 1 }, 10 },
        { "skewed levels", skewed, 4096 },
        { "every value", everyValue, 4096 + 515 },
        { "fibonacci counts", fibonacci, 4096 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::vector<BYTE> coded = Coded(c.cells);
        EXPECT_LE(coded.size(), c.cbMost);
        std::vector<BYTE> back(c.cells.size(), 0xA5);
        ASSERT_TRUE(Decodes(coded, back));
        EXPECT_EQ(back, c.cells);
        // coded[0] is the number of values less one. Table pairs follow as value and code length,
        // so coded[2 + 2i] is the i-th length.
        for (size_t i = 0; i < size_t(coded[0]) + 1; ++i) EXPECT_LE(coded[2 + 2 * i], MNT_MAP_CODE_MAX_BITS);
    }
    std::vector<BYTE> out;
    // An empty map gives -1, more than 64 x 64 cells gives -2, and either way nothing is written
    // out.
    EXPECT_EQ(EncodeBlockMap({}, out), -1);
    EXPECT_EQ(EncodeBlockMap(std::vector<BYTE>(64 * 64 + 1, 0), out), -2);
    EXPECT_TRUE(out.empty());
}

TEST(MapCode, MalformedCodesAreRefused)
{
    // Values 3, 5, 7 with lengths 1, 2, 2: codes 0, 10, 11.
    const std::vector<BYTE> cells = { 3, 5, 7, 3 };
    // Table {count - 1, value, length, ...}, then a 16-bit stream length of 1. The bits 0, 10, 11,
    // 0 fill out to 01011000, which is 0x58.
    const std::vector<BYTE> good = { 2, 3, 1, 5, 2, 7, 2, 0, 1, 0x58 };  // 0 10 11 0, filled with zero bits
    ASSERT_EQ(Coded(cells), good);
    std::vector<BYTE> back(4);
    ASSERT_TRUE(Decodes(good, back));
    // Copy of the good code with one byte changed.
    auto edited = [&](size_t at, BYTE v) {
        std::vector<BYTE> b = good;
        b[at] = v;
        return b;
    };
    const struct {
        const char* pszName;
        std::vector<BYTE> coded;
    } cases[] = {
        { "values not ascending", edited(3, 3) },
        { "a length of 0", edited(2, 0) },
        { "a length of 16", edited(4, 16) },
        { "an incomplete code", edited(2, 2) },
        { "an over-full code", edited(4, 1) },
        { "stream too short for its cells", { 2, 3, 1, 5, 2, 7, 2, 0, 0 } },
        { "a byte beyond the last cell", { 2, 3, 1, 5, 2, 7, 2, 0, 2, 0x58, 0 } },
        { "fill bits set", edited(9, 0x59) },
        { "stream length past the end", edited(8, 9) },
        { "table cut short", { 2, 3, 1, 5 } },
        { "one value with a length", { 0, 3, 1, 0, 0 } },
        { "one value with a stream", { 0, 3, 0, 0, 1, 0 } },
        { "nothing", {} },
    };
    // Each case must fail the decode or leave bytes unread.
    for (const auto& c : cases) {
        std::vector<BYTE> cellsBack(4);
        EXPECT_FALSE(Decodes(c.coded, cellsBack)) << c.pszName;
    }
}

TEST(EncodedTemplate, LayoutByteByByte)
{
    const Inputs in;
    // A length of 0 asks for the template's own natural length.
    const std::vector<BYTE> t = Encode(in.data, MntEncodedForm(MNT_ENCODE_CORE_DELTA | MNT_ENCODE_RIDGE_COUNTS, 0));
    ASSERT_FALSE(t.empty());
    // Head: length, width and height at 500 dpi, block size, sum.
    EXPECT_EQ(BE16(t, 0), int(t.size()));
    EXPECT_EQ(BE16(t, 2), 96);
    EXPECT_EQ(BE16(t, 4), 120);
    EXPECT_EQ(t[6], 12);
    EXPECT_EQ(t[7], 12);
    unsigned nSum = 0;
    // The sum byte is the low byte of the sum of every other byte.
    for (size_t i = 0; i < t.size(); ++i) nSum += i == 8 ? 0 : t[i];
    EXPECT_EQ(t[8], nSum & 0xFF);
    // Core and delta section: the core, the empty second core, two empty deltas.
    const std::vector<BYTE> coreDelta = { 16, 1, 0, 40, 0, 50, 0, 123, 4, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0 };
    EXPECT_EQ(std::vector<BYTE>(t.begin() + 9, t.begin() + 34), coreDelta);
    // Area figures (the second held to 4095), the map tag, no maps.
    EXPECT_EQ(BE16(t, 34), 70);
    EXPECT_EQ(BE16(t, 36), 4095);
    EXPECT_EQ(t[38], 17);
    EXPECT_EQ(t[39], 0);
    // Five minutiae with ridge counts.
    EXPECT_EQ(t[40], 0x80 | 5);
    // Each minutia takes 12 bytes: a 32-bit word, then four neighbour and ridge-count pairs.
    ASSERT_EQ(t.size(), 41 + 5 * 12u);
    const struct { int row, col, dir; bool bDoubtful; int neighbours[4], ridges[4]; } expected[] = {
        // Nearest first (the earlier on a tie); the ridges every 8 columns
        // from column 4 that lie strictly between the two.
        { 20, 10, 100, false, { 2, 3, 5, 4 }, { 5, 3, 0, 10 } },
        { 20, 50, 300, true, { 1, 3, 4, 5 }, { 5, 2, 5, 5 } },
        { 60, 30, 0, false, { 1, 2, 5, 4 }, { 3, 2, 3, 7 } },
        { 100, 90, 503, true, { 3, 5, 2, 1 }, { 7, 10, 5, 10 } },
        { 110, 5, 252, false, { 3, 4, 1, 2 }, { 3, 10, 0, 5 } },
    };
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const size_t at = 41 + 12 * k;
        // Row in the top 11 bits, then an 11-bit column, a 9-bit direction and the doubtful flag
        // in the lowest bit.
        const uint32_t nWord = uint32_t(t[at]) << 24 | uint32_t(t[at + 1]) << 16 | uint32_t(t[at + 2]) << 8 | t[at + 3];
        EXPECT_EQ(int(nWord >> 21), expected[k].row);
        EXPECT_EQ(int((nWord >> 10) & 0x7FF), expected[k].col);
        EXPECT_EQ(int((nWord >> 1) & 0x1FF), expected[k].dir);
        EXPECT_EQ((nWord & 1) != 0, expected[k].bDoubtful);
        for (size_t n = 0; n < 4; ++n) {
            EXPECT_EQ(t[at + 4 + 2 * n], expected[k].neighbours[n]) << n;
            EXPECT_EQ(t[at + 5 + 2 * n], expected[k].ridges[n]) << n;
        }
    }

    // A longer length asked for: the same content, then 13 x the position.
    const std::vector<BYTE> padded =
        Encode(in.data, MntEncodedForm(MNT_ENCODE_CORE_DELTA | MNT_ENCODE_RIDGE_COUNTS, 200));
    ASSERT_EQ(padded.size(), 200u);
    // The comparison starts at byte 9 because the length and the sum in the head change with the
    // padding.
    EXPECT_TRUE(std::equal(t.begin() + 9, t.end(), padded.begin() + 9));
    // The fill byte at position i is 13 * i, taken modulo 256.
    for (size_t i = t.size(); i < 200; ++i) ASSERT_EQ(padded[i], BYTE(13 * i)) << i;
    MntEncodedTemplate back;
    ASSERT_TRUE(ReadEncodedTemplate(padded, back));
    EXPECT_EQ(back.length, 200);
    EXPECT_EQ(back.minutiae.count, 5);
    EXPECT_TRUE(back.hasCoreDelta);
    EXPECT_EQ(back.coreDelta.values[2], 123);
}

TEST(EncodedTemplate, MapsAtFiveHundredDpiAndHalved)
{
    const Inputs in;
    // Maps only: the core and delta section is absent when read back.
    const int nForm = MntEncodedForm(MNT_ENCODE_QUALITY_MAP | MNT_ENCODE_DIRECTION_MAP, 0);
    MntEncodedTemplate back;
    ASSERT_TRUE(ReadEncodedTemplate(Encode(in.data, nForm), back));
    EXPECT_FALSE(back.hasCoreDelta);
    EXPECT_EQ(back.mapBlock, 12);
    ASSERT_EQ(back.mapRows, 10);
    ASSERT_EQ(back.mapCols, 8);
    EXPECT_EQ(back.qualityMap, in.levels);  // at 500 dpi the grid is the map's
    EXPECT_EQ(back.directionMap, in.directions);

    // The same area at 250 dpi: half the blocks of half the size, each
    // working block covering a 2 x 2 square of the map.
    Inputs low;
    low.data.W = 48;
    low.data.H = 60;
    low.data.params = MntDeriveParams(250);
    low.data.grid = MntGridFor(48, 60, low.data.params.blockSize);
    ASSERT_TRUE(ReadEncodedTemplate(Encode(low.data, nForm), back));
    ASSERT_EQ(back.mapRows, 10);
    ASSERT_EQ(back.mapCols, 8);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(back.qualityMap[size_t(r * 8 + c)], low.levels[size_t(r * 8 + c)]) << r << "," << c;

    // Halved: levels averaged over 2 x 2, directions as doubled angles
    // (1 and 251 average to 0, not to 126), blocks without one left out.
    Inputs small;
    // A 24 x 24 image with 12-pixel blocks gives a 2 x 2 grid, which halves to one block.
    small.data.W = small.data.H = 24;
    small.data.grid = MntGridFor(24, 24, 12);
    small.levels = { 0, 3, 4, 6 };
    small.directions = { 1, 255, 251, 255 };
    small.data.qtyMap = std::span<const BYTE>(small.levels);
    small.data.dirMap = std::span<const BYTE>(small.directions);
    const std::vector<BYTE> full = Encode(small.data, nForm);
    // One byte under the full length is enough to make the encoder halve the maps to 24-pixel
    // blocks.
    ASSERT_TRUE(ReadEncodedTemplate(Encode(small.data, nForm | int((full.size() - 1) << 8)), back));
    EXPECT_EQ(back.mapBlock, 24);
    ASSERT_EQ(back.qualityMap.size(), 1u);
    EXPECT_EQ(back.qualityMap[0], 3);  // 13 / 4 rounded
    EXPECT_EQ(back.directionMap[0], 0);
}

TEST(EncodedTemplate, ShortLengthsDropSectionsThenTheLeastReliableMinutiae)
{
    const Inputs in;
    const int nAll = MntEncodedForm(ALL_SECTIONS, 0);
    // The natural length with every section, which the shorter lengths below are measured against.
    const size_t cbFull = Encode(in.data, nAll).size();
    // Each length asked for, and what the template then holds.
    struct Held {
        bool bHalved, bDirection, bQuality, bCoreDelta, bRidges;
        int nCount;
    };
    // Encodes at the exact length asked for, which must read back, and records what survived.
    auto heldAt = [&](size_t cbAsked) {
        MntEncodedTemplate t;
        const std::vector<BYTE> bytes = Encode(in.data, nAll | int(cbAsked << 8));
        EXPECT_EQ(bytes.size(), cbAsked);
        EXPECT_TRUE(ReadEncodedTemplate(bytes, t)) << cbAsked;
        return Held{ t.mapBlock == 24, !t.directionMap.empty(), !t.qualityMap.empty(), t.hasCoreDelta,
                     t.hasRidgeCounts, t.minutiae.count };
    };
    const Held full = heldAt(cbFull);
    EXPECT_FALSE(full.bHalved);
    EXPECT_TRUE(full.bDirection && full.bQuality && full.bCoreDelta && full.bRidges);
    const Held shorter = heldAt(cbFull - 1);
    // Losing a single byte halves the maps rather than dropping either of them.
    EXPECT_TRUE(shorter.bHalved && shorter.bDirection);
    // Without maps: 9 + 25 + 4 + 2 + 1 + 5 x 12 bytes.
    EXPECT_FALSE(heldAt(101).bQuality);
    EXPECT_TRUE(heldAt(101).bCoreDelta);
    // At 100 bytes the core and delta section goes too. Sections drop in the order maps, then core
    // and delta, then ridge counts.
    EXPECT_FALSE(heldAt(100).bCoreDelta);
    // 101 - 25 = 76 still holds the minutiae with their ridge counts.
    EXPECT_TRUE(heldAt(76).bRidges);
    const Held bare = heldAt(75);
    EXPECT_FALSE(bare.bRidges);
    EXPECT_EQ(bare.nCount, 5);  // 16 + 5 x 4 fit
    // One minutia short: the least reliable (level 11) goes; at equal
    // levels the later one would.
    MntEncodedTemplate t;
    // 35 bytes hold 16 + 4 x 4 = 32 but not 36, so exactly one minutia must go.
    ASSERT_TRUE(ReadEncodedTemplate(Encode(in.data, nAll | (35 << 8)), t));
    ASSERT_EQ(t.minutiae.count, 4);
    EXPECT_EQ(t.minutiae.row[3], 110);
    // 24 = 16 + 2 x 4. The two lowest levels, 0 and 3, are the first and third entries.
    ASSERT_TRUE(ReadEncodedTemplate(Encode(in.data, nAll | (24 << 8)), t));
    ASSERT_EQ(t.minutiae.count, 2);
    EXPECT_EQ(t.minutiae.row[0], 20);  // levels 0 and 3 stay, in their order
    EXPECT_EQ(t.minutiae.row[1], 60);
    // At exactly 16 bytes no minutia fits, but the template is still valid.
    ASSERT_TRUE(ReadEncodedTemplate(Encode(in.data, nAll | (16 << 8)), t));
    EXPECT_EQ(t.minutiae.count, 0);
    std::string error;
    // Below the 16-byte head nothing can be written, so encoding fails and the message reports -1.
    EXPECT_TRUE(Encode(in.data, nAll | (15 << 8), &error).empty());
    EXPECT_EQ(error, "Err: Minutiae number ! (-1)\n");
}

TEST(EncodedTemplate, RefusalsReportTheirReason)
{
    const Inputs in;
    auto without = [&](auto edit) {
        MntNewData d = in.data;
        edit(d);
        return d;
    };
    // One more than the 126 a template holds.
    const std::vector<MntNewMinutia> tooMany(127);
    std::vector<MntRidgeCounted> counted(5);
    // Neighbours are numbered from 1, so 6 points past five minutiae.
    counted[2].neighbour[0] = 6;  // beyond the five minutiae
    const std::vector<BYTE> noImage;
    const struct {
        const char* pszName;
        MntNewData data;
        int nSections;
        const char* pszError;
    } cases[] = {
        { "no minutiae", without([](MntNewData& d) { d.tgm.reset(); }), 0,
          "Err: EncodeNewData NewData->Tgm & NewData->MntRc are NULL" },
        { "no core and delta", without([](MntNewData& d) { d.coreDelta = nullptr; }), MNT_ENCODE_CORE_DELTA,
          "Err: EncodeNewData NewData->CoreDelta is NULL" },
        { "no quality map", without([](MntNewData& d) { d.qtyMap.reset(); }), MNT_ENCODE_QUALITY_MAP,
          "Err: EncodeNewData NewData->QtyMap is NULL" },
        { "no direction map", without([](MntNewData& d) { d.dirMap.reset(); }),
          MNT_ENCODE_QUALITY_MAP | MNT_ENCODE_DIRECTION_MAP, "Err: EncodeNewData NewData->DirMap is NULL" },
        { "directions without levels", in.data, MNT_ENCODE_DIRECTION_MAP,
          "Err: Cann't save SubDir without saving SubQty !\n" },
        { "nothing to count ridges on", without([](MntNewData& d) { d.thin.reset(); }), MNT_ENCODE_RIDGE_COUNTS,
          "Err: EncodeNewData MntRc & (Thin or Bina) are NULL" },
        { "a quality map without blocks", without([](MntNewData& d) { d.grid.blockRows = 0; }),
          MNT_ENCODE_QUALITY_MAP, "Err: Qual_comp1 ERROR ! (-1)\n" },
        { "a direction map too small for the grid",
          without([&](MntNewData& d) { d.dirMap = std::span<const BYTE>(noImage); }),
          MNT_ENCODE_QUALITY_MAP | MNT_ENCODE_DIRECTION_MAP, "Err: dir_comp1 ERROR ! (-1)\n" },
        { "127 minutiae", without([&](MntNewData& d) { d.tgm = std::span<const MntNewMinutia>(tooMany); }), 0,
          "Err: Minutiae number ! (127)\n" },
        { "a ridge count's neighbour beyond the minutiae",
          without([&](MntNewData& d) { d.mntRc = std::span<const MntRidgeCounted>(counted); }),
          MNT_ENCODE_RIDGE_COUNTS, "Err: MntRc number ! (6)\n" },
        { "ridge counts for fewer minutiae",
          without([&](MntNewData& d) { d.mntRc = std::span<const MntRidgeCounted>(counted).first(4); }),
          MNT_ENCODE_RIDGE_COUNTS, "Err: MntRc number ! (4)\n" },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(Encode(c.data, MntEncodedForm(c.nSections, 0), &error).empty()) << c.pszName;
        EXPECT_EQ(error, c.pszError) << c.pszName;
    }
    char szError[80] = "x";
    // An empty output span is refused before anything else is checked.
    EXPECT_EQ(EncodeNewData(in.data, MNT_FORM_ENCODED, {}, szError), -1);
    EXPECT_STREQ(szError, "Err: EncodeNewData input or output is NULL");
    std::vector<BYTE> small(20);
    EXPECT_EQ(EncodeNewData(in.data, MNT_FORM_ENCODED, small, szError), -1);
    EXPECT_STREQ(szError, "Err: EncodeNewData output is too short (36)\n");
    // Minutiae and their counts from mntRc alone.
    counted[2].neighbour[0] = 1;
    for (size_t k = 0; k < 5; ++k) counted[k].minutia = in.minutiae[k];
    const MntNewData fromCounts = without([&](MntNewData& d) {
        d.tgm.reset();
        d.mntRc = std::span<const MntRidgeCounted>(counted);
    });
    MntEncodedTemplate t;
    ASSERT_TRUE(ReadEncodedTemplate(Encode(fromCounts, MntEncodedForm(MNT_ENCODE_RIDGE_COUNTS, 0)), t));
    EXPECT_EQ(t.minutiae.count, 5);
    EXPECT_EQ(t.neighbour[2][0], 1);
}

TEST(EncodedTemplate, ReaderRefusesWhatIsNotWhole)
{
    const Inputs in;
    // Padded to 600 bytes, so the fill check below has bytes to test.
    const std::vector<BYTE> good = Encode(in.data, MntEncodedForm(ALL_SECTIONS, 600));
    MntEncodedTemplate t;
    ASSERT_TRUE(ReadEncodedTemplate(good, t));
    std::vector<BYTE> longer = good;
    longer.push_back(7);  // a caller's buffer may run on past the template
    EXPECT_TRUE(ReadEncodedTemplate(longer, t));

    // Each edit keeps the sum right, so that the reader's other checks are
    // what refuses it.
    auto edited = [&](size_t at, BYTE v) {
        std::vector<BYTE> b = good;
        b[8] = BYTE(b[8] + v - b[at]);
        b[at] = v;
        return b;
    };
    // 100 bytes before the end of a 600-byte template lies in the 13 * i fill.
    const size_t nMinutiae = good.size() - 100;  // somewhere in the fill
    const struct {
        const char* pszName;
        std::vector<BYTE> bytes;
    } cases[] = {
        { "cut short", std::vector<BYTE>(good.begin(), good.end() - 1) },
        { "length below the least", [&] { auto b = edited(0, 0); b[8] = BYTE(b[8] + 15 - b[1]); b[1] = 15; return b; }() },
        { "sum wrong", [&] { auto b = good; b[8] ^= 1; return b; }() },
        { "block size", edited(6, 11) },
        { "figure beyond 4095", edited(34, 0x10) },
        { "map tag", edited(38, 18) },
        { "unknown map flag", edited(39, 0x0B) },
        { "a map 65 blocks high", edited(40, 65) },
        { "fill disturbed", edited(nMinutiae, BYTE(good[nMinutiae] + 1)) },
        { "fewer than 16 bytes", std::vector<BYTE>(good.begin(), good.begin() + 15) },
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadEncodedTemplate(c.bytes, t)) << c.pszName;
        // A refused read must also leave the count at 0.
        EXPECT_EQ(t.minutiae.count, 0) << c.pszName;
    }

    // A minutia's direction beyond 503, and a neighbour beyond the count.
    const std::vector<BYTE> bare = Encode(in.data, MntEncodedForm(MNT_ENCODE_RIDGE_COUNTS, 0));
    // Byte 15 is the count byte: 9 head + 4 area + 2 map tag bytes.
    ASSERT_EQ(bare[15], 0x85);
    auto bareEdited = [&](size_t at, BYTE v) {
        std::vector<BYTE> b = bare;
        b[8] = BYTE(b[8] + v - b[at]);
        b[at] = v;
        return b;
    };
    ASSERT_TRUE(ReadEncodedTemplate(bare, t));
    // Byte 55 is the low byte of the fifth minutia's word (15 + 1 + 3 * 12 + 3). Its bit 4 is
    // direction bit 3, and 503 | 8 = 511.
    EXPECT_FALSE(ReadEncodedTemplate(bareEdited(55, BYTE(bare[55] | 0x10)), t));  // direction 503 becomes 511
    // Byte 20 is the first minutia's first neighbour, set to 6, beyond the count of five.
    EXPECT_FALSE(ReadEncodedTemplate(bareEdited(20, 6), t));
    // A count of 127 in the count byte, above the 126 allowed.
    EXPECT_FALSE(ReadEncodedTemplate(bareEdited(15, 0x80 | 127), t));
}

TEST(EncodedTemplate, SelectionKeepsTheMostReliableLevels)
{
    MntState state = StateFor(std::vector<BYTE>(96 * 120, 0), 96, 120);
    const BYTE levels[] = { 9, 2, 8, 3, 0, 5, 2, 11, 1, 3 };
    // Rows 5, 15, ..., 95 with the listed levels, so each entry can be told apart by its row.
    for (int i = 0; i < 10; ++i) state.minutiae.entries[i] = MntMinutia{ int16_t(10 * i + 5), 20, 0, levels[i], 0 };
    state.minutiae.entries[4].drop = 1;  // never written, whatever its level
    state.minutiae.count = 10;
    std::vector<BYTE> out(1000);
    char szError[80] = {};
    // Levels 1 and 2 whole, then of the two level 3 ones the first; in list order.
    ASSERT_EQ(WriteEncodedTemplate(state, MNT_FORM_ENCODED, 4, out, szError), 4);
    MntEncodedTemplate t;
    ASSERT_TRUE(ReadEncodedTemplate(out, t));
    ASSERT_EQ(t.minutiae.count, 4);
    const int rows[] = { 15, 35, 65, 85 };
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.minutiae.row[k], rows[k]) << k;
    EXPECT_EQ(t.minutiae.dir[0], 252);  // 0 degrees, as in the 1024-byte record
    // Within the limit all are written.
    ASSERT_EQ(WriteEncodedTemplate(state, MNT_FORM_ENCODED, 0, out, szError), 9);
    ASSERT_TRUE(ReadEncodedTemplate(out, t));
    // The first entry's level 9 is written as the doubtful level, and level 2 becomes 0.
    EXPECT_EQ(t.minutiae.quality[0], MNT_DOUBTFUL_LEVEL);
    EXPECT_EQ(t.minutiae.quality[1], 0);
    // A failure of the encoder is -1.
    EXPECT_EQ(WriteEncodedTemplate(state, MNT_FORM_ENCODED, 0, std::span(out).first(10), szError), -1);
}

// Real prints extracted in both forms: the extended template reads back to
// the 1024-byte record's minutiae, its maps to the extraction's, and
// compares as the records do.
TEST(EncodedTemplate, RealPrintsReadBackAndMatchAsRecords)
{
    const std::string data = TVR_DATA_DIR;
    // Skips when no shared data directory is configured.
    if (data.empty()) GTEST_SKIP() << "no shared data";
    const char* files[] = { "fingerprints/fvc2002_DB1_B/101_1.tif", "fingerprints/fvc2002_DB1_B/101_2.tif",
                            "fingerprints/fvc2002_DB1_B/102_1.tif" };
    std::vector<MntTemplateView> fromRecords;
    std::vector<MntTemplateView> fromEncoded;
    for (const char* pszFile : files) {
        SCOPED_TRACE(pszFile);
        const auto image = LoadGreyImage(std::filesystem::path(data) / pszFile);
        if (!image) GTEST_SKIP() << "missing " << pszFile;
        ASSERT_LE(image->nWidth, 512);
        ASSERT_LE(image->nHeight, 512);
        auto extract = [&](MntState& state, int nForm, std::span<BYTE> out) {
            MntImgHeader header{ image->nWidth, image->nHeight, 500 };
            MntOptions options;
            options.form = nForm;
            std::array<BYTE, 16> histogram{};
            int32_t info[3] = {};
            const int n = ExtractAtResolution(state, header, image->pixels, out, histogram, info, options);
            // options.written reports 1024 for the record and the form number for the extended
            // template.
            EXPECT_EQ(options.written, nForm == MNT_FORM_RECORD ? 1024 : MntEncodedFormNumber(nForm));
            return n;
        };
        auto recordState = std::make_unique<MntState>();
        std::array<BYTE, MNT_RECORD_SIZE> record{};
        const int nCount = extract(*recordState, MNT_FORM_RECORD, record);
        ASSERT_GT(nCount, 10);
        auto state = std::make_unique<MntState>();
        std::vector<BYTE> encoded(MNT_ENCODED_MAX_SIZE);
        // Both forms must keep the same minutiae count from the same print.
        ASSERT_EQ(extract(*state, MntEncodedForm(ALL_SECTIONS, 0), encoded), nCount);

        MntTemplateView view;
        ASSERT_TRUE(ReadMntTemplate(record, false, view));
        MntEncodedTemplate t;
        ASSERT_TRUE(ReadEncodedTemplate(encoded, t));
        EXPECT_LT(t.length, 4000);
        ASSERT_EQ(t.minutiae.count, view.count);
        for (int k = 0; k < view.count; ++k) {
            EXPECT_EQ(t.minutiae.row[k], view.row[k]) << k;
            EXPECT_EQ(t.minutiae.col[k], view.col[k]) << k;
            EXPECT_EQ(t.minutiae.dir[k], view.dir[k]) << k;
            // Only the doubtful split survives in the extended template, so the quality is
            // compared as a yes-or-no.
            EXPECT_EQ(t.minutiae.quality[k] == 0, view.quality[k] < MNT_DOUBTFUL_LEVEL) << k;
        }
        EXPECT_EQ(t.width, image->nWidth);
        EXPECT_EQ(t.areaMeasured, state->info[1]);
        EXPECT_EQ(t.areaGood, state->info[2]);
        ASSERT_EQ(t.mapRows, state->grid.blockRows);
        ASSERT_EQ(t.mapCols, state->grid.blockCols);
        EXPECT_EQ(t.qualityMap, state->blockMask);
        EXPECT_EQ(t.directionMap, state->blockDirection);
        EXPECT_TRUE(t.hasRidgeCounts);
        int nCrossed = 0;
        for (int k = 0; k < t.minutiae.count; ++k) nCrossed += t.ridges[k][0];
        EXPECT_GT(nCrossed, 0);
        fromRecords.push_back(view);
        fromEncoded.push_back(t.minutiae);
    }
    // The same parameters are used for both template kinds, so any difference in score comes from
    // the templates alone.
    const MntMatchParams params{ 0, 0, 180 };
    for (size_t a = 0; a < fromRecords.size(); ++a) {
        for (size_t b = 0; b < fromRecords.size(); ++b) {
            // Every pair, self-matches included, must score the same from either template kind.
            EXPECT_EQ(MatchMinutiae(fromEncoded[a], fromEncoded[b], params),
                      MatchMinutiae(fromRecords[a], fromRecords[b], params)) << a << " against " << b;
        }
    }
    // 101_1 and 101_2 are expected to match, and 101_1 against 102_1 is not.
    EXPECT_GE(MatchMinutiae(fromEncoded[0], fromEncoded[1], params), MATCH_THRESHOLD);
    EXPECT_LT(MatchMinutiae(fromEncoded[0], fromEncoded[2], params), MATCH_THRESHOLD);
}
