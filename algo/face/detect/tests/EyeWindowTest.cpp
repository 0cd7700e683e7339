// The eye-window banks: the built-in tables, the mirror rule, feature values,
// stages and the window score.
#include <gtest/gtest.h>

#include <cmath>

#include "DetectFixtures.h"
#include "EyeCandidates.h"
#include "EyeWindowClassifier.h"
#include "FaceCascade.h"

namespace {

// One left-bank classifier as stored, plus the right-bank dx, threshold and polarity, the fields
// in which the right bank differs.
struct Row {
    BYTE kind, dx, dy, w, h;
    float threshold;
    BYTE polarity;
    float weight;
    BYTE rightDx;
    float rightThreshold;
    BYTE rightPolarity;
};

// Compares every left-bank field, but only dx, threshold and polarity of the right bank. The trace
// prints the stage and row counted from 1.
void ExpectRow(const EyeBankTables& tables, int nStage, int nIndex, const Row& row)
{
    const EyeWeakClassifier left = EyeStageClassifier(tables, EyeBank::Left, nStage, nIndex);
    const EyeWeakClassifier right = EyeStageClassifier(tables, EyeBank::Right, nStage, nIndex);
    SCOPED_TRACE(testing::Message() << "stage " << nStage + 1 << " row " << nIndex + 1);
    EXPECT_EQ(left.kind, row.kind);
    EXPECT_EQ(std::tie(left.dx, left.dy, left.w, left.h, left.polarity),
              std::tie(row.dx, row.dy, row.w, row.h, row.polarity));
    EXPECT_EQ(left.threshold, row.threshold);
    EXPECT_EQ(left.weight, row.weight);
    EXPECT_EQ(right.dx, row.rightDx);
    EXPECT_EQ(right.threshold, row.rightThreshold);
    EXPECT_EQ(right.polarity, row.rightPolarity);
}

} // namespace

// The stored rows follow the mirror rule. Row 0 has dx 10 and width 5, so its right dx is 24 - 10
// - 5 = 9. Row 6, of kind 2, spans two widths, giving 24 - 11 - 2 = 11, a negated threshold and a
// flipped polarity. Row 7, of kind 3, spans three widths, giving 24 - 21 - 3 = 0.
TEST(EyeWindowTables, BuiltInRowsAsStored)
{
    const EyeBankTables& t = ShippedEyeBanks();
    ExpectRow(t, 0, 0, {1, 10, 0, 5, 3, 96.46407f, 0, 1.0075086f, 9, 96.46407f, 0});
    ExpectRow(t, 0, 6, {2, 11, 10, 1, 2, 1.1310138f, 1, 0.43799627f, 11, -1.1310138f, 0});
    ExpectRow(t, 0, 7, {3, 21, 1, 1, 9, -1535.0859f, 0, 1.1469637f, 0, -1535.0859f, 0});
    ExpectRow(t, 0, 11, {3, 11, 5, 4, 7, -4009.4185f, 0, 0.46236297f, 1, -4009.4185f, 0});
    ExpectRow(t, 0, 16, {4, 0, 10, 5, 1, 0.26398575f, 1, 0.4788692f, 14, -0.26398575f, 0});
    ExpectRow(t, 1, 28, {5, 10, 5, 4, 4, 27.014503f, 0, 0.34769422f, 10, 27.014503f, 0});
    ExpectRow(t, 1, 31, {6, 7, 1, 10, 10, 454.2713f, 0, 0.9381038f, 7, 454.2713f, 0});
    ExpectRow(t, 1, 32, {6, 6, 2, 6, 6, 30.265432f, 0, 0.292015f, 12, 30.265432f, 0});
    ExpectRow(t, 3, 80, {7, 10, 2, 8, 8, 81.03398f, 0, 0.27168724f, 6, 81.03398f, 0});
    EXPECT_EQ(t.stages[0].weight.size(), 17u);
}

