// Fifth stage, first half: thin the ridges to a one-pixel skeleton, class its
// pixels by the branches meeting there, remove spurs and bridges, join
// broken ridges, and record ridge endings and bifurcations as candidates.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ExtractionStages.h"
#include "FixedPoint.h"

namespace {

// 0 = the pixel may be removed, by the code of its eight neighbours.
constexpr BYTE THIN_TABLE[256] = {
    1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 1,  //
    0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0,  //
    0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0,  //
    1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0,  //
    0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1,  //
    0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1,  //
    0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0,  //
    0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1,  //
    0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1,  //
};

// Trace order of the eight neighbours.
constexpr int TRACE_ROW[8] = { 0, 1, 1, 1, 0, -1, -1, -1 };
// Consecutive entries are neighbouring positions round the ring, from the left pixel at k = 0 to
// the above-left one at k = 7, so Neighbour(p, k + 1) is the pixel next round from Neighbour(p,
// k), and k & 7 closes the ring.
constexpr int TRACE_COL[8] = { -1, -1, 0, 1, 1, 1, 0, -1 };

// Classes live in a pixel's low four bits. The passes compare them by order: above CLASS_RECORDED
// means an ending or a junction, and CLASS_BIFURCATION or more means a junction. The ending,
// ridge, bifurcation and crossing values are the ones MntCrossingCode returns.
constexpr int CLASS_NONE = 0;
constexpr int CLASS_RIDGE = 1;
constexpr int CLASS_RECORDED = 2;
constexpr int CLASS_ENDING = 3;
constexpr int CLASS_BIFURCATION = 5;
constexpr int CLASS_CROSSING = 7;

// The high four bits carry other flags (the thinning works in bit 6), so every class read and
// write masks to the low nibble.
int ClassAt(const MntState& state, MntPoint p) { return state.Pixel(p.row, p.col) & 0x0F; }

// The first column from x on, short of the last, whose pixel in row y is of
// class nClass now, or W - 1. Sixteen pixels none of which is are passed
// over at once, in a loop the compiler vectorises; the passes call it
// again after each pixel they handle, so every pixel is looked at when the
// scan reaches it, as one by one.
int NextOfClass(const MntState& state, int y, int x, int nClass)
{
    // Stopping at W - 1 keeps the block reads within x .. W - 2. A return of W - 1 tells the
    // caller the row has no more such pixel, since its loop only runs to W - 2.
    const int nEnd = state.W - 1;
    const BYTE* pRow = state.image.data() + size_t(y) * size_t(state.W);
    while (x + 16 <= nEnd) {
        int nAny = 0;
        for (int k = 0; k < 16; ++k) nAny |= int((pRow[x + k] & 0x0F) == nClass);
        if (nAny != 0) break;
        x += 16;
    }
    while (x < nEnd && (pRow[x] & 0x0F) != nClass) ++x;
    return x;
}

// The same for the first pixel of any class but 0 (on the skeleton).
int NextOnSkeleton(const MntState& state, int y, int x)
{
    const int nEnd = state.W - 1;
    const BYTE* pRow = state.image.data() + size_t(y) * size_t(state.W);
    while (x + 16 <= nEnd) {
        int nAny = 0;
        // Any nonzero low nibble in the block ends the skip.
        for (int k = 0; k < 16; ++k) nAny |= pRow[x + k] & 0x0F;
        if (nAny != 0) break;
        x += 16;
    }
    while (x < nEnd && (pRow[x] & 0x0F) == 0) ++x;
    return x;
}
// Only the low nibble changes, so flags in the high bits survive every reclassification.
void SetClass(MntState& state, MntPoint p, int nClass)
{
    BYTE& v = state.Pixel(p.row, p.col);
    v = BYTE((v & 0xF0) | nClass);
}
bool SamePoint(MntPoint a, MntPoint b) { return a.row == b.row && a.col == b.col; }
// k is taken mod 8, so a caller may pass k + 1 when k is 7.
MntPoint Neighbour(MntPoint p, int k) { return MntPoint{ p.row + TRACE_ROW[k & 7], p.col + TRACE_COL[k & 7] }; }

// Ending traces walk from a ridge ending along its ridge; junction traces walk out along one
// branch of a bifurcation.
enum class TraceMode { Ending, Junction };
// Dead means no neighbour to step to. Appended means the path grew by one ridge pixel. Reached
// means the step met a pixel that is not plain ridge (an ending, a recorded candidate or a
// junction); that pixel is named in reached and is not appended.
enum class StepKind { Dead, Appended, Reached };
// reached is set for Reached and Appended and left default for Dead.
struct StepResult {
    StepKind kind = StepKind::Dead;
    MntPoint reached;
};

// One step from the last point of the path. In the ending pass only the
// previous point is excluded; in the junction pass every point next to it,
// so that a trace never turns back into the junction's other branches.
StepResult TraceStep(const MntState& state, std::vector<MntPoint>& path, bool bHasPrevious, MntPoint previous,
                     TraceMode mode)
{
    // Neighbours are tried in trace order, and the first usable one decides the step, so at a fork
    // the path follows the lowest k.
    const MntPoint current = path.back();
    for (int k = 0; k < 8; ++k) {
        const MntPoint next = Neighbour(current, k);
        const int nClass = ClassAt(state, next);
        if (nClass == CLASS_NONE) continue;
        if (bHasPrevious) {
            if (mode == TraceMode::Ending && SamePoint(next, previous)) continue;
            if (mode == TraceMode::Junction && std::abs(next.row - previous.row) <= 1 &&
                std::abs(next.col - previous.col) <= 1)
                continue;
        }
        // Any pixel that is not plain ridge stops the trace before it is appended.
        if (nClass != CLASS_RIDGE) return { StepKind::Reached, next };
        if (mode == TraceMode::Ending) {
            // A junction right beside the ridge point is where the ridge goes.
            const MntPoint after = Neighbour(current, k + 1);
            if (ClassAt(state, after) > CLASS_RECORDED) return { StepKind::Reached, after };
        }
        path.push_back(next);
        // A junction just round from the chosen pixel (at k + 1, or at 7 when k is 0) is taken as
        // where the path arrives. The pixel just appended is withdrawn, so the path ends beside
        // the junction. At k = 7 no side pixel is looked at.
        if (k < 7) {
            const MntPoint side = Neighbour(current, k == 0 ? 7 : k + 1);
            if (ClassAt(state, side) >= CLASS_BIFURCATION) {
                path.pop_back();
                return { StepKind::Reached, side };
            }
        }
        return { StepKind::Appended, next };
    }
    return { StepKind::Dead, {} };
}

// With a one-point path the previous point is start. In TraceBranch that is the junction, whose
// whole neighbourhood junction mode then excludes.
MntPoint PreviousOf(const std::vector<MntPoint>& path, MntPoint start)
{
    return path.size() >= 2 ? path[path.size() - 2] : start;
}

// A junction that lost a branch becomes what its neighbourhood now says.
void UpdateJunction(MntState& state, MntPoint f)
{
    // f is the pixel a removed trace met. An ending there means the whole piece ran between two
    // endings, so both go. A bifurcation that lost a branch stays only if the thinning table keeps
    // it, and then takes its new crossing code. A crossing drops to a bifurcation.
    const int nClass = ClassAt(state, f);
    if (nClass == CLASS_ENDING)
        SetClass(state, f, CLASS_NONE);
    else if (nClass == CLASS_BIFURCATION)
        SetClass(state, f, MntKeepPoint(state, f.row, f.col) ? MntCrossingCode(state, f.row, f.col) : CLASS_NONE);
    else if (nClass == CLASS_CROSSING)
        SetClass(state, f, CLASS_BIFURCATION);
}

// path holds the trace's points after the ending; the ending is cleared here on its own.
void RemoveSpur(MntState& state, MntPoint ending, const std::vector<MntPoint>& path, MntPoint f)
{
    SetClass(state, ending, CLASS_NONE);
    for (const MntPoint& p : path) SetClass(state, p, CLASS_NONE);
    UpdateJunction(state, f);
}

bool NearEdge(const MntState& state, MntPoint p)
{
    // True in the two outermost rows and columns on each side.
    return p.row < 2 || p.row > state.H - 3 || p.col < 2 || p.col > state.W - 3;
}

int LevelAt(const MntState& state, int row, int col)
{
    // The block's mask value, which the candidate list uses as a level.
    return state.blockMask[size_t(state.BlockIndexOf(row, col))];
}

// The ridge-length class of a point, adjusted by how clear its block is.
int AdjustedClass(const MntState& state, int row, int col, int nClass)
{
    // A mask below 3 lowers the class when incoherence is under 80. At 3 or 4 the class also rises
    // when incoherence is over 120. From 5 up it rises by 1 at 7, 2 at 9 and 3 at 11. For example,
    // mask 8 turns class 6 into 7, and mask 4 with incoherence 130 does the same.
    const size_t blk = size_t(state.BlockIndexOf(row, col));
    const int q = state.blockMask[blk];
    const int i = state.blockIncoherence[blk];
    if (q < 3) {
        if (i < 80) --nClass;
    } else if (q < 5) {
        if (i < 80) --nClass;
        if (i > 120) ++nClass;
    } else {
        nClass += q >= 11 ? 3 : (q >= 9 ? 2 : (q >= 7 ? 1 : 0));
    }
    return nClass;
}

// Neighbours of P that are on the skeleton, in trace order.
std::vector<MntPoint> Branches(const MntState& state, MntPoint p)
{
    // The count decides the junction passes: only a bifurcation with exactly three such neighbours
    // is traced.
    std::vector<MntPoint> branches;
    for (int k = 0; k < 8; ++k) {
        const MntPoint n = Neighbour(p, k);
        if (ClassAt(state, n) != CLASS_NONE) branches.push_back(n);
    }
    return branches;
}

// The first checks of both junction passes. True when P is settled by them.
bool SettleJunction(MntState& state, MntPoint p, const std::vector<MntPoint>& branches)
{
    // The code is taken afresh because earlier removals may have changed the neighbourhood. A
    // pixel that no longer shows three branches becomes what its code now says, or is cleared when
    // the thinning table lets it go.
    const int t = MntCrossingCode(state, p.row, p.col);
    if (t != CLASS_BIFURCATION) {
        SetClass(state, p, MntKeepPoint(state, p.row, p.col) ? t : CLASS_NONE);
        return true;
    }
    for (const MntPoint& n : branches) {
        // Both the stored class and a fresh code must say junction for the pair to be merged.
        if (ClassAt(state, n) >= CLASS_BIFURCATION && MntCrossingCode(state, n.row, n.col) >= CLASS_BIFURCATION) {
            // Two junctions side by side are one thick crossing, not two minutiae.
            SetClass(state, n, CLASS_RIDGE);
            SetClass(state, p, CLASS_RIDGE);
            return true;
        }
    }
    return false;
}

void RemoveBridge(MntState& state, MntPoint p, const std::vector<MntPoint>& path, bool bHasEnd, MntPoint f)
{
    // The junction survives as ridge only when the thinning table keeps it. The far end f is
    // updated unless the trace came back round to P, which has been settled already.
    SetClass(state, p, MntKeepPoint(state, p.row, p.col) ? CLASS_RIDGE : CLASS_NONE);
    for (const MntPoint& q : path) SetClass(state, q, CLASS_NONE);
    if (bHasEnd && !SamePoint(f, p)) UpdateJunction(state, f);
}

enum class BranchEnd { LongEnough, Ending, Spur };
// path holds the branch's points from the first neighbour on; bHasEnd and f tell whether the trace
// met a pixel that is not ridge, and which one.
struct BranchTrace {
    BranchEnd end = BranchEnd::Spur;
    std::vector<MntPoint> path;
    bool bHasEnd = false;
    MntPoint f;
};

// Follows one branch of a junction. With nLength < 0 it is the cleaning
// trace (three points are long enough); otherwise the recording trace.
BranchTrace TraceBranch(const MntState& state, MntPoint p, MntPoint first, int nLength)
{
    // A first neighbour that is not ridge settles the branch at once. In the recording run a
    // recorded candidate counts as long enough, with a one-point path. In the cleaning run an
    // ending is left to the ending passes. Anything else is a zero-length spur ending at that
    // pixel.
    BranchTrace trace;
    const bool bRecording = nLength >= 0;
    const int nFirstClass = ClassAt(state, first);
    if (nFirstClass != CLASS_RIDGE) {
        if (bRecording && nFirstClass == CLASS_RECORDED) {
            trace.path.push_back(first);
            trace.end = BranchEnd::LongEnough;
        } else if (!bRecording && nFirstClass == CLASS_ENDING) {
            trace.end = BranchEnd::Ending;
        } else {
            trace.end = BranchEnd::Spur;
            trace.bHasEnd = true;
            trace.f = first;
        }
        return trace;
    }
    trace.path.push_back(first);
    for (;;) {
        const size_t n = trace.path.size();
        // Recording needs more than nLength points and at least six; cleaning needs three. For
        // example, nLength 4 stops at six points and nLength 9 at ten.
        if (bRecording ? (int(n) > nLength && n > 5) : n >= 3) {
            trace.end = BranchEnd::LongEnough;
            return trace;
        }
        // A branch that runs to within two pixels of the border is taken as long enough, so the
        // trace never steps onto the outer ring.
        if (NearEdge(state, trace.path.back())) {
            trace.end = BranchEnd::LongEnough;
            return trace;
        }
        // The previous point for the first step is P, so junction mode skips every pixel next to P
        // and the trace cannot turn into a sibling branch.
        const StepResult step = TraceStep(state, trace.path, true, PreviousOf(trace.path, p), TraceMode::Junction);
        if (step.kind == StepKind::Appended) continue;
        // A dead end within the length is a spur with no end pixel to update.
        if (step.kind == StepKind::Dead) {
            trace.end = BranchEnd::Spur;
            return trace;
        }
        const int nClass = ClassAt(state, step.reached);
        trace.f = step.reached;
        trace.bHasEnd = true;
        // Coming back to P means a loop, which is removed as a bridge.
        if (SamePoint(step.reached, p)) {
            trace.end = BranchEnd::Spur;
        } else if (!bRecording) {
            trace.end = nClass == CLASS_ENDING ? BranchEnd::Ending : BranchEnd::Spur;
        } else if (nClass == CLASS_RECORDED) {
            trace.path.push_back(step.reached);
            trace.end = BranchEnd::LongEnough;
        } else {
            // Another junction or an ending was reached, so the branch counts only if it is
            // already longer than nLength.
            trace.end = int(trace.path.size()) > nLength ? BranchEnd::LongEnough : BranchEnd::Spur;
        }
        return trace;
    }
}

int FindPartner(const MntState& state, int a, int nFrom, const std::vector<bool>& present)
{
    const MntCandidateList& list = state.candidates;
    // The search covers the present candidates from nFrom to count and returns 0 when none fits.
    // The radius is 3.5 trace lengths: La = 8 gives R = 28. nBest starts at 6400, so no partner
    // lies more than 80 pixels away.
    const int La = list.traceLength[a];
    const int R = 7 * La / 2;
    int64_t nBest = 6400;
    int nPartner = 0;
    for (int b = nFrom; b <= list.count; ++b) {
        if (b == a || !present[size_t(b)]) continue;
        const int dr = list.row[b] - list.row[a];
        const int dc = list.column[b] - list.column[a];
        if (std::abs(dr) > R || std::abs(dc) > R) continue;
        const int64_t s = int64_t(dr) * dr + int64_t(dc) * dc;
        // A later b at the same distance replaces an earlier one, since only a strictly greater s
        // is skipped.
        if (s > int64_t(R) * R || s > nBest) continue;
        const int delta = TurnDifference(list.direction[a], list.direction[b]);
        if (delta < 126) continue;  // two endings that face each other point apart
        bool bJoin = false;
        // Within one trace length a clear line suffices. Farther out, the two endings must point
        // nearly opposite (delta 189 or more) and roughly along the line between them.
        if (s <= int64_t(La) * La && MntLineOfSight(state, dr, dc, list.row[a], list.column[a], nullptr)) {
            bJoin = true;
        } else if (delta >= 189) {
            const int theta = MntAtan504Scaled(dc, dr);
            // e measures how far the pair is from facing along theta; with a's direction along
            // theta and b's opposite, e is 0. The test 225 s <= ((105 - e) La)^2 allows a distance
            // up to (105 - e) La / 15. With La = 10 and e = 63 that is 28 pixels, i.e. s <= 784.
            const int e = TurnDifference(theta, list.direction[a]) - TurnDifference(theta, list.direction[b]) + 252;
            if (e <= 105 && 225 * s <= int64_t(105 - e) * (105 - e) * La * La &&
                MntLineOfSight(state, dr, dc, list.row[a], list.column[a], nullptr))
                bJoin = true;
        }
        if (bJoin) {
            nPartner = b;
            nBest = s;
        }
    }
    return nPartner;
}

void ClearCandidates(MntCandidateList& list)
{
    // Slot 0 is never used: candidates live in slots 1 .. count, so FindPartner can return 0 for
    // none.
    list.count = 0;
    for (int i = 0; i <= MNT_CANDIDATE_SLOTS; ++i) list.level[i] = MNT_LEVEL_FREE;
    for (int& n : list.histogram) n = 0;
    list.cursor = 1;
}

}  // namespace

