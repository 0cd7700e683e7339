// Local-structure minutiae matcher: pairs scored by agreeing neighbours, a
// voted global alignment, pairing under it, and a final score weighing each
// pair by how well its neighbourhood agrees.
#include "Matcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "FixedPoint.h"

namespace {

constexpr int GRID = 32;
constexpr int CELL_CAPACITY = 9;
constexpr int MAX_N = MNT_RECORD_MINUTIAE;
constexpr int MAX_PAIRS = 2 * MAX_N;
constexpr int DIRECTION_BUCKET = 8;
constexpr int DIRECTION_BUCKETS = MNT_TURN / DIRECTION_BUCKET;

constexpr BYTE WEIGHT[33] = { 16, 16, 14, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6,
                              6,  5,  5,  5,  4,  4,  4,  4,  3, 3, 3, 3, 3, 2, 2, 0 };

int TruncExact(double v)
{
    const double r = std::nearbyint(v);
    if (std::fabs(v - r) < 1e-7) return static_cast<int>(r);
    return static_cast<int>(v);
}

MntMatchTables BuildTables()
{
    MntMatchTables t{};
    for (int k = 0; k < MNT_TURN; ++k) {
        const double a = 2.0 * std::numbers::pi * k / 504.0;
        t.sine[k] = static_cast<int16_t>(TruncExact(16384.0 * std::sin(a)));
        t.cosine[k] = static_cast<int16_t>(TruncExact(16384.0 * std::cos(a)));
        // The tolerance ellipse of a neighbour lies along the reference
        // minutia's direction: wider along the ridge than across it.
        t.A[k] = static_cast<int16_t>(std::lround(52.0 + 12.0 * std::cos(2.0 * a)));
        t.B[k] = static_cast<int16_t>(std::trunc(-23.0 * std::sin(2.0 * a)));
        t.C[k] = static_cast<int16_t>(std::lround(52.0 - 12.0 * std::cos(2.0 * a)));
    }
    return t;
}

int64_t SquaredDistance(int64_t r0, int64_t c0, int64_t r1, int64_t c1)
{
    return (r0 - r1) * (r0 - r1) + (c0 - c1) * (c0 - c1);
}

int64_t Ellipse(const MntMatchTables& t, int nDir, int64_t dr, int64_t dc)
{
    return (t.A[nDir] * dr + t.B[nDir] * dc) * dr + t.C[nDir] * dc * dc;
}

// The eighth-step buckets of target directions within 24 steps of a
// direction, as bits; a direction outside the turn may meet any.
struct DirectionWindows {
    uint64_t bits[MNT_TURN];
};
constexpr DirectionWindows MakeDirectionWindows()
{
    DirectionWindows windows{};
    for (int d = 0; d < MNT_TURN; ++d)
        for (int t = d - 24; t <= d + 24; ++t) windows.bits[d] |= uint64_t(1) << (((t + MNT_TURN) % MNT_TURN) / DIRECTION_BUCKET);
    return windows;
}
constexpr DirectionWindows DIRECTION_WINDOWS = MakeDirectionWindows();
uint64_t DirectionWindow(int nDir) { return nDir >= 0 && nDir < MNT_TURN ? DIRECTION_WINDOWS.bits[nDir] : ~uint64_t(0); }

// Both sides are tested without a branch: the directions fall either way.
bool Near(int e, int nTolerance) { return (e <= nTolerance) | (e >= MNT_TURN - nTolerance); }

// Wrap504 for the sums and differences of a few directions, which lie well
// within two turns either side: an addition or two instead of a 64-bit
// remainder, with the remainder kept for anything further out.
int WrapTurn(int n)
{
    if (n < -2 * MNT_TURN || n >= 2 * MNT_TURN) return Wrap504(n);
    if (n < 0) n += MNT_TURN;
    if (n < 0) n += MNT_TURN;
    if (n >= MNT_TURN) n -= MNT_TURN;
    return n;
}

// Both neighbour lists of every minutia (within 70 and within 90 pixels),
// each in ascending order. Every distance is worked out once for the pair;
// the entries are written every time and kept by advancing, so there is no
// branch on the distance.
void BuildNeighbours(const MntTemplateView& t, int nCount, MntMovedTables& lists)
{
    for (int j = 0; j < nCount; ++j) lists.near70Count[j] = lists.near90Count[j] = 0;
    for (int j = 0; j < nCount; ++j) {
        int n70 = lists.near70Count[j];
        int n90 = lists.near90Count[j];
        for (int k = j + 1; k < nCount; ++k) {
            const int64_t D = SquaredDistance(t.row[j], t.col[j], t.row[k], t.col[k]);
            const int b70 = int(D <= 4900);
            const int b90 = int(D <= 8100);
            lists.near70Index[j][n70] = BYTE(k);
            n70 += b70;
            lists.near70Index[k][lists.near70Count[k]] = BYTE(j);
            lists.near70Count[k] = BYTE(lists.near70Count[k] + b70);
            lists.near90Index[j][n90] = BYTE(k);
            n90 += b90;
            lists.near90Index[k][lists.near90Count[k]] = BYTE(j);
            lists.near90Count[k] = BYTE(lists.near90Count[k] + b90);
        }
        lists.near70Count[j] = BYTE(n70);
        lists.near90Count[j] = BYTE(n90);
    }
}

// Greedy one-to-one pairing over a sorted candidate list; returns the sum.
int64_t PairGreedily(std::span<const MntPairCandidate> pairs, int* pPartnerOfMoved)
{
    bool refTaken[MAX_N] = {};
    bool movedTaken[MAX_N] = {};
    int64_t nSum = 0;
    for (const MntPairCandidate& p : pairs) {
        if (refTaken[p.ref] || movedTaken[p.moved]) continue;
        refTaken[p.ref] = true;
        movedTaken[p.moved] = true;
        nSum += p.score;
        if (pPartnerOfMoved != nullptr) pPartnerOfMoved[p.moved] = p.ref;
    }
    return nSum;
}

// Keeps the best and the second-best candidate; equal scores keep the earlier.
struct BestTwo {
    int nBest = 0;
    int nBestIndex = -1;
    int nSecond = 0;
    int nSecondIndex = -1;
    void Offer(int nScore, int nIndex)
    {
        if (nScore > nBest) {
            nSecond = nBest;
            nSecondIndex = nBestIndex;
            nBest = nScore;
            nBestIndex = nIndex;
        } else if (nScore > nSecond) {
            nSecond = nScore;
            nSecondIndex = nIndex;
        }
    }
};

}  // namespace

