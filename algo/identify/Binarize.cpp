// Fourth stage: ridge or not for every pixel, by comparing the mean along a
// short line in the block's ridge direction with the mean of a box around
// the pixel; a majority filter smooths the result.
#include <algorithm>
#include <memory>
#include <vector>

#include "ExtractionStages.h"
#include "FixedPoint.h"

namespace {

constexpr int LINE_STEPS = 32;

// Grey offset per box pixel (Q7) by period class: dense ridges need the line
// clearly darker than the box, wide ones less.
int ClassCoefficient(int c)
{
    if (c <= 6) return 819;
    if (c == 7) return 640;
    if (c == 8) return -538;
    return -1357;
}

// Summed-area table: sum of the values above and left of (y, x), exclusive.
// 512 x 512 pixels of at most 255 fit 32 bits.
class CBoxSums
{
public:
    CBoxSums(std::span<const BYTE> image, int nWidth, int nHeight)
        : m_nWidth(nWidth + 1), m_sums(size_t(nWidth + 1) * size_t(nHeight + 1), 0)
    {
        for (int y = 0; y < nHeight; ++y) {
            int32_t nRow = 0;
            const BYTE* pRow = image.data() + size_t(y) * size_t(nWidth);
            int32_t* pAbove = &m_sums[size_t(y) * size_t(m_nWidth)];
            int32_t* pOut = pAbove + m_nWidth;
            for (int x = 0; x < nWidth; ++x) {
                nRow += pRow[x];
                pOut[x + 1] = pAbove[x + 1] + nRow;
            }
        }
    }
    // Sum over rows y0..y1 of the columns left of x.
    int32_t ColumnSum(int y0, int y1, int x) const { return At(y1 + 1, x) - At(y0, x); }
    // Sum over rows y0..y1 and columns x0..x1, inclusive.
    int64_t Sum(int y0, int y1, int x0, int x1) const
    {
        return int64_t(At(y1 + 1, x1 + 1)) - At(y0, x1 + 1) - At(y1 + 1, x0) + At(y0, x0);
    }

private:
    int32_t At(int y, int x) const { return m_sums[size_t(y) * size_t(m_nWidth) + size_t(x)]; }
    int m_nWidth;
    std::vector<int32_t> m_sums;
};

// The line table without its repeated points: for each direction the
// offsets of the distinct points in step order, and how many of them the
// first t steps reach.
class CLineSteps
{
public:
    explicit CLineSteps(int nWidth)
    {
        const std::vector<int> table = MntLineTable(nWidth);
        for (int d = 0; d < MNT_HALF_TURN; ++d) {
            int n = 0;
            m_upTo[d][0] = 0;
            for (int t = 1; t <= LINE_STEPS; ++t) {
                const int nOffset = table[size_t(d) * (LINE_STEPS + 1) + size_t(t)];
                if (nOffset != 0) m_offsets[d][n++] = nOffset;
                m_upTo[d][t] = BYTE(n);
            }
        }
    }
    const int* Offsets(int d) const { return m_offsets[d]; }
    int UpTo(int d, int t) const { return m_upTo[d][t]; }

private:
    int m_offsets[MNT_HALF_TURN][LINE_STEPS] = {};
    BYTE m_upTo[MNT_HALF_TURN][LINE_STEPS + 1] = {};
};

struct LineMean {
    int64_t n = 0;
    int64_t nSum = 0;
};

// The centre and the first nForward points ahead and nBackward behind.
inline int SumAlongLine(const BYTE* pAt, const int* pOffsets, int nForward, int nBackward)
{
    int nSum = *pAt;
    const int nBoth = std::min(nForward, nBackward);
    for (int i = 0; i < nBoth; ++i) nSum += pAt[pOffsets[i]] + pAt[-pOffsets[i]];
    for (int i = nBoth; i < nForward; ++i) nSum += pAt[pOffsets[i]];
    for (int i = nBoth; i < nBackward; ++i) nSum += pAt[-pOffsets[i]];
    return nSum;
}

LineMean MeanAlongLine(const MntState& state, std::span<const BYTE> image, const CLineSteps& steps, int y, int x,
                       int d, int L)
{
    L = std::min(L, LINE_STEPS);
    MntLineExtent extent{ L, L };
    if (!(L < y && y < state.H - L && L < x && x < state.W - L)) extent = MntClipLine(state, y, x, d, L);
    const BYTE* pAt = image.data() + size_t(y) * size_t(state.W) + size_t(x);
    const int* pOffsets = steps.Offsets(d);
    const int nForward = steps.UpTo(d, extent.nForward);
    const int nBackward = steps.UpTo(d, extent.nBackward);
    return LineMean{ 1 + nForward + nBackward, SumAlongLine(pAt, pOffsets, nForward, nBackward) };
}

}  // namespace

