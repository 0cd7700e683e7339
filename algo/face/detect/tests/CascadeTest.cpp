// The face detector's tables, their one-time preparation and the evaluation
// of one window.
#include <gtest/gtest.h>

#include <numeric>

#include "DetectFixtures.h"
#include "FaceCascade.h"
#include "FaceDetect.h"

// Checks the shipped, unprepared tables against the stored constants, and the first three features
// field by field. Each stage's features must have a kind from 1 to 7 and lie inside the 20 x 20
// window, and their counts per kind must match FACE_STAGE_KIND_COUNTS. Slots from FACE_FEATURES on
// must be empty (kind 0).
TEST(FaceCascadeTables, ShippedModelKeepsTheStoredStructure)
{
    const FaceCascadeModel& model = g_shippedFaceCascade;
    EXPECT_EQ(model.head[0], 17);
    EXPECT_EQ(model.stageBounds, FACE_STAGE_BOUNDS);
    EXPECT_EQ(model.stageThresholds, FACE_STAGE_THRESHOLDS);
    EXPECT_EQ(model.scoreBases, FACE_SCORE_BASES);
    for (int i = 0; i < 3; ++i) {
        const CascadeFeature& f = model.features[size_t(i)];
        const CascadeFeature& g = FACE_FIRST_FEATURES[size_t(i)];
        EXPECT_EQ(std::tie(f.kind, f.x, f.y, f.width, f.height, f.polarity, f.threshold, f.weight),
                  std::tie(g.kind, g.x, g.y, g.width, g.height, g.polarity, g.threshold, g.weight))
            << "feature " << i;
    }
    // Indexed by the kind itself, so entry 0 stays 0. The expected totals add up to 3139 features
    // over all stages.
    std::array<int, 8> anKindTotals{};
    for (int k = 0; k < FACE_STAGES; ++k) {
        std::array<int, 7> counts{};
        for (int i = model.stageBounds[size_t(k)]; i < model.stageBounds[size_t(k) + 1]; ++i) {
            const CascadeFeature& f = model.features[size_t(i)];
            ASSERT_GE(f.kind, 1);
            ASSERT_LE(f.kind, 7);
            ++counts[size_t(f.kind - 1)];
            ++anKindTotals[f.kind];
            EXPECT_LE(f.x + CascadeFeatureSpanX(f), 20) << "feature " << i;
            EXPECT_LE(f.y + CascadeFeatureSpanY(f), 20) << "feature " << i;
        }
        EXPECT_EQ(counts, FACE_STAGE_KIND_COUNTS[size_t(k)]) << "stage " << k;
    }
    EXPECT_EQ(anKindTotals, (std::array<int, 8>{0, 1139, 706, 310, 762, 85, 88, 49}));
    for (int i = FACE_FEATURES; i < FACE_FEATURE_SLOTS; ++i)
        EXPECT_EQ(model.features[size_t(i)].kind, 0);
}

