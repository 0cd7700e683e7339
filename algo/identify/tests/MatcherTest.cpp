// The matcher: early exits, genuine and impostor pairs built from one
// another, the rotation window, the score mapping and hostile counts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <numbers>
#include <random>
#include <vector>

#include "Matcher.h"
#include "MatcherWide.h"
#include "Search.h"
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

int Turn(int n) { return ((n % 504) + 504) % 504; }

// The local stage done the plain way, to hold the matcher's index against:
// every moved minutia j laid onto every reference minutia i, each of j's
// neighbours within 70 pixels turned and shifted with it and tried against
// the reference minutiae entered into the 16-pixel cell it lands in (each
// minutia entered into its 3 x 3 cells while a cell holds fewer than 9).
std::vector<std::vector<int>> PlainAgreement(const MntTemplateView& R, const MntTemplateView& M, int nLimit)
{
    const MntMatchTables& t = MatchTables();
    const int w = (nLimit > 0 && nLimit < 180) ? 7 * nLimit / 5 + 21 : 504;
    std::vector<int> cells[32][32];
    for (int m = 0; m < R.count; ++m)
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b) {
                const int cr = (R.row[m] >> 4) + a;
                const int cc = (R.col[m] >> 4) + b;
                if (cr >= 0 && cr < 32 && cc >= 0 && cc < 32 && cells[cr][cc].size() < 9) cells[cr][cc].push_back(m);
            }
    auto squared = [](int64_t dr, int64_t dc) { return dr * dr + dc * dc; };
    std::vector<std::vector<int>> agree(size_t(R.count), std::vector<int>(size_t(M.count), 0));
    for (int i = 0; i < R.count; ++i) {
        bool bNeighbour = false;
        for (int m = 0; m < R.count; ++m)
            bNeighbour = bNeighbour || (m != i && squared(R.row[m] - R.row[i], R.col[m] - R.col[i]) <= 8100);
        if (!bNeighbour) continue;
        for (int j = 0; j < M.count; ++j) {
            const int d = Turn(R.dir[i] - M.dir[j]);
            if (w < 504 && d > w && d < 504 - w) continue;
            const int64_t c = t.cosine[d];
            const int64_t s = t.sine[d];
            for (int k = 0; k < M.count; ++k) {
                const int64_t dRow = M.row[k] - M.row[j];
                const int64_t dCol = M.col[k] - M.col[j];
                if (k == j || squared(dRow, dCol) > 4900) continue;
                const int64_t rp = R.row[i] + ((c * dRow + s * dCol) >> 14);
                const int64_t cp = R.col[i] + ((c * dCol - s * dRow) >> 14);
                if (rp < 0 || cp < 0 || rp >= 512 || cp >= 512) continue;
                for (int m : cells[rp >> 4][cp >> 4]) {
                    const int e = Turn(R.dir[m] - M.dir[k] - d);
                    const int64_t dr = R.row[m] - rp;
                    const int64_t dc = R.col[m] - cp;
                    const int64_t q = (t.A[R.dir[m]] * dr + t.B[R.dir[m]] * dc) * dr + t.C[R.dir[m]] * dc * dc;
                    if ((e <= 24 || e >= 480) && q <= 8192) {
                        ++agree[size_t(i)][size_t(j)];
                        break;
                    }
                }
            }
        }
    }
    return agree;
}