int MntCrossingCode(const MntState& state, int y, int x)
{
    // The ring starts above-right and goes round back to it, its ninth entry repeating the first,
    // so t counts every on/off change round the closed ring and is even. For example, a pixel with
    // only its left and right neighbours on gives four changes, which makes it a ridge.
    static constexpr int RING_ROW[9] = { -1, -1, -1, 0, 1, 1, 1, 0, -1 };
    static constexpr int RING_COL[9] = { 1, 0, -1, -1, -1, 0, 1, 1, 1 };
    int t = 0;
    bool bPrevious = (state.Pixel(y + RING_ROW[0], x + RING_COL[0]) & 0x0F) != 0;
    for (int k = 1; k < 9; ++k) {
        const bool bObject = (state.Pixel(y + RING_ROW[k], x + RING_COL[k]) & 0x0F) != 0;
        if (bObject != bPrevious) ++t;
        bPrevious = bObject;
    }
    switch (t) {
    case 2: return CLASS_ENDING;
    case 4: return CLASS_RIDGE;
    case 6: return CLASS_BIFURCATION;
    case 8: return CLASS_CROSSING;
    // t = 0, with no neighbour on or all eight on, gives no class.
    default: return CLASS_NONE;
    }
}

bool MntKeepPoint(const MntState& state, int y, int x)
{
    auto on = [&](int dy, int dx) { return (state.Pixel(y + dy, x + dx) & 0x0F) != 0 ? 1 : 0; };
    // The eight neighbours become bits, top-left 1 and clockwise round to left 128. THIN_TABLE is
    // nonzero where the pixel must stay.
    const int nCode = on(-1, -1) * 1 + on(-1, 0) * 2 + on(-1, 1) * 4 + on(0, 1) * 8 + on(1, 1) * 16 + on(1, 0) * 32 +
                      on(1, -1) * 64 + on(0, -1) * 128;
    return THIN_TABLE[nCode] != 0;
}

