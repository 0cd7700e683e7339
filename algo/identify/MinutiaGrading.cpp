// Fifth stage, second half: final minutia directions from the local ridge
// orientation, drops near the edge of the finger and between facing pairs,
// grading, and the minutia list the template is written from.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ExtractionStages.h"
#include "FixedPoint.h"

namespace {

// Radii in pixels, scaled from the image's scale in 1/1024 units: with a scale of 1024, r8 = (1024
// + 64) >> 7 = 8 and R36 = (36864 + 512) >> 10 = 36, each rounded to the nearest pixel.
struct Radii {
    int r8 = 0;
    int r5 = 0;
    int R12 = 0;
    int R20 = 0;
    int R24 = 0;
    int R36 = 0;
};

Radii RadiiFor(const MntState& state)
{
    const int nScale = state.params.scale;
    auto at = [&](int n) { return (nScale * n + 512) >> 10; };
    return Radii{ (nScale + 64) >> 7, at(5), at(12), at(20), at(24), at(36) };
}

// The minutia's direction turned half a turn, in steps.
int ReverseSteps(int nDegrees)
{
    const int n = StepsFromDegrees(nDegrees);
    // Steps run from 0 to twice MNT_HALF_TURN, so adding or subtracting a half turn keeps the
    // result in that range.
    return n < MNT_HALF_TURN ? n + MNT_HALF_TURN : n - MNT_HALF_TURN;
}

int LevelAt(const MntState& state, int row, int col)
{
    return state.blockMask[size_t(state.BlockIndexOf(row, col))];
}

}  // namespace

// Averages the block orientation over a 2r by 2r pixel window, so each block counts once per
// covered pixel. Returns a line direction in steps below a half turn, or -1 when no usable block
// is found or the sums cancel.
int MntLocalDirection(const MntState& state, int row, int col, int r, int nLimit)
{
    int64_t ss = 0;
    int64_t sc = 0;
    for (int y = row - r; y <= row + r - 1; ++y) {
        if (y < 0 || y >= state.H) continue;
        for (int x = col - r; x <= col + r - 1; ++x) {
            if (x < 0 || x >= state.W) continue;
            const size_t blk = size_t(state.BlockIndexOf(y, x));
            const int i = state.blockIncoherence[blk];
            const int d = state.blockDirection[blk];
            // Blocks with incoherence 0, with incoherence above nLimit, or with no direction (a
            // half turn or more) add nothing.
            if (i <= 0 || i > nLimit || d >= MNT_HALF_TURN) continue;
            // Clearer blocks weigh more: an incoherence of 55 gives 200 * 200 >> 6 = 625.
            const int64_t w = int64_t(255 - i) * (255 - i) >> 6;
            ss += w * MntSin(2 * d);  // doubled angles, so that d and d + 252 agree
            sc += w * MntCos(2 * d);
        }
    }
    if (ss == 0 && sc == 0) return -1;
    return MntAtan504Scaled(ss, sc) / 2;
}

bool MntInsideFinger(const MntState& state, int col, int row, int nDegrees)
{
    // Probes one block away on the side the reversed direction t faces. Note that the argument
    // order is column, then row.
    const int t = Wrap504(StepsFromDegrees(nDegrees + 180));
    const int c = MntCos(t);
    const int s = MntSin(t);
    const int B = state.params.blockSize;
    const int nTop = state.grid.offsetY;
    const int nBottom = state.grid.offsetY + B * state.grid.blockRows - 1;
    const int nLeft = state.grid.offsetX;
    const int nRight = state.grid.offsetX + B * state.grid.blockCols - 1;
    auto passes = [&](int r, int cc) {
        // A probe outside the block grid fails before any block is indexed; inside, it passes when
        // the block's mask level is below 15.
        if (r < nTop || r > nBottom || cc < nLeft || cc > nRight) return false;
        const int blk = ((r - nTop) / B) * state.grid.blockCols + (cc - nLeft) / B;
        return state.blockMask[size_t(blk)] < 15;
    };
    // When cos is 0, both the left and the right probe are tested, and when sin is 0, both the
    // down and the up probe are tested.
    if (c >= 0 && !passes(row, col + B)) return false;
    if (s >= 0 && !passes(row + B, col)) return false;
    if (c <= 0 && !passes(row, col - B)) return false;
    if (s > 0) return true;
    return passes(row - B, col);
}