// n minutiae anywhere on the grid and a little beyond it, some in clusters
// that crowd cells past their capacity, directions near the wrap.
std::vector<TestMinutia> Scattered(int n, uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    std::vector<TestMinutia> out;
    int nRow = 0;
    int nCol = 0;
    for (int k = 0; k < n; ++k) {
        if (k % 8 == 0) {
            nRow = int(random() % 600) - 40;
            nCol = int(random() % 600) - 40;
        }
        const int nSpread = k % 16 < 8 ? 24 : 90;  // a tight cluster, then a loose one
        const int nDir = random() % 4 == 0 ? int(random() % 40 + 484) % 504 : int(random() % 504);
        out.push_back({ nRow + int(random() % unsigned(nSpread)), nCol + int(random() % unsigned(nSpread)), nDir, 0 });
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

    // A compact count above 126 is compared as 126.
    const std::vector<TestMinutia> full = RandomMinutiae(126, 7);
    const std::vector<BYTE> reference = compact(full);
    std::vector<BYTE> probe = compact(MovedMinutiae(full, 10, 3, 3, 8, 2, 0));
    const int nScore = MatchMinutiae(reference, probe, MntMatchParams{ 0, 1, 180 });
    ASSERT_GE(nScore, MATCH_THRESHOLD);
    for (const BYTE nCount : { 127, 200, 255 }) {
        probe[3] = nCount;
        EXPECT_EQ(MatchMinutiae(reference, probe, MntMatchParams{ 0, 1, 180 }), nScore) << int(nCount);
    }
    // One entry short of its count: cut short, refused.
    probe[3] = 126;
    EXPECT_EQ(MatchMinutiae(reference, std::span(probe).first(probe.size() - 1), MntMatchParams{ 0, 1, 180 }), 0);
}

TEST(Matcher, CountsBeyondTheRecordAreRefused)
{
    const TestRecord reference = MakeRecord(RandomMinutiae(126, 7));
    const TestRecord probe = MakeRecord(MovedMinutiae(RandomMinutiae(126, 7), 10, 3, 3, 8));
    ASSERT_GE(Match(reference, probe), MATCH_THRESHOLD);
    for (const int nCount : { 127, 168, 32767, -3 }) {
        TestRecord corrupt = reference;
        PutLE16(corrupt, 1020, nCount);
        EXPECT_EQ(Match(corrupt, probe), 0) << nCount;
        EXPECT_EQ(Match(probe, corrupt), 0) << nCount;
    }

    // Wild positions and directions do not reach outside the work areas.
    TestRecord wild{};
    for (size_t i = 0; i < 126; ++i) {
        PutLE16(wild, 8 + 8 * i, int(i % 2 ? 32767 : -32768));
        PutLE16(wild, 10 + 8 * i, int(i * 517 % 65536) - 32768);
        PutLE16(wild, 12 + 8 * i, int(i * 4099 % 65536) - 32768);
    }
    PutLE16(wild, 1020, 126);
    EXPECT_GE(Match(wild, wild), 0);
    EXPECT_GE(Match(wild, reference), 0);
    EXPECT_GE(Match(reference, wild), 0);
}

// Minutiae piled onto a few places or laid out as a lattice make every look-up
// of the local stage scan thousands of points (a comparison took up to
// seconds); no print gives such a template, so it is refused. Templates as
// spread as prints are compared as before.
TEST(Matcher, CrowdedTemplatesAreRefused)
{
    auto lattice = [](int n, int nStep, int nDirs) {
        std::vector<TestMinutia> out;
        for (int k = 0; k < n; ++k) out.push_back({ 60 + k / 12 * nStep, 60 + k % 12 * nStep, k * 37 % nDirs, 3 });
        return out;
    };
    std::vector<TestMinutia> piles = RandomMinutiae(60, 41);
    for (size_t k = 0; k < 50; ++k) piles[k] = piles[k % 3];  // a few places hold all but ten
    const struct {
        const char* pszName;
        std::vector<TestMinutia> minutiae;
        bool bRefused;
    } cases[] = {
        { "126 on one place", std::vector<TestMinutia>(126, TestMinutia{ 200, 200, 100, 3 }), true },
        { "a few piles", piles, true },
        { "a 2-pixel lattice", lattice(126, 2, 504), true },
        { "a 20-pixel lattice, one direction", lattice(126, 20, 1), true },
        { "a 60-pixel lattice, one direction", lattice(126, 60, 1), false },
        { "16 on one place", std::vector<TestMinutia>(16, TestMinutia{ 200, 200, 100, 3 }), false },
        { "126 spread", RandomMinutiae(126, 42), false },
        { "126 packed into a 64 x 64 square", Crowded(126, 43), true },
    };
    const TestRecord genuine = MakeRecord(RandomMinutiae(60, 44));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const TestRecord record = MakeRecord(c.minutiae);
        MntTemplateView view;
        ASSERT_TRUE(ReadMntTemplate(record, false, view));
        EXPECT_EQ(!MntTemplateIsPlausible(view), c.bRefused);
        // A comparison reads the moved template's crowding from its index.
        const auto tables = std::make_unique<MntMovedTables>();
        PrepareMovedTemplate(view, *tables, MntLocalIndex::Coarse, MntLocalScan::Baseline);
        EXPECT_EQ(!MntCrowdingIsPlausible(MeasureCrowding(*tables)), c.bRefused);
        if (c.bRefused) {
            EXPECT_EQ(Match(record, record), 0);
            EXPECT_EQ(Match(record, genuine), 0);
            EXPECT_EQ(Match(genuine, record), 0);
        } else {
            EXPECT_EQ(Match(record, record), MatchMinutiae(view, view, EXPORT_PARAMS));
        }
    }
}