const MntMatchTables& MatchTables()
{
    static const MntMatchTables s_tables = BuildTables();
    return s_tables;
}

void SortPairsDescending(std::span<MntPairCandidate> pairs)
{
    const size_t n = pairs.size();
    if (n < 2) return;
    size_t nGap = (n + 1) / 2;
    for (;;) {
        for (size_t i = nGap; i < n; ++i) {
            const MntPairCandidate item = pairs[i];
            size_t j = i;
            while (j >= nGap && pairs[j - nGap].score < item.score) {
                pairs[j] = pairs[j - nGap];
                j -= nGap;
            }
            pairs[j] = item;
        }
        if (nGap == 1) break;
        nGap = (nGap + 1) / 2;
    }
}

int MapMatchScore(int64_t S, int nStrong)
{
    if (S < 570)
        S = 30 * S / 19;
    else if (S < 1350)
        S = 15 * S / 26 + 571;
    if (S > 800) {
        // Few strong pairs cannot make a high score.
        const int f = nStrong < 10 ? nStrong * nStrong / 10 : 10;
        S = (S - 800) * f / 10 + 800;
        if (f == 10 && S > 1000) {
            const int g = nStrong < 13 ? nStrong * nStrong / 13 : 13;
            S = (S - 1000) * g / 13 + 1000;
        }
    }
    return static_cast<int>(S);
}

int MatchMinutiae(std::span<const BYTE> reference, std::span<const BYTE> moved, const MntMatchParams& params)
{
    MntTemplateView ref;
    MntTemplateView mov;
    if (!ReadMntTemplate(reference, params.compact != 0, ref) || !ReadMntTemplate(moved, params.compact != 0, mov))
        return MATCH_TOO_FEW;
    return MatchMinutiae(ref, mov, params);
}

