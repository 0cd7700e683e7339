#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "SlapSplitFixture.h"
#include "SyntheticSlap.h"

namespace {

// Boxes contain the finger they were cut for and are not much larger. The
// threshold between ink and paper ends a blob about where the finger ends,
// within a working pixel (8 input pixels at 500 dpi) that the sampling grid
// and a narrow fingertip may cost; the box adds one working pixel on each
// side. A box reaches no further than six working pixels from the finger.
constexpr int BOX_SLACK_500 = 6 * 500 / 62;

struct Extent {
    int nLeft, nTop, nRight, nBottom;
};

Extent ExtentOf(const SyntheticFinger& finger)
{
    const double t = finger.dTiltDegrees * std::numbers::pi / 180.0;
    const double dHalfX = std::hypot(finger.dHalfLength * std::sin(t), finger.dHalfWidth * std::cos(t));
    const double dHalfY = std::hypot(finger.dHalfLength * std::cos(t), finger.dHalfWidth * std::sin(t));
    return {int(finger.dCenterX - dHalfX), int(finger.dCenterY - dHalfY), int(finger.dCenterX + dHalfX),
            int(finger.dCenterY + dHalfY)};
}

void ExpectBoxAround(const SlapFingerRecord& record, const SyntheticFinger& finger, int nWidth, int nHeight,
                     int nSlack)
{
    const Extent e = ExtentOf(finger);
    const int nWorkPixel = nSlack / 6 + 1;
    EXPECT_LE(record.nLeft, std::max(e.nLeft, 0) + nWorkPixel);
    EXPECT_LE(record.nTop, std::max(e.nTop, 0) + nWorkPixel);
    EXPECT_GE(record.nRight, std::min(e.nRight, nWidth - 1) - std::max(8, nWorkPixel));   // sampling may drop the last column
    EXPECT_GE(record.nBottom, std::min(e.nBottom, nHeight - 1) - std::max(8, nWorkPixel));
    EXPECT_GE(record.nLeft, e.nLeft - nSlack);
    EXPECT_GE(record.nTop, e.nTop - nSlack);
    EXPECT_LE(record.nRight, e.nRight + nSlack);
    EXPECT_LE(record.nBottom, e.nBottom + nSlack);
    EXPECT_EQ(record.nWidth, record.nRight - record.nLeft + 1);
    EXPECT_EQ(record.nHeight, record.nBottom - record.nTop + 1);
    EXPECT_NEAR(record.nCenterX, finger.dCenterX, nSlack);
    EXPECT_NEAR(record.nCenterY, finger.dCenterY, nSlack);
    EXPECT_FLOAT_EQ(record.fFixed, 15.0f);
}

std::vector<int> Positions(const SlapSplitResultType* pResult)
{
    std::vector<int> codes;
    for (int i = 0; i < pResult->nFingerCount; ++i)
        codes.push_back(pResult->pFingers[i].nPosition);
    return codes;
}

}  // namespace