void MntThin(MntState& state)
{
    const int W = state.W;
    const int H = state.H;
    // The outer ring loses all but bit 7, so it is off for every neighbour test and never a pixel
    // to thin.
    for (int x = 0; x < W; ++x) {
        state.Pixel(0, x) &= 0x80;
        state.Pixel(H - 1, x) &= 0x80;
    }
    for (int y = 0; y < H; ++y) {
        state.Pixel(y, 0) &= 0x80;
        state.Pixel(y, W - 1) &= 0x80;
    }
    // The undecided pixels (low bits 1) of each row, in order: a pass visits
    // only them, and keeps the ones it leaves undecided for the next. The
    // row above is copied only when its removals are made final.
    std::vector<int> rowStart(static_cast<size_t>(H) + 1, 0);
    std::vector<int> undecided;
    for (int y = 0; y < H; ++y) {
        rowStart[size_t(y)] = static_cast<int>(undecided.size());
        // Rows 0 and H - 1 hold no undecided pixel; their rowStart entries still mark empty runs.
        if (y < 1 || y > H - 2) continue;
        // Every column is written and the undecided ones kept by advancing:
        // no branch on the pixels.
        const BYTE* pRow = state.image.data() + size_t(y) * size_t(W);
        const size_t nStart = undecided.size();
        // The row's run is grown by W for the writes, then cut back to the n pixels whose low
        // nibble is 1.
        undecided.resize(nStart + size_t(W));
        int* pOut = undecided.data() + nStart;
        int n = 0;
        for (int x = 1; x <= W - 2; ++x) {
            pOut[n] = x;
            n += int((pRow[x] & 0x0F) == 1);
        }
        undecided.resize(nStart + size_t(n));
    }
    rowStart[size_t(H)] = static_cast<int>(undecided.size());
    std::vector<BYTE> aboveCopy(static_cast<size_t>(W));
    std::vector<int> noted;
    // Passes repeat until one removes nothing; each keeps only the undecided pixels it could not
    // settle.
    bool bRemoved = true;
    while (bRemoved) {
        bRemoved = false;
        const BYTE* pAbove = state.image.data();
        size_t nKept = 0;
        for (int y = 1; y <= H - 2; ++y) {
            BYTE* pRow = state.image.data() + size_t(y) * size_t(W);
            const int nBegin = rowStart[size_t(y)];
            const int nEnd = rowStart[size_t(y) + 1];
            // The list is compacted in place. nKept never passes n, so a kept entry never
            // overwrites one not yet read, and rowStart[y] becomes the start of the row's kept
            // run.
            rowStart[size_t(y)] = static_cast<int>(nKept);
            if (nBegin == nEnd) {
                // With no undecided pixel there is no removal, so this row's bytes serve unchanged
                // as the row above.
                pAbove = pRow;
                continue;
            }
            noted.clear();
            const BYTE* pBelow = pRow + W;
            for (int n = nBegin; n < nEnd; ++n) {
                const int x = undecided[size_t(n)];
                BYTE& p = pRow[x];
                // Pixels removed in this row or the one above still count as
                // object here, so a ridge is peeled one side per pass.
                const bool bInterior = (pAbove[x] & 0x0F) != 0 && (pRow[x - 1] & 0x0F) != 0 &&
                                       (pBelow[x] & 0x0F) != 0 && (pRow[x + 1] & 0x0F) != 0;
                // A pixel with all four direct neighbours on lies inside the ridge and waits for a
                // later pass.
                if (bInterior) {
                    undecided[nKept++] = x;
                    continue;
                }
                const BYTE* pUp = pRow - W;  // bit 6 is cleared at once, so read the image itself
                auto bit6 = [](BYTE v) { return (v & 0x40) != 0 ? 1 : 0; };
                const int nCode = bit6(pUp[x]) * 128 + bit6(pUp[x - 1]) * 64 + bit6(pRow[x - 1]) * 32 +
                                  bit6(pBelow[x - 1]) * 16 + bit6(pBelow[x]) * 8 + bit6(pBelow[x + 1]) * 4 +
                                  bit6(pRow[x + 1]) * 2 + bit6(pUp[x + 1]) * 1;
                // A removable pixel loses bit 6 at once, so the codes of later pixels in this pass
                // see it gone. Its low nibble is cleared only after the row.
                if (THIN_TABLE[nCode] == 0) {
                    p &= BYTE(~0x40);
                    noted.push_back(x);
                    bRemoved = true;
                } else {
                    // A border pixel the table keeps is settled as skeleton. Its low nibble
                    // becomes 3 rather than 1, and it is not kept in the list.
                    p = BYTE((p & 0xF0) | 3);
                }
            }
            if (noted.empty()) {
                pAbove = pRow;
                continue;
            }
            // The row is copied before its removals are made final, so the next row's interior
            // test still sees them as object. The copy then serves as the row above.
            std::copy_n(pRow, W, aboveCopy.begin());
            pAbove = aboveCopy.data();
            for (int x : noted) pRow[x] &= 0xF0;
        }
        // Rows H - 1 and H close the kept list; the max guards H = 0.
        for (int y = H - 1; y <= H; ++y) rowStart[size_t(std::max(y, 0))] = static_cast<int>(nKept);
        undecided.resize(nKept);
    }
}

