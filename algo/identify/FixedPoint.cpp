// Trigonometry, lengths and eigen-directions in fixed point, and the
// region-growing fill of block directions.
#include "FixedPoint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// trunc(v), except that a value within rounding noise of an integer is that
// integer: sin(30 degrees) x 1024 must give 512, not 511.
int TruncExact(double v)
{
    // The nearest integer is kept only when v lies within 1e-7 of it; otherwise the cast truncates
    // toward zero, so -0.5 gives 0.
    const double r = std::nearbyint(v);
    if (std::fabs(v - r) < 1e-7) return static_cast<int>(r);
    return static_cast<int>(v);
}

// Builds sine and cosine x 1024 for all 504 steps by mirroring one quarter turn of 127 samples
// (steps 0 to 126) into the other three quarters.
MntTrigTable BuildTrigTable()
{
    int sq[127];
    int cq[127];
    for (int k = 0; k <= 126; ++k) {
        const double a = 2.0 * std::numbers::pi * k / 504.0;
        sq[k] = TruncExact(1024.0 * std::sin(a));
        cq[k] = TruncExact(1024.0 * std::cos(a));
    }
    // The pinned 1023 reappears as -1023 at step 378, while the cosine keeps 1024 and -1024 at
    // steps 0 and 252.
    sq[126] = 1023;  // the stored quarter table never reaches 1.0
    cq[126] = 0;
    MntTrigTable table{};
    // The second quarter mirrors the first about step 126 with the cosine negated, the third
    // repeats it with both negated, and the fourth mirrors about 504 with the sine negated; step
    // 210 reads step 42 (30 degrees), giving sine 512 and cosine -886.
    for (int k = 0; k < MNT_TURN; ++k) {
        int s = 0;
        int c = 0;
        if (k < 126) {
            s = sq[k];
            c = cq[k];
        } else if (k < 252) {
            s = sq[252 - k];
            c = -cq[252 - k];
        } else if (k < 378) {
            s = -sq[k - 252];
            c = -cq[k - 252];
        } else {
            s = -sq[504 - k];
            c = cq[504 - k];
        }
        table.sine[k] = static_cast<int16_t>(s);
        table.cosine[k] = static_cast<int16_t>(c);
    }
    return table;
}

// Entry t is round(4096 x sqrt(1 + (t/1024)^2)), from 4096 at t = 0 to 5793 at t = 1024: the
// hypotenuse for legs of ratio t/1024, per unit of the longer leg.
std::array<int16_t, 1025> BuildHypotTable()
{
    std::array<int16_t, 1025> table{};
    for (int t = 0; t <= 1024; ++t) {
        const double r = t / 1024.0;
        table[size_t(t)] = static_cast<int16_t>(std::lround(4096.0 * std::sqrt(1.0 + r * r)));
    }
    return table;
}

// Entry k is the angle of slope k/1023 in steps of the 504-step turn, rounded, rising from 0 to 63
// (an eighth of a turn) at k = 1023.
std::array<BYTE, 1024> BuildAtanTable()
{
    std::array<BYTE, 1024> table{};
    for (int k = 0; k < 1024; ++k)
        table[size_t(k)] = static_cast<BYTE>(std::lround(std::atan(k / 1023.0) * 504.0 / (2.0 * std::numbers::pi)));
    return table;
}

// Built once, on first use, as are the tables behind AtanEntries and MntTrig.
const std::array<int16_t, 1025>& HypotEntries()
{
    static const std::array<int16_t, 1025> s_table = BuildHypotTable();
    return s_table;
}

const std::array<BYTE, 1024>& AtanEntries()
{
    static const std::array<BYTE, 1024> s_table = BuildAtanTable();
    return s_table;
}

int64_t Abs64(int64_t n) { return n < 0 ? -n : n; }

}  // namespace

const MntTrigTable& MntTrig()
{
    static const MntTrigTable s_table = BuildTrigTable();
    return s_table;
}

std::span<const int16_t> MntHypotTable() { return HypotEntries(); }
std::span<const BYTE> MntAtanTable() { return AtanEntries(); }

int64_t MntHypot(int64_t a, int64_t b)
{
    if (a == 0 && b == 0) return 0;
    const int64_t aa = Abs64(a);
    const int64_t ab = Abs64(b);
    const int64_t nMax = std::max(aa, ab);
    const int64_t nMin = std::min(aa, ab);
    // nMin never exceeds nMax, so the index stays in 0..1024; (3, 4) reads entry 768, which is
    // 5120, and 5120 x 4 = 20480 = 4096 x 5.
    return int64_t(HypotEntries()[size_t(nMin * 1024 / nMax)]) * nMax;
}