TEST_F(SlapSplitTest, QuickRoadNamesTheHandFromTheFingerTops)
{
    const struct {
        const char* pszName;
        int tops[4];            // inch / 100, left to right
        int nCallerType;
        int nExpectedType;
        std::vector<int> codes;
    } cases[] = {
        {"tops rising from the left", {60, 40, 20, 30}, 0, 14, {10, 9, 8, 7}},
        {"tops falling after the second", {30, 20, 40, 60}, 0, 13, {2, 3, 4, 5}},
        {"no pattern", {20, 40, 20, 40}, 0, 0, {2, 3, 4, 5}},
        {"caller's type wins", {60, 40, 20, 30}, 13, 13, {2, 3, 4, 5}},
        {"caller's left hand", {20, 40, 20, 40}, 14, 14, {10, 9, 8, 7}},
    };
    for (const auto& c : cases) {
        const HandSlap slap = MakeHandSlap(500, c.tops);
        CHeldResult result;
        ASSERT_EQ(SlapSplitQuick(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, c.nCallerType, &result),
                  SLAP_OK)
            << c.pszName;
        ASSERT_EQ(result->nFingerCount, 4) << c.pszName;
        EXPECT_EQ(result->nSlapType, c.nExpectedType) << c.pszName;
        EXPECT_EQ(Positions(result.Get()), c.codes) << c.pszName;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(c.pszName) + ", finger " + std::to_string(i));
            const SlapFingerRecord& record = result->pFingers[i];
            ExpectBoxAround(record, slap.fingers[size_t(i)], slap.nWidth, slap.nHeight, BOX_SLACK_500);
            EXPECT_NEAR(record.fAngle, std::numbers::pi / 2, 0.05);   // upright, rows growing downwards
            ASSERT_NE(record.pImage, nullptr);
            // The cut-out is the input's box: the finger's centre is dark, its box corner light.
            const int nCx = int(slap.fingers[size_t(i)].dCenterX) - record.nLeft;
            const int nCy = int(slap.fingers[size_t(i)].dCenterY) - record.nTop;
            EXPECT_EQ(record.pImage[size_t(nCy) * size_t(record.nWidth) + size_t(nCx)], SYNTHETIC_FINGER);
            EXPECT_EQ(record.pImage[0], SYNTHETIC_GROUND);
        }
    }
}

