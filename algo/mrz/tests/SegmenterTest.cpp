#include <gtest/gtest.h>

#include <vector>

#include "match/Segmenter.h"
#include "tests/TestImages.h"

namespace {

// Rows of vertical bars: each bar gives its row two transitions.
TestImage Bars(int nWidth, int nHeight, int nRow0, int nRows, int nBars)
{
    TestImage image(nWidth, nHeight, 230);
    for (int i = 0; i < nBars; ++i) image.Fill(10 + 6 * i, nRow0, 12 + 6 * i, nRow0 + nRows - 1, 20);
    return image;
}

}  // namespace

TEST(CoreSegmenter, TextBandNeedsMoreThanTwentyFiveRowsAndAPeakAbove150)
{
    // A bar of ink gives its rows four transitions in the edge image (38
    // bars: 152) and the band one row of edges above and below it: 23 rows
    // of bars make a band of 25 rows, 24 one of 26.
    EXPECT_TRUE(FindTextBandPeaks(Bars(300, 100, 30, 23, 38).pixels, 300, 100).empty());
    EXPECT_EQ(FindTextBandPeaks(Bars(300, 100, 30, 24, 38).pixels, 300, 100).size(), 1u);
    EXPECT_TRUE(FindTextBandPeaks(Bars(300, 100, 30, 40, 37).pixels, 300, 100).empty());
}

TEST(CoreSegmenter, NarrowStripsAreRefused)
{
    std::vector<GlyphImage> glyphs(100);
    TestImage strip(CORE_WINDOW - 1, 60, 230);
    strip.Fill(40, 10, 60, 40, 20);
    EXPECT_EQ(CutCoreLine(strip.pixels, strip.nWidth, strip.nHeight, glyphs, 0), -1);
    EXPECT_EQ(SegmentMrzImage(strip.pixels, strip.nWidth, strip.nHeight, glyphs), -1);
}

TEST(CoreSegmenter, WalkNeedsExactlyFortyFourGlyphs)
{
    std::vector<GlyphImage> glyphs(100);
    for (int nCount : {43, 44, 45}) {
        TestImage strip(40 + 26 * nCount, 70, 230);
        for (int i = 0; i < nCount; ++i) strip.Fill(20 + 26 * i, 15, 20 + 26 * i + 14, 15 + 30, 20);
        std::vector<CoreGlyphBox> boxes;
        const int nResult = CutCoreLine(strip.pixels, strip.nWidth, strip.nHeight, glyphs, 0, &boxes);
        EXPECT_EQ(nResult, nCount == 44 ? 0 : -1) << nCount;
        EXPECT_EQ(boxes.size(), size_t(nCount)) << nCount;
    }
}

TEST(CoreSegmenter, GlyphHeightLimitsAreTwentyAndSixty)
{
    std::vector<GlyphImage> glyphs(100);
    for (const auto& [nSpanY, nExpected] : {std::pair{19, 0}, std::pair{20, 44}, std::pair{60, 44}, std::pair{61, 0}}) {
        TestImage strip(40 + 26 * 44, 90, 230);
        for (int i = 0; i < 44; ++i) strip.Fill(20 + 26 * i, 12, 20 + 26 * i + 14, 12 + nSpanY, 20);
        std::vector<CoreGlyphBox> boxes;
        CutCoreLine(strip.pixels, strip.nWidth, strip.nHeight, glyphs, 1, &boxes);
        EXPECT_EQ(boxes.size(), size_t(nExpected)) << nSpanY;
    }
}

TEST(CoreSegmenter, LinesGoToTheirHalvesOfTheResult)
{
    // Line nearer row 0 (MRZ line 2) with short bars, the other with tall ones.
    TestImage image(40 + 26 * 44, 200, 230);
    for (int i = 0; i < 44; ++i) {
        image.Fill(20 + 26 * i, 40, 20 + 26 * i + 14, 40 + 24, 20);
        image.Fill(20 + 26 * i, 120, 20 + 26 * i + 14, 120 + 40, 20);
    }
    std::vector<GlyphImage> glyphs(100);
    ASSERT_EQ(SegmentMrzImage(image.pixels, image.nWidth, image.nHeight, glyphs), 0);
    // Glyphs are ink bright inside a black frame; both shapes fill the glyph.
    EXPECT_EQ(glyphs[44][size_t(24 * GLYPH_WIDTH + 18)], 255);
    EXPECT_EQ(glyphs[0][size_t(24 * GLYPH_WIDTH + 18)], 255);
    EXPECT_EQ(glyphs[0][0], 0);
}

TEST(CoreSegmenter, BandsAtTheImageEdgesStayInside)
{
    // Text bands that run into the first and the last row.
    std::vector<GlyphImage> glyphs(100);
    for (int nRow0 : {0, 40}) {
        TestImage image(40 + 26 * 44, 70, 230);
        for (int i = 0; i < 44; ++i) image.Fill(20 + 26 * i, nRow0, 20 + 26 * i + 14, nRow0 + 29, 20);
        EXPECT_EQ(FindTextBandPeaks(image.pixels, image.nWidth, image.nHeight).size(), 1u) << nRow0;
        EXPECT_EQ(SegmentMrzImage(image.pixels, image.nWidth, image.nHeight, glyphs), -1) << nRow0;  // one line only
    }
}

TEST(CoreSegmenter, HostileImagesFail)
{
    std::vector<GlyphImage> glyphs(100);
    const struct {
        int w, h;
        BYTE by;
    } cases[] = {{1, 1, 0}, {120, 2, 0}, {1200, 300, 0}, {1200, 300, 255}, {1200, 300, 77}};
    for (const auto& c : cases) {
        TestImage image(c.w, c.h, c.by);
        EXPECT_EQ(SegmentMrzImage(image.pixels, c.w, c.h, glyphs), -1) << c.w << " x " << c.h;
    }
}
