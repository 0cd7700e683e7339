// Ridge binarisation against a plain version written here, line clipping and
// the majority filter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FixedPoint.h"
#include "StageFixtures.h"

namespace {

// Period class to coefficient: every class up to 6 shares one value, 7 and 8 have their own, and
// any class above 8 takes the last one.
int Coefficient(int c) { return c <= 6 ? 819 : c == 7 ? 640 : c == 8 ? -538 : -1357; }
// Floors rather than truncating, because some coefficients are negative: -1 / 128 gives -1 here,
// where integer division would give 0.
int64_t FloorDiv128(int64_t n) { return static_cast<int64_t>(std::floor(double(n) / 128.0)); }

struct Line {
    int64_t n = 0;
    int64_t nSum = 0;
};

// Mean along the ridge line: the points of the line rounded to pixels, a
// point that repeats the one before counted once.
Line SlowLine(const MntState& state, const std::vector<BYTE>& image, int y, int x, int d, int L)
{
    // A line that fits strictly inside the image at its full length L in every direction is used
    // unclipped. Only near the border is MntClipLine asked how far each side may go.
    MntLineExtent e{ L, L };
    if (!(L < y && y < state.H - L && L < x && x < state.W - L)) e = MntClipLine(state, y, x, d, L);
    // The centre pixel is counted once up front. Each side then walks steps 1 to its own extent,
    // so the two sides may differ in length after clipping.
    Line line{ 1, image[size_t(y) * state.W + size_t(x)] };
    for (int nSign : { 1, -1 }) {
        int px = 0;
        int py = 0;
        for (int t = 1; t <= (nSign > 0 ? e.nForward : e.nBackward); ++t) {
            // floor of (t*cos + 512) / 1024 rounds to the nearest pixel and handles negative
            // cosines the same way as the arithmetic shift used elsewhere.
            const int xt = static_cast<int>(std::floor((t * MntCos(d) + 512) / 1024.0));
            const int yt = static_cast<int>(std::floor((t * MntSin(d) + 512) / 1024.0));
            // A short step can round onto the pixel just visited. That pixel is not counted again,
            // so n can be less than 1 + nForward + nBackward.
            if (xt != px || yt != py) {
                line.nSum += image[size_t(y + nSign * yt) * state.W + size_t(x + nSign * xt)];
                ++line.n;
            }
            px = xt;
            py = yt;
        }
    }
    return line;
}

// Sum over an inclusive box. Callers clip the bounds to the image first.
int64_t BoxSum(const std::vector<BYTE>& image, int W, int y0, int y1, int x0, int x1)
{
    int64_t n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += image[size_t(y) * W + size_t(x)];
    return n;
}

// Plain majority filter. The first pass decides from the unchanged source: a 3 x 3 sum (centre
// included) of at most 2 gives 0, at least 6 gives 1, and 3 to 5 keep the pixel. Border rows and
// columns are copied as they are.
std::vector<BYTE> SlowMajority(const std::vector<BYTE>& src, int W, int H)
{
    std::vector<BYTE> out(src);
    for (int y = 1; y < H - 1; ++y) {
        for (int x = 1; x < W - 1; ++x) {
            const int64_t s = BoxSum(src, W, y - 1, y + 1, x - 1, x + 1);
            if (s <= 2) out[size_t(y) * W + size_t(x)] = 0;
            if (s >= 6) out[size_t(y) * W + size_t(x)] = 1;
        }
    }
    // The hole-filling pass reads and writes out in place. A 0 whose four edge neighbours are all
    // 1 becomes 1, and a pixel filled earlier in the scan counts for the pixels after it.
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            BYTE& p = out[size_t(y) * W + size_t(x)];
            if (p == 0 && out[size_t(y - 1) * W + size_t(x)] + out[size_t(y + 1) * W + size_t(x)] +
                                  out[size_t(y) * W + size_t(x - 1)] + out[size_t(y) * W + size_t(x + 1)] == 4)
                p = 1;
        }
    return out;
}