TEST(EyeWindowTables, EveryStageKeepsItsShapeAndTheMirrorRule)
{
    const EyeBankTables& t = ShippedEyeBanks();
    // Classifier counts of the six stages.
    const int anTotals[EYE_STAGES] = {17, 33, 60, 81, 110, 130};
    for (int k = 0; k < EYE_STAGES; ++k) {
        EXPECT_EQ(t.stages[size_t(k)].kindCounts, EYE_STAGE_KIND_COUNTS[size_t(k)]);
        ASSERT_EQ(int(t.stages[size_t(k)].weight.size()), anTotals[k]);
        EXPECT_EQ(t.stages[size_t(k)].fThreshold, EYE_STAGE_THRESHOLDS[size_t(k)]);
        for (int i = 0; i < anTotals[k]; ++i) {
            const EyeWeakClassifier l = EyeStageClassifier(t, EyeBank::Left, k, i);
            const EyeWeakClassifier r = EyeStageClassifier(t, EyeBank::Right, k, i);
            const bool bAntisymmetric = l.kind == EYE_EDGE_RIGHT_LEFT || l.kind == EYE_DIAGONAL;
            const int nSpan = bAntisymmetric ? 2 * l.w : l.kind == EYE_CENTRE_BAND ? 3 * l.w : l.w;
            const int nSpanY = l.kind == EYE_EDGE_TOP_BOTTOM || l.kind == EYE_DIAGONAL ? 2 * l.h : l.h;
            // Every classifier must fit inside the 24 x 12 window.
            ASSERT_LE(l.dx + nSpan, 24);
            ASSERT_LE(l.dy + nSpanY, 12);
            if (l.kind >= EYE_RING1) {
                // b is the ring number counted from 1, and the ring's width and height must each
                // exceed twice b.
                const int b = l.kind - EYE_RING1 + 1;
                EXPECT_GT(l.w, 2 * b);
                EXPECT_GT(l.h, 2 * b);
            }
            // Mirroring about the window's vertical centre moves a feature of span s at dx to 24 -
            // dx - s. For the two antisymmetric kinds, the mirror swaps the halves whose
            // difference is measured, so the threshold is negated and the polarity flipped.
            EXPECT_EQ(r.dx, 24 - l.dx - nSpan) << k << "/" << i;
            EXPECT_EQ(r.threshold, bAntisymmetric ? -l.threshold : l.threshold);
            EXPECT_EQ(r.polarity, bAntisymmetric ? 1 - l.polarity : l.polarity);
        }
    }
}

TEST(EyeWindowClassifier, RightBankSeesTheMirrorImageAsTheLeftBankSeesTheWindow)
{
    // Windows of a face-like texture, each with its mirror image.
    const EyeBankTables& t = ShippedEyeBanks();
    int nAccepted = 0;
    for (uint32_t nSeed = 1; nSeed <= 400; ++nSeed) {
        std::vector<BYTE> window = TexturedImage(24, 12, nSeed);
        for (int x = 8; x < 16; ++x)   // a dark blob so that some windows pass
            for (int y = 4; y < 8; ++y)
                window[size_t(y * 24 + x)] = BYTE(window[size_t(y * 24 + x)] / 4);
        std::vector<BYTE> mirror(window.size());
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 24; ++x)
                mirror[size_t(y * 24 + x)] = window[size_t(y * 24 + 23 - x)];
        // The integral images hold 25 x 13 = 325 entries with a row stride of 25, so entry 324
        // holds the sum over the whole window.
        uint32_t a[325], b[325], sq[325];
        BuildIntegralImage(window.data(), 24, 12, a);
        BuildIntegralImage(mirror.data(), 24, 12, b);
        BuildSquaredIntegralImage(window.data(), 24, 12, sq);
        // The mirror has the same pixel sum and sum of squares, so the n and m computed from the
        // window serve both banks.
        float n = 0, m = 0;
        ASSERT_TRUE(NormaliseEyeWindow(a[324], sq[324], false, n, m));
        EXPECT_EQ(EyePrefilter(a, 25, 0, 0, n, m), EyePrefilter(b, 25, 0, 0, n, m));
        for (int k = 0; k < EYE_STAGES; ++k)
            ASSERT_EQ(EyeStageSum(t, EyeBank::Left, k, a, 25, 0, 0, n, m),
                      EyeStageSum(t, EyeBank::Right, k, b, 25, 0, 0, n, m))
                << "seed " << nSeed << " stage " << k;
        // The two scores start at different values, so a score written by only one call could not
        // pass the check.
        int nLeft = -1, nRight = -2;
        const int nL = ClassifyEyeWindow(t, EyeBank::Left, a, 25, 0, 0, n, m, &nLeft);
        const int nR = ClassifyEyeWindow(t, EyeBank::Right, b, 25, 0, 0, n, m, &nRight);
        ASSERT_EQ(nL, nR);
        if (nL) {
            EXPECT_EQ(nLeft, nRight);
            ++nAccepted;
        }
    }
    // Records the number of windows that passed in the test's output properties.
    RecordProperty("accepted", nAccepted);
}