// The octant value v comes from the smaller part over the larger, counted back from 126 when the
// vector lies nearer the y axis, and the signs then place it in its quadrant: (-1, 1) gives v = 63
// and so 189, three eighths of a turn.
int MntAtan504(int64_t x, int64_t y)
{
    if (x == 0 && y == 0) return 63;
    const auto& atan = AtanEntries();
    const int64_t ax = Abs64(x);
    const int64_t ay = Abs64(y);
    const int v = ay > ax ? 126 - atan[size_t(ax * 1023 / ay)] : atan[size_t(ay * 1023 / ax)];
    if (x >= 0 && y >= 0) return v;
    if (x < 0 && y >= 0) return 252 - v;
    if (x < 0) return 252 + v;
    // The remainder turns v = 0 on the positive x axis into 0 rather than 504.
    return (504 - v) % 504;
}

// Unlike MntAtan504, (0, 0) gives 0 here.
int MntAtan504Scaled(int64_t y, int64_t x)
{
    const auto& atan = AtanEntries();
    int64_t ay = Abs64(y);
    int64_t ax = Abs64(x);
    // Both parts shift together, keeping their ratio roughly; a part below 1024 becomes 0, so (y,
    // x) = (500, 2^21) reads as the positive x axis and gives 0.
    if (std::max(ay, ax) >= (int64_t(1) << 20)) {
        ay >>= 10;
        ax >>= 10;
    }
    // A smaller y puts the angle within an eighth of a turn of the x axis; otherwise it is
    // measured from 126 or 378, so (y, x) = (-1, 1) gives 378 + 63 = 441.
    if (ay < ax) {
        const int v = atan[size_t(std::min<int64_t>(ay * 1023 / ax, 1023))];
        if (x > 0) return y >= 0 ? v : (504 - v) % 504;
        return y >= 0 ? 252 - v : 252 + v;
    }
    if (ay == 0) return 0;  // (0, 0) has no direction; callers never ask
    const int v = atan[size_t(std::min<int64_t>(ax * 1023 / ay, 1023))];
    if (y > 0) return x >= 0 ? 126 - v : 126 + v;
    return x >= 0 ? 378 + v : 378 - v;
}

MntEigen MntEigenDirection(int a, int b, int c)
{
    MntEigen result;
    // A negative a returns the vertical unit vector with q left at 0; a negative b replaces a and
    // b by 1023 and 0 but keeps c.
    if (a < 0) {
        result.cx = 0;
        result.cy = 1023;
        return result;
    }
    if (b < 0) {
        a = 1023;
        b = 0;
    }
    // d is sqrt((a - b)^2 + 4c^2), the eigenvalues' difference, once MntHypot's 4096 scale is
    // shifted off; (c, u) and (v, c) are two forms of the eigenvector of the smaller eigenvalue (a
    // + b - d)/2, the second used when the first is too short.
    const int64_t d = MntHypot(int64_t(a) - b, 2 * int64_t(c)) >> 12;
    const int64_t u = (int64_t(b) - d - a) >> 1;
    const int64_t lu = MntHypot(u, c) >> 12;
    const int64_t v = (int64_t(a) - d - b) >> 1;
    const int64_t lv = MntHypot(v, c) >> 12;
    // When both forms are 10 or shorter the horizontal unit vector is returned with q still 0.
    if (lu > 10) {
        result.cx = static_cast<int>(int64_t(c) * 1024 / lu);
        result.cy = static_cast<int>(u * 1024 / lu);
    } else if (lv > 10) {
        result.cx = static_cast<int>(v * 1024 / lv);
        result.cy = static_cast<int>(int64_t(c) * 1024 / lv);
    } else {
        result.cx = 1023;
        result.cy = 0;
        return result;
    }
    // With a + b = 1023, as the fill passes them, the eigenvalues are (1023 ± d)/2 and q is 16 x
    // their ratio: d = 0 gives 16, d = 511 gives 16 x 1534 / 512 = 47, and any d of 992 or more
    // gives 1024.
    result.q = d >= 992 ? 1024 : static_cast<int>(16 * (d + 1023) / (1023 - d));
    return result;
}