// The two templates fuzzing found (a verification took 54 ms, a search
// among 2560 copies 130 s) are refused: the probe counts 168 minutiae, the
// gallery template piles 45 of its 50 onto one place.
TEST(Matcher, FuzzedSlowTemplatesAreRefused)
{
    const std::filesystem::path folder = std::filesystem::path(TVR_DATA_DIR) / "fuzz-findings";
    auto load = [&folder](const char* pszName) {
        TestRecord record{};
        std::ifstream in(folder / pszName, std::ios::binary);
        in.read(reinterpret_cast<char*>(record.data()), std::streamsize(record.size()));
        return in.gcount() == std::streamsize(record.size()) ? std::optional(record) : std::nullopt;
    };
    const auto probe = load("mnt-slow-probe.bin");
    const auto gallery = load("mnt-slow-gallery.bin");
    if (!probe || !gallery) GTEST_SKIP() << "no fuzz findings under " << folder;
    for (const TestRecord* pA : { &*probe, &*gallery })
        for (const TestRecord* pB : { &*probe, &*gallery }) EXPECT_EQ(Match(*pA, *pB), 0);
    // The probe scored 3340 against itself; refused, it finds nothing, and
    // the gallery template is never taken, in a direct search or a ranked one.
    for (const int nCount : { 1, 4, 101 }) {
        const std::vector<const BYTE*> copies(size_t(nCount), probe->data());
        EXPECT_EQ(SearchTemplates(copies, probe->data()), -1) << nCount;
        const std::vector<const BYTE*> galleries(size_t(nCount), gallery->data());
        EXPECT_EQ(SearchTemplates(galleries, gallery->data()), -1) << nCount;
    }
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

// The indexed local stage counts exactly what laying every minutia onto
// every other counts, over templates the sample prints never make: up to
// 126 minutiae, on the grid's edges and past them, cells crowded past
// their capacity, directions across the wrap, copies turned and moved so
// that many neighbours agree, and a narrow rotation window.
TEST(Matcher, IndexedLocalStageCountsWhatThePlainOneCounts)
{
    std::mt19937 random(77);
    int nCompared = 0;
    const auto kept = std::make_unique<MntMovedTables>();
    for (int nCase = 0; nCase < 48; ++nCase) {
        const int nRef = 3 + int(random() % 124);
        std::vector<TestMinutia> reference;
        switch (nCase % 4) {
        case 0: reference = Scattered(nRef, random()); break;
        case 1: reference = Crowded(nRef, random()); break;
        case 2: reference = AtTheEdges(nRef, random()); break;
        default: reference = RandomMinutiae(std::min(nRef, 80), random()); break;
        }
        const bool bCopy = nCase % 3 != 2;
        const std::vector<TestMinutia> moved =
            bCopy ? MovedMinutiae(reference, int(random() % 504), int(random() % 21) - 10, int(random() % 21) - 10,
                                  random(), 3, int(random() % 4))
                  : Scattered(3 + int(random() % 124), random());
        for (const int nLimit : { 180, 30 }) {
            MntTemplateView R;
            MntTemplateView M;
            const TestRecord referenceRecord = MakeRecord(reference);
            const TestRecord movedRecord = MakeRecord(moved);
            ASSERT_TRUE(ReadMntTemplate(referenceRecord, false, R));
            ASSERT_TRUE(ReadMntTemplate(movedRecord, false, M));
            if (R.count < 3 || M.count < 3) continue;
            const MntMatchParams params{ 0, 0, nLimit };
            // The templates as they are: some of these crowds are more than a
            // record reader lets through.
            const int nPlainScore = MatchMinutiae(R, M, params);
            const auto plain = PlainAgreement(R, M, nLimit);
            // A verification's coarse index and a search's fine one, each
            // built into new tables and into tables kept from case to case
            // (as a thread keeps them), which an earlier template, larger or
            // smaller, indexed either way, has left full; and each scanned
            // by the widest scan this processor runs and by the baseline one.
            for (const MntLocalIndex index : { MntLocalIndex::Coarse, MntLocalIndex::Fine }) {
                for (const MntLocalScan scan : { MntLocalScan::Widest, MntLocalScan::Baseline }) {
                    const auto fresh = std::make_unique<MntMovedTables>();
                    for (MntMovedTables* const pTables : { fresh.get(), kept.get() }) {
                        PrepareMovedTemplate(M, *pTables, index, scan);
                        MntAgreement agreement;
                        EXPECT_EQ(MatchMinutiae(R, M, *pTables, params, &agreement), nPlainScore) << "case " << nCase;
                        int nMismatches = 0;
                        for (int i = 0; i < R.count; ++i)
                            for (int j = 0; j < M.count; ++j)
                                nMismatches += int(agreement[i][j] != plain[size_t(i)][size_t(j)]);
                        EXPECT_EQ(nMismatches, 0) << "case " << nCase << ", limit " << nLimit << ", fine "
                                                  << int(index == MntLocalIndex::Fine) << ", baseline scan "
                                                  << int(scan == MntLocalScan::Baseline) << ", kept "
                                                  << int(pTables == kept.get());
                    }
                }
            }
            ++nCompared;
        }
    }
    EXPECT_GE(nCompared, 90);
}

// The wide stage picks each reference minutia's two best local pairs in
// lanes; the baseline offers the scores in ascending order, a score
// replacing one only when strictly greater. Counts of 0 to 3 make equal
// scores common, at the first place, the last, and across blocks.
TEST(Matcher, WideBestPairsAreTheBaselines)
{
    if (!WideScanAvailable()) GTEST_SKIP() << "no wide lanes on this processor";
    std::mt19937 random(5);
    for (int nCase = 0; nCase < 400; ++nCase) {
        const int nMoved = 1 + int(random() % 126);
        const int nCountsI = 1 + int(random() % 126);
        uint8_t count[128] = {};
        int counts[128] = {};
        for (int j = 0; j < nMoved; ++j) {
            count[j] = uint8_t(nCase % 5 == 0 ? random() % 127 : random() % 4);
            counts[j] = 1 + int(random() % 126);
        }
        int nBest = 0, nBestIndex = -1, nSecond = 0, nSecondIndex = -1;
        for (int j = 0; j < nMoved; ++j) {
            const int nScore = count[j] * 12000 / (nCountsI + counts[j]);
            if (nScore > nBest) {
                nSecond = nBest;
                nSecondIndex = nBestIndex;
                nBest = nScore;
                nBestIndex = j;
            } else if (nScore > nSecond) {
                nSecond = nScore;
                nSecondIndex = j;
            }
        }
        const WideBest wide = WideBestTwo(count, nCountsI, counts, nMoved);
        EXPECT_EQ(wide.nBest, nBest) << "case " << nCase;
        EXPECT_EQ(wide.nBestIndex, nBestIndex) << "case " << nCase;
        EXPECT_EQ(wide.nSecond, nSecond) << "case " << nCase;
        EXPECT_EQ(wide.nSecondIndex, nSecondIndex) << "case " << nCase;
    }
}