TEST_F(SlapSplitTest, QuickRoadAtTheSdkResolution)
{
    // The fingerprint SDK always passes 250 dpi.
    const HandSlap slap = MakeHandSlap(250, {60, 40, 20, 30});
    CHeldResult result;
    ASSERT_EQ(SlapSplitQuick(250, 250, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_OK);
    ASSERT_EQ(result->nFingerCount, 4);
    EXPECT_EQ(result->nSlapType, 14);
    for (int i = 0; i < 4; ++i)
        ExpectBoxAround(result->pFingers[i], slap.fingers[size_t(i)], slap.nWidth, slap.nHeight, 6 * 250 / 62);
}

TEST_F(SlapSplitTest, QuickRoadTakesTheHighestFingersWhenFewerAreAsked)
{
    const HandSlap slap = MakeHandSlap(500, {30, 20, 40, 60});
    CHeldResult result;
    ASSERT_EQ(SlapSplitQuick(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 2, 0, &result), SLAP_OK);
    ASSERT_EQ(result->nFingerCount, 2);
    // The two highest tops, numbered from the left; two fingers of a hand are
    // taken for thumbs when the type is left to the library.
    EXPECT_NEAR(result->pFingers[0].nCenterX, slap.fingers[0].dCenterX, BOX_SLACK_500);
    EXPECT_NEAR(result->pFingers[1].nCenterX, slap.fingers[1].dCenterX, BOX_SLACK_500);
    EXPECT_EQ(result->nSlapType, 15);
    EXPECT_EQ(Positions(result.Get()), (std::vector<int>{6, 1}));
}

TEST_F(SlapSplitTest, ThumbsAreAlwaysLookedForInPairs)
{
    const SyntheticFinger both[] = {{400, 500, 300, 170, 0}, {1100, 500, 300, 170, 0}};
    const SyntheticFinger one[] = {{1100, 500, 300, 170, 0}};
    const int nWidth = 1500, nHeight = 1000;
    const struct {
        const char* pszName;
        std::span<const SyntheticFinger> thumbs;
        int nCount, nType;
        int nExpectedType;
        std::vector<int> codes;
    } cases[] = {
        {"type 15 asking for 4", both, 4, 15, 15, {6, 1}},
        {"type 15 asking for 1", both, 1, 15, 15, {6, 1}},
        {"type 0 asking for 2", both, 2, 0, 15, {6, 1}},
        {"a single thumb found", one, 2, 15, 15, {6}},
        {"type 0 with one found", one, 2, 0, 0, {2}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> image = DrawSlap(nWidth, nHeight, c.thumbs);
        CHeldResult result;
        ASSERT_EQ(SlapSplitQuick(500, 500, image.data(), nHeight, nWidth, c.nCount, c.nType, &result), SLAP_OK)
            << c.pszName;
        EXPECT_EQ(result->nSlapType, c.nExpectedType) << c.pszName;
        EXPECT_EQ(Positions(result.Get()), c.codes) << c.pszName;
    }
}

TEST_F(SlapSplitTest, BoxesAtTheImageBorderStopAtTheLastPixel)
{
    // Fingers running off the top-left corner and the bottom-right corner.
    const SyntheticFinger fingers[] = {{150, 200, 330, 150, 0}, {1350, 820, 330, 150, 0}};
    const int nWidth = 1400, nHeight = 1000;
    const std::vector<uint8_t> image = DrawSlap(nWidth, nHeight, fingers);
    CHeldResult result;
    ASSERT_EQ(SlapSplitQuick(500, 500, image.data(), nHeight, nWidth, 2, 13, &result), SLAP_OK);
    ASSERT_EQ(result->nFingerCount, 2);
    const SlapFingerRecord& first = result->pFingers[0];
    const SlapFingerRecord& last = result->pFingers[1];
    EXPECT_EQ(first.nTop, 0);
    EXPECT_EQ(first.nLeft, 0);
    // The last working column and row (172 and 123 at 8.06 input pixels each)
    // map back to the last input pixels they sample.
    EXPECT_EQ(last.nRight, int(172 * (500.0f / 62.0f)));
    EXPECT_EQ(last.nBottom, int(123 * (500.0f / 62.0f)));
    // The cut-out is the input's box byte for byte (no neighbour inside it).
    ASSERT_NE(last.pImage, nullptr);
    for (int r = 0; r < last.nHeight; r += 7)
        for (int c = 0; c < last.nWidth; c += 7)
            ASSERT_EQ(last.pImage[size_t(r) * size_t(last.nWidth) + size_t(c)],
                      image[size_t(last.nTop + r) * nWidth + size_t(last.nLeft + c)])
                << r << "," << c;
}

TEST_F(SlapSplitTest, AFingerImageBlanksItsNeighbourButKeepsItself)
{
    // Slim fingers leaning 35 degrees: each box reaches over both neighbours.
    const HandSlap slap = MakeHandSlap(500, {30, 30, 30, 30}, 35.0, 0.14, 0.6);
    CHeldResult result;
    ASSERT_EQ(SlapSplitQuick(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_OK);
    ASSERT_EQ(result->nFingerCount, 4);
    // From the upper band down to the lower band, to the left: more than a
    // right angle, less than the axis's 125 degrees (the bands sit at the
    // ellipse's ends, off its axis).
    EXPECT_GT(result->pFingers[1].fAngle, float((90.0 + 15.0) * std::numbers::pi / 180.0));
    EXPECT_LT(result->pFingers[1].fAngle, float((90.0 + 35.0) * std::numbers::pi / 180.0));

    // Each finger blanks its next neighbour (the last one its previous) and
    // copies whatever else lies in its box, a third finger included. The
    // blanking follows the working image's regions, whose edge lies within a
    // working pixel of the finger's sides and recedes further at its narrow
    // tips, where the smoothing window holds less ink: a rim that wide may go
    // either way.
    const double dWorkPixel = 500.0 / 62.0;
    std::vector<SyntheticFinger> cores = slap.fingers;
    for (SyntheticFinger& core : cores) {
        core.dHalfLength -= 3 * dWorkPixel;
        core.dHalfWidth -= dWorkPixel + 1;
    }
    int nThirdCopied = 0;
    for (int k = 0; k < 4; ++k) {
        const SlapFingerRecord& record = result->pFingers[k];
        const int nExcluded = k < 3 ? k + 1 : k - 1;
        int nBlanked = 0;
        for (int r = 0; r < record.nHeight; ++r) {
            for (int c = 0; c < record.nWidth; ++c) {
                const int x = record.nLeft + c, y = record.nTop + r;
                const int nFinger = FingerAt(slap.fingers, x, y);
                if (nFinger < 0)
                    continue;
                const uint8_t pixel = record.pImage[size_t(r) * size_t(record.nWidth) + size_t(c)];
                if (nFinger == nExcluded && FingerAt(cores, x, y) != nFinger) {
                    ASSERT_TRUE(pixel == 255 || pixel == SYNTHETIC_FINGER) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(pixel, nFinger == nExcluded ? 255 : SYNTHETIC_FINGER)
                    << "box of " << k << ", finger " << nFinger << " at " << x << "," << y;
                nBlanked += nFinger == nExcluded;
                nThirdCopied += nFinger != nExcluded && nFinger != k;
            }
        }
        EXPECT_GT(nBlanked, 1000) << k;
    }
    EXPECT_GT(nThirdCopied, 1000);
}

TEST_F(SlapSplitTest, NothingToFindIsNoFinger)
{
    // Specks narrower than one working pixel: smoothed away.
    const SyntheticFinger specks[] = {{200, 200, 3, 3, 0}, {600, 300, 3, 3, 0}, {400, 600, 3, 3, 0}};
    const std::vector<uint8_t> speckled = DrawSlap(1000, 800, specks);
    const struct { const char* pszName; int nWidth, nHeight; const uint8_t* pImage; } cases[] = {
        {"specks", 1000, 800, speckled.data()},
        {"too small for one smoothing window", 130, 400, speckled.data()},   // 16 working columns at 500 dpi
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> image(c.pImage, c.pImage + size_t(c.nWidth) * size_t(c.nHeight));
        CHeldResult result;
        EXPECT_EQ(SlapSplitQuick(500, 500, image.data(), c.nHeight, c.nWidth, 4, 0, &result), SLAP_ERR_NO_FINGER)
            << c.pszName;
        EXPECT_EQ(result.Get(), nullptr);
        EXPECT_EQ(SlapSplitQuickNew(500, 500, image.data(), c.nHeight, c.nWidth, 4, 0, &result), SLAP_ERR_NO_FINGER)
            << c.pszName;
    }
}

TEST_F(SlapSplitTest, AUniformImageIsOneDarkRegion)
{
    // Nothing lies below the mean, so the threshold rises by 10 above it and
    // every pixel is dark: one region, the whole working image.
    const std::vector<uint8_t> image(size_t(1000) * 800, SYNTHETIC_GROUND);
    CHeldResult result;
    ASSERT_EQ(SlapSplitQuick(500, 500, image.data(), 800, 1000, 4, 0, &result), SLAP_OK);
    ASSERT_EQ(result->nFingerCount, 1);
    EXPECT_EQ(result->pFingers[0].nLeft, 0);
    EXPECT_EQ(result->pFingers[0].nTop, 0);
}

TEST_F(SlapSplitTest, QuickNewReportsNoHandTypeButCodesFollowTheCaller)
{
    const HandSlap slap = MakeHandSlap(500, {60, 40, 20, 30});
    const struct { int nType; std::vector<int> codes; } cases[] = {
        {0, {2, 3, 4, 5}}, {14, {10, 9, 8, 7}}, {13, {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        CHeldResult result;
        ASSERT_EQ(SlapSplitQuickNew(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, c.nType, &result),
                  SLAP_OK);
        EXPECT_EQ(result->nSlapType, 0);
        ASSERT_EQ(result->nFingerCount, 4);
        EXPECT_EQ(Positions(result.Get()), c.codes);
        for (int i = 0; i < 4; ++i)
            ExpectBoxAround(result->pFingers[i], slap.fingers[size_t(i)], slap.nWidth, slap.nHeight, BOX_SLACK_500);
    }
}

TEST_F(SlapSplitTest, TouchingFingersAreCutApart)
{
    // Fingers 0.6 inch wide whose centres lie 0.6 inch apart (their sides
    // touch) or 0.55 inch apart (pressed into each other), upright or
    // leaning. Each comes out with its own box, code and image, its
    // neighbour blanked where they meet.
    const struct {
        const char* pszName;
        int nDpi;
        double dTilt, dSpacing;
    } cases[] = {
        {"touching, 500 dpi", 500, 0, 0.6},   {"touching, 250 dpi", 250, 0, 0.6},
        {"pressed, 500 dpi", 500, 0, 0.55},   {"pressed, 250 dpi", 250, 0, 0.55},
        {"leaning right", 500, 15, 0.55},     {"leaning left", 250, -15, 0.55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const HandSlap slap = MakeHandSlap(c.nDpi, {30, 20, 40, 60}, c.dTilt, 0.3, c.dSpacing);
        CHeldResult result;
        ASSERT_EQ(SlapSplitQuick(c.nDpi, c.nDpi, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &result),
                  SLAP_OK);
        ASSERT_EQ(result->nFingerCount, 4);
        EXPECT_EQ(result->nSlapType, 13);
        EXPECT_EQ(Positions(result.Get()), (std::vector<int>{2, 3, 4, 5}));
        const int nSlack = 6 * c.nDpi / 62;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("finger " + std::to_string(i));
            const SlapFingerRecord& record = result->pFingers[i];
            const SyntheticFinger& finger = slap.fingers[size_t(i)];
            EXPECT_NEAR(record.nCenterX, finger.dCenterX, nSlack);
            EXPECT_NEAR(record.nCenterY, finger.dCenterY, nSlack);
            // Narrower than two fingers side by side.
            EXPECT_LT(record.nWidth, int((0.6 + c.dSpacing) * c.nDpi));
            ASSERT_NE(record.pImage, nullptr);
            const int nCx = int(finger.dCenterX) - record.nLeft, nCy = int(finger.dCenterY) - record.nTop;
            EXPECT_EQ(record.pImage[size_t(nCy) * size_t(record.nWidth) + size_t(nCx)], SYNTHETIC_FINGER);
            // Where the blanked neighbour lies inside the box, a bit off the seam, it is paper.
            const int nNeighbour = i < 3 ? i + 1 : i - 1;
            const SyntheticFinger& other = slap.fingers[size_t(nNeighbour)];
            const int nX = int(other.dCenterX + (nNeighbour > i ? -0.15 : 0.15) * c.nDpi);
            const int nY = int(other.dCenterY);
            if (nX > record.nLeft && nX < record.nRight && nY > record.nTop && nY < record.nBottom &&
                FingerAt(slap.fingers, nX, nY) == nNeighbour) {
                EXPECT_EQ(record.pImage[size_t(nY - record.nTop) * size_t(record.nWidth) + size_t(nX - record.nLeft)],
                          255);
            }
        }
    }
}

TEST_F(SlapSplitTest, AMissingFingerIsNotMadeUpByCuttingAnother)
{
    // Three touching fingers, four asked: three come back, whole.
    const HandSlap hand = MakeHandSlap(500, {30, 20, 40, 60}, 0, 0.3, 0.6);
    const std::vector<SyntheticFinger> three(hand.fingers.begin(), hand.fingers.begin() + 3);
    const std::vector<uint8_t> image = DrawSlap(hand.nWidth, hand.nHeight, three);
    for (auto pRun : {SlapSplitQuick, SlapSplitQuickNew}) {
        CHeldResult result;
        ASSERT_EQ(pRun(500, 500, image.data(), hand.nHeight, hand.nWidth, 4, 13, &result), SLAP_OK);
        ASSERT_EQ(result->nFingerCount, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(result->pFingers[i].nCenterX, three[size_t(i)].dCenterX, BOX_SLACK_500);
    }
}
