// The image toolkit under the iris stages, and the reflection cleaning.
#include <gtest/gtest.h>

#include <vector>

#include "IrisMatrix.h"
#include "Reflections.h"

namespace
{
// Checks the IrisMatrix container and the toolkit routines against small matrices whose results
// are worked out by hand. MakeBytes builds a filled byte matrix and MakeBinary turns strings into
// a binary image of 255 and 0; each test then compares exact pixel or label values. The cases pin
// down rules a change must keep: refused sizes, allocation kept on shrinking, outlier cutting in
// the stretch, scan-order labels and the label limit, border clamping in sampling, flooring shifts
// in convolution, exact table entries and which reflections the cleaning fills.
IrisMatrix MakeBytes(int nRows, int nCols, BYTE value)
{
    IrisMatrix m(IRIS_KIND_BYTE);
    EXPECT_EQ(m.Resize(nRows, nCols), IRIS_OK);
    std::fill_n(m.Bytes(), m.Count(), value);
    return m;
}

// Rows of '#' (marked) and '.' as a binary image.
IrisMatrix MakeBinary(const std::vector<std::string>& rows)
{
    // The column count comes from the first string, so every row string must be at least that
    // long.
    IrisMatrix m = MakeBytes(int(rows.size()), int(rows[0].size()), 0);
    for (int r = 0; r < m.Rows(); ++r)
        for (int c = 0; c < m.Cols(); ++c) m.At8(r, c) = rows[size_t(r)][size_t(c)] == '#' ? 255 : 0;
    return m;
}
}  // namespace

TEST(IrisMatrix, ResizeRefusesEmptySizesAndKeepsItsAllocationWhenShrinking)
{
    IrisMatrix m(IRIS_KIND_INT);
    // A zero or negative dimension is refused with IRIS_ERR_GEOMETRY.
    EXPECT_EQ(m.Resize(0, 5), IRIS_ERR_GEOMETRY);
    EXPECT_EQ(m.Resize(5, -1), IRIS_ERR_GEOMETRY);
    ASSERT_EQ(m.Resize(10, 10), IRIS_OK);
    // 10 x 10 ints of 4 bytes each is 400 bytes.
    EXPECT_EQ(m.CbAllocated(), 400u);
    ASSERT_EQ(m.Resize(2, 3), IRIS_OK);
    // Shrinking to 2 x 3 keeps the 400-byte allocation while Rows and Cols report the new size.
    EXPECT_EQ(m.CbAllocated(), 400u);
    EXPECT_EQ(m.Rows(), 2);
    EXPECT_EQ(m.Cols(), 3);
}

TEST(IrisToolkit, ContrastStretchCutsOutliersAndLeavesAUniformImageAlone)
{
    // 2000 pixels between 100 and 150 with one black and one white outlier:
    // one per mille at each end is two pixels, so the outliers are cut.
    IrisMatrix src = MakeBytes(20, 100, 125);
    for (int c = 0; c < 100; ++c) {
        src.At8(0, c) = 100;
        src.At8(19, c) = 150;
    }
    src.At8(5, 5) = 0;
    src.At8(6, 6) = 255;
    IrisMatrix dst(IRIS_KIND_BYTE);
    ASSERT_EQ(IrisContrastStretch(dst, src, 1, 999), IRIS_OK);
    // After cutting the outliers the range is 100 to 150, so 100 maps to 0 and 150 to 255.
    EXPECT_EQ(dst.At8(0, 0), 0);
    EXPECT_EQ(dst.At8(19, 0), 255);
    EXPECT_EQ(dst.At8(10, 10), 127);  // (125 - 100) * 255 / 50
    // The cut outliers clip to the ends of the output range.
    EXPECT_EQ(dst.At8(5, 5), 0);
    EXPECT_EQ(dst.At8(6, 6), 255);

    // A uniform image has no spread to stretch; the output keeps the input value at 0, 77 and 255
    // alike.
    for (BYTE value : {BYTE(0), BYTE(77), BYTE(255)}) {
        const IrisMatrix uniform = MakeBytes(30, 40, value);
        ASSERT_EQ(IrisContrastStretch(dst, uniform, 1, 999), IRIS_OK);
        EXPECT_EQ(dst.At8(29, 39), value) << int(value);
    }
}

