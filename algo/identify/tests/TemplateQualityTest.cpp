// Template quality at its boundaries.
#include <gtest/gtest.h>

#include <vector>

#include "TemplateFixtures.h"
#include "TemplateQuality.h"

namespace {

TestRecord WithQualities(int nCount, int nGood, int nGoodQuality = 0, int nPoorQuality = 7)
{
    std::vector<TestMinutia> m = RandomMinutiae(nCount, 1);
    for (int i = 0; i < nCount; ++i) m[size_t(i)].quality = i < nGood ? nGoodQuality : nPoorQuality;
    return MakeRecord(m);
}

}  // namespace

TEST(TemplateQuality, CombinesClearAreaAndReliableMinutiae)
{
    const struct { int W, H, nMeasured, nGoodBlocks, nCount, nGood, nExpected; } cases[] = {
        { 500, 500, 1200, 900, 40, 30, 75 },     // (75 x 100 / 10 + 750) / 20
        { 500, 500, 1200, 900, 8, 8, 62 },       // fewer than 16: (100 x 50 / 10 + 750) / 20
        { 500, 500, 100, 2000, 40, 40, 100 },    // both parts full
        { 200, 200, 100, 300, 40, 40, 87 },      // N = 256 <= 400, measured < N: 300 of 400 blocks
        { 200, 200, 300, 300, 40, 0, 50 },       // measured >= N: 300 of 256 blocks, capped at 1000
        { 300, 300, 10, 400, 16, 16, 82 },       // N = 625 is not above 625: 400 of N blocks
        { 500, 500, 0, 0, 20, 20, 50 },          // nothing measured: against 625
    };
    for (const auto& c : cases) {
        const TestRecord r = WithQualities(c.nCount, c.nGood);
        const int32_t info[3] = { 0, c.nMeasured, c.nGoodBlocks };
        EXPECT_EQ(ComputeMntQuality(r, c.W, c.H, info), c.nExpected) << c.W << " " << c.nMeasured << " " << c.nCount;
    }
}

TEST(TemplateQuality, QualitySixCountsSevenDoesNot)
{
    const int32_t info[3] = { 0, 0, 0 };
    EXPECT_EQ(ComputeMntQuality(WithQualities(20, 20, 6, 6), 500, 500, info), 50);
    EXPECT_EQ(ComputeMntQuality(WithQualities(20, 0, 6, 7), 500, 500, info), 0);
    EXPECT_EQ(ComputeMntQuality(WithQualities(20, 0, 6, 11), 500, 500, info), 0);
}

TEST(TemplateQuality, EmptyTemplatesAndDegenerateImages)
{
    const int32_t info[3] = { 100, 1000, 1000 };
    EXPECT_EQ(ComputeMntQuality(MakeRecord({}), 500, 500, info), 1);
    // Without a whole block there is nothing to measure against.
    const TestRecord r = WithQualities(20, 20);
    EXPECT_EQ(ComputeMntQuality(r, 0, 500, info), 0);
    EXPECT_EQ(ComputeMntQuality(r, 500, 11, info), 0);
    EXPECT_EQ(ComputeMntQuality(r, -24, -24, info), 0);
    EXPECT_GT(ComputeMntQuality(r, 12, 12, info), 0);
    // A corrupt count reads at most the record's 126 entries.
    TestRecord hostile = r;
    PutLE16(hostile, 1020, 32767);
    EXPECT_LE(ComputeMntQuality(hostile, 500, 500, info), 100);
    const int32_t wild[3] = { 0, INT32_MAX, INT32_MAX };
    EXPECT_EQ(ComputeMntQuality(r, 500, 500, wild), 100);
    const int32_t negative[3] = { 0, -5, INT32_MIN };
    EXPECT_EQ(ComputeMntQuality(WithQualities(20, 0), 500, 500, negative), 0);
}