// Plain two-pass binarisation. The first pass gives each pixel a grey level of 0 to 254 by
// comparing a ridge line's mean with the box around it. The second pass decides uncertain pixels
// per 3 x 3 cell from that grey image. Cells without a direction are then cleared, and the
// majority filter finishes.
std::vector<BYTE> SlowBinarize(const MntState& state, int g)
{
    const int W = state.W;
    const int H = state.H;
    const int nScale = state.params.scale;
    // T grows with the box area: for g = 2 the box is 5 x 5 and T = 16 * 25 = 400.
    const int64_t T = 16 * int64_t(2 * g + 1) * (2 * g + 1);
    std::vector<BYTE> p1(state.image.size());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const size_t blk = size_t(state.BlockIndexOf(y, x));
            const int a = state.blockDirection[blk];
            BYTE& out = p1[size_t(y) * W + size_t(x)];
            // A block with no direction (255) or outside the mask gives 254, the certain
            // background level, and no line is drawn.
            if (a == 255 || state.blockMask[blk] == 0) {
                out = 254;
                continue;
            }
            const int y0 = std::max(y - g, 0), y1 = std::min(y + g, H - 1);
            const int x0 = std::max(x - g, 0), x1 = std::min(x + g, W - 1);
            const int64_t S = BoxSum(state.image, W, y0, y1, x0, x1);
            const int64_t N = int64_t(y1 - y0 + 1) * (x1 - x0 + 1);
            const int i = state.blockIncoherence[blk];
            const int c = state.blockPeriod[blk];
            // Adding 64 before the floored division by 128 rounds to the nearest. For class 7 and
            // N = 25: (640 * 25 + 64) / 128 = 125.5, floored to 125.
            const int64_t cb = FloorDiv128(Coefficient(c) * N + 64);
            // Incoherence below 80 shortens the line by one class and incoherence above 160
            // lengthens it. The class used is never below 2.
            const int e = i < 80 ? -1 : i > 160 ? 1 : 0;
            // The length is the class scaled by nScale in 1/1024 steps and rounded. With nScale
            // 1024, c = 7 and e = 0: (1024 * 4 + 512) >> 10 = 4.
            const Line line = SlowLine(state, state.image, y, x, a, (nScale * std::max(c - 3 + e, 2) + 512) >> 10);
            // D = n*N*(box mean - line mean), kept whole by cross-multiplying. It is positive when
            // the line is darker than its box.
            const int64_t D = line.n * S - line.nSum * N;
            // Both bounds are scaled by n to match D. Between them the level ramps linearly: at
            // the upper bound it is 0, and at the lower bound it would be 6Tn*128/(3Tn) = 256,
            // which the cap holds to 254.
            if (D >= (3 * T + cb) * line.n)
                out = 0;
            else if (D > (cb - 3 * T) * line.n)
                out = BYTE(std::min<int64_t>(254, ((3 * T + cb) * line.n - D) * 128 / (3 * T * line.n)));
            else
                out = 254;
        }
    }
    std::vector<BYTE> p2(p1.size(), 0);
    // The period g is carried back through invScale and rounded, so it can be compared with the
    // block classes below.
    const int nGlobal = (state.params.invScale * g + 512) >> 10;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int v = p1[size_t(y) * W + size_t(x)];
            BYTE& out = p2[size_t(y) * W + size_t(x)];
            // Certain pixels are decided outright: a level of 0 is ridge (1) and 254 is background
            // (0).
            if (v == 0 || v == 254) {
                out = v == 0 ? 1 : 0;
                continue;
            }
            // the cell of 3 x 3 pixels this one belongs to, centred on 1, 4, 7, ...
            const int cy = 3 * (y / 3) + 1;
            const int cx = 3 * (x / 3) + 1;
            // The block is looked up at the cell centre, not at the pixel, so all nine pixels of a
            // cell share one direction and one period.
            const size_t blk = size_t(state.BlockIndexOf(cy, cx));
            const int a = state.blockDirection[blk];
            if (a == 255) {
                out = 0;
                continue;
            }
            const int i = state.blockIncoherence[blk];
            int c = state.blockPeriod[blk];
            // When the global period exceeds the block's class, the class rises by one for
            // incoherence above 160, and by one more when the gap is over 1 and incoherence is
            // above 120. For example, nGlobal 9, c 7 and i 170 give c = 9.
            if (nGlobal - c > 0) {
                const int dg = nGlobal - c;
                if (i > 160) ++c;
                if (dg > 1 && i > 120) ++c;
            }
            const int h = (nScale * c + 512) >> 10;
            const int y0 = std::max(cy - h, 0), y1 = std::min(cy + h, H - 1);
            const int x0 = std::max(cx - h, 0), x1 = std::min(cx + h, W - 1);
            const int64_t S2 = BoxSum(p1, W, y0, y1, x0, x1);
            const int64_t N2 = int64_t(y1 - y0 + 1) * (x1 - x0 + 1);
            const int64_t c2 = FloorDiv128(Coefficient(c) * N2 + 64);
            // More incoherent blocks get longer lines: below 50 the line is three classes shorter
            // and above 150 it is one longer, but the increase only applies below class 9. The
            // result is then floored at 3.
            int cl = i < 50 ? c - 3 : i < 70 ? c - 2 : i < 85 ? c - 1 : (i > 150 && c < 9) ? c + 1 : c;
            cl = std::max(cl, 3);
            const Line line = SlowLine(state, p1, y, x, a, (nScale * cl + 512) >> 10);
            const int64_t n = line.n;
            const int64_t D2 = n * S2 - line.nSum * N2;
            // A pixel is ridge when D2 reaches the upper bound, or when it lies inside the band of
            // width 2T and within 48/128 of T below the upper bound.
            out = (D2 >= n * (c2 + T) || (D2 > n * (c2 - T) && 128 * (n * (c2 + T) - D2) < 48 * n * T)) ? 1 : 0;
        }
    }
    // A cell with an uncertain pixel and no direction loses all its pixels.
    for (int cy = 1; cy - 1 < H; cy += 3) {
        // The condition cx - 1 < W keeps a partial cell at the right and bottom edges. Its rows
        // and columns beyond the image are cut off by the min bounds below.
        for (int cx = 1; cx - 1 < W; cx += 3) {
            // Only cells whose centre block has no direction are considered for clearing.
            if (state.blockDirection[size_t(state.BlockIndexOf(cy, cx))] != 255) continue;
            bool bUncertain = false;
            for (int y = cy - 1; y <= std::min(cy + 1, H - 1); ++y)
                for (int x = cx - 1; x <= std::min(cx + 1, W - 1); ++x) {
                    const int v = p1[size_t(y) * W + size_t(x)];
                    // Uncertain means a first-pass level strictly between 0 and 254.
                    bUncertain = bUncertain || (v != 0 && v != 254);
                }
            if (!bUncertain) continue;
            for (int y = cy - 1; y <= std::min(cy + 1, H - 1); ++y)
                for (int x = cx - 1; x <= std::min(cx + 1, W - 1); ++x) p2[size_t(y) * W + size_t(x)] = 0;
        }
    }
    // The majority filter runs on the binary result after the cell clearing, so cleared cells are
    // filtered too.
    return SlowMajority(p2, W, H);
}

}  // namespace

