// Block quality levels: how well the ridge pixels of each block follow its
// direction, graded 0 (best) to 15 (background) by growing regions of good
// blocks under limits that relax cycle by cycle.
#include <algorithm>
#include <vector>

#include "ExtractionStages.h"
#include "FixedPoint.h"

namespace {

// The level given to a block that the fill reaches on pass k, indexed by k from 0 to 15. A cycle
// that starts at pass r uses only the entries from r onward, so later cycles can only hand out
// worse levels.
constexpr int LEVEL_BY_PASS[16] = { 0, 1, 2, 2, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 15 };
// Cycles r run from 0 to 13 inclusive, each with a relaxed threshold, until enough blocks are
// graded.
constexpr int MAX_CYCLE = 13;

}  // namespace

// Returns -1 when a cycle's threshold drops to zero or below, or when a fill fails, and 0
// otherwise. On return, the image holds 193 for ridge pixels and 0 elsewhere. blockMask holds a
// level from 0 to 14 for masked blocks and 15 for the rest. info[1] counts the blocks that got a
// measurement, and info[2] counts the blocks at level 10 or better.
int MntBlockQuality(MntState& state)
{
    const int W = state.W;
    const int H = state.H;
    const int B = state.params.blockSize;
    const int nRows = state.grid.blockRows;
    const int nCols = state.grid.blockCols;
    const size_t cBlocks = size_t(nRows) * size_t(nCols);
    // Both counters are only incremented below, so they must start at zero.
    state.info[1] = 0;
    state.info[2] = 0;

    // Ridge neighbour counts in the low 4 bits, the ridge flag in bit 7.
    std::vector<BYTE> counts(size_t(W) * size_t(H), 0);
    const std::vector<BYTE>& ridge = state.image;
    // Above 400 dpi the count covers the full 3 x 3 neighbourhood; otherwise it covers a cross of
    // five pixels. Both include the pixel itself, so the count is at most 9 and fits the low 4
    // bits.
    const bool bFull = state.params.dpi > 400;
    std::vector<int> columnSum(static_cast<size_t>(W));
    for (int y = 0; y < H; ++y) {
        const BYTE* pRow = ridge.data() + size_t(y) * size_t(W);
        BYTE* pOut = counts.data() + size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) pOut[x] = pRow[x] == 1 ? 0x80 : 0;
        // The first and last rows have no row above or below, so they keep only the ridge flag and
        // a count of 0. Border columns also stay at 0 because the loops below run from 1 to W - 2.
        if (y == 0 || y == H - 1) continue;
        const BYTE* pAbove = pRow - W;
        const BYTE* pBelow = pRow + W;
        for (int x = 0; x < W; ++x)
            columnSum[size_t(x)] = (pAbove[x] == 1) + (pRow[x] == 1) + (pBelow[x] == 1);
        // One loop for each neighbourhood, so that each vectorises.
        if (bFull) {
            for (int x = 1; x < W - 1; ++x) {
                const int n = columnSum[size_t(x - 1)] + columnSum[size_t(x)] + columnSum[size_t(x + 1)];
                pOut[x] = BYTE(pOut[x] | (n & 15));
            }
        } else {
            for (int x = 1; x < W - 1; ++x) {
                const int n = columnSum[size_t(x)] + (pRow[x - 1] == 1) + (pRow[x + 1] == 1);
                pOut[x] = BYTE(pOut[x] | (n & 15));
            }
        }
    }

    std::vector<int32_t> P(cBlocks, -1), Qa(cBlocks, -1);
    auto low = [&](int y, int x) { return int(counts[size_t(y) * size_t(W) + size_t(x)] & 15); };
    for (int i = 0; i < nRows; ++i) {
        for (int j = 0; j < nCols; ++j) {
            const size_t blk = size_t(i) * size_t(nCols) + size_t(j);
            const int d = state.blockDirection[blk];
            // A direction at or beyond the half turn means the block has none. Its P stays -1, and
            // the later loops skip it.
            if (d >= MNT_HALF_TURN) continue;
            int y0 = state.grid.offsetY + B * i;
            // Start and end are moved off the image border so that y - 1, y + 1, x - 1 and x + 1
            // are always readable.
            if (y0 == 0) y0 = 1;
            int y1 = y0 + B;
            if (y1 == H - 1) y1 = H - 2;
            int x0 = state.grid.offsetX + B * j;
            if (x0 == 0) x0 = 1;
            int x1 = x0 + B;
            if (x1 == W - 1) x1 = W - 2;
            y1 = std::min(y1, H - 1);
            x1 = std::min(x1, W - 1);
            // The counts fit 4 bits, so the gradients lie within 15 and every
            // product below fits 32 bits. The quotients are taken in double,
            // much cheaper than an integer division: numerator and divisor
            // are exact, the quotient is below 2^29 and its rounding error
            // below 2^-24, while a quotient that is not whole lies at least
            // 1 / m >= 1 / 450 from one; so truncating it gives the integer
            // quotient, negative ones included.
            const int32_t c = MntCos(d);
            const int32_t s = MntSin(d);
            int64_t nSumP = 0;
            int64_t nSumQ = 0;
            int nCount = 0;
            // Every second pixel in each direction is sampled, so a block of side B gives about
            // (B/2)^2 samples.
            for (int y = y0; y < y1; y += 2) {
                for (int x = x0; x < x1; x += 2) {
                    const int gy = low(y - 1, x) - low(y + 1, x);
                    const int gx = low(y, x - 1) - low(y, x + 1);
                    const int m = gx * gx + gy * gy;
                    // Pixels where the counts are flat have no gradient and are skipped, which
                    // also keeps the divisor nonzero.
                    if (m < 1) continue;
                    const int32_t p = c * gy - s * gx;  // gradient across the block's direction
                    const double nDivisor = m;
                    // P accumulates the squared share of the gradient that lies across the block's
                    // direction. Q accumulates the cross term of the along and across parts. Each
                    // is shifted down 10 bits per sample.
                    nSumP += static_cast<int32_t>(double(p * p) / nDivisor) >> 10;
                    nSumQ += static_cast<int32_t>(double((c * gx + s * gy) * p) / nDivisor) >> 10;
                    ++nCount;
                }
            }
            if (nCount > 0) {
                // The per-block averages are taken only over samples that had a gradient.
                P[blk] = static_cast<int32_t>(nSumP / nCount);
                Qa[blk] = static_cast<int32_t>(nSumQ / nCount);
                ++state.info[1];
            }
        }
    }

    // This overwrite must come after the counts are built, because they are read from the same
    // image.
    for (BYTE& v : state.image) v = v == 1 ? 193 : 0;

    std::vector<int32_t> R(cBlocks, 0), X(cBlocks, 0), Y(cBlocks, 0);
    for (int i = 0; i < nRows; ++i) {
        for (int j = 0; j < nCols; ++j) {
            const size_t blk = size_t(i) * size_t(nCols) + size_t(j);
            if (P[blk] < 0) continue;
            int64_t nSumP = 0;
            int64_t nSumQ = 0;
            int n = 0;
            for (int di = -1; di <= 1; ++di) {
                for (int dj = -1; dj <= 1; ++dj) {
                    const int ii = i + di;
                    const int jj = j + dj;
                    if (ii < 0 || ii >= nRows || jj < 0 || jj >= nCols) continue;
                    const size_t nb = size_t(ii) * size_t(nCols) + size_t(jj);
                    if (P[nb] < 0) continue;
                    nSumP += P[nb];
                    nSumQ += Qa[nb];
                    ++n;
                }
            }
            // n is at least 1, because the block itself passed the P >= 0 test and is one of its
            // own neighbours.
            const int a = static_cast<int>(nSumP / n);
            const int b = static_cast<int>(nSumQ / n);
            // R is the strength that MntEigenDirection derives from the 3 x 3 averages. X and Y
            // keep the averages themselves for the fill.
            R[blk] = MntEigenDirection(a, 1023 - a, b).q;
            X[blk] = a;
            Y[blk] = b;
        }
    }

    // The starting threshold and its step per cycle depend on the mode. For example, in the
    // default mode with limitA 0 and limitB 0, cycle r uses tr = 55 - r.
    int t0 = 0;
    int nStep = 0;
    switch (state.nMode) {
    case 4:
        t0 = state.params.limitA + 65;
        nStep = state.params.limitB + 4;
        break;
    case 2:
    case 3:
        t0 = state.params.limitA + 60;
        nStep = state.params.limitB + 1;
        break;
    default:
        t0 = state.params.limitA + 55;
        nStep = state.params.limitB - 1;
        break;
    }

    std::vector<BYTE>& S = state.blockMask;
    // Bit 7 records whether the block lies in the mask, and the low 7 bits carry the fill state
    // during the cycles.
    for (BYTE& v : S) v = v != 0 ? 128 : 127;

    if (state.info[1] != 0) {
        for (int r = 0; r <= MAX_CYCLE; ++r) {
            const int tr = t0 + r * nStep;
            if (tr <= 0) return -1;
            int nAccepted = 0;
            for (size_t blk = 0; blk < cBlocks; ++blk) {
                // For example, with tr = 55 a block is accepted at level 0 when R >= 16000 / 55 =
                // 290. Every other block is marked as needing a fill.
                if (R[blk] >= 16000 / tr) {
                    S[blk] = BYTE(S[blk] & 0x80);
                    ++nAccepted;
                } else {
                    S[blk] = BYTE((S[blk] & 0x80) | FILL_NEEDS);
                }
            }
            int nFilled = 0;
            int nThreshold = tr;
            for (int k = r; k <= 15; ++k) {
                if (MntFillDirections(S, S, R, X, Y, nRows, nCols, nThreshold, true) < 0) return -1;
                // After each pass, blocks the fill just reached take that pass's level. Blocks
                // left in an intermediate state go back to needing a fill for the next pass.
                for (BYTE& v : S) {
                    const int nLow = v & 0x7F;
                    if (nLow == FILL_FILLED) {
                        v = BYTE((v & 0x80) | LEVEL_BY_PASS[k]);
                        ++nFilled;
                    } else if (nLow > FILL_FILLED && nLow < FILL_NEEDS) {
                        v = BYTE((v & 0x80) | FILL_NEEDS);
                    }
                }
                if (k >= 3) nThreshold += nStep;
            }
            // The cycle stops once accepted and filled blocks reach a third of the measured ones,
            // or at least 3 blocks were filled. Otherwise the next cycle retries with a lower
            // acceptance bar.
            if (3 * (nAccepted + nFilled) >= state.info[1] || nFilled >= 3) break;
        }
    }

    for (BYTE& v : S) {
        // Masked blocks keep their level capped at 14, and unmasked blocks become 15. If no block
        // was measured, masked blocks are still 128 here and end at level 0.
        v = (v & 0x80) ? BYTE(std::min(v & 0x7F, 14)) : BYTE(15);
        if (v <= 10) ++state.info[2];
    }
    return 0;
}
