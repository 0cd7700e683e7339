// Third stage: the ridge period of coarse cells, a period class for every
// block and one for the image, and a contrast stretch of every foreground
// block with a window sized by its class.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ExtractionStages.h"
#include "FixedPoint.h"

namespace {

constexpr int OFFSET_DIRECTIONS = 253;
constexpr int MAX_HALF_PERIOD = 9;

int PeriodClass(int nValue)
{
    if (nValue < 0) nValue = 0;
    if (nValue > 19) nValue = 19;
    return MNT_PERIOD_CLASS[nValue];
}

// Extra stretch radius by period class: wide ridges need a wider window.
int ClassRadiusExtra(int c)
{
    if (c <= 5) return -1;
    if (c == 6) return 0;
    if (c == 7) return 1;
    if (c == 8) return 3;
    return 6;
}

}  // namespace

std::vector<int> MntPeriodOffsets(const MntState& state)
{
    const MntTrigTable& trig = MntTrig();
    std::vector<int> offsets(size_t(MAX_HALF_PERIOD + 1) * OFFSET_DIRECTIONS);
    for (int k = 0; k <= MAX_HALF_PERIOD; ++k) {
        for (int d = 0; d < OFFSET_DIRECTIONS; ++d) {
            const int s = trig.sine[d];
            const int c = trig.cosine[d];
            const int nSign = c > 0 ? 1 : (c < 0 ? -1 : 0);
            const int dy = (s * k + 512) / 1024;
            const int dx = (c * k + 512 * nSign) / 1024;
            offsets[size_t(k) * OFFSET_DIRECTIONS + size_t(d)] = dy * state.W + dx;
        }
    }
    return offsets;
}

namespace {

// A sample of a cell's period score: its position and the direction across
// the ridges there. What does not depend on the half-period tried is looked
// up once for all of them.
struct PeriodSample {
    int s = 0;
    int t = 0;
    int d = 0;
};

// The samples about (y, x) every third pixel within R whose block has a
// usable incoherence; at most (2R/3 + 1)^2 of them.
void PeriodSamples(const MntState& state, int y, int x, int R, std::vector<PeriodSample>& samples)
{
    samples.clear();
    for (int s = y - R; s <= y + R; s += 3) {
        for (int t = x - R; t <= x + R; t += 3) {
            // Samples in the bottom and right margins take the nearest edge
            // block rather than reading past the block maps.
            const int blk = state.BlockIndexOf(s, t);
            const int nIncoherence = state.blockIncoherence[size_t(blk)];
            if (nIncoherence < 1 || nIncoherence > 230) continue;
            int d = state.blockDirection[size_t(blk)] + 126;  // across the ridges
            if (d >= MNT_HALF_TURN) d -= MNT_HALF_TURN;
            samples.push_back(PeriodSample{ s, t, d });
        }
    }
}

int64_t PeriodScoreOf(const MntState& state, std::span<const PeriodSample> samples, int k,
                      std::span<const int> offsets)
{
    const int W = state.W;
    const int H = state.H;
    int64_t nScore = 0;
    for (const PeriodSample& p : samples) {
        if (p.s - k < 0 || p.s + k >= H || p.t - k < 0 || p.t + k >= W) continue;
        const int o = offsets[size_t(k) * OFFSET_DIRECTIONS + size_t(p.d)];
        const int nCentre = p.s * W + p.t;
        const int a = state.image[size_t(nCentre + o)];
        const int b = state.image[size_t(nCentre - o)];
        nScore += (a - b) * (a - b);
    }
    return nScore;
}

}  // namespace

int64_t MntPeriodScore(const MntState& state, int y, int x, int R, int k, std::span<const int> offsets)
{
    std::vector<PeriodSample> samples;
    PeriodSamples(state, y, x, R, samples);
    return PeriodScoreOf(state, samples, k, offsets);
}