// flags are indexed from 1 like the list. 1 means good, 0 means neutral, and 2 means doubtful, and
// erased entries (row 0) get 0. Directions are read as degrees.
void MntGradeMinutiae(const MntState& state, std::span<BYTE> flags)
{
    const MntCandidateList& list = state.candidates;
    const Radii radii = RadiiFor(state);
    const int nRows = state.grid.blockRows;
    const int nCols = state.grid.blockCols;
    for (int i = 1; i <= list.count; ++i) {
        flags[size_t(i)] = 0;
        if (list.row[i] == 0) continue;
        const int ui = ReverseSteps(list.direction[i]);
        bool bDoubtful = false;
        bool bNeutral = false;

        // The ridge flow around it must be present, clear and coherent.
        const int bi = state.BlockRowOf(list.row[i]);
        const int bj = state.BlockColOf(list.column[i]);
        int nS1 = 0;
        int nS2 = 0;
        int n = 0;
        // Any block of the 5 x 5 neighbourhood that lies off the grid, has no direction, or has a
        // mask level above 11 makes the minutia doubtful. The outer condition also ends the scan
        // after the inner break.
        for (int di = -2; di <= 2 && !bDoubtful; ++di) {
            for (int dj = -2; dj <= 2 && !bDoubtful; ++dj) {
                const int ii = bi + di;
                const int jj = bj + dj;
                if (ii < 0 || ii >= nRows || jj < 0 || jj >= nCols) {
                    bDoubtful = true;
                    break;
                }
                const size_t blk = size_t(ii) * size_t(nCols) + size_t(jj);
                const int d = state.blockDirection[blk];
                if (d >= MNT_HALF_TURN) {
                    bDoubtful = true;
                    break;
                }
                // These are sums of sin² and -sin·cos in Q10. Together with 1023 minus the sin²
                // mean, they form the orientation tensor whose strength q must reach 61.
                nS1 += (MntSin(d) * MntSin(d)) >> 10;
                nS2 += (-(MntCos(d) * MntSin(d))) >> 10;
                ++n;
                if (state.blockMask[blk] > 11) bDoubtful = true;
            }
        }
        // n is always 25 here, because only a complete scan leaves bDoubtful false.
        if (!bDoubtful && MntEigenDirection(nS1 / n, 1023 - nS1 / n, nS2 / n).q < 61) bDoubtful = true;

        for (int j = 1; j <= list.count && !bDoubtful; ++j) {
            if (j == i || list.row[j] == 0) continue;
            const int64_t dr = list.row[j] - list.row[i];
            const int64_t dc = list.column[j] - list.column[i];
            // MntHypot carries 12 fractional bits, so dist is in whole pixels.
            const int64_t dist = MntHypot(dc, dr) >> 12;
            const int uj = ReverseSteps(list.direction[j]);
            const int64_t ci = MntCos(ui), si = MntSin(ui), cj = MntCos(uj), sj = MntSin(uj);
            // The dot product of the two reversed directions, rescaled from Q20 to Q10, is below
            // -866, so the directions are nearly opposite.
            if (dist <= radii.R36 && (sj * si + cj * ci) / 1024 < -866) {
                // A nearly opposite minutia inside an ellipse along this one's
                // direction: the pair is likely one broken ridge.
                const int64_t p = (ci * dc + si * dr) / radii.R36;
                // p and o are the offset along and across i's direction, in Q10 units of R36 and
                // R20. Their hypot, in Q22, is below 2^22 inside that ellipse and below 2^21
                // inside the one half its size.
                const int64_t o = (ci * dr - si * dc) / radii.R20;
                const int64_t e = MntHypot(p, o);
                if (e < (int64_t(1) << 21))
                    bDoubtful = true;
                else if (e < (int64_t(1) << 22))
                    bNeutral = true;
            }
            if (!bDoubtful && dist <= radii.R24) {
                const int64_t a = cj * dc + sj * dr;
                const int64_t b = ci * dc + si * dr;
                // Both projections exceed about 0.85 of the distance and have opposite signs: the
                // offset lies near both minutiae's lines, with one minutia pointing toward the
                // other.
                if (a * b < 0 && std::abs(a) > 866 * dist && std::abs(b) > 866 * dist) bDoubtful = true;
            }
        }
        flags[size_t(i)] = bDoubtful ? 2 : (bNeutral ? 0 : 1);
    }
}

