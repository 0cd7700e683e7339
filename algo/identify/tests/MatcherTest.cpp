// The matcher: early exits, genuine and impostor pairs built from one
// another, the rotation window, the score mapping and hostile counts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "Matcher.h"
#include "TemplateFixtures.h"

namespace {

const MntMatchParams EXPORT_PARAMS{ 0, 0, 180 };

int Match(const TestRecord& reference, const TestRecord& moved, const MntMatchParams& params = EXPORT_PARAMS)
{
    return MatchMinutiae(reference, moved, params);
}

// n minutiae packed into a 64 x 64 square: most cells would take more than
// they hold.
std::vector<TestMinutia> Crowded(int n, uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    std::vector<TestMinutia> out;
    for (int k = 0; k < n; ++k)
        out.push_back({ 200 + int(random() % 64), 300 + int(random() % 64), int(random() % 504), 0 });
    return out;
}

// n minutiae along the cell grid's edges and beyond them.
std::vector<TestMinutia> AtTheEdges(int n, uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    std::vector<TestMinutia> out;
    for (int k = 0; k < n; ++k) {
        const int along = int(random() % 560) - 20;
        const int across = int(random() % 60) - 20;
        out.push_back(k % 2 ? TestMinutia{ across, along, int(random() % 504), 0 }
                            : TestMinutia{ along, 490 + across, int(random() % 504), 0 });
    }
    return out;
}

}  // namespace

// Exact scores, both ways round, of fixed template pairs: moved copies,
// strangers, crowded cells, the grid's edges, the rotation window and the
// score mapping's bands. Any change of the matcher's arithmetic or of the
// order it settles ties in shows here.
TEST(Matcher, FixedPairsKeepTheirExactScores)
{
    const auto f40 = RandomMinutiae(40, 21);
    const auto f70 = RandomMinutiae(70, 22);
    const auto f126 = RandomMinutiae(126, 23);
    const auto crowd = Crowded(60, 24);
    const auto edges = AtTheEdges(50, 25);
    struct Case {
        const char* pszName;
        std::vector<TestMinutia> reference;
        std::vector<TestMinutia> moved;
        int nLimit;
        int nScore;
        int nSwapped;  // with the templates' roles swapped
    };
    const Case cases[] = {
        { "40 moved", f40, MovedMinutiae(f40, 12, 4, -6, 31), 180, 7309, 7339 },
        { "40 moved far, jittered, many lost", f40, MovedMinutiae(f40, -100, 30, 25, 32, 4, 15), 180, 4400, 4325 },
        { "40 against another 40", f40, RandomMinutiae(40, 33), 180, 200, 200 },
        { "70 turned 40 steps", f70, MovedMinutiae(f70, 40, -10, 8, 34, 3, 8), 180, 6812, 6833 },
        { "70 against another 70", f70, RandomMinutiae(70, 35), 180, 180, 200 },
        { "126 moved", f126, MovedMinutiae(f126, 200, 5, 5, 36, 2, 0), 180, 8138, 8163 },
        { "126 against 70", f126, f70, 180, 180, 180 },
        { "crowded moved", crowd, MovedMinutiae(crowd, 6, 2, 1, 37, 1, 3), 180, 5989, 6581 },
        { "crowded against 40", crowd, f40, 180, 180, 180 },
        { "edges moved", edges, MovedMinutiae(edges, 3, -4, 6, 38, 2, 2), 180, 7871, 7680 },
        { "edges turned", edges, MovedMinutiae(edges, 60, 0, 0, 39, 1, 0), 180, 8350, 8282 },
        { "70 turned 40 steps, limit 30", f70, MovedMinutiae(f70, 40, -10, 8, 34, 3, 8), 30, 6812, 6833 },
        { "70 turned 84 steps, limit 30", f70, MovedMinutiae(f70, 84, 0, 0, 40, 1, 0), 30, 180, 200 },
        { "70 moved, jitter 6, 40 lost", f70, MovedMinutiae(f70, 20, 5, 5, 41, 6, 40), 180, 2344, 2465 },
        { "70 moved, jitter 8, 55 lost", f70, MovedMinutiae(f70, -30, 5, 5, 42, 8, 55), 180, 1105, 984 },
        { "40 moved, jitter 7, 28 lost", f40, MovedMinutiae(f40, 10, 0, 3, 43, 7, 28), 180, 1193, 1164 },
        { "3 minutiae", { f40[0], f40[1], f40[2] }, { f40[0], f40[1], f40[2] }, 180, 100, 100 },
    };
    for (const Case& c : cases) {
        const TestRecord reference = MakeRecord(c.reference);
        const TestRecord moved = MakeRecord(c.moved);
        const MntMatchParams params{ 0, 0, c.nLimit };
        EXPECT_EQ(Match(reference, moved, params), c.nScore) << c.pszName;
        EXPECT_EQ(Match(moved, reference, params), c.nSwapped) << c.pszName << ", swapped";
    }
}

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

// The local stage finds the reference minutiae that can take a laid-over
// neighbour through an index whose reach rests on these bounds: every
// tolerance ellipse's smaller eigenvalue at least 39.5 (so it reaches less
// than 14.41 pixels), its larger one below 67.5, and the Q14 sines and
// cosines within two units of the true values.
TEST(Matcher, TablesStayWithinTheLocalIndexBounds)
{
    const MntMatchTables& t = MatchTables();
    for (int k = 0; k < 504; ++k) {
        const double mean = (t.A[k] + t.C[k]) / 2.0;
        const double spread = std::hypot((t.A[k] - t.C[k]) / 2.0, t.B[k] / 2.0);
        EXPECT_GE(mean - spread, 39.5) << k;
        EXPECT_LT(mean + spread, 67.5) << k;
        const double a = 2.0 * std::numbers::pi * k / 504.0;
        EXPECT_LT(std::fabs(t.sine[k] - 16384.0 * std::sin(a)), 2.0) << k;
        EXPECT_LT(std::fabs(t.cosine[k] - 16384.0 * std::cos(a)), 2.0) << k;
    }
}