MntPeriodGrid MntRidgePeriod(const MntState& state)
{
    const int W = state.W;
    const int H = state.H;
    const int G = state.params.coarseSize;
    const int nScale = state.params.scale;
    const int nInvScale = state.params.invScale;
    const int R = (nScale * 20 + 512) >> 10;
    const int kMin = (nScale * 3 + 512) >> 10;
    const int kMax = std::min((nScale + 64) >> 7, MAX_HALF_PERIOD);

    MntPeriodGrid grid;
    grid.nRows = H / G;
    grid.nCols = W / G;
    const size_t cCells = size_t(grid.nRows) * size_t(grid.nCols);
    grid.p1.assign(cCells, 0);
    std::vector<int> p2(cCells, 0);
    const std::vector<int> offsets = MntPeriodOffsets(state);
    auto value = [&](int k) { return ((k * nInvScale + 256) * 2) >> 10; };

    int64_t scores[MAX_HALF_PERIOD + 1] = {};
    std::vector<PeriodSample> samples;
    for (int i = 0; i < grid.nRows; ++i) {
        for (int j = 0; j < grid.nCols; ++j) {
            const int y = G / 2 + (H % G) / 2 + G * i;
            const int x = G / 2 + (W % G) / 2 + G * j;
            PeriodSamples(state, y, x, R, samples);
            for (int k = kMin; k <= kMax; ++k) scores[k] = PeriodScoreOf(state, samples, k, offsets);

            // Local minima of the score over k are the candidate half-periods;
            // M is the largest score that is not a minimum.
            int nBest = -1;
            int nSecond = -1;
            int nCandidates = 0;
            int64_t M = scores[kMin];
            auto consider = [&](int k) {
                ++nCandidates;
                if (nBest < 0 || scores[k] < scores[nBest]) {
                    nSecond = nBest;
                    nBest = k;
                } else if (nSecond < 0 || scores[k] < scores[nSecond]) {
                    nSecond = k;
                }
            };
            for (int k = kMin; k <= kMax; ++k) {
                bool bCandidate = false;
                if (k == kMin)
                    bCandidate = scores[k] < scores[k + 1];
                else if (k < kMax)
                    bCandidate = scores[k] <= scores[k - 1] && scores[k] < scores[k + 1];
                else
                    bCandidate = scores[k] < scores[k - 1] ||
                                 (scores[k] == scores[k - 1] && scores[k - 1] < scores[k - 2]);
                if (bCandidate)
                    consider(k);
                else if (k != kMin)
                    M = std::max(M, scores[k]);
            }

            const size_t cell = size_t(i) * size_t(grid.nCols) + size_t(j);
            if (nCandidates == 0) continue;
            const int64_t sb = scores[nBest];
            const bool bAtEnd = nBest == kMin || nBest == kMax;
            const int P1 = value(nBest);
            int P2 = P1;
            if (nCandidates == 1) {
                if (9 * sb >= 4 * M && (bAtEnd || 3 * sb >= 2 * M)) P2 = 0;
            } else {
                const int64_t ss = scores[nSecond];
                if (3 * sb >= 2 * ss && (bAtEnd || 5 * sb >= 4 * ss || 3 * sb >= 2 * M)) P2 = value(nSecond);
            }
            grid.p1[cell] = P1;
            p2[cell] = P2;
        }
    }

    // An uncertain or ambiguous cell follows its settled neighbours.
    for (int i = 0; i < grid.nRows; ++i) {
        for (int j = 0; j < grid.nCols; ++j) {
            const size_t cell = size_t(i) * size_t(grid.nCols) + size_t(j);
            const int P1 = grid.p1[cell];
            const int P2 = p2[cell];
            if (P1 <= 0 || P1 == P2) continue;
            int nSum = 0;
            int nCount = 0;
            for (int di = -1; di <= 1; ++di) {
                for (int dj = -1; dj <= 1; ++dj) {
                    const int ii = i + di;
                    const int jj = j + dj;
                    if (ii < 0 || ii >= grid.nRows || jj < 0 || jj >= grid.nCols) continue;
                    const size_t nb = size_t(ii) * size_t(grid.nCols) + size_t(jj);
                    if (grid.p1[nb] != p2[nb]) continue;
                    nSum += grid.p1[nb];
                    ++nCount;
                }
            }
            const int ref = nCount > 0 ? nSum / nCount : -1;
            if (ref < 0)
                grid.p1[cell] = 0;
            else if (P2 != 0) {
                if ((P1 - ref) * (P1 - ref) > (P2 - ref) * (P2 - ref)) grid.p1[cell] = P2;
            } else if (std::abs(P1 - ref) > 3) {
                grid.p1[cell] = ref;
            }
        }
    }
    return grid;
}