std::vector<int> MntLineTable(int nWidth)
{
    const MntTrigTable& trig = MntTrig();
    std::vector<int> table(size_t(MNT_HALF_TURN) * (LINE_STEPS + 1), 0);
    for (int d = 0; d < MNT_HALF_TURN; ++d) {
        int px = 0;
        int py = 0;
        for (int t = 1; t <= LINE_STEPS; ++t) {
            const int xt = (t * trig.cosine[d] + 512) >> 10;
            const int yt = (t * trig.sine[d] + 512) >> 10;
            table[size_t(d) * (LINE_STEPS + 1) + size_t(t)] = (xt == px && yt == py) ? 0 : xt + yt * nWidth;
            px = xt;
            py = yt;
        }
    }
    return table;
}

MntLineExtent MntClipLine(const MntState& state, int y, int x, int d, int L)
{
    const int W = state.W;
    const int H = state.H;
    MntLineExtent extent{ L, L };
    if (y >= L && x >= L && H - 1 - y >= L && W - 1 - x >= L) return extent;
    const int c = MntCos(d);
    const int s = MntSin(d);
    if (c >= 1) {
        if (c * L > 1024 * (W - 1 - x)) extent.nForward = W - 1 - x;
        if (c * L > 1024 * x) extent.nBackward = x;
    } else if (c < 0) {
        if (-c * L > 1024 * x) extent.nForward = x;
        if (-c * L > 1024 * (W - 1 - x)) extent.nBackward = W - 1 - x;
    }
    if (s > 0) {
        if (s * extent.nForward > 1024 * (H - 1 - y)) extent.nForward = H - 1 - y;
        if (s * extent.nBackward > 1024 * y) extent.nBackward = y;
    }
    return extent;
}

int MntMajority3x3(const MntState& state, std::span<const BYTE> source, std::span<BYTE> destination)
{
    const int W = state.W;
    const int H = state.H;
    std::copy(source.begin(), source.end(), destination.begin());
    std::vector<int> columnSum(static_cast<size_t>(W));
    for (int y = 1; y <= H - 2; ++y) {
        const BYTE* pAbove = source.data() + size_t(y - 1) * size_t(W);
        const BYTE* pRow = pAbove + W;
        const BYTE* pBelow = pRow + W;
        for (int x = 0; x < W; ++x) columnSum[size_t(x)] = pAbove[x] + pRow[x] + pBelow[x];
        BYTE* pOut = destination.data() + size_t(y) * size_t(W);
        // 0 for at most 2 ridge pixels, 1 for 6 or more, else as it was; in
        // masks rather than branches, so that the loop vectorises.
        const int* pSum = columnSum.data();
        for (int x = 1; x <= W - 2; ++x) {
            const int s = pSum[x - 1] + pSum[x] + pSum[x + 1];
            const int nKeep = -int(s > 2);
            const int nOne = -int(s >= 6);
            pOut[x] = BYTE((nOne & 1) | (~nOne & nKeep & pRow[x]));
        }
    }
    // Pinholes inside a ridge: earlier fills count for later pixels. The
    // pixel to the left is carried in a register, and the fill is taken
    // without a branch: ridge and valley pixels alternate at random.
    for (int y = 1; y <= H - 2; ++y) {
        BYTE* p = destination.data() + size_t(y) * size_t(W);
        int nLeft = p[0];
        for (int x = 1; x <= W - 2; ++x) {
            const int v = p[x];
            const int nFill = int(v == 0) & int(p[x - W] + p[x + W] + nLeft + p[x + 1] == 4);
            nLeft = v | nFill;
            p[x] = BYTE(nLeft);
        }
    }
    return 0;
}