TEST(EyeWindowClassifier, FeatureValues)
{
    // Ring1 on 4 x 4 with outer sum 100 and inner sum 30: (4 x 100 - 16 x 30) / 12 = -6.
    std::vector<BYTE> pixels(24 * 12, 0);
    pixels[size_t(1 * 24 + 1)] = 30;
    pixels[size_t(0 * 24 + 0)] = 70;
    uint32_t integral[325];
    BuildIntegralImage(pixels.data(), 24, 12, integral);
    // The inner 2 x 2 square starts one pixel in from the 4 x 4 square, so it holds only the 30.
    // -80 / 12 = -6.67 becomes -6 by integer division toward zero.
    EXPECT_EQ(EyeFeatureValue(EYE_RING1, 0, 0, 4, 4, integral, 25, 0, 0), -6);
    // Centre band: middle minus both sides; normalised, less w x h x m.
    const EyeWeakClassifier band{EYE_CENTRE_BAND, 0, 0, 1, 1, 0.0f, 1, 1.0f};
    // The middle column 1 holds 0, and the sides hold 70 at column 0 and 0 at column 2, giving 0 -
    // 70 - 0 = -70.
    EXPECT_EQ(EyeFeatureValue(EYE_CENTRE_BAND, 0, 0, 1, 1, integral, 25, 0, 0), -70);
    // Normalising gives -70 x 0.5 = -35, less 1 x 1 x 3.
    EXPECT_EQ(EyeNormalisedValue(band, integral, 25, 0, 0, 0.5f, 3.0f), -35.0f - 3.0f);
}

TEST(EyeWindowClassifier, ThresholdsAndStageSums)
{
    const EyeWeakClassifier below{EYE_EDGE_TOP_BOTTOM, 0, 0, 1, 1, 2.5f, 1, 1.0f};
    const EyeWeakClassifier above{EYE_EDGE_TOP_BOTTOM, 0, 0, 1, 1, 2.5f, 0, 1.0f};
    // A value equal to the threshold fires for neither polarity, so both comparisons are strict.
    EXPECT_FALSE(EyeClassifierFires(below, 2.5f));
    EXPECT_FALSE(EyeClassifierFires(above, 2.5f));

    // One always-firing row per stage worth exactly the stage threshold:
    // every stage passes at its threshold and the window scores
    // (12 + 6 + 6 + 6 + 6) / 5 = 7.
    const CTestEyeBanks banks = AcceptAllEyeBanks();
    std::vector<BYTE> window = TexturedImage(24, 12, 9);
    uint32_t integral[325], squared[325];
    BuildIntegralImage(window.data(), 24, 12, integral);
    BuildSquaredIntegralImage(window.data(), 24, 12, squared);
    float n = 0, m = 0;
    ASSERT_TRUE(NormaliseEyeWindow(integral[324], squared[324], false, n, m));
    ASSERT_EQ(EyePrefilter(integral, 25, 0, 0, n, m), 1);
    int nScore = -1;
    ASSERT_EQ(ClassifyEyeWindow(banks.Tables(), EyeBank::Left, integral, 25, 0, 0, n, m, &nScore), 1);
    EXPECT_EQ(nScore, 7);

    // A stage one weight short of its threshold rejects and leaves the score.
    std::array<std::vector<EyeWeakClassifier>, EYE_STAGES> rows;
    for (int k = 0; k < EYE_STAGES; ++k)
        rows[size_t(k)] = {EyeWeakClassifier{EYE_EDGE_TOP_BOTTOM, 0, 0, 1, 1, 3.0e38f, 1, EYE_STAGE_THRESHOLDS[size_t(k)]}};
    rows[3][0].weight = std::nextafter(EYE_STAGE_THRESHOLDS[3], 0.0f);
    const CTestEyeBanks shortBanks(rows);
    nScore = -1;
    EXPECT_EQ(ClassifyEyeWindow(shortBanks.Tables(), EyeBank::Left, integral, 25, 0, 0, n, m, &nScore), 0);
    // The rejected window leaves the score at its prior value.
    EXPECT_EQ(nScore, -1);
}