// Set-up prepares the shared cascade. The test pins the prepared thresholds, two score bases, one
// weight shifted right by 5 and one threshold. After a release and a second set-up, the tables
// must be the same, not prepared twice, and the stage sums of one window must be unchanged.
TEST(FaceCascadeTables, PreparationRescalesOnceAndSurvivesRelease)
{
    ASSERT_EQ(SetUpFaceDetector(), 0);
    const CFaceCascade* pCascade = FaceDetectorCascade();
    ASSERT_NE(pCascade, nullptr);
    const std::array<int32_t, 19> anPrepared = {262144,   262144,   1595296,  3130846,  3818544,  5327180, 7729189,
                                                9040281,  11291200, 12764043, 11708172, 15097736, 14405511, 17279034,
                                                17280994, 15724690, 15478319, 14333350, 14993990};
    for (int k = 0; k < 19; ++k)
        EXPECT_EQ(pCascade->Model().stageThresholds[size_t(k)], anPrepared[size_t(k)]) << "stage " << k;
    EXPECT_EQ(pCascade->Model().scoreBases[0], 1363144);
    EXPECT_EQ(pCascade->Model().scoreBases[3], 393216);
    EXPECT_EQ(pCascade->Model().features[2].weight, 39514712 >> 5);
    EXPECT_EQ(pCascade->Model().features[1].threshold, -222938464);   // 17 fraction bits already

    // Each stage's features grouped by kind, in table order within a kind.
    for (int k = 2; k < FACE_STAGES; ++k) {
        // nIndex walks the working order from the stage's first slot. Kinds come in ascending
        // blocks whose sizes are the kind counts, so each kind's block starts after the blocks of
        // all lower kinds.
        int nIndex = FACE_STAGE_BOUNDS[size_t(k)];
        for (int t = 1; t <= 7; ++t) {
            EXPECT_EQ(pCascade->KindCount(k, t), FACE_STAGE_KIND_COUNTS[size_t(k)][size_t(t - 1)]);
            for (int i = 0; i < pCascade->KindCount(k, t); ++i, ++nIndex)
                EXPECT_EQ(pCascade->WorkingFeature(nIndex).kind, t);
        }
    }

    const std::vector<BYTE> image = TexturedImage(20, 20, 7);
    // A 20 x 20 window gives 21 x 21 tables (stride 21). The last entry, index 440, is passed as
    // the window's sum or squared sum.
    uint32_t integral[441], squared[441];
    BuildIntegralImage(image.data(), 20, 20, integral);
    BuildSquaredIntegralImage(image.data(), 20, 20, squared);
    int32_t d = 0, o = 0;
    // Gives the scale d and offset o that StageSum applies to the feature values of this window.
    ASSERT_TRUE(NormaliseFaceWindow(integral[440], squared[440], 17, d, o));
    std::vector<int32_t> firstSums;
    for (int k = 2; k < FACE_STAGES; ++k)
        firstSums.push_back(pCascade->StageSum(k, integral, 21, 0, 0, d, o));

    // Release clears the shared cascade pointer. The set-up that follows must rebuild it from the
    // stored tables.
    ASSERT_EQ(ReleaseFaceDetector(), 0);
    EXPECT_EQ(FaceDetectorCascade(), nullptr);
    ASSERT_EQ(SetUpFaceDetector(), 0);
    pCascade = FaceDetectorCascade();
    EXPECT_EQ(pCascade->Model().stageThresholds[2], 1595296) << "prepared a second time";
    for (int k = 2; k < FACE_STAGES; ++k)
        EXPECT_EQ(pCascade->StageSum(k, integral, 21, 0, 0, d, o), firstSums[size_t(k - 2)]);
}

// 400 pixels, given as sum and squared sum. Constant 77 has deviation 0 and is refused, deviation
// 8.5 is refused, and deviation 10 is accepted.
TEST(FaceCascadeWindow, FlatOrNearlyFlatWindowsAreNotEvaluated)
{
    int32_t d = 0, o = 0;
    EXPECT_FALSE(NormaliseFaceWindow(400 * 77, 400 * 77 * 77, 17, d, o));
    // Deviation just under 9: half the pixels 0, half 17 gives 8.5.
    EXPECT_FALSE(NormaliseFaceWindow(200 * 17, 200 * 17 * 17, 17, d, o));
    ASSERT_TRUE(NormaliseFaceWindow(200 * 20, 200 * 20 * 20, 17, d, o));   // deviation 10, mean 10
    EXPECT_EQ(d, 524288);                                                  // 40 x 2^17 / 10
    // With mean 10: 130 x 131072 - 524288 x 10 = 17039360 - 5242880 = 11796480.
    EXPECT_EQ(o, 130 * 131072 - 524288 * 10);
}

// Each kind is a difference of rectangle sums multiplied by d. In these cases only the centre band
// also carries an offset term, -2 o.
TEST(FaceCascadeWindow, FeatureValuesOfEachKind)
{
    // Quadrants of a 20 x 20 window: 10 | 30 over 10 | 50.
    std::vector<BYTE> image(400);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image[size_t(y * 20 + x)] = BYTE(x < 10 ? 10 : (y < 10 ? 30 : 50));
    uint32_t integral[441];
    BuildIntegralImage(image.data(), 20, 20, integral);
    const int32_t d = 3, o = 5;
    auto value = [&](BYTE kind, int x, int y, int w, int h) {
        return CascadeFeatureValue(CascadeFeature{kind, BYTE(x), BYTE(y), BYTE(w), BYTE(h), 1, 0, 0}, integral, 21, 0,
                                   0, d, o);
    };
    // w and h are the size of each half: the 4 x 10 block at rows 0 to 9 (30s) minus the one at
    // rows 10 to 19 (50s), so (1200 - 2000) x 3 = -2400.
    EXPECT_EQ(value(CASCADE_EDGE_TOP_BOTTOM, 10, 0, 4, 10), (40 * 30 - 40 * 50) * d);
    // Each half is 4 x 2: x 10 to 13 (30s) minus x 6 to 9 (10s), so 160 x 3 = 480.
    EXPECT_EQ(value(CASCADE_EDGE_RIGHT_LEFT, 6, 0, 4, 2), (8 * 30 - 8 * 10) * d);
    // Three 2 x 1 parts cover x 7 to 12. The doubled centre (x 9 and 10, 10 + 30) goes against the
    // whole band (120): (80 - 120) x 3 - 10 = -130.
    EXPECT_EQ(value(CASCADE_CENTRE_BAND, 7, 0, 2, 1), (2 * (10 + 30) - (3 * 10 + 3 * 30)) * d - 2 * o);
    // In the 4 x 4 square at (8, 8), top-right plus bottom-left (30s and 10s) go against top-left
    // plus bottom-right (10s and 50s): (160 - 240) x 3 = -240.
    EXPECT_EQ(value(CASCADE_DIAGONAL, 8, 8, 2, 2), ((4 * 30 + 4 * 10) - (4 * 10 + 4 * 50)) * d);
    EXPECT_EQ(value(CASCADE_RING1, 0, 0, 4, 4), 0) << "no contrast inside one quadrant";
}

