/*
 * Tests RepairGaps on one line of glyph boxes. A gap too wide for one pitch gets either the
 * character found inside it or placeholder boxes of width -1, and a line that already holds
 * MAX_LINE_GLYPHS boxes takes no more.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scan/GapRepair.h"
#include "tests/TestImages.h"

namespace {

// The box spans 20 columns and rows 40..72, which gives the centre row 56 that inserted boxes
// share. Width and height are set to the 24 x 36 cut-out size that a cut glyph carries (span + 4).
MrzBox GlyphBox(int nCentreX)
{
    MrzBox box = MakeMrzBox(nCentreX - 10, 40, nCentreX + 10, 72);
    box.width = 24;
    box.height = 36;
    return box;
}

std::vector<MrzBox> Repair(const TestImage& image, std::vector<MrzBox> boxes)
{
    // Kept across calls, so every repair reuses the same MAX_LINE_GLYPHS glyph buffers.
    static std::vector<GlyphImage> s_buffers(MAX_LINE_GLYPHS);
    LineGlyphs line;
    line.glyphs = s_buffers;
    line.boxes = std::move(boxes);
    RepairGaps(image.pixels, image.nWidth, image.nHeight, 100, line);
    return line.boxes;
}

}  // namespace

TEST(GapRepair, InsertsPlaceholdersByCentreDistance)
{
    const TestImage blank(400, 120, 220);
    const struct {
        int d;
        std::vector<int> inserted;  // centres of the inserted boxes
    } cases[] = {{50, {}}, {51, {100 + 25}}, {90, {100 + 45}}, {91, {134, 168}}};
    for (const auto& c : cases) {
        // The right box is passed first, and the boxes come back sorted by centre.
        const std::vector<MrzBox> boxes = Repair(blank, {GlyphBox(100 + c.d), GlyphBox(100)});  // unsorted
        ASSERT_EQ(boxes.size(), 2 + c.inserted.size()) << c.d;
        EXPECT_EQ(boxes.front().centreX, 100);
        EXPECT_EQ(boxes.back().centreX, 100 + c.d);
        for (size_t i = 0; i < c.inserted.size(); ++i) {
            const MrzBox& box = boxes[1 + i];
            EXPECT_EQ(box.centreX, c.inserted[i]) << c.d;
            EXPECT_EQ(box.width, -1);
            EXPECT_EQ(box.right - box.left, 22);
            EXPECT_EQ(box.centreY, 56);
        }
    }
}

TEST(GapRepair, FindsAClearCharacterInTheGap)
{
    TestImage image(400, 120, 220);
    image.Fill(120, 42, 140, 72, 20);  // 20 wide, 30 high
    image.Fill(88, 40, 110, 72, 20);    // the neighbours themselves
    image.Fill(158, 40, 180, 72, 20);
    const std::vector<MrzBox> boxes = Repair(image, {GlyphBox(99), GlyphBox(169)});
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].left, 120);
    EXPECT_EQ(boxes[1].right, 140);
    EXPECT_EQ(boxes[1].top, 42);
    EXPECT_EQ(boxes[1].width, 24);
    EXPECT_EQ(boxes[1].centreX, 130);
}

TEST(GapRepair, SpecksInTheGapGiveAPlaceholder)
{
    TestImage image(400, 120, 220);
    // Two specks of a few pixels are no character, so the gap gets one placeholder at 99 + 70 / 2
    // = 134.
    image.Fill(125, 50, 126, 51, 20);
    image.Fill(135, 60, 137, 61, 20);
    const std::vector<MrzBox> boxes = Repair(image, {GlyphBox(99), GlyphBox(169)});
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].width, -1);
    EXPECT_EQ(boxes[1].centreX, 134);
    EXPECT_EQ(boxes[1].right - boxes[1].left, 22);
}

TEST(GapRepair, MergedSmudgeIsSplitByDarkerThresholds)
{
    // A character (level 10) crossed by a fainter line (level 50) that joins
    // it to both sides of the gap: thresholds 100, 80 and 60 keep them
    // merged, 40 parts them.
    TestImage image(400, 120, 220);
    image.Fill(122, 42, 140, 72, 10);
    image.Fill(111, 56, 157, 56, 50);
    const std::vector<MrzBox> boxes = Repair(image, {GlyphBox(99), GlyphBox(169)});
    ASSERT_EQ(boxes.size(), 3u);
    // The found box spans only the level-10 character, columns 122..140, and leaves out the faint
    // line.
    EXPECT_EQ(boxes[1].left, 122);
    EXPECT_EQ(boxes[1].right, 140);
}

TEST(GapRepair, FullLineStopsInserting)
{
    const TestImage blank(4000, 120, 220);
    std::vector<MrzBox> boxes;
    for (int i = 0; i < MAX_LINE_GLYPHS - 1; ++i) boxes.push_back(GlyphBox(20 + 34 * i));
    // The last gap is 134 columns, wide enough for two placeholders, but the line already holds
    // MAX_LINE_GLYPHS boxes.
    boxes.push_back(GlyphBox(20 + 34 * (MAX_LINE_GLYPHS - 1) + 100));
    EXPECT_EQ(Repair(blank, boxes).size(), size_t(MAX_LINE_GLYPHS));
}
