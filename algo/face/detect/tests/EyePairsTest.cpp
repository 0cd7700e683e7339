// Eye points, pair patches and the pair detectors.
#include <gtest/gtest.h>

#include <cmath>

#include "DetectFixtures.h"
#include "EyePairs.h"

// The grid kind depends on the eye line. It is 0 when x2 is not greater than x1 or when |y2 - y1|
// exceeds 0.5774 of x2 - x1. It is 2 when |y2 - y1| exceeds 0.0699 of x2 - x1, and 1 for a nearly
// level line. Rising and falling lines count alike, as the case with y2 = 43 shows.
TEST(EyePairPatch, GridByTheEyeLine)
{
    EyePatchPositions positions;
    const struct {
        int x1, y1, x2, y2, nGrid;
    } cases[] = {
        {50, 50, 50, 50, 0},    // same x
        {60, 50, 50, 50, 0},    // wrong order
        {50, 50, 60, 56, 0},    // 6 > 0.5774 x 10
        {50, 50, 60, 55, 2},    // 5 > 0.699
        {50, 50, 150, 56, 1},   // 6 is not above 6.99
        {50, 50, 150, 57, 2},   // 7 is
        {50, 50, 150, 43, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EyePatchSamplePositions(c.x1, c.y1, c.x2, c.y2, positions), c.nGrid)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    // Level pair 60 apart: the left point near column 5 and the right point
    // near column 20 of the middle row.
    ASSERT_EQ(EyePatchSamplePositions(100, 80, 160, 80, positions), 1);
    EXPECT_NEAR(positions[7 * 25 + 5].first, 100, 3);
    EXPECT_NEAR(positions[7 * 25 + 20].first, 160, 3);
    EXPECT_NEAR(positions[7 * 25 + 5].second, 80, 3);
    // Turned pair: the middle row runs along the eye line.
    ASSERT_EQ(EyePatchSamplePositions(100, 80, 160, 100, positions), 2);
    EXPECT_NEAR(positions[7 * 25 + 5].first, 100, 3);
    EXPECT_NEAR(positions[7 * 25 + 5].second, 80, 3);
    EXPECT_NEAR(positions[7 * 25 + 20].first, 160, 3);
    EXPECT_NEAR(positions[7 * 25 + 20].second, 100, 3);
}

// 94 is a quarter of 375 rounded up from 93.75, so a patch with up to 93 samples outside the image
// is still accepted.
TEST(EyePairPatch, AQuarterOutsideIsRefused)
{
    // Pairs moved over the top-left corner, level and tilted: the patch is
    // refused exactly when 94 or more of its 375 samples fall outside.
    const int W = 200, H = 200;
    const std::vector<BYTE> image = TexturedImage(W, H, 12);
    EyePairPatch patch;
    int nJustIn = 0, nJustOut = 0;
    for (int nTilt : {0, 9})
        for (int y = -5; y <= 30; ++y)
            for (int x = -5; x <= 40; ++x) {
                EyePatchPositions positions;
                ASSERT_GT(EyePatchSamplePositions(x, y, x + 60, y + nTilt, positions), 0);
                int nOutside = 0;
                // Counts the samples that fall off the image, using the same positions that the
                // sampler uses.
                for (const auto& [px, py] : positions)
                    nOutside += px < 0 || px >= W || py < 0 || py >= H;
                const int nResult = SampleEyePairPatch(image.data(), W, H, x, y, x + 60, y + nTilt, patch);
                ASSERT_EQ(nResult, nOutside <= 93 ? 1 : 0) << nOutside << " outside at " << x << "," << y;
                // Both counters must end non-zero, so the scan must cover patches just inside and
                // just outside the bound.
                nJustIn += nOutside >= 85 && nOutside <= 93;
                nJustOut += nOutside >= 94 && nOutside <= 100;
            }
    EXPECT_GT(nJustIn, 0);
    EXPECT_GT(nJustOut, 0);
}

// A patch without spread is refused. Otherwise the samples are rescaled to a mean of 130 and a
// standard deviation of 40 over the 375 samples.
TEST(EyePairPatch, NormalisedOrRefusedWithoutSpread)
{
    const std::vector<BYTE> flat(100 * 100, 77);
    EyePairPatch patch;
    EXPECT_EQ(SampleEyePairPatch(flat.data(), 100, 100, 30, 50, 70, 50, patch), 0);
    const std::vector<BYTE> image = TexturedImage(100, 100, 5);
    ASSERT_EQ(SampleEyePairPatch(image.data(), 100, 100, 30, 50, 70, 50, patch), 1);
    double dSum = 0, dSquares = 0;
    for (float v : patch) {
        dSum += v;
        dSquares += double(v) * v;
    }
    const double dMean = dSum / 375;
    EXPECT_NEAR(dMean, 130.0, 1e-3);
    // This is the population deviation: the mean of the squares less the squared mean.
    EXPECT_NEAR(std::sqrt(dSquares / 375 - dMean * dMean), 40.0, 1e-2);
}

namespace {

// Detectors of one always-firing classifier each, worth exactly the detector's
// threshold (or just under it for the detector given).
struct TestPairTables {
    std::array<std::array<BYTE, 1>, 8> geometry0{}, geometry1{};
    std::array<std::array<float, 1>, 8> thresholds{}, weights{};
    std::array<std::array<BYTE, 1>, 8> polarities{};
    EyePairTables tables{};
    // Every detector gets one classifier on a 1 x 1 cell at the corner, with threshold 3.0e38,
    // polarity 1 and a weight equal to that detector's threshold. The score test below shows that
    // this classifier fires. The detector numbered nShortDetector instead gets the next float
    // toward zero, one step short of its threshold.
    explicit TestPairTables(int nShortDetector = -1)
    {
        for (int k = 0; k < 8; ++k) {
            geometry0[size_t(k)] = {0};
            geometry1[size_t(k)] = {1};
            thresholds[size_t(k)] = {3.0e38f};
            polarities[size_t(k)] = {1};
            weights[size_t(k)] = {k == nShortDetector ? std::nextafter(EYE_PAIR_THRESHOLDS[size_t(k)], 0.0f)
                                                      : EYE_PAIR_THRESHOLDS[size_t(k)]};
            EyePairDetector& d = tables.detectors[size_t(k)];
            // kindCounts of {1, 0, ...} places the single classifier in the first kind.
            d.kindCounts = {1, 0, 0, 0, 0, 0, 0};
            d.dx = geometry0[size_t(k)];
            d.dy = geometry0[size_t(k)];
            d.w = geometry1[size_t(k)];
            d.h = geometry1[size_t(k)];
            d.threshold = thresholds[size_t(k)];
            d.polarity = polarities[size_t(k)];
            d.weight = weights[size_t(k)];
            d.fThreshold = EYE_PAIR_THRESHOLDS[size_t(k)];
            d.dScoreGain = EYE_PAIR_GAINS[size_t(k)];
        }
    }
};

// A patch that passes the prefilter: dark cells at columns 3-4 of rows 10-13.
EyePairPatch PrefilterPatch()
{
    EyePairPatch patch;
    patch.fill(130.0f);
    for (int r = 10; r < 14; ++r)
        for (int c = 3; c < 5; ++c)
            patch[size_t(r * 25 + c)] = 10.0f;
    return patch;
}

} // namespace

TEST(EyePairDetectors, ScoreAtTheThresholdsIsFifty)
{
    const TestPairTables tables;
    float fScore = -1.0f;
    // With every detector summing to exactly its threshold, the score is exactly 50.
    ASSERT_EQ(ScoreEyePair(tables.tables, PrefilterPatch(), &fScore), 1);
    EXPECT_EQ(fScore, 50.0f);

    // A bright middle cell: 2 x 2000 - (2080 + 2000) = -80 is not below -723.56.
    EyePairPatch bright;
    bright.fill(130.0f);
    for (int r = 10; r < 14; ++r)
        for (int c = 3; c < 5; ++c)
            bright[size_t(r * 25 + c)] = 250.0f;
    fScore = -1.0f;
    EXPECT_EQ(ScoreEyePair(tables.tables, bright, &fScore), 0);
    // A rejected pair leaves the score untouched.
    EXPECT_EQ(fScore, -1.0f);
}

TEST(EyePairDetectors, FailingTheFourthDetectorRejects)
{
    // Only the fourth detector, index 3, is one float step short. The others sit exactly at their
    // thresholds, and the pair is still rejected.
    const TestPairTables tables(3);
    float fScore = -1.0f;
    EXPECT_EQ(ScoreEyePair(tables.tables, PrefilterPatch(), &fScore), 0);
    EXPECT_EQ(fScore, -1.0f);
}

// Checks the built-in detectors: their sizes, kinds and sample values, and that every classifier
// fits inside the 25 x 15 patch.
TEST(EyePairDetectors, BuiltInFirstDetectorAndShapes)
{
    const EyePairTables& t = ShippedEyePairDetectors();
    const EyePairDetector& first = t.detectors[0];
    ASSERT_EQ(first.weight.size(), 18u);
    EXPECT_EQ(first.threshold[0], -495.45236f);
    EXPECT_EQ(first.weight[0], 0.99164939f);
    EXPECT_EQ(first.dx[12], 10);
    EXPECT_EQ(first.h[12], 10);
    EXPECT_EQ(first.threshold[17], 79.59671f);
    ASSERT_EQ(first.ringA.size(), 2u);
    const int anTotals[8] = {18, 56, 99, 145, 190, 231, 277, 330};
    for (int k = 0; k < 8; ++k) {
        const EyePairDetector& d = t.detectors[size_t(k)];
        EXPECT_EQ(d.kindCounts, EYE_PAIR_KIND_COUNTS[size_t(k)]);
        ASSERT_EQ(int(d.weight.size()), anTotals[k]);
        EXPECT_EQ(d.fThreshold, EYE_PAIR_THRESHOLDS[size_t(k)]);
        size_t nRings = 0;
        for (size_t i = 0; i < d.weight.size(); ++i) {
            // Classifiers are stored grouped by kind in the order of kindCounts, so the kind
            // follows from the index alone.
            const BYTE nKind = EyeStageKindAt(d.kindCounts, int(i));
            // Edge right-left and diagonal classifiers span two widths, and the centre band spans
            // three. Edge top-bottom and diagonal classifiers span two heights.
            const int nSpanX = nKind == EYE_EDGE_RIGHT_LEFT || nKind == EYE_DIAGONAL ? 2 * d.w[i]
                               : nKind == EYE_CENTRE_BAND                          ? 3 * d.w[i]
                                                                                   : d.w[i];
            const int nSpanY = nKind == EYE_EDGE_TOP_BOTTOM || nKind == EYE_DIAGONAL ? 2 * d.h[i] : d.h[i];
            EXPECT_LE(d.dx[i] + nSpanX, 25);
            EXPECT_LE(d.dy[i] + nSpanY, 15);
            // Each ring classifier has a weight pair in ringA and ringB, stored in classifier
            // order and equal to what EyeRingWeights computes from its size.
            if (nKind >= EYE_RING1) {
                float a = 0, b = 0;
                EyeRingWeights(nKind, d.w[i], d.h[i], a, b);
                EXPECT_EQ(d.ringA[nRings], a);
                EXPECT_EQ(d.ringB[nRings], b);
                ++nRings;
            }
        }
        EXPECT_EQ(nRings, d.ringA.size());
    }
}

// A point counts the candidates in its tile and takes the position of the cell holding most of
// them. The three candidates at (110, 60) give one point with count 3, and the single stronger
// candidate at (111, 60) gives another.
TEST(EyePoints, CandidatesPileIntoOnePointPerTile)
{
    // Crop 40 wide: tiles of one cell, so every cell with candidates is a point.
    const int32_t box[4] = {100, 50, 140, 90};
    auto candidate = [](int x, int y, int nScore) { return EyeCandidate{1, 0, 0, 0, 0, x, y, 0, 0, nScore}; };
    const std::vector<EyeCandidate> candidates = {candidate(110, 60, 8), candidate(110, 60, 9), candidate(110, 60, 7),
                                                  candidate(111, 60, 20), candidate(120, 70, 8)};
    std::vector<EyePoint> points(EYE_POINT_CAPACITY);
    ASSERT_EQ(ClusterEyeSide(box, candidates, points), 3);
    EXPECT_EQ(std::make_tuple(points[0].nX, points[0].nY, points[0].fCount), std::make_tuple(110, 60, 3.0f));
    EXPECT_EQ(std::make_tuple(points[1].nX, points[1].nY, points[1].fCount), std::make_tuple(111, 60, 1.0f));
    EXPECT_EQ(points[2].nX, 120);

    // Crop 100 wide: tiles of 3 x 2 cells; equal counts go to the better score.
    const int32_t wide[4] = {0, 0, 100, 40};
    // (0, 0) and (2, 1) fall in one tile with one candidate each, so the score of 9 beats 5 and
    // the point sits at (2, 1). (3, 0) starts the next tile.
    const std::vector<EyeCandidate> tile = {candidate(0, 0, 5), candidate(2, 1, 9), candidate(3, 0, 50)};
    ASSERT_EQ(ClusterEyeSide(wide, tile, points), 2);
    EXPECT_EQ(std::make_pair(points[0].nX, points[0].nY), std::make_pair(2, 1));
    EXPECT_EQ(points[1].nX, 3) << "next tile";

    // More tiles than the list holds: the strongest stay, in tile order.
    std::vector<EyeCandidate> many;
    // Column x gets x % 3 + 1 candidates, so columns 2, 5, 8 and so on hold three each. The five
    // slots keep the first five of these, 102 to 114, so a later tile with an equal count does not
    // displace an earlier one.
    for (int x = 0; x < 40; ++x)
        for (int n = 0; n <= x % 3; ++n)
            many.push_back(candidate(100 + x, 50, 1));
    std::vector<EyePoint> few(5);
    ASSERT_EQ(ClusterEyeSide(box, many, few), 5);
    for (const EyePoint& p : few)
        EXPECT_EQ(p.fCount, 3.0f);
    EXPECT_EQ(few[0].nX, 102);
    EXPECT_EQ(few[4].nX, 114);
}