void MntBlockStretch(const MntState& state, int cy, int cx, int h, std::span<const BYTE> source,
                     std::span<BYTE> destination, int r, int nTop)
{
    const int W = state.W;
    const int H = state.H;
    const int nMid = (state.centralMax + state.centralMin) / 2;
    int histogram[256] = {};
    int n = 0;
    int32_t nSum = 0;  // at most 21 x 21 pixels of 255
    // The 1/16 tails are left out of the range, so a few stray pixels do not
    // flatten the stretch. pLo is the lowest level with at least nTail pixels
    // at or below it, pHi the highest with at least nTail at or above it; the
    // counts at or beyond them follow the window, so each step moves them
    // only a little.
    int pLo = 0;
    int nCountLo = 0;
    int pHi = 255;
    int nCountHi = 0;
    auto move = [&](int v, int nSign) {
        histogram[v] += nSign;
        n += nSign;
        nSum += nSign * v;
        nCountLo += nSign * int(v <= pLo);
        nCountHi += nSign * int(v >= pHi);
    };
    // The window: rows nRow0..nRow1 and columns x - r..x + r, within the image.
    int nRow0 = 0;
    int nRow1 = -1;
    auto moveColumn = [&](int xc, int nSign) {
        if (xc < 0 || xc >= W) return;
        for (int yy = nRow0; yy <= nRow1; ++yy) move(source[size_t(yy) * size_t(W) + size_t(xc)], nSign);
    };
    auto moveRow = [&](int yr, int x, int nSign) {
        const int x0 = std::max(x - r, 0);
        const int x1 = std::min(x + r, W - 1);
        for (int xc = x0; xc <= x1; ++xc) move(source[size_t(yr) * size_t(W) + size_t(xc)], nSign);
    };

    // The row triples are walked back and forth, the window sliding down at
    // the ends instead of being gathered afresh for each triple.
    bool bRightward = true;
    int x = cx - h;
    for (int y = cy - h + 1; y < cy + h + 1; y += 3, bRightward = !bRightward) {
        const int nNewRow0 = std::max(y - r, 0);
        const int nNewRow1 = std::min(y + r, H - 1);
        if (nRow1 < nRow0) {
            nRow0 = nNewRow0;
            nRow1 = nNewRow1;
            for (int xc = x - r; xc <= x + r; ++xc) moveColumn(xc, 1);
        } else {
            for (int yr = nRow0; yr < std::min(nNewRow0, nRow1 + 1); ++yr) moveRow(yr, x, -1);
            for (int yr = std::max(nRow1 + 1, nNewRow0); yr <= nNewRow1; ++yr) moveRow(yr, x, 1);
            nRow0 = nNewRow0;
            nRow1 = nNewRow1;
        }
        for (int k = 0; k < 2 * h; ++k) {
            if (k > 0) {
                if (bRightward) {
                    moveColumn(x - r, -1);
                    ++x;
                    moveColumn(x + r, 1);
                } else {
                    moveColumn(x + r, -1);
                    --x;
                    moveColumn(x - r, 1);
                }
            }
            if (n <= 0) continue;
            const int nTail = std::max(n >> 4, 1);
            while (nCountLo < nTail) nCountLo += histogram[++pLo];
            while (pLo > 0 && nCountLo - histogram[pLo] >= nTail) nCountLo -= histogram[pLo--];
            while (nCountHi < nTail) nCountHi += histogram[--pHi];
            while (pHi < 255 && nCountHi - histogram[pHi] >= nTail) nCountHi -= histogram[pHi++];
            const int32_t nMean = nSum / n;
            const int nRange = pHi - pLo;
            for (int yy = y - 1; yy <= y + 1; ++yy) {
                if (yy == y + 1 && yy >= cy + h) break;
                const size_t at = size_t(yy) * size_t(W) + size_t(x);
                const int v = source[at];
                int nOut = 0;
                if (nMean >= state.centralMax)
                    nOut = nTop;
                else if (nMean <= state.centralMin)
                    nOut = 0;
                else if (nRange >= 4)
                    nOut = nTop <= 255 ? DivideSmall(std::min(std::max(v - pLo, 0), nRange) * nTop, nRange)
                                       : std::min(std::max(v - pLo, 0), nRange) * nTop / nRange;
                else
                    nOut = v > nMid ? nTop : 0;
                destination[at] = BYTE(nOut);
            }
        }
    }
}

