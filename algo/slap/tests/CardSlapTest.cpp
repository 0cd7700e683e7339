// The two four-finger slaps of the NIST ten-print card (a scanned inked
// card: printed caption, handwriting, a punched hole). Finger places below
// were read off the images by eye, independently of this code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/slap/CardSlaps.h"
#include "SlapSplitFixture.h"

namespace {

struct KnownFinger {
    int nLeft, nTop, nRight, nBottom;   // a box well inside the fingertip
};

bool Covers(const SlapFingerRecord& record, const KnownFinger& finger)
{
    return record.nLeft <= finger.nLeft && record.nTop <= finger.nTop && record.nRight >= finger.nRight &&
           record.nBottom >= finger.nBottom;
}

}  // namespace

TEST_F(SlapSplitTest, CardSlapsGiveSaneFingersOnEveryRoad)
{
    const std::vector<CardSlap> slaps = LoadCardSlaps();
    if (slaps.empty())
        GTEST_SKIP() << "the ten-print card is not in the data folder";
    for (const CardSlap& slap : slaps) {
        for (auto pRun : {SlapSplitQuick, SlapSplitQuickNew, SeparateImages}) {
            CHeldResult result;
            ASSERT_EQ(pRun(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_OK)
                << slap.strName;
            ASSERT_GE(result->nFingerCount, 1);
            ASSERT_LE(result->nFingerCount, 4);
            for (int i = 0; i < result->nFingerCount; ++i) {
                const SlapFingerRecord& f = result->pFingers[i];
                ASSERT_GT(f.nWidth, 0);
                ASSERT_GT(f.nHeight, 0);
                ASSERT_NE(f.pImage, nullptr);
                EXPECT_GE(f.nCenterX, 0);
                EXPECT_LT(f.nCenterX, slap.nWidth);
                EXPECT_GE(f.nCenterY, 0);
                EXPECT_LT(f.nCenterY, slap.nHeight);
                // Touch the whole image: the sanitizer build checks its size.
                unsigned nSum = 0;
                for (int k = 0; k < f.nWidth * f.nHeight; ++k)
                    nSum += f.pImage[k];
                EXPECT_GT(nSum, 0u);
            }
        }
    }
}

TEST_F(SlapSplitTest, CardSlapsSeparateFingersTheCaptionDoesNotReach)
{
    // The fingers away from the printed caption stand alone in the working
    // image and come out with their own boxes and position codes.
    const struct {
        const char* pszName;
        int nType;
        KnownFinger finger;
        int nPosition;
    } cases[] = {
        {"fp-13", 13, {1260, 430, 1450, 700}, 5},   // right little finger
        {"fp-14", 14, {1170, 200, 1390, 520}, 0},   // left index finger (its code depends on the
                                                    // caption-joined region to its left)
    };
    for (const auto& c : cases) {
        const std::optional<CardSlap> slap = LoadCardImage(c.pszName);
        if (!slap)
            GTEST_SKIP() << "the ten-print card is not in the data folder";
        CHeldResult result;
        ASSERT_EQ(SlapSplitQuick(500, 500, slap->pixels.data(), slap->nHeight, slap->nWidth, 4, c.nType, &result),
                  SLAP_OK);
        const SlapFingerRecord* pFound = nullptr;
        for (int i = 0; i < result->nFingerCount; ++i)
            if (Covers(result->pFingers[i], c.finger))
                pFound = &result->pFingers[i];
        ASSERT_NE(pFound, nullptr) << c.pszName;
        if (c.nPosition != 0) {
            EXPECT_EQ(pFound->nPosition, c.nPosition) << c.pszName;
        }
        // A fingertip box, not a region run together with others.
        EXPECT_LT(pFound->nWidth, 400) << c.pszName;
        EXPECT_LT(pFound->nHeight, 500) << c.pszName;
    }
}
