// The matcher: early exits, genuine and impostor pairs built from one
// another, the rotation window, the score mapping and hostile counts.
#include <gtest/gtest.h>

#include <vector>

#include "Matcher.h"
#include "TemplateFixtures.h"

namespace {

const MntMatchParams EXPORT_PARAMS{ 0, 0, 180 };

int Match(const TestRecord& reference, const TestRecord& moved, const MntMatchParams& params = EXPORT_PARAMS)
{
    return MatchMinutiae(reference, moved, params);
}

}  // namespace

TEST(Matcher, TwoMinutiaeAreNotCompared)
{
    const std::vector<TestMinutia> three = { { 100, 100, 10 }, { 120, 130, 200 }, { 140, 95, 400 } };
    const TestRecord r3 = MakeRecord(three);
    const TestRecord r2 = MakeRecord({ three[0], three[1] });
    const TestRecord big = MakeRecord(RandomMinutiae(40, 1));
    EXPECT_EQ(Match(r2, big), 0);
    EXPECT_EQ(Match(big, r2), 0);
    EXPECT_EQ(Match(r2, r2), 0);
    EXPECT_GT(Match(r3, r3), 200);
}

TEST(Matcher, SameFingerMovedScoresAboveTheThresholdAndOthersBelow)
{
    const std::vector<TestMinutia> finger = RandomMinutiae(45, 2);
    const TestRecord reference = MakeRecord(finger);
    EXPECT_GT(Match(reference, reference), 3 * MATCH_THRESHOLD);
    for (int nSteps : { 0, 30, -40, 90, 252 }) {
        const TestRecord moved = MakeRecord(MovedMinutiae(finger, nSteps, 17, -23, uint32_t(nSteps + 100)));
        EXPECT_GE(Match(reference, moved), MATCH_THRESHOLD) << nSteps << " steps";
    }
    for (uint32_t nSeed = 10; nSeed < 20; ++nSeed) {
        const TestRecord other = MakeRecord(RandomMinutiae(45, nSeed));
        EXPECT_LT(Match(reference, other), MATCH_THRESHOLD) << nSeed;
    }
}

TEST(Matcher, RotationWindowLimitsTheTurnsTried)
{
    const std::vector<TestMinutia> finger = RandomMinutiae(40, 3);
    const TestRecord reference = MakeRecord(finger);
    const TestRecord turned = MakeRecord(MovedMinutiae(finger, 84, 0, 0, 5, 1, 0));  // 60 degrees
    EXPECT_GE(Match(reference, turned), MATCH_THRESHOLD);
    EXPECT_LE(Match(reference, turned, MntMatchParams{ 0, 0, 30 }), 200);
    const TestRecord slight = MakeRecord(MovedMinutiae(finger, 40, 0, 0, 5, 1, 0));
    EXPECT_GE(Match(reference, slight, MntMatchParams{ 0, 0, 30 }), MATCH_THRESHOLD);
}

TEST(Matcher, CompactRecordsMatchLikeFullOnes)
{
    const std::vector<TestMinutia> finger = RandomMinutiae(40, 6);
    auto compact = [](const std::vector<TestMinutia>& m) {
        std::vector<BYTE> out(4 * (m.size() + 1), 0);
        out[3] = BYTE(m.size());
        for (size_t i = 0; i < m.size(); ++i) {
            out[4 + 4 * i] = BYTE(m[i].col / 2);
            out[5 + 4 * i] = BYTE(m[i].row / 2);
            out[6 + 4 * i] = BYTE(m[i].dir / 2);
        }
        return out;
    };
    const std::vector<BYTE> a = compact(finger);
    const std::vector<BYTE> b = compact(MovedMinutiae(finger, 20, 5, 5, 9));
    EXPECT_GE(MatchMinutiae(a, b, MntMatchParams{ 0, 1, 180 }), MATCH_THRESHOLD);
}