void MntClassifySkeleton(MntState& state)
{
    // Each skeleton pixel off the border takes its crossing code as its class; a pixel whose code
    // is 0 leaves the skeleton, and later pixels see it as off.
    for (int y = 1; y <= state.H - 2; ++y) {
        for (int x = 1; x <= state.W - 2; ++x) {
            x = NextOnSkeleton(state, y, x);
            // NextOnSkeleton returns W - 1 when the row has no more, which ends the row.
            if (x > state.W - 2) break;
            BYTE& p = state.Pixel(y, x);
            if ((p & 0x0F) == 0) continue;
            p = BYTE((p & 0xF0) | MntCrossingCode(state, y, x));
        }
    }
}

int MntCandidateSlot(MntState& state, int q)
{
    MntCandidateList& list = state.candidates;
    // Slots are filled 1 .. MNT_CANDIDATE_SLOTS in order while room is left.
    if (list.count < MNT_CANDIDATE_SLOTS) {
        const int nSlot = ++list.count;
        list.level[nSlot] = BYTE(q);
        ++list.histogram[q];
        return nSlot;
    }
    // Full: a better candidate takes the place of one of the worst level.
    int L = 15;
    while (L >= 0 && list.histogram[L] == 0) --L;
    if (L < 0 || q >= L) return -1;
    int nSlot = list.cursor;
    // Slots are searched round from the cursor, wrapping from the last slot to 1, so successive
    // replacements at one level go on from where the last one stopped. The cursor returns to 1
    // once that level is used up.
    for (int n = 0; n < MNT_CANDIDATE_SLOTS && list.level[nSlot] != L; ++n)
        nSlot = nSlot >= MNT_CANDIDATE_SLOTS ? 1 : nSlot + 1;
    if (list.level[nSlot] != L) return -1;
    --list.histogram[L];
    list.level[nSlot] = BYTE(q);
    ++list.histogram[q];
    list.cursor = nSlot >= MNT_CANDIDATE_SLOTS ? 1 : nSlot + 1;
    if (list.histogram[L] == 0) list.cursor = 1;
    return nSlot;
}