int MntBlockAnalysis(MntState& state, int /*nMode*/)
{
    const int W = state.W;
    const int H = state.H;
    const int B = state.params.blockSize;
    const int G = state.params.coarseSize;
    const int nScale = state.params.scale;
    const int nInvScale = state.params.invScale;

    MntPeriodGrid cells = MntRidgePeriod(state);
    int nLow = 0;
    int nTen = 0;
    int nMid = 0;
    int nHigh = 0;
    for (int& p : cells.p1) {
        if (p > 0) {
            if (p < 10) ++nLow;
            if (p == 10) ++nTen;
            if (p >= 10 && p < 13) ++nMid;
            if (p >= 13) ++nHigh;
        }
        p = PeriodClass(p);
    }
    int nGlobal = 7;
    if (nLow > nMid && nHigh < nLow)
        nGlobal = 5;
    else if (nHigh > nLow && nHigh > nMid)
        nGlobal = 9;
    else if (nLow + nTen > nMid)
        nGlobal = 6;

    const int nRows = state.grid.blockRows;
    const int nCols = state.grid.blockCols;
    const int nOffsetX = state.grid.offsetX;
    const int nOffsetY = state.grid.offsetY;
    for (int i = 0; i < nRows; ++i) {
        for (int j = 0; j < nCols; ++j) {
            const int ci = (B * i + B / 2 + nOffsetY - (H % G) / 2) / G;
            const int cj = (B * j + B / 2 + nOffsetX - (W % G) / 2) / G;
            const bool bInside = ci >= 0 && ci < cells.nRows && cj >= 0 && cj < cells.nCols;
            state.blockPeriod[size_t(i) * size_t(nCols) + size_t(j)] =
                BYTE(bInside ? cells.p1[size_t(ci) * size_t(cells.nCols) + size_t(cj)] : nGlobal);
        }
    }

    const int b = (nInvScale * ((nScale * 5 + 512) >> 10) + 512) >> 10;
    std::vector<BYTE> stretched = state.image;
    for (int i = 0; i < nRows; ++i) {
        for (int j = 0; j < nCols; ++j) {
            const size_t blk = size_t(i) * size_t(nCols) + size_t(j);
            if (state.blockMask[blk] == 0) continue;
            const int c = state.blockPeriod[blk];
            const int r = ((nScale * (b + ClassRadiusExtra(c)) + 512) >> 10) - 1;
            MntBlockStretch(state, nOffsetY + B * i + B / 2, nOffsetX + B * j + B / 2, B / 2, state.image, stretched,
                            r, 250);
        }
    }
    state.image.swap(stretched);
    state.params.limitA = int16_t(state.params.limitA + 10);
    state.params.limitB = int16_t(state.params.limitB + 1);
    return (nScale * nGlobal + 512) >> 10;
}
