// Four-finger slaps composed from real prints of the shared data (FVC2002,
// the NIST card's rolled prints) whose neighbouring fingers touch; and the
// card's own slaps, whose fingers do not, asked for more fingers than they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/slap/CardSlaps.h"
#include "bench/slap/TouchingSlaps.h"
#include "SlapSplitFixture.h"

namespace {

// A cut lies on its finger when its centre is within 0.2 inch of the
// finger's; a cut of two fingers lies half a finger away from both.
constexpr double ON_FINGER_INCH = 0.2;

}  // namespace

TEST_F(SlapSplitTest, ComposedSlapsOfTouchingFingersCutIntoFour)
{
    const struct {
        const char* pszSet;   // an FVC set, or nullptr for the card's rolled prints
        int fingers[4];
        double dGapInch, dTurnDegrees;
    } cases[] = {
        {"fvc2002_DB1_B", {1, 2, 3, 4}, 0.0, 0},
        {"fvc2002_DB2_B", {1, 2, 3, 4}, 0.0, 20},
        {"fvc2002_DB2_B", {5, 6, 7, 8}, 0.04, -20},
        {nullptr, {7, 8, 9, 10}, 0.0, 0},
        {nullptr, {2, 3, 4, 5}, -0.03, -20},
    };
    for (const auto& c : cases) {
        std::vector<SourcePrint> prints;
        for (int n : c.fingers) {
            std::optional<SourcePrint> print = c.pszSet ? LoadFvcPrint(c.pszSet, n, 1) : LoadCardRolledPrint(n);
            if (!print)
                GTEST_SKIP() << "the fingerprint data is not in the data folder";
            prints.push_back(std::move(*print));
        }
        const std::vector<const SourcePrint*> laid = {&prints[0], &prints[1], &prints[2], &prints[3]};
        for (const int nDpi : {500, 250}) {
            const ComposedSlap slap = ComposeSlap(laid, c.dGapInch, c.dTurnDegrees, nDpi);
            SCOPED_TRACE(std::string(c.pszSet ? c.pszSet : "card") + " from finger " + std::to_string(c.fingers[0]) +
                         ", gap " + std::to_string(c.dGapInch) + ", turn " + std::to_string(c.dTurnDegrees) + ", " +
                         std::to_string(nDpi) + " dpi");
            CHeldResult result;
            ASSERT_EQ(SlapSplitQuick(nDpi, nDpi, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 13, &result),
                      SLAP_OK);
            ASSERT_EQ(result->nFingerCount, 4);
            for (int i = 0; i < 4; ++i) {
                const SlapFingerRecord& f = result->pFingers[i];
                EXPECT_EQ(FingerNear(slap, f.nCenterX, f.nCenterY, ON_FINGER_INCH), i) << "cut " << i;
                EXPECT_EQ(f.nPosition, 2 + i);
            }
        }
    }
}

TEST_F(SlapSplitTest, CardSlapsAskedForMoreFingersKeepTheirFour)
{
    // Their fingers lie apart; a light patch (the punched hole in the right
    // index) is no place to cut a finger in two to make up a count.
    for (const CardSlap& slap : LoadCardSlaps()) {
        std::vector<SlapFingerRecord> asked4;
        {
            CHeldResult result;
            ASSERT_EQ(SlapSplitQuick(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_OK);
            asked4.assign(result->pFingers, result->pFingers + result->nFingerCount);
        }
        for (const int nAsked : {5, 6}) {
            CHeldResult result;
            ASSERT_EQ(SlapSplitQuick(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, nAsked, 0, &result),
                      SLAP_OK);
            ASSERT_EQ(result->nFingerCount, int(asked4.size())) << slap.strName << " asked " << nAsked;
            for (size_t i = 0; i < asked4.size(); ++i) {
                EXPECT_EQ(result->pFingers[i].nLeft, asked4[i].nLeft);
                EXPECT_EQ(result->pFingers[i].nRight, asked4[i].nRight);
                EXPECT_EQ(result->pFingers[i].nTop, asked4[i].nTop);
                EXPECT_EQ(result->pFingers[i].nBottom, asked4[i].nBottom);
            }
        }
    }
}