void MntCandidateReset(MntState& state)
{
    MntCandidateList& list = state.candidates;
    // Levels are taken afresh from the block mask for the candidates kept after the joins. A level
    // of 16 or more is stored but not counted, so that slot is never found as the worst.
    for (int i = 0; i <= MNT_CANDIDATE_SLOTS; ++i) list.level[i] = MNT_LEVEL_FREE;
    for (int& n : list.histogram) n = 0;
    list.cursor = 1;
    for (int i = 1; i <= list.count; ++i) {
        const int q = LevelAt(state, list.row[i], list.column[i]);
        list.level[i] = BYTE(q);
        if (q < 16) ++list.histogram[q];
    }
}

bool MntLineOfSight(const MntState& state, int dr, int dc, int nStartRow, int nStartCol, std::vector<MntPoint>* pPoints)
{
    // The walk visits the points strictly between start and start + (dr, dc), one per step along
    // the longer axis. It fails on any skeleton pixel, or where a diagonal step passes between two
    // skeleton pixels. On failure pPoints keeps the points passed so far. Equal or neighbouring
    // ends have nothing between them.
    if (pPoints != nullptr) pPoints->clear();
    if (dr == 0 && dc == 0) return true;
    const bool bRowsLong = std::abs(dr) >= std::abs(dc);
    const int nLong = bRowsLong ? dr : dc;
    const int nOther = bRowsLong ? dc : dr;
    const int nSteps = std::abs(nLong);
    if (nSteps == 1) return true;
    const int nSign = nLong > 0 ? 1 : -1;
    const int s = nOther < 1 ? -1 : 1;
    MntPoint previous{ nStartRow, nStartCol };
    for (int n = 1; n < nSteps; ++n) {
        const int nAlong = n * nSign;
        // Truncating division makes this nOther·n/nSteps rounded toward zero for either sign. For
        // example, dr = 5 and dc = 2 visit offsets (1,0), (2,0), (3,1) and (4,1), and the diagonal
        // step from (2,0) to (3,1) checks (2,1) and (3,0).
        const int nAcross = (2 * (nOther * n / nSteps) + s) / 2;
        const MntPoint p = bRowsLong ? MntPoint{ nStartRow + nAlong, nStartCol + nAcross }
                                     : MntPoint{ nStartRow + nAcross, nStartCol + nAlong };
        if ((state.Pixel(p.row, p.col) & 0x0F) != 0) return false;
        if (p.row != previous.row && p.col != previous.col) {
            const bool bFlankA = (state.Pixel(previous.row, p.col) & 0x0F) != 0;
            const bool bFlankB = (state.Pixel(p.row, previous.col) & 0x0F) != 0;
            if (bFlankA && bFlankB) return false;  // the line would cross a ridge diagonally
        }
        if (pPoints != nullptr) pPoints->push_back(p);
        previous = p;
    }
    return true;
}