int MntBinarize(MntState& state, int g)
{
    const int W = state.W;
    const int H = state.H;
    const int nScale = state.params.scale;
    const int nInvScale = state.params.invScale;
    const int64_t T = 16 * int64_t(2 * g + 1) * (2 * g + 1);
    const auto steps = std::make_unique<CLineSteps>(W);

    // Pass 1 grades every pixel from 0 (surely ridge) to 254 (surely not).
    // What depends only on the block (the line's direction, length and
    // points, the class coefficient) is worked out once per block.
    struct BlockLine {
        int a = -1;  // no line: the block is background or has no direction
        int L = 0;
        int nPoints = 0;  // points either side of the centre away from the borders
        int nCoefficient = 0;
    };
    const size_t cBlocks = size_t(state.BlockCount());
    std::vector<BlockLine> blockLines(cBlocks);
    for (size_t blk = 0; blk < cBlocks; ++blk) {
        const int a = state.blockDirection[blk];
        if (a == MNT_NO_DIRECTION || state.blockMask[blk] == 0) continue;
        const int i = state.blockIncoherence[blk];
        const int c = state.blockPeriod[blk];
        const int e = i < 80 ? -1 : (i > 160 ? 1 : 0);
        BlockLine& line = blockLines[blk];
        line.a = a;
        line.L = std::min((nScale * std::max(c - 3 + e, 2) + 512) >> 10, LINE_STEPS);
        line.nPoints = steps->UpTo(a, line.L);
        line.nCoefficient = ClassCoefficient(c);
    }
    std::vector<BYTE> graded(size_t(W) * size_t(H));
    {
        const CBoxSums box(state.image, W, H);
        const int* pBlockColOfX = state.blockColOfX.data();
        const bool bLookup = state.blockColOfX.size() == size_t(W);
        // The runs of columns that share a block column.
        struct Run {
            int x0 = 0;
            int x1 = 0;  // exclusive
            int nBlockCol = 0;
        };
        std::vector<Run> runs;
        for (int x = 0; x < W; ++x) {
            const int k = bLookup ? pBlockColOfX[x] : state.BlockColOf(x);
            if (runs.empty() || runs.back().nBlockCol != k) runs.push_back(Run{ x, x, k });
            runs.back().x1 = x + 1;
        }
        // Each row's line sums and point counts first. Away from the borders
        // a run's pixels share one line, so the sums are gathered one line
        // point at a time across the run, in a loop the compiler vectorises;
        // near the borders each pixel's line is clipped on its own.
        std::vector<uint16_t> lineSums(static_cast<size_t>(W));  // at most 65 points of 255
        std::vector<BYTE> lineCounts(static_cast<size_t>(W));
        std::vector<int32_t> columnSums(static_cast<size_t>(W) + 1);
        for (int y = 0; y < H; ++y) {
            const int y0 = std::max(y - g, 0);
            const int y1 = std::min(y + g, H - 1);
            const int nRowBlocks = state.BlockRowOf(y) * state.grid.blockCols;
            BYTE* pOut = graded.data() + size_t(y) * size_t(W);
            const BYTE* pRow = state.image.data() + size_t(y) * size_t(W);
            for (const Run& run : runs) {
                const BlockLine& line = blockLines[size_t(nRowBlocks + run.nBlockCol)];
                if (line.a < 0) continue;
                const int L = line.L;
                int xi0 = run.x1;
                int xi1 = run.x1;
                if (L < y && y < H - L) {
                    xi0 = std::clamp(L + 1, run.x0, run.x1);
                    xi1 = std::clamp(W - L, xi0, run.x1);
                }
                for (int x = run.x0; x < run.x1; ++x) {
                    if (x == xi0) x = xi1;
                    if (x >= run.x1) break;
                    const MntLineExtent extent = MntClipLine(state, y, x, line.a, L);
                    const int nForward = steps->UpTo(line.a, extent.nForward);
                    const int nBackward = steps->UpTo(line.a, extent.nBackward);
                    lineCounts[size_t(x)] = BYTE(1 + nForward + nBackward);
                    lineSums[size_t(x)] =
                        uint16_t(SumAlongLine(pRow + x, steps->Offsets(line.a), nForward, nBackward));
                }
                if (xi0 >= xi1) continue;
                uint16_t* __restrict pSums = lineSums.data();
                for (int x = xi0; x < xi1; ++x) pSums[x] = pRow[x];
                const int* pOffsets = steps->Offsets(line.a);
                for (int i = 0; i < line.nPoints; ++i) {
                    const BYTE* pAhead = pRow + pOffsets[i];
                    const BYTE* pBehind = pRow - pOffsets[i];
                    for (int x = xi0; x < xi1; ++x) pSums[x] = uint16_t(pSums[x] + pAhead[x] + pBehind[x]);
                }
                std::fill(lineCounts.begin() + xi0, lineCounts.begin() + xi1, BYTE(1 + 2 * line.nPoints));
            }
            // Then each pixel's grade, without branches: the line against
            // the box, clamped to the band between sure ridge (0) and sure
            // background (254). Every product stays below 2^31 (T <= 16 * 19^2,
            // n <= 65, a box of at most 19^2 pixels of 255), and the quotient,
            // at most 256 with numerator and divisor exact in a double, is
            // never within 1 / divisor of the next whole number while the
            // double's error is far below that: the truncated double
            // quotient is the integer one.
            const int32_t nRows = y1 - y0 + 1;
            for (int x = 0; x <= W; ++x) columnSums[size_t(x)] = box.ColumnSum(y0, y1, x);
            const int32_t T3 = static_cast<int32_t>(3 * T);
            for (const Run& run : runs) {
                const BlockLine& line = blockLines[size_t(nRowBlocks + run.nBlockCol)];
                if (line.a < 0) {
                    std::fill(pOut + run.x0, pOut + run.x1, BYTE(254));
                    continue;
                }
                const int32_t nCoefficient = line.nCoefficient;
                for (int x = run.x0; x < run.x1; ++x) {
                    const int x0 = std::max(x - g, 0);
                    const int x1 = std::min(x + g, W - 1);
                    const int32_t S = columnSums[size_t(x1 + 1)] - columnSums[size_t(x0)];
                    const int32_t N = nRows * (x1 - x0 + 1);
                    const int32_t cb = (nCoefficient * N + 64) >> 7;
                    const int32_t n = lineCounts[size_t(x)];
                    const int32_t D = n * S - int32_t(lineSums[size_t(x)]) * N;
                    const int32_t nAbove = std::clamp((T3 + cb) * n - D, 0, 2 * T3 * n);
                    pOut[x] = BYTE(std::min(254, static_cast<int>(double(nAbove * 128) / double(T3 * n))));
                }
            }
        }
    }

    // Pass 2 settles the uncertain pixels, cell by cell, with a box sized by
    // the block's own period class.
    // Sure pixels settle at once, all of them in one pass; an uncertain one
    // is written 0 for now and settled below. The cells tile the image, so
    // which cells hold an uncertain pixel is read off each row triple's
    // column flags.
    std::vector<BYTE> settled(size_t(W) * size_t(H));
    for (size_t k = 0; k < settled.size(); ++k) settled[k] = BYTE(graded[k] == 0);
    {
        const CBoxSums box(graded, W, H);
        const int nGlobalAt500 = (nInvScale * g + 512) >> 10;
        std::vector<BYTE> columnUncertain(static_cast<size_t>(W));
        for (int cy = 1; cy - 1 < H; cy += 3) {
            const int ry0 = cy - 1;
            const int ry1 = std::min(cy + 1, H - 1);
            std::fill(columnUncertain.begin(), columnUncertain.end(), BYTE(0));
            for (int y = ry0; y <= ry1; ++y) {
                const BYTE* pRow = graded.data() + size_t(y) * size_t(W);
                BYTE* pFlags = columnUncertain.data();
                for (int x = 0; x < W; ++x) pFlags[x] = BYTE(pFlags[x] | (int(pRow[x] != 0) & int(pRow[x] != 254)));
            }
            for (int cx = 1; cx - 1 < W; cx += 3) {
                const int rx0 = cx - 1;
                const int rx1 = std::min(cx + 1, W - 1);
                int nUncertain = 0;
                for (int x = rx0; x <= rx1; ++x) nUncertain |= columnUncertain[size_t(x)];
                if (nUncertain == 0) continue;
                const size_t blk = size_t(state.BlockIndexOf(cy, cx));
                const int a = state.blockDirection[blk];
                if (a == MNT_NO_DIRECTION) {
                    for (int y = ry0; y <= ry1; ++y)
                        for (int x = rx0; x <= rx1; ++x) settled[size_t(y) * size_t(W) + size_t(x)] = 0;
                    continue;
                }
                const int i = state.blockIncoherence[blk];
                int c = state.blockPeriod[blk];
                const int dg = nGlobalAt500 - c;
                if (dg > 0) {
                    if (i > 160) ++c;
                    if (dg > 1 && i > 120) ++c;
                }
                const int h = (nScale * c + 512) >> 10;
                const int by0 = std::max(cy - h, 0);
                const int by1 = std::min(cy + h, H - 1);
                const int bx0 = std::max(cx - h, 0);
                const int bx1 = std::min(cx + h, W - 1);
                const int64_t S2 = box.Sum(by0, by1, bx0, bx1);
                const int64_t N2 = int64_t(by1 - by0 + 1) * (bx1 - bx0 + 1);
                const int64_t c2 = (ClassCoefficient(c) * N2 + 64) >> 7;
                int cl = c;
                if (i < 50)
                    cl = c - 3;
                else if (i < 70)
                    cl = c - 2;
                else if (i < 85)
                    cl = c - 1;
                else if (i > 150 && c < 9)
                    cl = c + 1;
                cl = std::max(cl, 3);
                const int L2 = (nScale * cl + 512) >> 10;
                for (int y = ry0; y <= ry1; ++y) {
                    for (int x = rx0; x <= rx1; ++x) {
                        const int v = graded[size_t(y) * size_t(W) + size_t(x)];
                        if (v == 0 || v == 254) continue;
                        const LineMean line = MeanAlongLine(state, graded, *steps, y, x, a, L2);
                        const int64_t n = line.n;
                        const int64_t D2 = n * S2 - line.nSum * N2;
                        const bool bRidge =
                            D2 >= n * (c2 + T) || (D2 > n * (c2 - T) && 128 * (n * (c2 + T) - D2) < 48 * n * T);
                        settled[size_t(y) * size_t(W) + size_t(x)] = bRidge ? 1 : 0;
                    }
                }
            }
        }
    }

    MntMajority3x3(state, settled, state.image);
    return MntBlockQuality(state);
}
