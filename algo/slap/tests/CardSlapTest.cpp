// The two four-finger slaps of the NIST ten-print card (a scanned inked
// card: frame line, printed caption, handwriting, a punched hole). Finger
// places below were read off the images by eye, independently of this code.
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

TEST_F(SlapSplitTest, CardSlapsCutIntoFourFingersEach)
{
    // Both slaps run into the card's frame line and printed caption at the
    // top; some fingertips lie on the caption. Each finger still comes out on
    // its own, with a fingertip-sized box and its position code.
    const struct {
        const char* pszName;
        int nType;
        KnownFinger fingers[4];   // left to right
        std::vector<int> codes;
    } cases[] = {
        {"fp-13", 13,
         {{180, 560, 340, 800},     // right index (the punched hole)
          {460, 120, 660, 440},     // right middle, on the caption
          {840, 80, 1020, 380},     // right ring, on the caption
          {1260, 430, 1450, 700}},  // right little
         {2, 3, 4, 5}},
        {"fp-14", 14,
         {{250, 720, 370, 840},     // left little (a faint print)
          {480, 120, 700, 480},     // left ring
          {820, 40, 1000, 260},     // left middle, on the caption
          {1170, 200, 1390, 520}},  // left index
         {10, 9, 8, 7}},
    };
    for (const auto& c : cases) {
        const std::optional<CardSlap> slap = LoadCardImage(c.pszName);
        if (!slap)
            GTEST_SKIP() << "the ten-print card is not in the data folder";
        const struct { const char* pszRoad; decltype(&SlapSplitQuick) pRun; } roads[] = {
            {"SlapSplitQuick", SlapSplitQuick}, {"SlapSplitQuickNew", SlapSplitQuickNew}};
        for (const auto& road : roads) {
            for (const int nType : {c.nType, 0}) {
                SCOPED_TRACE(std::string(c.pszName) + " " + road.pszRoad + " type " + std::to_string(nType));
                CHeldResult result;
                ASSERT_EQ(road.pRun(500, 500, slap->pixels.data(), slap->nHeight, slap->nWidth, 4, nType, &result),
                          SLAP_OK);
                ASSERT_EQ(result->nFingerCount, 4);
                for (int i = 0; i < 4; ++i) {
                    const SlapFingerRecord& f = result->pFingers[i];
                    EXPECT_TRUE(Covers(f, c.fingers[i])) << "finger " << i;
                    // A fingertip box, not one run together with a neighbour.
                    EXPECT_LT(f.nWidth, 450) << "finger " << i;
                    EXPECT_LT(f.nHeight, 600) << "finger " << i;
                    for (int k = 0; k < 4; ++k) {
                        const int x = (c.fingers[k].nLeft + c.fingers[k].nRight) / 2;
                        const int y = (c.fingers[k].nTop + c.fingers[k].nBottom) / 2;
                        if (k != i) {
                            EXPECT_FALSE(x >= f.nLeft && x <= f.nRight && y >= f.nTop && y <= f.nBottom)
                                << "finger " << i << " holds the centre of finger " << k;
                        }
                    }
                    if (nType != 0) {
                        EXPECT_EQ(f.nPosition, c.codes[size_t(i)]) << "finger " << i;
                    }
                }
            }
        }
    }
}