// Each minutia pairs with its closest later partner within R12. The offset to that partner must
// run along the partner's reversed direction and against its own, each within about 0.94 of the
// distance. Both are erased by setting row 0, and erased partners are skipped by later passes.
void MntDropFacingPairs(MntState& state)
{
    MntCandidateList& list = state.candidates;
    const int R12 = RadiiFor(state).R12;
    for (int i = 1; i <= list.count; ++i) {
        if (list.row[i] == 0) continue;
        const int ui = ReverseSteps(list.direction[i]);
        int64_t nBest = 1000000;
        int nMatch = 0;
        for (int j = i + 1; j <= list.count; ++j) {
            if (list.row[j] == 0) continue;
            const int64_t dr = list.row[j] - list.row[i];
            const int64_t dc = list.column[j] - list.column[i];
            const int64_t dist = MntHypot(dc, dr) >> 12;
            if (dist > R12) continue;
            const int uj = ReverseSteps(list.direction[j]);
            const int64_t pj = MntSin(uj) * dr + MntCos(uj) * dc;
            const int64_t pi = MntSin(ui) * dr + MntCos(ui) * dc;
            if (pj > 962 * dist && pi < -962 * dist && dist < nBest) {
                nBest = dist;
                nMatch = j;
            }
        }
        if (nMatch != 0) {
            list.row[i] = 0;
            list.row[nMatch] = 0;
        }
    }
}

void MntFinishMinutiae(MntState& state)
{
    MntCandidateList& list = state.candidates;
    const Radii radii = RadiiFor(state);

    int nKept = 0;
    for (int i = 1; i <= list.count; ++i) {
        const int a = MntLocalDirection(state, list.row[i], list.column[i], radii.r8, 230);
        // b is in degrees, wrapped to 0..359. A trace of 300 degrees gives -30, which becomes 330.
        int b = 270 - DegreesFromSteps(list.direction[i]);
        if (b < 0) b += 360;
        int nFinal = b;
        if (a >= 0) {
            // The ridge flow gives the line; the trace says which way along it.
            const int nFlow = DegreesFromSteps(a);
            int nDiff = std::abs(nFlow - b);
            if (nDiff > 180) nDiff = 360 - nDiff;
            // The flow's end nearer b is taken. For b = 330 and a flow of 140, the difference 190
            // folds to 170, which is not below 90, so the result is 320.
            nFinal = nDiff < 90 ? nFlow : nFlow + 180;
        }
        // Survivors are compacted to the front of the list, with direction now stored in degrees.
        if (!MntInsideFinger(state, list.column[i], list.row[i], nFinal)) continue;
        ++nKept;
        list.row[nKept] = list.row[i];
        list.column[nKept] = list.column[i];
        list.direction[nKept] = int16_t(nFinal);
        list.level[nKept] = list.level[i];
    }
    list.count = nKept;

    // The extra slot is needed because flags are indexed 1..count. Grading must run before pairs
    // are dropped, because it reads every pair while the drop erases some of them.
    std::vector<BYTE> flags(size_t(MNT_CANDIDATE_SLOTS) + 1, 0);
    MntGradeMinutiae(state, flags);
    MntDropFacingPairs(state);

    MntMinutiaList& out = state.minutiae;
    const MntCoreDelta coreDelta = out.coreDelta;
    // The list is cleared except for the core and delta already found.
    out = MntMinutiaList{};
    out.coreDelta = coreDelta;
    out.head[0] = int16_t(state.H / 2);
    out.head[1] = int16_t(state.W / 2);
    out.head[2] = MNT_RECORD_MINUTIAE;
    out.head[3] = 4;
    int nWritten = 0;
    // Once the list's capacity is reached, later candidates are left out, in list order.
    for (int i = 1; i <= list.count && nWritten < MNT_LIST_CAPACITY; ++i) {
        const int row = list.row[i];
        const int col = list.column[i];
        if (row == 0) continue;
        const int q = LevelAt(state, row, col);
        if (q >= 12) continue;
        const int r5 = radii.r5;
        // The four diagonal points r5 away in each axis must also have a block level below 12.
        if (LevelAt(state, row + r5, col + r5) >= 12 || LevelAt(state, row + r5, col - r5) >= 12 ||
            LevelAt(state, row - r5, col + r5) >= 12 || LevelAt(state, row - r5, col - r5) >= 12)
            continue;
        // A good grade lowers the level by 4 and a doubtful one raises it by 4, and the result is
        // clamped to 0..11.
        const int g = flags[size_t(i)] == 1 ? -4 : (flags[size_t(i)] == 2 ? 4 : 0);
        MntMinutia& m = out.entries[nWritten++];
        m.row = int16_t(row);
        m.column = int16_t(col);
        m.direction = int16_t(list.direction[i]);
        m.quality = BYTE(std::clamp(q + g, 0, 11));
        m.drop = 0;
    }
    out.count = int16_t(nWritten);
}