void MntEndingPass(MntState& state, bool bRecord)
{
    // The cleaning run (bRecord false) only removes spurs. The recording run also removes spurs,
    // then records long endings and joins facing pairs.
    const int nScale = state.params.scale;
    MntCandidateList& list = state.candidates;
    if (bRecord) ClearCandidates(list);
    std::vector<MntPoint> path;
    for (int y = 1; y <= state.H - 2; ++y) {
        for (int x = 1; x <= state.W - 2; ++x) {
            x = NextOfClass(state, y, x, CLASS_ENDING);
            if (x > state.W - 2) break;
            const MntPoint ending{ y, x };
            if (ClassAt(state, ending) != CLASS_ENDING) continue;
            const size_t blk = size_t(state.BlockIndexOf(y, x));
            const int q = state.blockMask[blk];
            int L = 0;
            // L is the trace length an ending needs; scale is fixed point with 1024 as one, and
            // +512 rounds. Recording uses the adjusted block period plus 1, at least 4: scale
            // 2048, period 6 and mask 8 give class 8 and L = 16. Cleaning uses 3 plus one each for
            // mask 7, 9 and 11: scale 1024 with mask 9 gives 5.
            if (bRecord)
                L = (nScale * std::max(AdjustedClass(state, y, x, state.blockPeriod[blk] + 1), 4) + 512) >> 10;
            else
                L = (nScale * (3 + (q >= 7) + (q >= 9) + (q >= 11)) + 512) >> 10;

            path.assign(1, ending);
            bool bRecordIt = false;
            bool bSpur = false;
            MntPoint f;
            for (;;) {
                // bHasPrevious is false only on the first step, when the path is the ending alone.
                const StepResult step = TraceStep(state, path, path.size() >= 2, PreviousOf(path, ending),
                                                  TraceMode::Ending);
                // A dead end within L is neither a spur nor a record, and is left as it is.
                if (step.kind == StepKind::Dead) break;
                if (step.kind == StepKind::Appended) {
                    // More than L points is long enough; the cleaning run then leaves the ending
                    // as it is.
                    if (int(path.size()) > L) {
                        bRecordIt = bRecord;
                        break;
                    }
                    continue;
                }
                // Meeting an already recorded ending counts as long enough in the recording run.
                if (bRecord && ClassAt(state, step.reached) == CLASS_RECORDED) {
                    path.push_back(step.reached);
                    bRecordIt = true;
                    break;
                }
                // Any other stop within L, at a junction or at the ending at the far end of a
                // short piece, makes the trace a spur.
                f = step.reached;
                bSpur = true;
                break;
            }
            if (bSpur) {
                // The ending is cleared on its own, so the body is the path without its first
                // point.
                std::vector<MntPoint> body(path.begin() + 1, path.end());
                RemoveSpur(state, ending, body, f);
                continue;
            }
            if (!bRecordIt) continue;
            const MntPoint last = path.back();
            // The direction needs a trace end apart from the ending.
            if (SamePoint(last, ending)) continue;
            // A list full of better candidates refuses this one, and the ending keeps its class.
            const int nSlot = MntCandidateSlot(state, q);
            if (nSlot < 0) continue;
            list.row[nSlot] = int16_t(y);
            list.column[nSlot] = int16_t(x);
            // The direction runs from the trace's end toward the ending.
            list.direction[nSlot] = int16_t(MntAtan504Scaled(x - last.col, y - last.row));
            list.traceLength[nSlot] = int16_t(L);
            list.traceEndRow[nSlot] = int16_t(last.row);
            list.traceEndColumn[nSlot] = int16_t(last.col);
            // Marked recorded, so later traces that reach it stop there.
            SetClass(state, ending, CLASS_RECORDED);
        }
    }
    if (!bRecord) return;

    // Two endings that face each other across a short clear gap are one
    // broken ridge: join them and drop both.
    std::vector<bool> present(size_t(list.count) + 1, true);
    std::vector<MntPoint> points;
    // A pair is joined only when each is the other's partner: b is a's best among the later
    // candidates, and a is b's best among those from a on.
    for (int a = 1; a <= list.count; ++a) {
        if (!present[size_t(a)]) continue;
        const int b = FindPartner(state, a, a + 1, present);
        if (b == 0 || FindPartner(state, b, a, present) != a) continue;
        // The line's inner points, then both endings, become ridge, which closes the gap.
        MntLineOfSight(state, list.row[b] - list.row[a], list.column[b] - list.column[a], list.row[a], list.column[a],
                       &points);
        for (const MntPoint& p : points) SetClass(state, p, CLASS_RIDGE);
        SetClass(state, MntPoint{ list.row[a], list.column[a] }, CLASS_RIDGE);
        SetClass(state, MntPoint{ list.row[b], list.column[b] }, CLASS_RIDGE);
        present[size_t(a)] = false;
        present[size_t(b)] = false;
    }
    int nKept = 0;
    // The kept candidates move down, in order, to slots 1 .. nKept.
    for (int a = 1; a <= list.count; ++a) {
        if (!present[size_t(a)]) continue;
        ++nKept;
        list.row[nKept] = list.row[a];
        list.column[nKept] = list.column[a];
        list.direction[nKept] = list.direction[a];
        list.level[nKept] = list.level[a];
        list.traceLength[nKept] = list.traceLength[a];
        list.traceEndRow[nKept] = list.traceEndRow[a];
        list.traceEndColumn[nKept] = list.traceEndColumn[a];
    }
    list.count = nKept;
}