TEST(IrisToolkit, LabellingCountsComponentsInScanOrder)
{
    const struct {
        std::vector<std::string> rows;
        int nConnectivity;
        int nExpected;
    } cases[] = {
        {{"....", ".##.", ".##.", "...."}, 4, IRIS_ERR_GEOMETRY},       // one provisional label
        {{"#.#.", "#.#.", "###.", "...."}, 4, 1},                       // a U: two provisional labels, one component
        {{"#...", ".#..", "....", "...#"}, 4, 3},                       // diagonal pixels apart under 4-connection
        {{"#...", ".#..", "....", "...#"}, 8, 2},                       // ... joined under 8-connection
        {{"....", "....", "....", "...."}, 4, IRIS_ERR_GEOMETRY},
    };
    // IrisLabel returns the component count, but IRIS_ERR_GEOMETRY when the scan used one
    // provisional label or none, even if that label marks a real component.
    for (const auto& c : cases) {
        IrisMatrix labels(IRIS_KIND_INT);
        EXPECT_EQ(IrisLabel(labels, MakeBinary(c.rows), c.nConnectivity), c.nExpected) << c.rows[0] << c.rows[1];
    }

    IrisMatrix labels(IRIS_KIND_INT);
    // Labels follow scan order: the right column's first pixel (0,4) is met before (2,0), so the
    // column gets 2 and the bottom-left pixel 3.
    ASSERT_EQ(IrisLabel(labels, MakeBinary({"##..#", "....#", "#...#"}), 4), 3);
    EXPECT_EQ(labels.At32(0, 0), 1);
    EXPECT_EQ(labels.At32(0, 4), 2);
    EXPECT_EQ(labels.At32(2, 4), 2);
    EXPECT_EQ(labels.At32(2, 0), 3);
    // boxes[2] is label 2's box, the right column over rows 0 to 2 at column 4, so the vector is
    // indexed by label number.
    const std::vector<IrisRect> boxes = IrisBoundingBoxes(labels, 3);
    EXPECT_EQ(boxes[2].nTop, 0);
    EXPECT_EQ(boxes[2].nBottom, 2);
    EXPECT_EQ(boxes[2].nLeft, 4);
}

TEST(IrisToolkit, LabellingStopsAtTheLastProvisionalLabel)
{
    // 1200 isolated pixels: the scan stops when label 1024 would be needed.
    IrisMatrix binary = MakeBytes(80, 60, 0);
    // 40 rows by 30 columns of isolated pixels gives 1200 separate components.
    for (int r = 0; r < 80; r += 2)
        for (int c = 0; c < 60; c += 2) binary.At8(r, c) = 255;
    IrisMatrix labels(IRIS_KIND_INT);
    EXPECT_EQ(IrisLabel(labels, binary, 4), IRIS_MAX_PROVISIONAL_LABELS);
    EXPECT_EQ(labels.At32(78, 58), 0);
    // (68,4) is grid row 34, index 2, the 34 * 30 + 3 = 1023rd pixel in scan order; it takes the
    // last label and the next pixel (68,6) stays 0.
    EXPECT_EQ(labels.At32(68, 4), IRIS_MAX_PROVISIONAL_LABELS);
    EXPECT_EQ(labels.At32(68, 6), 0);
    EXPECT_EQ(labels.At32(0, 0), 1);
}

TEST(IrisToolkit, DilationGrowsRunsByTheGivenReachAndStopsAtTheBorder)
{
    // A single pixel in the bottom-right corner at (3,5).
    IrisMatrix m = MakeBinary({"......", "......", "......", ".....#"});
    // The block grows one row upward and two columns leftward and is clipped at the bottom and
    // right borders.
    ASSERT_EQ(IrisDilate(m, 1, 2), IRIS_OK);
    const char* expected[] = {"......", "......", "...###", "...###"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(m.At8(r, c) != 0, expected[r][c] == '#') << r << "," << c;
}

TEST(IrisToolkit, BilinearSampleInterpolatesAndClampsToTheBorder)
{
    IrisMatrix m = MakeBytes(2, 3, 0);
    m.At8(0, 0) = 10;
    m.At8(0, 1) = 20;
    m.At8(0, 2) = 40;
    m.At8(1, 0) = 30;
    m.At8(1, 1) = 60;
    m.At8(1, 2) = 90;
    // x is the column and y the row; (0.5,0.5) gives (10 + 20 + 30 + 60) / 4 = 30, and (7.5,0) and
    // (-3,-1) clamp to the nearest border pixels 40 and 10.
    const struct { float fX, fY; int nExpected; } cases[] = {
        {0, 0, 10}, {1, 1, 60}, {0.5f, 0, 15}, {0, 0.5f, 20}, {0.5f, 0.5f, 30},
        {2, 0, 40}, {7.5f, 0, 40}, {2, 5, 90}, {-3, -1, 10}, {1.5f, 1, 75},
    };
    for (const auto& c : cases) EXPECT_EQ(IrisBilinear(m, c.fX, c.fY), c.nExpected) << c.fX << "," << c.fY;
}

TEST(IrisToolkit, DecimationTakesTheMiddleOfEachCell)
{
    // Pixel value 10 * row + column, so a value names its own position.
    IrisMatrix src = MakeBytes(9, 8, 0);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 8; ++c) src.At8(r, c) = BYTE(10 * r + c);
    IrisMatrix dst(IRIS_KIND_BYTE);
    // 9 / 4 and 8 / 4 give a 2 x 2 result; cell (0,0) covers rows and columns 0 to 3 and takes
    // (2,2) = 22, and cell (1,1) takes (6,6) = 66.
    ASSERT_EQ(IrisDecimate(dst, src, 4), IRIS_OK);
    ASSERT_EQ(dst.Rows(), 2);
    ASSERT_EQ(dst.Cols(), 2);
    EXPECT_EQ(dst.At8(0, 0), 22);
    EXPECT_EQ(dst.At8(1, 1), 66);
}

