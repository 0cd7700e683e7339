// Resolution change and the crop to the window of strongest texture.
#include <gtest/gtest.h>

#include <vector>

#include "StageFixtures.h"

namespace {

// Wraps pixels with width, height and resolution; the vector is moved in.
MntGreyImage ImageOf(std::vector<BYTE> pixels, int W, int H, int nDpi)
{
    return MntGreyImage{ W, H, nDpi, std::move(pixels) };
}

// The crop's start along one axis, from the per-cell variances, written out.
int SlowOffset(const std::vector<BYTE>& p, int W, int H, int nKept, bool bRows)
{
    // Cells are 12 by 12; a band is one row or column of cells, and its score sums each cell's
    // variance, the mean of squares minus the squared mean, both in integers.
    const int nCells = (bRows ? H : W) / 12;
    const int nOther = (bRows ? W : H) / 12;
    std::vector<long> sums(size_t(nCells), 0);
    for (int a = 0; a < nCells; ++a) {
        for (int b = 0; b < nOther; ++b) {
            long s = 0, sq = 0;
            for (int u = 0; u < 12; ++u)
                for (int v = 0; v < 12; ++v) {
                    const int y = bRows ? 12 * a + u : 12 * b + u;
                    const int x = bRows ? 12 * b + v : 12 * a + v;
                    const long n = p[size_t(y * W + x)];
                    s += n;
                    sq += n * n;
                }
            sums[size_t(a)] += sq / 144 - (s / 144) * (s / 144);
        }
    }
    // n bands fit in the kept size; each start k from 0 to nCells - n gets the truncated mean of
    // its n band scores; for 600 columns kept to 512, nCells is 50, n is 42 and k runs 0 to 8.
    const int n = nKept / 12;
    std::vector<long> means;
    for (int k = 0; k + n <= nCells; ++k) {
        long s = 0;
        for (int i = k; i < k + n; ++i) s += sums[size_t(i)];
        means.push_back(s / n);
    }
    // Starts whose mean reaches 90 percent of the best are weighted by how far they pass it, and
    // the offset is the weighted mean start times 12; when no start passes by more than zero, as
    // when every variance is 0, the offset is 0.
    const long T = 90 * *std::max_element(means.begin(), means.end()) / 100;
    long w = 0, wk = 0;
    for (size_t k = 0; k < means.size(); ++k)
        if (means[k] >= T) w += means[k] - T, wk += (means[k] - T) * long(k);
    long nOffset = w > 0 ? 12 * wk / w : 0;
    const int nSize = bRows ? H : W;
    // Pulls the window back inside: a start of 96 for 512 of 600 columns would end at column 607,
    // so it becomes 88.
    if (nOffset + nKept - 1 >= nSize) nOffset = nSize - nKept;
    return int(nOffset);
}

}  // namespace

TEST(Resample, NearestPixelAtOrBeforeEachNewPosition)
{
    const std::vector<BYTE> src = RandomImage(600, 600, 2);
    MntGreyImage down = ImageOf(src, 600, 600, 500);
    // 500 to 400 dpi scales 600 by 4/5 to 480; new pixel x reads source 5 * x / 4 rounded down, so
    // 3 reads 3 and 4 reads 5.
    ASSERT_EQ(MntResample(down, 400), 1);
    ASSERT_EQ(down.nWidth, 480);
    ASSERT_EQ(down.nHeight, 480);
    EXPECT_EQ(down.nDpi, 400);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 480; ++x)
            ASSERT_EQ(down.pixels[size_t(y * 480 + x)], src[size_t((5 * y / 4) * 600 + 5 * x / 4)]) << y << "," << x;

    const std::vector<BYTE> small = RandomImage(90, 70, 3);
    MntGreyImage up = ImageOf(small, 90, 70, 250);
    // 250 to 500 dpi doubles each side, each source pixel filling a 2 by 2 block.
    ASSERT_EQ(MntResample(up, 500), 1);
    ASSERT_EQ(up.nWidth, 180);
    ASSERT_EQ(up.nHeight, 140);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 180; ++x) ASSERT_EQ(up.pixels[size_t(y * 180 + x)], small[size_t((y / 2) * 90 + x / 2)]);
}

TEST(Resample, CropKeepsTheWindowOfStrongestTexture)
{
    // Flat on the left, ridges on the right: the window moves right.
    std::vector<BYTE> src = RidgeImage(600, 400, 9.0, 80.0, 40);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x) src[size_t(y * 600 + x)] = 200;
    MntGreyImage image = ImageOf(src, 600, 400, 500);
    // Only the width exceeds 512; the 400 rows are kept whole, and with a single possible start
    // the row offset is 0.
    ASSERT_EQ(MntFitSize(image, 512, 512), 1);
    ASSERT_EQ(image.nWidth, 512);
    ASSERT_EQ(image.nHeight, 400);
    const int nLeft = SlowOffset(src, 600, 400, 512, false);
    EXPECT_GT(nLeft, 0);
    EXPECT_EQ(SlowOffset(src, 600, 400, 400, true), 0);
    for (int y = 0; y < 400; y += 13)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(image.pixels[size_t(y * 512 + x)], src[size_t(y * 600 + x + nLeft)]) << y << "," << x;

    // Both directions at once, on noise with a textured patch.
    std::vector<BYTE> both(size_t(700 * 650), 128);
    const std::vector<BYTE> noise = RandomImage(300, 260, 5);
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 300; ++x) both[size_t((y + 380) * 700 + x + 350)] = noise[size_t(y * 300 + x)];
    MntGreyImage two = ImageOf(both, 700, 650, 500);
    ASSERT_EQ(MntFitSize(two, 300, 280), 1);
    const int nTop = SlowOffset(both, 700, 650, 280, true);
    const int nLeft2 = SlowOffset(both, 700, 650, 300, false);
    EXPECT_GT(nTop, 300);
    for (int y = 0; y < 280; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(two.pixels[size_t(y * 300 + x)], both[size_t((y + nTop) * 700 + x + nLeft2)]);
}

TEST(Resample, UniformImageKeepsTheTopLeftAndTinyTargetsAreRefused)
{
    // Only the first cell has any variance, from the 7 at index 0, so only the start at 0 passes
    // the threshold on each axis and the top-left corner stays.
    MntGreyImage flat = ImageOf(std::vector<BYTE>(size_t(600 * 560), 90), 600, 560, 500);
    flat.pixels[0] = 7;
    ASSERT_EQ(MntFitSize(flat, 512, 512), 1);
    EXPECT_EQ(flat.pixels[0], 7);

    MntGreyImage image = ImageOf(RandomImage(100, 100, 1), 100, 100, 500);
    // A width of 11 is refused with -1, and the image keeps its 100 columns.
    EXPECT_EQ(MntFitSize(image, 11, 50), -1);
    EXPECT_EQ(image.nWidth, 100);
    // The last two arguments give height then width, as the 40-wide, 50-high result shows; the
    // 11-wide target fails with -2.
    EXPECT_EQ(MntResampleAndFit(image, 500, 50, 11), -2);
    EXPECT_EQ(MntResampleAndFit(image, 500, 50, 40), 1);
    EXPECT_EQ(image.nWidth, 40);
    EXPECT_EQ(image.nHeight, 50);
}