TEST(FaceCascadeWindow, RingQuotientTruncatesTowardZero)
{
    // A 4 x 4 ring of border 1 divides by its 12 border pixels: inner sum 3
    // and outer sum 5 give (5 x 4 - 3 x 16) / 12 = -28 / 12 = -2, not -3.
    std::vector<BYTE> image(400, 0);
    image[size_t(1 * 20 + 1)] = 3;   // inside the inner 2 x 2
    image[size_t(0 * 20 + 3)] = 2;   // on the border
    uint32_t integral[441];
    BuildIntegralImage(image.data(), 20, 20, integral);
    const CascadeFeature ring{CASCADE_RING1, 0, 0, 4, 4, 1, 0, 0};
    EXPECT_EQ(CascadeFeatureValue(ring, integral, 21, 0, 0, 1, 0), -2);
    // The quotient is taken before d is applied: -2 x 7 = -14, where trunc(-28 x 7 / 12) would
    // give -16.
    EXPECT_EQ(CascadeFeatureValue(ring, integral, 21, 0, 0, 7, 0), -14);
}

// Polarity 1 votes below the threshold and polarity 0 above it. A value equal to the threshold
// votes for neither.
TEST(FaceCascadeWindow, EqualValueNeverVotes)
{
    const CascadeFeature below{CASCADE_EDGE_TOP_BOTTOM, 0, 0, 1, 1, 1, 100, 1};
    const CascadeFeature above{CASCADE_EDGE_TOP_BOTTOM, 0, 0, 1, 1, 0, 100, 1};
    EXPECT_FALSE(CascadeFeatureVotes(below, 100));
    EXPECT_FALSE(CascadeFeatureVotes(above, 100));
    EXPECT_TRUE(CascadeFeatureVotes(below, 99));
    EXPECT_TRUE(CascadeFeatureVotes(above, 101));
}

TEST(FaceCascadeWindow, ScoreComesFromTheMarginsOfTheLastFourStages)
{
    // Every feature votes and each stage's first feature carries exactly its stage threshold, so
    // every stage sum lands on its threshold.
    FaceCascadeModel model = AcceptAllCascade();
    CFaceCascade cascade;
    ASSERT_TRUE(cascade.Build(model));
    const std::vector<BYTE> image = TexturedImage(20, 20, 3);
    uint32_t integral[441], squared[441];
    BuildIntegralImage(image.data(), 20, 20, integral);
    BuildSquaredIntegralImage(image.data(), 20, 20, squared);
    int32_t d = 0, o = 0;
    ASSERT_TRUE(NormaliseFaceWindow(integral[440], squared[440], 17, d, o));
    float fScore = -1.0f;
    ASSERT_EQ(cascade.EvaluateWindow(integral, 21, 21, 0, 0, d, o, &fScore), 1);
    EXPECT_EQ(fScore, 0.0f) << "every stage sum exactly at its threshold";

    // Stage 17 with 1000 over its threshold: 1000 x 500 / (T - base) / 6.
    model.features[size_t(FACE_STAGE_BOUNDS[17])].weight += 1000;
    ASSERT_TRUE(cascade.Build(model));
    ASSERT_EQ(cascade.EvaluateWindow(integral, 21, 21, 0, 0, d, o, &fScore), 1);
    // 14333350 is stage 17's prepared threshold, so the divisor is 14050238, and 500000 / 14050238
    // x (1 / 6) comes to about 0.00593.
    const double dExpected = float(1000.0 * 500.0 / (14333350.0 - 283112.0));
    EXPECT_EQ(fScore, float(dExpected * (1.0 / 6.0)));

    // One short of the threshold rejects and leaves the score alone.
    model.features[size_t(FACE_STAGE_BOUNDS[9])].weight -= 1;
    ASSERT_TRUE(cascade.Build(model));
    fScore = 123.0f;
    EXPECT_EQ(cascade.EvaluateWindow(integral, 21, 21, 0, 0, d, o, &fScore), 0);
    EXPECT_EQ(fScore, 123.0f);
}