TEST(IrisToolkit, ConvolutionReplicatesBordersAndFloorsItsShift)
{
    IrisMatrix src(IRIS_KIND_INT);
    ASSERT_EQ(src.Resize(1, 4), IRIS_OK);
    const int32_t values[] = {-5, 0, 4, 8};
    std::copy_n(values, 4, src.Ints());
    // Kernel sum 4 matches the shift of 2, so the filter divides by 4 with an arithmetic shift
    // that rounds toward minus infinity.
    const int kernel[] = {1, 2, 1};
    IrisMatrix dst(IRIS_KIND_INT);
    ASSERT_EQ(IrisConvolveRows(dst, src, kernel, 2), IRIS_OK);
    // (-5*3 + 0) >> 2 = -15 >> 2 = -4 (floor); (4*1 + 8*3) >> 2 = 7
    EXPECT_EQ(dst.At32(0, 0), -4);
    EXPECT_EQ(dst.At32(0, 3), 7);
    ASSERT_EQ(IrisDifferenceX(dst, src), IRIS_OK);
    // At the ends the difference is one-sided, 0 - (-5) = 5 and 8 - 4 = 4; inside it spans two
    // neighbours.
    EXPECT_EQ(dst.At32(0, 0), 5);   // one-sided
    EXPECT_EQ(dst.At32(0, 1), 9);   // 4 - (-5)
    EXPECT_EQ(dst.At32(0, 3), 4);
}

TEST(IrisToolkit, TrigTablesHaveTheirQuarterTurnsExact)
{
    // Fixed point with 256 as one; cosine 60 must come out as exactly 128.
    EXPECT_EQ(IrisTrigDegrees().cosines[0], 256);
    EXPECT_EQ(IrisTrigDegrees().sines[90], 256);
    EXPECT_EQ(IrisTrigDegrees().cosines[180], -256);
    EXPECT_EQ(IrisTrigDegrees().cosines[60], 128);
    // This table has 512 steps per turn, so 128 is a quarter turn and 384 three quarters.
    EXPECT_EQ(IrisTrigTurn512().sines[128], 256);
    EXPECT_EQ(IrisTrigTurn512().cosines[384], 0);
    // Points below the centre on screen for angles below the x axis.
    const IrisPoint p = IrisCirclePoint(100, 100, 10, IrisTrigDegrees().cosines[270], IrisTrigDegrees().sines[270]);
    EXPECT_EQ(p.nX, 100);
    EXPECT_EQ(p.nY, 110);
}

TEST(Reflections, SmallInnerSpotsAreFilledButLargeOrBorderOnesStay)
{
    // A grey ramp with a small highlight, a 60 x 20 bright bar and a spot on
    // the top border.
    IrisMatrix image = MakeBytes(100, 120, 0);
    // A horizontal ramp from 40 to 99, below the reflection grey of 250.
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 120; ++c) image.At8(r, c) = BYTE(40 + c / 2);
    for (int r = 20; r < 25; ++r)
        for (int c = 20; c < 25; ++c) image.At8(r, c) = 250;
    for (int r = 60; r < 80; ++r)
        for (int c = 30; c < 90; ++c) image.At8(r, c) = 250;
    for (int r = 0; r < 4; ++r)
        for (int c = 100; c < 104; ++c) image.At8(r, c) = 250;

    IrisMatrix cleaned(IRIS_KIND_BYTE);
    ASSERT_EQ(CleanEyeImage(cleaned, image), IRIS_OK);
    // The spot takes the stretched ramp's value around it.
    const int nAround = (cleaned.At8(22, 14) + cleaned.At8(22, 30)) / 2;
    EXPECT_NEAR(cleaned.At8(22, 22), nAround, 3);
    // The large bar and the border spot keep their brightness and become 255 after the stretch.
    EXPECT_EQ(cleaned.At8(70, 60), 255);
    EXPECT_EQ(cleaned.At8(1, 101), 255);

    // With the bar and border spot gone, one reflection needs one label:
    // the cleaning refuses the image.
    IrisMatrix single = MakeBytes(100, 120, 60);
    for (int r = 40; r < 45; ++r)
        for (int c = 40; c < 45; ++c) single.At8(r, c) = 250;
    EXPECT_EQ(CleanEyeImage(cleaned, single), IRIS_ERR_GEOMETRY);
}