void MntJunctionPass(MntState& state, bool bRecord)
{
    const int nScale = state.params.scale;
    MntCandidateList& list = state.candidates;
    // The recording run first re-levels the kept ending candidates, so bifurcations compete with
    // them by block mask.
    if (bRecord) MntCandidateReset(state);
    for (int y = 1; y <= state.H - 2; ++y) {
        for (int x = 1; x <= state.W - 2; ++x) {
            x = NextOfClass(state, y, x, CLASS_BIFURCATION);
            if (x > state.W - 2) break;
            const MntPoint p{ y, x };
            if (ClassAt(state, p) != CLASS_BIFURCATION) continue;
            const std::vector<MntPoint> branches = Branches(state, p);
            if (SettleJunction(state, p, branches)) continue;
            // Only three-branch bifurcations are traced. Others become ridge in the cleaning run
            // and are left unrecorded in the recording run.
            if (branches.size() != 3) {
                if (!bRecord) SetClass(state, p, CLASS_RIDGE);
                continue;
            }
            const size_t blk = size_t(state.BlockIndexOf(y, x));
            // The recording length is the adjusted block period, at least 3, scaled with rounding.
            // The cleaning run passes -1, which TraceBranch takes as its three-point rule.
            const int L = bRecord ? (nScale * std::max(AdjustedClass(state, y, x, state.blockPeriod[blk]), 3) + 512) >> 10
                                  : -1;
            int angles[3] = {};
            bool bSettled = false;
            // Tracing stops at the first branch that settles the junction; the remaining branches
            // are not traced.
            for (int n = 0; n < 3 && !bSettled; ++n) {
                const BranchTrace trace = TraceBranch(state, p, branches[size_t(n)], L);
                if (trace.end == BranchEnd::Ending) {
                    bSettled = true;  // a short branch to an ending is left to the ending passes
                } else if (trace.end == BranchEnd::Spur) {
                    RemoveBridge(state, p, trace.path, trace.bHasEnd, trace.f);
                    bSettled = true;
                } else {
                    const MntPoint last = trace.path.back();
                    // Each branch's angle runs from its trace end toward the junction.
                    angles[n] = MntAtan504Scaled(x - last.col, y - last.row);
                }
            }
            if (bSettled || !bRecord) continue;

            // The bifurcation points between its two closest branches.
            const int d01 = TurnDifference(angles[0], angles[1]);
            const int d12 = TurnDifference(angles[1], angles[2]);
            const int d02 = TurnDifference(angles[0], angles[2]);
            int a = angles[0];
            int b = angles[2];
            // Ties fall to the later choices: (0,1) needs strictly the least difference, then
            // (1,2) when it is below d02, else (0,2).
            if (d01 < d12 && d01 < d02) {
                b = angles[1];
            } else if (d12 < d02) {
                a = angles[1];
                b = angles[2];
            }
            const int nDiff = TurnDifference(a, b);
            // The bisector starts from whichever end puts half the difference between the two. For
            // example, a = 500 and b = 20, 24 steps apart, give Wrap504(b - a) = 24, so the start
            // is a and the direction is Wrap504(512) = 8.
            const int nStart = Wrap504(b - a) == nDiff ? a : b;
            const int nDirection = Wrap504(nStart + nDiff / 2);

            // Bifurcations take the block mask as their level, as the re-levelled endings do.
            const int nSlot = MntCandidateSlot(state, state.blockMask[blk]);
            if (nSlot < 0) break;  // the list is full of better ones: skip the rest of this row
            list.row[nSlot] = int16_t(y);
            list.column[nSlot] = int16_t(x);
            list.direction[nSlot] = int16_t(nDirection);
            // A bifurcation carries no trace data.
            list.traceLength[nSlot] = 0;
            list.traceEndRow[nSlot] = 0;
            list.traceEndColumn[nSlot] = 0;
            // Marked recorded, so later branch traces that reach it count it as long enough.
            SetClass(state, p, CLASS_RECORDED);
        }
    }
}

int MntMinutiae(MntState& state)
{
    // The order matters. Classes come from the thinned skeleton. The cleaning runs prune ending
    // spurs by length before junction bridges are cut. Endings are recorded and joined before
    // junctions, whose traces stop at recorded points. The result is always 0.
    MntThin(state);
    MntClassifySkeleton(state);
    MntEndingPass(state, false);
    MntJunctionPass(state, false);
    MntEndingPass(state, true);
    MntJunctionPass(state, true);
    MntFinishMinutiae(state);
    return 0;
}