void PrepareMovedTemplate(const MntTemplateView& M, MntMovedTables& tables)
{
    const int nM = std::clamp(M.count, 0, MAX_N);
    tables.count = nM;
    BuildNeighbours(M, nM, tables);
    // Each moved minutia's neighbours as offsets and relative directions,
    // side by side, so that the matcher's inner loop reads them in order.
    size_t cNeighbours = 0;
    for (int j = 0; j < nM; ++j) cNeighbours += tables.near70Count[j];
    tables.neighbours70.clear();
    tables.neighbours70.reserve(cNeighbours);  // one allocation rather than one per doubling
    tables.firstNeighbour[0] = 0;
    for (int j = 0; j < nM; ++j) {
        for (int n = 0; n < tables.near70Count[j]; ++n) {
            const int k = tables.near70Index[j][n];
            tables.neighbours70.push_back({ M.row[k] - M.row[j], M.col[k] - M.col[j], WrapTurn(M.dir[k] - M.dir[j]) });
        }
        tables.firstNeighbour[j + 1] = static_cast<int>(tables.neighbours70.size());
    }
}

int MatchMinutiae(const MntTemplateView& R, const MntTemplateView& M, const MntMatchParams& params)
{
    if (std::clamp(R.count, 0, MAX_N) < 3 || std::clamp(M.count, 0, MAX_N) < 3) return MATCH_TOO_FEW;
    MntMovedTables tables;
    PrepareMovedTemplate(M, tables);
    return MatchMinutiae(R, M, tables, params);
}

