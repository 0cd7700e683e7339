// Second stage: the ridge direction of every block from gradient moments of
// the stretched image, the incoherence around it, the foreground mask, and
// directions grown into the blocks whose own orientation is weak.
#include <algorithm>
#include <vector>

#include "ExtractionStages.h"
#include "FixedPoint.h"

namespace {

// The stretched values run 0..15, so a gradient's normalised moments
// (32 gx)^2 / m and (32 gx)(32 gy) / m come from a table instead of two
// divisions a pixel. Gradients with m <= 1 take no part: their entries are
// zero and count nothing, so the loop needs no branch.
constexpr int GRADIENT_MAX = 15;
struct GradientMoment {
    int xx = 0;
    int xy = 0;
    int n = 0;
};
class CGradientMoments
{
public:
    // Fills all 31 x 31 gradient pairs once. For every counted gradient xx + yy comes to about
    // 1024, which is why callers pass 1023 - xx as the y moment. Example gx = 3, gy = 4: m = 25,
    // xx = 96 * 96 / 25 = 368, xy = 96 * 128 / 25 = 491.
    CGradientMoments()
    {
        for (int gx = -GRADIENT_MAX; gx <= GRADIENT_MAX; ++gx) {
            for (int gy = -GRADIENT_MAX; gy <= GRADIENT_MAX; ++gy) {
                const int m = gx * gx + gy * gy;
                GradientMoment& g = m_table[gx + GRADIENT_MAX][gy + GRADIENT_MAX];
                if (m <= 1) continue;
                g.xx = (32 * gx) * (32 * gx) / m;
                g.xy = (32 * gx) * (32 * gy) / m;
                g.n = 1;
            }
        }
    }
    // Both differences must lie in -15..15; the levels fed in are clamped to 0..15, so their
    // differences always do.
    const GradientMoment& At(int gx, int gy) const { return m_table[gx + GRADIENT_MAX][gy + GRADIENT_MAX]; }

private:
    GradientMoment m_table[2 * GRADIENT_MAX + 1][2 * GRADIENT_MAX + 1];
};

}  // namespace

// Returns a copy of the image stretched to 0..15 per pixel, with bit 0x80 marking background; rows
// never written keep the background value 15 | 0x80.
std::vector<BYTE> MntStretchedImage(const MntState& state)
{
    const int W = state.W;
    const int H = state.H;
    // Stretch window radius, 5 pixels scaled from 500 dpi and rounded: scale 1024 gives (5120 +
    // 512) >> 10 = 5.
    const int r = (state.params.scale * 5 + 512) >> 10;
    const int s = 15;
    std::vector<BYTE> stretched(size_t(W) * size_t(H), BYTE(s | 0x80));
    auto row = [&](int y) {
        // Rows outside the image come back as empty spans, which MntLocalStretch does not write.
        if (y < 0 || y >= H) return std::span<BYTE>();
        return std::span<BYTE>(stretched).subspan(size_t(y) * size_t(W), size_t(W));
    };
    // Rows come in triples about centres congruent to the grid's first row
    // modulo 3; a centre just below the image still yields its upper row.
    for (int c = state.grid.offsetY % 3 - 3; c - 1 <= H - 1; c += 3) {
        // A triple lying wholly above the image has nothing to write and is skipped.
        if (c + 1 < 0) continue;
        MntLocalStretch(state, state.image, r, 255, s, c, row(c - 1), row(c), row(c + 1));
    }
    return stretched;
}