TEST(Matcher, CorruptCountsAreHeldToTheRecord)
{
    const TestRecord reference = MakeRecord(RandomMinutiae(126, 7));
    const TestRecord probe = MakeRecord(MovedMinutiae(RandomMinutiae(126, 7), 10, 3, 3, 8));
    const int nNormal = Match(reference, probe);
    TestRecord hostile = reference;
    PutLE16(hostile, 1020, 32767);
    EXPECT_EQ(Match(hostile, probe), nNormal);
    EXPECT_EQ(Match(probe, hostile), Match(probe, reference));
    PutLE16(hostile, 1020, -3);
    EXPECT_EQ(Match(hostile, probe), 0);

    // Wild positions and directions do not reach outside the work areas.
    TestRecord wild{};
    for (size_t i = 0; i < 126; ++i) {
        PutLE16(wild, 8 + 8 * i, int(i % 2 ? 32767 : -32768));
        PutLE16(wild, 10 + 8 * i, int(i * 517 % 65536) - 32768);
        PutLE16(wild, 12 + 8 * i, int(i * 4099 % 65536) - 32768);
    }
    PutLE16(wild, 1020, 32767);
    EXPECT_GE(Match(wild, wild), 0);
    EXPECT_GE(Match(wild, reference), 0);
    EXPECT_GE(Match(reference, wild), 0);
}

TEST(Matcher, ScoreMappingStretchesLowScoresAndDampsFewStrongPairs)
{
    const struct { int nMean, nStrong, nExpected; } cases[] = {
        { 380, 20, 600 },                              // below 570: times 30/19
        { 600, 20, 917 },                              // 15 x 600 / 26 + 571 = 917, then 10 strong leave it
        { 1350, 20, 1350 },                            // unchanged by the first mapping
        { 1350, 9, 800 + (1350 - 800) * 8 / 10 },      // 9 strong: 81 / 10 = 8 tenths
        { 1350, 3, 800 },                              // 9 / 10 = 0 tenths
        { 2000, 11, 1000 + (2000 - 1000) * 9 / 13 },   // 121 / 13 = 9 thirteenths
        { 2000, 13, 2000 },
        { 700, 2, 800 },                               // 15 x 700 / 26 + 571 = 974, damped to 800
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapMatchScore(c.nMean, c.nStrong), c.nExpected) << c.nMean << " with " << c.nStrong;
}

TEST(Matcher, PairSortMovesOnlyStrictlyGreaterScores)
{
    // The gaps are ceil(n / 2) down to 1, so equal scores can change order.
    MntPairCandidate pairs[] = { { 1, 0, 1 }, { 2, 0, 1 }, { 3, 0, 2 } };
    SortPairsDescending(pairs);
    EXPECT_EQ(pairs[0].ref, 3);
    EXPECT_EQ(pairs[1].ref, 2);
    EXPECT_EQ(pairs[2].ref, 1);
    MntPairCandidate four[] = { { 1, 0, 5 }, { 2, 0, 7 }, { 3, 0, 5 }, { 4, 0, 9 } };
    SortPairsDescending(four);
    const int order[] = { 4, 2, 1, 3 };
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(four[i].ref, order[i]) << i;
}

TEST(Matcher, TablesHoldTheirTellingRows)
{
    const MntMatchTables& t = MatchTables();
    const struct { int k, A, B, C; } rows[] = {
        { 0, 64, 0, 40 }, { 21, 62, -11, 42 }, { 42, 58, -19, 46 }, { 63, 52, -23, 52 },
        { 84, 46, -19, 58 }, { 105, 42, -11, 62 }, { 126, 40, 0, 64 }, { 189, 52, 23, 52 },
    };
    for (const auto& r : rows) {
        for (int k : { r.k, r.k + 252 }) {
            EXPECT_EQ(t.A[k], r.A) << k;
            EXPECT_EQ(t.B[k], r.B) << k;
            EXPECT_EQ(t.C[k], r.C) << k;
        }
    }
    EXPECT_EQ(t.sine[126], 16384);
    EXPECT_EQ(t.cosine[252], -16384);
    EXPECT_EQ(t.sine[42], 8192);
}
