/*
 * Tests the glyph-cutting stage with synthetic TestImage pictures. ScaleToGlyph stretches a
 * cut-out onto a GlyphImage, and BinariseLocalContrast marks ink from a 13 x 13 neighbourhood.
 * CutLine walks windows along one line of solid boxes and keeps only character-sized ones.
 * PairSlots joins line-2 and line-1 glyphs into slots.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "scan/GapRepair.h"
#include "scan/GlyphCutter.h"
#include "tests/TestImages.h"

TEST(GlyphScaling, WhiteFrameStretchesWithTheCutOut)
{
    // A 17 x 33 cut-out: ink inside a white frame two pixels wide.
    TestImage cut(17, 33, 255);
    // Fill bounds are inclusive, so ink covers columns 2..14 and rows 2..30, leaving columns 0, 1,
    // 15 and 16 white.
    cut.Fill(2, 2, 14, 30, 0);
    GlyphImage glyph;
    ASSERT_TRUE(ScaleToGlyph(glyph, cut.pixels, 17, 33));
    const int nMiddleRow = 24 * GLYPH_WIDTH;
    // 36 / 17: source column 1 reaches destination column 3, so 0..2 stay white
    // and column 3 mixes frame and ink.
    for (int x = 0; x <= 2; ++x) EXPECT_EQ(glyph[size_t(nMiddleRow + x)], 255) << x;
    EXPECT_GT(glyph[size_t(nMiddleRow + 3)], 0);
    EXPECT_LT(glyph[size_t(nMiddleRow + 3)], 255);
    for (int x = 5; x <= 29; ++x) EXPECT_EQ(glyph[size_t(nMiddleRow + x)], 0) << x;
    // Source column 15 begins at 15 x 36 / 17, about 31.8, so column 33 lies wholly in the right
    // frame.
    EXPECT_EQ(glyph[size_t(nMiddleRow + 33)], 255);
    EXPECT_EQ(glyph[17], 255);  // top frame row
}

TEST(GlyphScaling, RefusesEmptySources)
{
    GlyphImage glyph;
    std::vector<BYTE> none;
    EXPECT_FALSE(ScaleToGlyph(glyph, none, 0, 10));
    EXPECT_FALSE(ScaleToGlyph(glyph, none, 10, 0));
    // Even a refused call leaves the glyph white.
    EXPECT_EQ(glyph[0], 255);
}

TEST(LocalContrast, InkNeedsContrastAndDarkness)
{
    TestImage window(40, 40, 200);
    window.Fill(18, 10, 22, 30, 40);  // a stroke
    const std::vector<BYTE> binary = BinariseLocalContrast(window.pixels, 40, 40, LineThresholds{100, 30});
    // The output loses six pixels on each side (40 - 12 = 28), so output (x, y) is source (x + 6,
    // y + 6).
    ASSERT_EQ(binary.size(), size_t(28 * 28));
    EXPECT_EQ(binary[size_t(20 - 6) * 28 + (20 - 6)], 0);
    EXPECT_EQ(binary[size_t(20 - 6) * 28 + (10 - 6)], 255);
    // Too little contrast, or not darker than the ink level: paper.
    EXPECT_EQ(BinariseLocalContrast(window.pixels, 40, 40, LineThresholds{100, 160})[size_t(14) * 28 + 14], 255);
    // A stroke pixel of 40 is not below an ink level of 40.
    EXPECT_EQ(BinariseLocalContrast(window.pixels, 40, 40, LineThresholds{40, 30})[size_t(14) * 28 + 14], 255);
    // A width of 12 leaves no pixel six away from both sides, so the result is empty.
    EXPECT_TRUE(BinariseLocalContrast(window.pixels, 12, 40, LineThresholds{100, 30}).empty());
}

TEST(LocalContrast, MatchesABruteForceNeighbourhoodOnNoise)
{
    // A fixed seed keeps the noise, and any failing pixel, the same on every run.
    std::mt19937 rng(3);
    for (const auto& [w, h] : {std::pair{13, 13}, std::pair{30, 27}, std::pair{61, 40}}) {
        std::vector<BYTE> window(size_t(w) * size_t(h));
        for (BYTE& by : window) by = BYTE(rng() % 256);
        const LineThresholds thresholds{150, 40};
        const std::vector<BYTE> binary = BinariseLocalContrast(window, w, h, thresholds);
        for (int y = 6; y < h - 6; ++y) {
            for (int x = 6; x < w - 6; ++x) {
                int nMin = 255, nMax = 0;
                for (int v = std::max(0, y - 6); v <= std::min(h - 1, y + 6); ++v)
                    for (int u = std::max(0, x - 6); u <= std::min(w - 1, x + 6); ++u) {
                        nMin = std::min<int>(nMin, window[size_t(v) * w + u]);
                        nMax = std::max<int>(nMax, window[size_t(v) * w + u]);
                    }
                const int nPixel = window[size_t(y) * w + x];
                // The reference rule: the pixel lies below the midpoint of its 13 x 13 window's
                // extremes, the range exceeds 40, and the pixel is darker than 150. Only interior
                // pixels are compared.
                const bool bInk = nPixel < (nMin + nMax) / 2 && nMax - nMin > 40 && nPixel < 150;
                ASSERT_EQ(binary[size_t(y - 6) * (w - 12) + (x - 6)], bInk ? 0 : 255) << w << " x " << h << " at " << x << "," << y;
            }
        }
    }
}

namespace {

struct SolidBox {
    // Holds the left column and the spans. Fill is inclusive, so a box covers nSpanX + 1 columns
    // and rows 40..40 + nSpanY.
    int x, nSpanX, nSpanY;
};

// One line of solid boxes (rows from 40) cut from the first box onwards.
std::vector<MrzBox> CutBoxes(const std::vector<SolidBox>& boxes, int nWidth)
{
    TestImage image(nWidth, 120, 220);
    for (const SolidBox& box : boxes) image.Fill(box.x, 40, box.x + box.nSpanX, 40 + box.nSpanY, 30);
    std::vector<GlyphImage> buffers(MAX_LINE_GLYPHS);
    LineGlyphs line;
    line.glyphs = buffers;
    // The first window is the first box widened by 60 columns on the right.
    const MrzBox first = MakeMrzBox(boxes[0].x, 40, boxes[0].x + boxes[0].nSpanX + 60, 40 + boxes[0].nSpanY);
    CutLine(image.pixels, nWidth, 120, first, LineThresholds{120, 30}, line);
    return line.boxes;
}

}  // namespace

TEST(GlyphCutter, CutsComponentsWithinTheCharacterLimits)
{
    // 12 x 28 counts; 11 wide and 47 high do not. The windows follow the
    // glyphs found, so the rejected boxes sit between accepted ones.
    const std::vector<MrzBox> boxes =
        CutBoxes({{20, 20, 32}, {54, 12, 28}, {88, 11, 30}, {122, 20, 32}, {156, 20, 47}, {190, 20, 32}}, 400);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].left, 20);
    EXPECT_EQ(boxes[0].right, 40);
    EXPECT_EQ(boxes[0].top, 40);
    EXPECT_EQ(boxes[0].width, 24);  // cut-out: span + 4
    EXPECT_EQ(boxes[0].height, 36);
    EXPECT_EQ(boxes[1].left, 54);
    EXPECT_EQ(boxes[2].left, 122);
    EXPECT_EQ(boxes[3].left, 190);
}

TEST(GlyphCutter, StopsWhenTheLastGlyphNearsTheRightEdge)
{
    // The sixth box ends at column 226; the seventh lies beyond that window.
    const std::vector<SolidBox> boxes = {{20, 20, 32},  {54, 20, 32},  {88, 20, 32}, {122, 20, 32},
                                         {156, 20, 32}, {206, 20, 32}, {228, 12, 32}};
    EXPECT_EQ(CutBoxes(boxes, 250).size(), 7u);  // width - 226 + 6 = 30: one more window
    EXPECT_EQ(CutBoxes(boxes, 249).size(), 6u);  // 29: cutting stops
}

TEST(SlotPairing, LineTwoGlyphWithoutPartnerGivesNoSlot)
{
    std::vector<GlyphImage> buffersA(MAX_LINE_GLYPHS), buffersB(MAX_LINE_GLYPHS);
    LineGlyphs lineA{{}, buffersA};
    LineGlyphs lineB{{}, buffersB};
    lineA.boxes = {MakeMrzBox(10, 0, 30, 30), MakeMrzBox(44, 0, 64, 30), MakeMrzBox(78, 0, 98, 30)};
    lineA.boxes[1].width = -1;  // a placeholder
    lineB.boxes = {MakeMrzBox(12, 60, 32, 90), MakeMrzBox(46, 60, 66, 90)};
    // Buffers 1 and 2 are marked so the test can see which glyph image each slot copied.
    buffersA[0].fill(1);
    buffersB[1].fill(2);
    std::vector<MrzGlyphSlot> slots(MAX_SLOTS);
    // A0 at 10 pairs with B0 at 12, and A1's placeholder pairs with B1. A2 at 78 has no line-1
    // partner and gets no slot.
    ASSERT_EQ(PairSlots(lineA, lineB, slots), 2);
    EXPECT_EQ(slots[0].nLine2Empty, 0);
    EXPECT_EQ(slots[0].line2[0], 1);
    // A placeholder leaves the line-2 half empty (-1), which the classifier reads as '?'.
    EXPECT_EQ(slots[1].nLine2Empty, -1);
    EXPECT_EQ(slots[1].nLine1Empty, 0);
    EXPECT_EQ(slots[1].line1[0], 2);
}