int MatchMinutiae(const MntTemplateView& R, const MntTemplateView& M, const MntMovedTables& moved,
                  const MntMatchParams& params)
{
    const int nR = std::clamp(R.count, 0, MAX_N);
    const int nM = std::clamp(M.count, 0, MAX_N);
    if (nR < 3 || nM < 3 || moved.count != nM) return MATCH_TOO_FEW;
    const MntMatchTables& T = MatchTables();
    const int L = params.rotationLimit;
    const int w = (L > 0 && L < 180) ? 7 * L / 5 + 21 : MNT_TURN;
    auto allowed = [&](int d) { return w >= MNT_TURN || d <= w || d >= MNT_TURN - w; };

    // Reference minutiae by 16-pixel cell, each entered into its 3 x 3 cells.
    // Each cell also notes which eighth-step buckets of target directions
    // some entry lies within 24 steps of.
    struct Cell {
        BYTE n;
        BYTE index[CELL_CAPACITY];
        uint64_t buckets;
    };
    Cell cells[GRID][GRID];
    for (auto& row : cells) {
        for (Cell& c : row) {
            c.n = 0;
            c.buckets = 0;
        }
    }
    int64_t nSumRow = 0;
    int64_t nSumCol = 0;
    for (int i = 0; i < nR; ++i) {
        nSumRow += R.row[i];
        nSumCol += R.col[i];
        for (int a = -1; a <= 1; ++a) {
            for (int b = -1; b <= 1; ++b) {
                const int cr = (R.row[i] >> 4) + a;
                const int cc = (R.col[i] >> 4) + b;
                if (cr < 0 || cr >= GRID || cc < 0 || cc >= GRID) continue;
                Cell& c = cells[cr][cc];
                if (c.n < CELL_CAPACITY) {
                    c.index[c.n++] = BYTE(i);
                    c.buckets |= DirectionWindow(R.dir[i]);
                }
            }
        }
    }
    const int64_t nMeanRow = nSumRow / nR;
    const int64_t nMeanCol = nSumCol / nR;

    int R70[MAX_N];
    int R90[MAX_N];
    // Each counts the minutia itself; every pair is measured once.
    for (int i = 0; i < nR; ++i) R70[i] = R90[i] = 1;
    for (int i = 0; i < nR; ++i) {
        for (int k = i + 1; k < nR; ++k) {
            const int64_t D = SquaredDistance(R.row[i], R.col[i], R.row[k], R.col[k]);
            const int b70 = int(D <= 4900);
            const int b90 = int(D <= 8100);
            R70[i] += b70;
            R70[k] += b70;
            R90[i] += b90;
            R90[k] += b90;
        }
    }
    int M70[MAX_N];
    for (int j = 0; j < nM; ++j) M70[j] = moved.near70Count[j] + 1;

    // Local structures: how many of j's neighbours land on reference
    // minutiae when j is laid onto i. The neighbour's direction relative to
    // j, and each reference minutia's ellipse, are looked up once.
    BYTE agree[MAX_N][MAX_N];
    for (int i = 0; i < nR; ++i)
        for (int j = 0; j < nM; ++j) agree[i][j] = 0;
    const MntMovedNeighbour* const neighbours = moved.neighbours70.data();
    const int* const firstNeighbour = moved.firstNeighbour;
    // The reference minutiae with their ellipses side by side.
    struct RefEntry {
        int32_t row;
        int32_t col;
        int32_t dir;
        int32_t a;
        int32_t b;
        int32_t c;
    };
    RefEntry refs[MAX_N];
    for (int m = 0; m < nR; ++m) refs[m] = { R.row[m], R.col[m], R.dir[m], T.A[R.dir[m]], T.B[R.dir[m]], T.C[R.dir[m]] };

    MntPairCandidate pairs[MAX_PAIRS];
    int nPairs = 0;
    int bestPartner[MAX_N];
    for (int i = 0; i < nR; ++i) {
        bestPartner[i] = -1;
        if (R90[i] <= 1) continue;
        BestTwo best;
        const int rowI = R.row[i];
        const int colI = R.col[i];
        const int dirI = R.dir[i];
        for (int j = 0; j < nM; ++j) {
            if (moved.near70Count[j] == 0) continue;
            int d = dirI - M.dir[j];
            if (d < 0) d += MNT_TURN;
            if (!allowed(d)) continue;
            // 32 bits hold every product here: neighbours lie within 70
            // pixels, the sines within 2^14, and a cell is only reached for
            // points of the 512-pixel grid, its minutiae within 16 of it.
            const int c = T.cosine[d];
            const int s = T.sine[d];
            int nCount = 0;
            for (int n = firstNeighbour[j]; n < firstNeighbour[j + 1]; ++n) {
                const MntMovedNeighbour& nb = neighbours[n];
                const int dRow = nb.dRow;
                const int dCol = nb.dCol;
                // (rowI * 16384 + x) >> 14 is rowI + (x >> 14): the shift floors
                const int rp = rowI + ((c * dRow + s * dCol) >> 14);
                const int cp = colI + ((c * dCol - s * dRow) >> 14);
                const unsigned cr = unsigned(rp >> 4);
                const unsigned cc = unsigned(cp >> 4);
                if (cr >= GRID || cc >= GRID) continue;
                const Cell& cell = cells[cr][cc];
                // The reference minutia's direction relative to i must agree
                // with k's relative to j. Three laid-over neighbours in four
                // meet no entry of a compatible direction and stop at the
                // cell's buckets. Otherwise only whether some minutia of the
                // cell accepts counts, so the cell is scanned without branches.
                int nTarget = dirI + nb.relativeDir;
                if (nTarget >= MNT_TURN) nTarget -= MNT_TURN;
                if (unsigned(nTarget) < unsigned(MNT_TURN) && ((cell.buckets >> (nTarget / DIRECTION_BUCKET)) & 1) == 0)
                    continue;
                int nHit = 0;
                for (int x = 0; x < cell.n; ++x) {
                    const RefEntry& ref = refs[cell.index[x]];
                    int e = ref.dir - nTarget;
                    e += (e >> 31) & MNT_TURN;
                    const int dr = ref.row - rp;
                    const int dc = ref.col - cp;
                    const int q = (ref.a * dr + ref.b * dc) * dr + ref.c * dc * dc;
                    nHit |= int((e <= 24) | (e >= MNT_TURN - 24)) & int(q <= 8192);
                }
                nCount += nHit;
            }
            if (nCount == 0) continue;
            agree[i][j] = BYTE(nCount);
            best.Offer(nCount * 12000 / (R70[i] + M70[j]), j);
        }
        if (best.nBest > 0) {
            pairs[nPairs++] = { i, best.nBestIndex, best.nBest };
            bestPartner[i] = best.nBestIndex;
        }
        if (best.nSecond > 0) pairs[nPairs++] = { i, best.nSecondIndex, best.nSecond };
    }
    SortPairsDescending(std::span(pairs, size_t(nPairs)));
    const int64_t S1 = PairGreedily(std::span(pairs, size_t(nPairs)), nullptr);
    if (S1 / (nR + nM) < 100) return MATCH_WEAK_LOCAL;

    // The best pairs vote for one rotation about the reference centroid and
    // one shift.
    auto shiftOf = [&](int p, int q, int64_t c, int64_t s, int64_t& tr, int64_t& tc) {
        tr = c * (R.row[p] - nMeanRow) + s * (R.col[p] - nMeanCol) + (nMeanRow - M.row[q]) * 16384;
        tc = c * (R.col[p] - nMeanCol) - s * (R.row[p] - nMeanRow) + (nMeanCol - M.col[q]) * 16384;
    };
    // Each pair's turn and the parts of its shift that do not depend on the
    // rotation tried, worked out once rather than for every minutia's vote.
    struct PairShift {
        int64_t dRow;  // the reference minutia from the centroid
        int64_t dCol;
        int64_t nRow;  // the moved minutia to the centroid, x 16384
        int64_t nCol;
        int turn;
        int ref;
    };
    PairShift shifts[MAX_PAIRS];
    for (int n = 0; n < nPairs; ++n) {
        const int p = pairs[n].ref;
        const int q = pairs[n].moved;
        shifts[n] = { R.row[p] - nMeanRow, R.col[p] - nMeanCol, (nMeanRow - M.row[q]) * 16384,
                      (nMeanCol - M.col[q]) * 16384, WrapTurn(M.dir[q] - R.dir[p]), p };
    }
    int nBestSupport = 0;
    int nPhi = 0;
    int64_t nShiftRow = 0;
    int64_t nShiftCol = 0;
    for (int i = 0; i < nR; ++i) {
        const int b = bestPartner[i];
        if (b < 0) continue;
        const int phi = WrapTurn(M.dir[b] - R.dir[i]);
        const int64_t c = T.cosine[phi];
        const int64_t s = T.sine[phi];
        int64_t tr = 0;
        int64_t tc = 0;
        shiftOf(i, b, c, s, tr, tc);
        int nSupport = 0;
        for (int n = 0; n < nPairs; ++n) {
            const PairShift& ps = shifts[n];
            if (ps.ref == i) continue;
            // Both turns lie in 0..503: one addition wraps the difference.
            int e = ps.turn - phi;
            e += (e >> 31) & MNT_TURN;
            if (!Near(e, 42)) continue;
            const int64_t tr2 = c * ps.dRow + s * ps.dCol + ps.nRow;
            const int64_t tc2 = c * ps.dCol - s * ps.dRow + ps.nCol;
            const int64_t er = (tr2 - tr) >> 14;
            const int64_t ec = (tc2 - tc) >> 14;
            if (er >= -19 && er <= 19 && ec >= -19 && ec <= 19) ++nSupport;
        }
        if (nSupport > nBestSupport) {
            nBestSupport = nSupport;
            nPhi = phi;
            nShiftRow = tr;
            nShiftCol = tc;
        }
    }
    if (nBestSupport == 0) return MATCH_TOO_FEW;

    const int64_t c = T.cosine[nPhi];
    const int64_t s = T.sine[nPhi];
    const int64_t tR = nShiftRow >> 14;
    const int64_t tC = nShiftCol >> 14;
    int64_t rowS[MAX_N];
    int64_t colS[MAX_N];
    int dirS[MAX_N];
    for (int q = 0; q < nM; ++q) {
        const int64_t u = M.row[q] + tR - nMeanRow;
        const int64_t v = M.col[q] + tC - nMeanCol;
        rowS[q] = nMeanRow + ((c * u - s * v) >> 14);
        colS[q] = nMeanCol + ((s * u + c * v) >> 14);
        dirS[q] = WrapTurn(M.dir[q] - nPhi);
    }

    // The reference directions brought into the turn once, so that each
    // difference below wraps with one addition.
    int dirR[MAX_N];
    for (int p = 0; p < nR; ++p) dirR[p] = WrapTurn(R.dir[p]);
    nPairs = 0;
    for (int q = 0; q < nM; ++q) {
        BestTwo best;
        for (int p = 0; p < nR; ++p) {
            int e = dirR[p] - dirS[q];
            e += (e >> 31) & MNT_TURN;
            if (!Near(e, 42)) continue;
            const int64_t D = SquaredDistance(R.row[p], R.col[p], rowS[q], colS[q]);
            if (D > 2500) continue;
            const int nWeight =
                static_cast<int>((WEIGHT[32 * D / 2500] + 10 * agree[p][q]) * 1500 / (R70[p] + M70[q]));
            best.Offer(nWeight, p);
        }
        if (best.nBest > 0) pairs[nPairs++] = { best.nBestIndex, q, best.nBest };
        if (best.nSecond > 0) pairs[nPairs++] = { best.nSecondIndex, q, best.nSecond };
    }
    SortPairsDescending(std::span(pairs, size_t(nPairs)));
    int partner[MAX_N];
    for (int q = 0; q < nM; ++q) partner[q] = -1;
    const int64_t S2 = PairGreedily(std::span(pairs, size_t(nPairs)), partner);
    if (S2 / (nR + nM) < 200) return MATCH_WEAK_ALIGNED;

    // Each pair is weighed by how well its wider neighbourhood agrees.
    int64_t nTotal = 0;
    int nStrong = 0;
    for (int q = 0; q < nM; ++q) {
        const int p = partner[q];
        if (p < 0) continue;
        int64_t nDRow = 0;
        int64_t nDCol = 0;
        int k = 0;
        for (int n = 0; n < moved.near90Count[q]; ++n) {
            const int r = moved.near90Index[q][n];
            if (partner[r] < 0) continue;
            nDRow += rowS[r] - R.row[partner[r]];
            nDCol += colS[r] - R.col[partner[r]];
            ++k;
        }
        const int64_t nRow = k > 0 ? rowS[q] - nDRow / k : rowS[q];
        const int64_t nCol = k > 0 ? colS[q] - nDCol / k : colS[q];
        const int64_t D = SquaredDistance(nRow, nCol, R.row[p], R.col[p]);
        if (D >= 900) continue;
        const int64_t nBase = WEIGHT[32 * D / 900];

        const int e = WrapTurn(R.dir[p] - M.dir[q]);
        const int64_t ce = T.cosine[e];
        const int64_t se = T.sine[e];
        int64_t nSum = 0;
        for (int n = 0; n < moved.near90Count[q]; ++n) {
            const int r = moved.near90Index[q][n];
            const int pr = partner[r];
            if (pr < 0) continue;
            const int64_t dRow = M.row[r] - M.row[q];
            const int64_t dCol = M.col[r] - M.col[q];
            const int64_t dr = ((ce * dRow + se * dCol + int64_t(R.row[p]) * 16384) >> 14) - R.row[pr];
            const int64_t dc = ((ce * dCol - se * dRow + int64_t(R.col[p]) * 16384) >> 14) - R.col[pr];
            const int64_t Q = Ellipse(T, R.dir[pr], dr, dc);
            if (Q <= 16384) nSum += WEIGHT[Q >> 9];
        }
        int64_t v = (nBase + nSum) * nBase * 130 / (moved.near90Count[q] + 1 + R90[p]);
        if (v > 3000) ++nStrong;
        if (v < 3750) v = 2 * v * v / 7500;
        nTotal += v;
    }
    if (nStrong < 3) return MATCH_FEW_STRONG;
    return MapMatchScore(nTotal / (nR + nM), nStrong);
}