int MntFillDirections(std::span<BYTE> D, std::span<BYTE> S, std::span<int32_t> Q, std::span<int32_t> X,
                      std::span<int32_t> Y, int nRows, int nCols, int t, bool bUniform)
{
    if (t <= 0 || nRows <= 0 || nCols <= 0) return -1;
    const size_t cBlocks = size_t(nRows) * size_t(nCols);
    if (S.size() < cBlocks || Q.size() < cBlocks || X.size() < cBlocks || Y.size() < cBlocks) return -1;
    if (!bUniform && D.size() < cBlocks) return -1;
    // The limit falls as t rises: t = 100 needs q of at least 160, t = 1000 at least 16.
    const int nCoherenceLimit = 16000 / t;
    auto low = [&](size_t i) { return S[i] & 0x7F; };

    std::vector<int> queue;
    std::vector<BYTE> neighbourMask(cBlocks, 0);
    // Only blocks still at 127 are queued, and queuing sets 126, so no block enters the queue
    // twice; it also clears the block's record of neighbours already counted.
    auto enqueue = [&](size_t i) {
        queue.push_back(static_cast<int>(i));
        neighbourMask[i] = 0;
        S[i] = BYTE((S[i] & 0x80) | FILL_QUEUED);
    };

    // Seeds the queue with each block needing a direction that has an in-bounds neighbour in state
    // 120 or below.
    for (int r = 0; r < nRows; ++r) {
        for (int c = 0; c < nCols; ++c) {
            const size_t i = size_t(r) * size_t(nCols) + size_t(c);
            if (low(i) != FILL_NEEDS) continue;
            bool bSeeded = false;
            for (int n = 0; n < 8 && !bSeeded; ++n) {
                const int rn = r + BLOCK_NEIGHBOUR_ROW[n];
                const int cn = c + BLOCK_NEIGHBOUR_COL[n];
                if (rn < 0 || rn >= nRows || cn < 0 || cn >= nCols) continue;
                bSeeded = low(size_t(rn) * size_t(nCols) + size_t(cn)) <= FILL_FILLED;
            }
            if (bSeeded) enqueue(i);
        }
    }

    for (;;) {
        bool bFilled = false;
        // Blocks appended during a sweep are reached in the same sweep.
        for (size_t qi = 0; qi < queue.size(); ++qi) {
            const int b = queue[qi];
            if (b < 0) continue;
            const size_t bi = size_t(b);
            // Q of a block changes only when it fills, so a queued block below 26 never fills.
            if (Q[bi] < 26) continue;
            const int r = b / nCols;
            const int c = b % nCols;
            // nWork starts from the neighbours recorded by an earlier rejected try, so n counts
            // only the others, and at least 3 of them are needed.
            int nWork = neighbourMask[bi];
            int n = 0;
            int64_t w = 0;
            int64_t sx = 0;
            int64_t sy = 0;
            for (int k = 0; k < 8; ++k) {
                const int rn = r + BLOCK_NEIGHBOUR_ROW[k];
                const int cn = c + BLOCK_NEIGHBOUR_COL[k];
                if (rn < 0 || rn >= nRows || cn < 0 || cn >= nCols) continue;
                const size_t j = size_t(rn) * size_t(nCols) + size_t(cn);
                if (low(j) > FILL_FILLED || (nWork & (1 << k)) != 0) continue;
                nWork |= 1 << k;
                ++n;
                const int64_t weight = bUniform ? 1 : Q[j];
                w += weight;
                sx += int64_t(X[j]) * weight;
                sy += int64_t(Y[j]) * weight;
            }
            int64_t xs = 0;
            int64_t ys = 0;
            // X = 300 and a weighted neighbour mean of 600 give (600 + 600) / 3 = 400.
            if (n >= 1 && w >= 1) {
                xs = (2 * int64_t(X[bi]) * w + sx) / (3 * w);  // the block's own moments weigh twice
                ys = (2 * int64_t(Y[bi]) * w + sy) / (3 * w);
            } else {
                xs = X[bi] + sx;
                ys = Y[bi] + sy;
            }
            if (n < 3) continue;
            // Passing 1023 - xs as the second diagonal gives the matrix a trace of 1023, the case
            // in which q is the eigenvalue ratio.
            const MntEigen eigen = MntEigenDirection(static_cast<int>(xs), static_cast<int>(1023 - xs), static_cast<int>(ys));
            if (eigen.q < nCoherenceLimit) {
                neighbourMask[bi] = BYTE(nWork);  // these neighbours will not be counted again
                continue;
            }
            S[bi] = BYTE((S[bi] & 0x80) | FILL_FILLED);
            // The uniform fill changes only states, coherences and the queue, leaving D, X and Y
            // as they were.
            if (!bUniform) {
                int nAngle = MntAtan504(eigen.cx, eigen.cy);
                if (nAngle >= MNT_HALF_TURN) nAngle -= MNT_HALF_TURN;
                // The eigenvector's angle, folded into 0..251, is written only where D holds 255;
                // a direction already there is kept.
                if (D[bi] == MNT_NO_DIRECTION) D[bi] = BYTE(nAngle);
                X[bi] = static_cast<int32_t>(xs);
                Y[bi] = static_cast<int32_t>(ys);
            }
            Q[bi] = eigen.q;
            for (int k = 0; k < 8; ++k) {
                const int rn = r + BLOCK_NEIGHBOUR_ROW[k];
                const int cn = c + BLOCK_NEIGHBOUR_COL[k];
                if (rn < 0 || rn >= nRows || cn < 0 || cn >= nCols) continue;
                const size_t j = size_t(rn) * size_t(nCols) + size_t(cn);
                if (low(j) == FILL_NEEDS) enqueue(j);
            }
            // The slot is marked rather than erased so the running sweep's indices stay valid;
            // marked slots are dropped between sweeps.
            queue[qi] = -1;
            bFilled = true;
        }
        // Each sweep that does not end the loop moves at least one block to 120 for good, so the
        // sweeps are bounded by the block count.
        if (!bFilled) return 0;
        std::erase(queue, -1);
    }
}