int MntOrientation(MntState& state)
{
    const int W = state.W;
    const int H = state.H;
    const int B = state.params.blockSize;
    const int nHalf = B / 2;
    const int nRows = state.grid.blockRows;
    const int nCols = state.grid.blockCols;
    const int nOffsetX = state.grid.offsetX;
    const int nOffsetY = state.grid.offsetY;
    const size_t cBlocks = size_t(nRows) * size_t(nCols);

    const std::vector<BYTE> stretched = MntStretchedImage(state);
    // Low bits above 15 cannot occur with the stretch to 15 levels; held there all the same.
    std::vector<BYTE> levels(stretched.size());
    // Dropping the background bit and clamping to GRADIENT_MAX keeps every difference inside the
    // moment table.
    for (size_t k = 0; k < stretched.size(); ++k) levels[k] = BYTE(std::min(int(stretched[k] & 0x7F), GRADIENT_MAX));
    // The table is built on the first call and only read after that.
    static const CGradientMoments moments;

    std::vector<int32_t> g1(cBlocks, 0), g2(cBlocks, 0), g3(cBlocks, 0);
    std::vector<BYTE>& ownIncoherence = state.blockPeriod;  // scratch until the period stage
    std::vector<BYTE>& mask = state.blockMask;
    // Whole-block moment sums for the current block row, one per block column, reset at the start
    // of each block row.
    std::vector<int32_t> rowSxx(static_cast<size_t>(nCols)), rowSxy(static_cast<size_t>(nCols)), rowN(static_cast<size_t>(nCols));

    for (int i = 0; i < nRows; ++i) {
        std::fill(rowSxx.begin(), rowSxx.end(), 0);
        std::fill(rowSxy.begin(), rowSxy.end(), 0);
        std::fill(rowN.begin(), rowN.end(), 0);
        // Each block is read as four half-size squares: h picks the upper or lower half, and each
        // pair of consecutive j shares the block column k = j / 2.
        for (int h = 0; h < 2; ++h) {
            const int y0 = nOffsetY + B * i + h * nHalf;
            for (int j = 0; j < 2 * nCols; ++j) {
                const int x0 = nOffsetX + nHalf * j;
                const int k = j / 2;
                const size_t blk = size_t(i) * size_t(nCols) + size_t(k);
                int64_t sxx = 0;
                int64_t sxy = 0;
                int n = 0;
                int nForeground = 0;
                // The x range is narrowed so x - 1 and x + 1 stay inside the image; rows 0 and H -
                // 1 are skipped for the same reason.
                const int xa = std::max(x0, 1);
                const int xb = std::min(x0 + nHalf, W - 1);
                for (int y = y0; y < y0 + nHalf; ++y) {
                    if (y <= 0 || y >= H - 1) continue;
                    const BYTE* pRow = levels.data() + size_t(y) * size_t(W);
                    const BYTE* pUp = pRow - W;
                    const BYTE* pDown = pRow + W;
                    for (int x = xa; x < xb; ++x) {
                        // The gradient is left minus right and up minus down over neighbouring
                        // levels.
                        const GradientMoment& g = moments.At(pRow[x - 1] - pRow[x + 1], pUp[x] - pDown[x]);
                        sxx += g.xx;
                        sxy += g.xy;
                        n += g.n;
                    }
                    const BYTE* pStretched = stretched.data() + size_t(y) * size_t(W);
                    for (int x = x0; x < x0 + nHalf; ++x) nForeground += (pStretched[x] & 0x80) == 0;
                }
                // The mask counts foreground pixels up from 1; a count that
                // would wrap to 0 stays there, as counting one by one did.
                if (mask[blk] != 0) mask[blk] = mask[blk] + nForeground >= 256 ? 0 : BYTE(mask[blk] + nForeground);
                if (n > 0) {
                    // The shift by 3 keeps the whole-block sums within 32 bits; the per-block pass
                    // multiplies the means by 8 again.
                    rowSxx[size_t(k)] += static_cast<int32_t>(sxx >> 3);
                    rowSxy[size_t(k)] += static_cast<int32_t>(sxy >> 3);
                    rowN[size_t(k)] += n;
                    const int a = static_cast<int>(sxx / n);
                    const int c = static_cast<int>(sxy / n);
                    const MntEigen e = MntEigenDirection(a, 1023 - a, c);
                    // The half-square's direction goes into g1 and g2 in the same form as the
                    // moments (cy squared and minus cx times cy, over 1024), so the directions can
                    // be averaged and passed to MntEigenDirection again.
                    g1[blk] += (e.cy * e.cy) >> 10;
                    g2[blk] += -((e.cx * e.cy) >> 10);
                    // g3 counts the half-squares that had any counted gradient, 0 to 4.
                    g3[blk] += 1;
                }
            }
        }
        for (int k = 0; k < nCols; ++k) {
            const size_t blk = size_t(i) * size_t(nCols) + size_t(k);
            if (rowN[size_t(k)] == 0) {
                ownIncoherence[blk] = 255;
                continue;
            }
            const int a = static_cast<int16_t>(rowSxx[size_t(k)] / rowN[size_t(k)]);
            const int c = static_cast<int16_t>(rowSxy[size_t(k)] / rowN[size_t(k)]);
            const int q = MntEigenDirection(8 * a, 1023 - 8 * a, 8 * c).q;
            // Own incoherence from the eigen q: q 255 gives 16 and q 40 gives 102; a q below 16,
            // or a block without counted gradients, gives 255.
            ownIncoherence[blk] = BYTE(q < 16 ? 255 : 4080 / q);
        }
    }

    // Too few pixels off the background: not finger.
    for (BYTE& m : mask)
        if (m < B * B / 8) m = 0;

    // Per block, the neighbours' mean moments X and Y and the q they give. Q stays 0 where no
    // direction was taken, so those blocks count as weak in the fill below.
    std::vector<int32_t> X(cBlocks, 0), Y(cBlocks, 0), Q(cBlocks, 0);
    for (int i = 0; i < nRows; ++i) {
        for (int j = 0; j < nCols; ++j) {
            const size_t blk = size_t(i) * size_t(nCols) + size_t(j);
            state.blockDirection[blk] = MNT_NO_DIRECTION;
            // Off-finger blocks and blocks without any half-square estimate keep no direction and
            // take the worst incoherence.
            if (g3[blk] == 0 || mask[blk] == 0) {
                state.blockIncoherence[blk] = 255;
                continue;
            }
            int64_t sx = 0;
            int64_t sy = 0;
            int nSum = 0;
            int m = 0;
            for (int n = 0; n < 8; ++n) {
                const int ri = i + BLOCK_NEIGHBOUR_ROW[n];
                const int cj = j + BLOCK_NEIGHBOUR_COL[n];
                if (ri < 0 || ri >= nRows || cj < 0 || cj >= nCols) continue;
                const size_t nb = size_t(ri) * size_t(nCols) + size_t(cj);
                // Neighbours count whether or not they are on the mask; only those without a
                // half-square estimate are left out.
                if (g3[nb] <= 0) continue;
                sx += g1[nb] / g3[nb];
                sy += g2[nb] / g3[nb];
                nSum += ownIncoherence[nb];
                ++m;
            }
            // Incoherence is the mean of the block's own value and its counted neighbours': own 20
            // and three neighbours summing 90 give 110 / 4 = 27.
            state.blockIncoherence[blk] = BYTE((ownIncoherence[blk] + nSum) / (1 + m));
            if (m > 0) {
                // The block's own moments stay out, so one noisy block cannot
                // set its own direction.
                X[blk] = static_cast<int32_t>(sx / m);
                Y[blk] = static_cast<int32_t>(sy / m);
                const MntEigen e = MntEigenDirection(X[blk], 1023 - X[blk], Y[blk]);
                Q[blk] = e.q;
                int nDir = MntAtan504(e.cx, e.cy);
                // The angle is folded into a half turn, since a ridge direction has no sense.
                if (nDir >= MNT_HALF_TURN) nDir -= MNT_HALF_TURN;
                state.blockDirection[blk] = BYTE(nDir);
            }
        }
    }

    // From here the mask holds only 0 or 1; the foreground counts are no longer needed.
    for (BYTE& m : mask)
        if (m != 0) m = 1;

    // ownIncoherence shares this buffer, but it is not read after the incoherence pass, so
    // overwriting it here is in order.
    std::vector<BYTE>& D = state.blockPeriod;  // the filled directions, until the period stage
    std::vector<BYTE> fillState(cBlocks);
    for (size_t blk = 0; blk < cBlocks; ++blk) {
        // A Q of 80 or more counts as strong. fillState keeps the mask in bit 0x80, and in its low
        // bits 0 for a known direction or 127 for one still to be filled.
        const bool bStrong = Q[blk] >= 80;
        D[blk] = bStrong ? state.blockDirection[blk] : BYTE(MNT_NO_DIRECTION);
        if (mask[blk] != 0)
            fillState[blk] = bStrong ? 128 : 255;
        else
            fillState[blk] = bStrong ? 0 : 127;
    }
    const int nBias = state.params.bias;
    // Six fill passes with thresholds bias + 200, 250, 300, 350, 400 and 450; a failing pass ends
    // the stage with -1.
    for (int t = nBias + 200; t < nBias + 460; t += 50) {
        if (MntFillDirections(D, fillState, Q, X, Y, nRows, nCols, t, false) < 0) return -1;
        // Between passes, blocks at or below FILL_FILLED become known for the next pass and those
        // below FILL_NEEDS are set to it; the mask bit is kept.
        for (BYTE& f : fillState) {
            const int nLow = f & 0x7F;
            if (nLow <= FILL_FILLED)
                f = BYTE(f & 0x80);
            else if (nLow < FILL_NEEDS)
                f = BYTE((f & 0x80) | FILL_NEEDS);
        }
    }
    // The mask is rebuilt from the top bit of the fill state.
    for (size_t blk = 0; blk < cBlocks; ++blk) mask[blk] = (fillState[blk] & 0x80) ? 1 : 0;

    for (size_t blk = 0; blk < cBlocks; ++blk) {
        if (D[blk] == MNT_NO_DIRECTION) continue;
        const int nOwn = state.blockDirection[blk];
        // A filled direction replaces the block's own unless the block has its own direction
        // within 10 of it.
        if (nOwn < MNT_HALF_TURN && HalfTurnDifference(nOwn, D[blk]) < 10) continue;
        state.blockDirection[blk] = D[blk];
    }

    // A last pass turns a block that disagrees with a clear consensus of its
    // neighbours to that consensus.
    const std::vector<BYTE> before = state.blockDirection;
    const MntTrigTable& trig = MntTrig();
    for (int i = 0; i < nRows; ++i) {
        for (int j = 0; j < nCols; ++j) {
            const size_t blk = size_t(i) * size_t(nCols) + size_t(j);
            const int d = before[blk];
            // Only blocks with a direction are checked; reading from the copy keeps changes made
            // in this pass from feeding later blocks.
            if (d >= MNT_HALF_TURN) continue;
            int nCount = 0;
            int nSum1 = 0;
            int nSum2 = 0;
            for (int n = 0; n < 8; ++n) {
                const int ri = i + BLOCK_NEIGHBOUR_ROW[n];
                const int cj = j + BLOCK_NEIGHBOUR_COL[n];
                if (ri < 0 || ri >= nRows || cj < 0 || cj >= nCols) continue;
                const int dn = before[size_t(ri) * size_t(nCols) + size_t(cj)];
                if (dn >= MNT_HALF_TURN) continue;
                ++nCount;
                // Each neighbour direction becomes moments through the sine and cosine tables, in
                // the same form as g1 and g2.
                nSum1 += (trig.sine[dn] * trig.sine[dn]) >> 10;
                nSum2 += (-(trig.cosine[dn] * trig.sine[dn])) >> 10;
            }
            // At least four neighbours with a direction are needed.
            if (nCount <= 3) continue;
            const MntEigen e = MntEigenDirection(nSum1 / nCount, 1023 - nSum1 / nCount, nSum2 / nCount);
            // Only a consensus with q above 128 is followed, and only where it differs from the
            // block by 10 or more.
            if (e.q <= 128) continue;
            int nAngle = MntAtan504(e.cx, e.cy);
            if (nAngle >= MNT_HALF_TURN) nAngle -= MNT_HALF_TURN;
            if (HalfTurnDifference(nAngle, d) >= 10) state.blockDirection[blk] = BYTE(nAngle);
        }
    }
    return 0;
}