TEST(Binarize, ClippedLinesStayInsideTheImage)
{
    const int W = 23;
    const int H = 19;
    MntState state = StateFor(std::vector<BYTE>(size_t(W * H), 0), W, H);
    const std::vector<int> table = MntLineTable(W);
    for (int L : { 3, 7, 12 }) {
        // Every direction below 252, at every pixel and each of three lengths.
        for (int d = 0; d < 252; ++d) {
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const MntLineExtent e = MntClipLine(state, y, x, d, L);
                    ASSERT_LE(e.nForward, L);
                    ASSERT_LE(e.nBackward, L);
                    // Each step up to the longer side is checked, but only against the side whose
                    // extent covers it.
                    for (int t = 1; t <= std::max(e.nForward, e.nBackward); ++t) {
                        const int xt = (t * MntCos(d) + 512) >> 10;
                        const int yt = (t * MntSin(d) + 512) >> 10;
                        if (t <= e.nForward) {
                            ASSERT_TRUE(y + yt >= 0 && y + yt < H && x + xt >= 0 && x + xt < W)
                                << "d " << d << " at " << y << "," << x << " step " << t;
                        }
                        if (t <= e.nBackward) {
                            ASSERT_TRUE(y - yt >= 0 && y - yt < H && x - xt >= 0 && x - xt < W)
                                << "d " << d << " at " << y << "," << x << " step -" << t;
                        }
                    }
                }
            }
        }
    }
    // Well inside, nothing is clipped; at a corner nothing may be left.
    EXPECT_EQ(MntClipLine(state, 9, 11, 40, 7).nForward, 7);
    // At the top-left pixel the backward walk has no room, so its extent must come back as zero.
    const MntLineExtent corner = MntClipLine(state, 0, 0, 0, 7);
    EXPECT_EQ(corner.nBackward, 0);
}

TEST(Binarize, MajorityFilterAndHoleFilling)
{
    const int W = 40;
    const int H = 33;
    std::vector<BYTE> src = RandomImage(W, H, 12, 0, 1);
    MntState state = StateFor(src, W, H);
    std::vector<BYTE> out(src.size());
    ASSERT_EQ(MntMajority3x3(state, src, out), 0);
    EXPECT_EQ(out, SlowMajority(src, W, H));

    // A single background pixel inside a ridge becomes ridge.
    std::vector<BYTE> ring(size_t(W * H), 0);
    // Only the four edge neighbours of (10, 10) are set. Its 3 x 3 sum of 4 leaves it alone in the
    // first pass, so only the hole-filling pass can make it 1.
    for (auto [y, x] : { std::pair{ 9, 10 }, std::pair{ 11, 10 }, std::pair{ 10, 9 }, std::pair{ 10, 11 } })
        ring[size_t(y * W + x)] = 1;
    ASSERT_EQ(MntMajority3x3(state, ring, out), 0);
    EXPECT_EQ(out[size_t(10 * W + 10)], 1);
}

TEST(Binarize, MatchesThePlainTwoPassVersion)
{
    const struct { int W, H; double period, angle; int nNoise; uint32_t nSeed; } cases[] = {
        { 110, 97, 9.0, 30.0, 60, 1 },
        { 96, 120, 12.0, 100.0, 90, 2 },
        { 103, 88, 7.0, 160.0, 120, 3 },
    };
    for (const auto& c : cases) {
        std::vector<BYTE> pixels = RidgeImage(c.W, c.H, c.period, c.angle, c.nNoise, c.nSeed);
        // A flat corner gives background blocks and blocks without direction.
        for (int y = 0; y < c.H / 3; ++y)
            for (int x = 0; x < c.W / 3; ++x) pixels[size_t(y * c.W + x)] = 248;
        MntState state = StateFor(pixels, c.W, c.H);
        // The g returned is passed to both versions, so they start from the same state.
        const int g = RunToBinarisation(state);
        const std::vector<BYTE> expected = SlowBinarize(state, g);
        ASSERT_EQ(MntBinarize(state, g), 0);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(state.image[i] == 193 ? 1 : 0, expected[i]) << "pixel " << i % size_t(c.W) << "," << i / size_t(c.W);
    }
}
