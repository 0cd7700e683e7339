// Local-structure minutiae matcher: pairs scored by agreeing neighbours, a
// voted global alignment, pairing under it, and a final score weighing each
// pair by how well its neighbourhood agrees.
#include "Matcher.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FixedPoint.h"
#include "MatcherWide.h"

namespace {

constexpr int GRID = 32;
constexpr int CELL_CAPACITY = 9;
constexpr int MAX_N = MNT_RECORD_MINUTIAE;
constexpr int MAX_PAIRS = 2 * MAX_N;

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
    auto pair = [](int16_t first, int16_t second) { return uint32_t(uint16_t(first)) | uint32_t(uint16_t(second)) << 16; };
    for (int k = 0; k < MNT_TURN; ++k) {
        t.rotation[k][0] = pair(t.cosine[k], t.sine[k]);
        t.rotation[k][1] = pair(int16_t(-t.sine[k]), t.cosine[k]);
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

// Wrap504 for the sums and differences of a few directions, which lie well
// within two turns either side: an addition or two instead of a 64-bit
// remainder, with the remainder kept for anything further out.
int WrapTurn(int n)
{
    if (n < -2 * MNT_TURN || n >= 2 * MNT_TURN) return Wrap504(n);
    // Without branches: the sign of a difference of directions is anyone's guess.
    n += (n >> 31) & MNT_TURN;
    n += (n >> 31) & MNT_TURN;
    return n - (MNT_TURN & -int(n >= MNT_TURN));
}

// The local frame of a minutia: an offset turned back by the minutia's
// direction, in 1/64 pixel. Laying a moved minutia j onto a reference
// minutia i turns j's neighbours by dir(i) - dir(j), so a neighbour k lands
// where, in i's frame, it lies in j's; a reference minutia m can only take
// it when m lies near there in i's frame. How near: the tolerance ellipse
// reaches less than sqrt(8192 / 39.5) = 14.41 pixels (39.5 bounds the
// smaller eigenvalue of every ellipse), the landing point is floored to
// whole pixels (less than 1.44 off with the Q14 turn), and the local
// offsets are off by less than 0.09: under 16 pixels in all. So the index
// (below) need only hold, for a place in i's frame, the neighbours within
// 16 pixels of it, each of which is then laid over exactly.
constexpr int LOCAL_UNIT_SHIFT = 8;    // Q14 products to 1/64 pixel
constexpr int LOCAL_COARSE_SHIFT = 10;  // 16-pixel cells in 1/64 pixel
constexpr int LOCAL_COARSE_CELLS = 12;
constexpr int LOCAL_PICK_RADIUS = 16 << 6;
constexpr int LOCAL_ORIGIN = 80 << 6;  // neighbours lie within 70 pixels
// A reference minutia can take a neighbour laid onto i only within 70
// pixels of i, plus the rounding and the ellipse's reach.
constexpr int64_t LOCAL_REACH_SQUARED = 87 * 87;
constexpr int DIR_TOLERANCE = MNT_LOCAL_DIR_TOLERANCE;
// A look-up's directions are the five runs from the one of its own
// direction less the tolerance, which the runs entered beyond the wrap keep
// within the cell.

// The cells start one before the origin, so that the cells around every
// neighbour's own lie within the grid: neighbours lie within 70 pixels, and
// 70 + 16 pixels stay within 12 cells of 16 pixels and 22 of 8 pixels.
int LocalCell(int n, int nShift) { return ((n + LOCAL_ORIGIN) >> nShift) + 1; }
static_assert(((70 + 1 + 16) * 64 + LOCAL_ORIGIN) >> LOCAL_COARSE_SHIFT < LOCAL_COARSE_CELLS - 1);
static_assert(((70 + 1 + 16) * 64 + LOCAL_ORIGIN) >> (LOCAL_COARSE_SHIFT - 1) < MNT_LOCAL_MAX_CELLS - 1);
static_assert(-(70 + 1 + 16) * 64 + LOCAL_ORIGIN >= -(1 << (LOCAL_COARSE_SHIFT - 1)));

struct LocalOffset {
    int row;
    int col;
};
// |dRow| and |dCol| stay within 87 here, so the products fit 32 bits.
LocalOffset ToLocal(const MntMatchTables& t, int nDir, int dRow, int dCol)
{
    const int c = t.cosine[nDir];
    const int s = t.sine[nDir];
    return { (c * dRow - s * dCol) >> LOCAL_UNIT_SHIFT, (c * dCol + s * dRow) >> LOCAL_UNIT_SHIFT };
}

int LocalIndexCell(int nCells, int nCellRow, int nCellCol, int nTurnCell)
{
    return (nCellRow * nCells + nCellCol) * MNT_LOCAL_TURN_CELLS + nTurnCell;
}

// The index is scanned eight points at a time, in the compiler's generic
// vectors of 16-bit lanes (no target's instructions named), and padded so
// that a block may run past its end.
constexpr int LOCAL_BLOCK = 8;
using LaneShorts = int16_t __attribute__((vector_size(16)));
using LaneBytes = int8_t __attribute__((vector_size(8)));
using Words = int32_t __attribute__((vector_size(16)));
// The few lane operations that the generic vectors leave to a sequence of
// instructions are written with the baseline x86-64 (SSE2) instructions
// where the compiler has them, and generically elsewhere.
#if defined(__SSE2__)
LaneShorts LaneMin(LaneShorts a, LaneShorts b) { return LaneShorts(_mm_min_epi16(__m128i(a), __m128i(b))); }
LaneShorts LaneAbs(LaneShorts a) { return LaneShorts(_mm_max_epi16(__m128i(a), __m128i(-a))); }
// Two masks of -1 or 0 lanes to eight bits each: bit x of the first, and
// bit 8 + x of the second, for lane x.
uint32_t LaneBits(LaneShorts first, LaneShorts second)
{
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(__m128i(first), __m128i(second))));
}
#else
LaneShorts LaneMin(LaneShorts a, LaneShorts b) { return a < b ? a : b; }
LaneShorts LaneAbs(LaneShorts a) { return a < 0 ? -a : a; }
// Eight 0/1 bytes gathered by one multiplication, byte k landing in bit
// 56 + k with no carries.
uint32_t LaneBits(LaneShorts mask)
{
    const LaneBytes bytes = __builtin_convertvector(mask, LaneBytes);
    uint64_t v;
    std::memcpy(&v, &bytes, sizeof v);
    return uint32_t(((v & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}
uint32_t LaneBits(LaneShorts first, LaneShorts second) { return LaneBits(first) | LaneBits(second) << 8; }
#endif
#if defined(__SSE2__)
uint32_t LaneBits(LaneShorts mask) { return LaneBits(mask, LaneShorts{}); }
// Word k of the result: a[2k] b[2k] + a[2k + 1] b[2k + 1].
Words MultiplyPairs(LaneShorts a, LaneShorts b) { return Words(_mm_madd_epi16(__m128i(a), __m128i(b))); }
// The words of low, then of high, as 16-bit lanes (each fits them).
LaneShorts Narrow(Words low, Words high) { return LaneShorts(_mm_packs_epi32(__m128i(low), __m128i(high))); }
#else
Words MultiplyPairs(LaneShorts a, LaneShorts b)
{
    auto even = [](LaneShorts v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 2, 4, 6), Words); };
    auto odd = [](LaneShorts v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 1, 3, 5, 7), Words); };
    return even(a) * even(b) + odd(a) * odd(b);
}
LaneShorts Narrow(Words low, Words high)
{
    using Halves = int16_t __attribute__((vector_size(8)));
    return __builtin_shufflevector(__builtin_convertvector(low, Halves), __builtin_convertvector(high, Halves), 0, 1, 2,
                                   3, 4, 5, 6, 7);
}
#endif
// The same for words that may not fit, each held to the nearest 16-bit value.
#if defined(__SSE2__)
LaneShorts NarrowHeld(Words low, Words high) { return Narrow(low, high); }  // the packing holds them
#else
LaneShorts NarrowHeld(Words low, Words high)
{
    auto hold = [](Words v) {
        v = v < INT16_MIN ? Words{} + INT16_MIN : v;
        return v > INT16_MAX ? Words{} + INT16_MAX : v;
    };
    return Narrow(hold(low), hold(high));
}
#endif
// The lanes of a and b taken in turn, from the first four of each and from
// the last four.
LaneShorts InterleaveLow(LaneShorts a, LaneShorts b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
LaneShorts InterleaveHigh(LaneShorts a, LaneShorts b) { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
// Bit x set for each of the sixteen bytes from p that is not zero.
uint32_t NonZeroBytes(const BYTE* p)
{
    using Bytes = uint8_t __attribute__((vector_size(16)));
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    const Bytes zero = v == 0;
    uint64_t halves[2];
    std::memcpy(halves, &zero, sizeof halves);
    // Each 0xFF byte to one bit, as LaneBits does for the 16-bit lanes.
    auto bits = [](uint64_t v8) { return uint32_t(((~v8 & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56); };
    return bits(halves[0]) | bits(halves[1]) << 8;
}

// For each set of eight bits, the places of its set bits in order (as bytes
// and as 32-bit words, so that a block's places are entered by a few vector
// instructions), and how many there are (the baseline instruction set counts
// bits by a call).
struct LaneOrder {
    BYTE lane[256][LOCAL_BLOCK];
    int32_t lane32[256][LOCAL_BLOCK];
    BYTE count[256];
    constexpr LaneOrder() : lane{}, lane32{}, count{}
    {
        for (int nBits = 0; nBits < 256; ++nBits) {
            int n = 0;
            for (int x = 0; x < LOCAL_BLOCK; ++x)
                if ((nBits >> x) & 1) {
                    lane32[nBits][n] = x;
                    lane[nBits][n++] = BYTE(x);
                }
            count[nBits] = BYTE(n);
        }
    }
};
constexpr LaneOrder LANE_ORDER;
// Stores four words at p. Written through the vector type rather than
// std::memcpy: a copy's store may alias anything, which would make the
// compiler load every pointer of the loops around it again after it, while
// a store of int words can only alias int words.
typedef Words UnalignedWords __attribute__((aligned(4)));
void StoreWords(int32_t* p, Words v) { *reinterpret_cast<UnalignedWords*>(p) = v; }
typedef LaneShorts UnalignedShorts __attribute__((aligned(2)));
void StoreShorts(int16_t* p, LaneShorts v) { *reinterpret_cast<UnalignedShorts*>(p) = v; }
// Enters the places n0 + x of the set bits x of nBits at pOut (which has
// room for a whole block), without a branch; returns how many.
int EnterBlock(uint32_t nBits, int n0, int* pOut)
{
    Words low;
    Words high;
    std::memcpy(&low, LANE_ORDER.lane32[nBits], sizeof low);
    std::memcpy(&high, LANE_ORDER.lane32[nBits] + 4, sizeof high);
    low += n0;
    high += n0;
    StoreWords(pOut, low);
    StoreWords(pOut + 4, high);
    return LANE_ORDER.count[nBits];
}
// The same for minutia numbers (below 128), from n0 in every lane.
using PlaceBytes = uint8_t __attribute__((vector_size(8)));
int EnterBlock(uint32_t nBits, PlaceBytes n0, BYTE* pOut)
{
    PlaceBytes places;
    std::memcpy(&places, LANE_ORDER.lane[nBits], sizeof places);
    places += n0;
    std::memcpy(pOut, &places, sizeof places);
    return LANE_ORDER.count[nBits];
}
int EnterBlock(uint32_t nBits, int n0, BYTE* pOut) { return EnterBlock(nBits, PlaceBytes{} + BYTE(n0), pOut); }
// The lanes of a block that lie before the end of its run, nLeft points on.
uint32_t LiveLanes(int nLeft) { return nLeft >= LOCAL_BLOCK ? 0xFFu : (1u << nLeft) - 1; }
// The index's fields that a scan reads, and the turning pairs.
struct IndexScan {
    const int16_t* dir;
    const int16_t* offsetRow;
    const int16_t* offsetCol;
    const int16_t* ownerDir;
    const uint32_t (*rotation)[2];
};
// What a look-up lays the index's points against, in every lane: reference
// minutia m seen from reference minutia i.
struct LookLanes {
    LaneShorts turnAbove;  // m's direction less i's (0..503), plus DIR_TOLERANCE
    LaneShorts dRow;       // m's offset from i, within 87 pixels
    LaneShorts dCol;
    LaneShorts a;          // m's tolerance ellipse
    LaneShorts b;
    LaneShorts c;
    LookLanes() = default;
    LookLanes(int nTurn, int nRow, int nCol, int nA, int nB, int nC)
        : turnAbove(LaneShorts{} + int16_t(nTurn + DIR_TOLERANCE)), dRow(LaneShorts{} + int16_t(nRow)),
          dCol(LaneShorts{} + int16_t(nCol)), a(LaneShorts{} + int16_t(nA)), b(LaneShorts{} + int16_t(nB)),
          c(LaneShorts{} + int16_t(nC))
    {
    }
};
// The lanes of the block from n0 that i takes through m: a point's
// relative direction lies within DIR_TOLERANCE of the turn (the runs
// entered again beyond the wrap hold theirs a turn above or below, so no
// wrap is needed), its minutia's turn onto i lies within the window w
// unless every turn is allowed, and its neighbour, laid onto i, lands
// inside m's ellipse.
// The laying over is the plain one lane by lane, with the same floors: the
// turned offsets (within 2^14 x 70 x 2) are sums of two products, the
// landing point's distances from m stay within 87 + 71 pixels, and the
// ellipse's partial sums a dRow + b dCol and c dCol within 64 x 158 +
// 23 x 158, so that every step fits the lanes it is taken in.
template <bool ALL_TURNS>
[[gnu::always_inline]] inline uint32_t TakenLanes(const IndexScan& s, int n0, const LookLanes& q, LaneShorts dirI, int w)
{
    using LaneUShorts = uint16_t __attribute__((vector_size(16)));
    using Longs = int64_t __attribute__((vector_size(16)));
    LaneShorts dir;
    LaneShorts offsetRow;
    LaneShorts offsetCol;
    LaneShorts ownerDir;
    std::memcpy(&dir, s.dir + n0, sizeof dir);
    std::memcpy(&offsetRow, s.offsetRow + n0, sizeof offsetRow);
    std::memcpy(&offsetCol, s.offsetCol + n0, sizeof offsetCol);
    std::memcpy(&ownerDir, s.ownerDir + n0, sizeof ownerDir);
    // e + DIR_TOLERANCE lies within 0..2 DIR_TOLERANCE as an unsigned lane
    // exactly when e lies within DIR_TOLERANCE either way.
    LaneShorts keep = LaneShorts(LaneUShorts(q.turnAbove - dir) <= uint16_t(2 * DIR_TOLERANCE));
    LaneShorts turn = dirI - ownerDir;
    turn += (turn >> 15) & int16_t(MNT_TURN);
    if constexpr (!ALL_TURNS) keep &= (turn <= int16_t(w)) | (turn >= int16_t(MNT_TURN - w));
    // Each lane's pair of turning pairs, two lanes to a vector.
    auto pairsOf = [&](int x) {
        int64_t first;
        int64_t second;
        std::memcpy(&first, s.rotation[uint16_t(turn[x])], sizeof first);
        std::memcpy(&second, s.rotation[uint16_t(turn[x + 1])], sizeof second);
        return Words(Longs{ first, second });
    };
    const Words pairs01 = pairsOf(0);
    const Words pairs23 = pairsOf(2);
    const Words pairs45 = pairsOf(4);
    const Words pairs67 = pairsOf(6);
    const LaneShorts rowTurnLow = LaneShorts(__builtin_shufflevector(pairs01, pairs23, 0, 2, 4, 6));
    const LaneShorts colTurnLow = LaneShorts(__builtin_shufflevector(pairs01, pairs23, 1, 3, 5, 7));
    const LaneShorts rowTurnHigh = LaneShorts(__builtin_shufflevector(pairs45, pairs67, 0, 2, 4, 6));
    const LaneShorts colTurnHigh = LaneShorts(__builtin_shufflevector(pairs45, pairs67, 1, 3, 5, 7));
    const LaneShorts offsetLow = InterleaveLow(offsetRow, offsetCol);
    const LaneShorts offsetHigh = InterleaveHigh(offsetRow, offsetCol);
    const LaneShorts turnedRow =
        Narrow(MultiplyPairs(offsetLow, rowTurnLow) >> 14, MultiplyPairs(offsetHigh, rowTurnHigh) >> 14);
    const LaneShorts turnedCol =
        Narrow(MultiplyPairs(offsetLow, colTurnLow) >> 14, MultiplyPairs(offsetHigh, colTurnHigh) >> 14);
    const LaneShorts dr = q.dRow - turnedRow;
    const LaneShorts dc = q.dCol - turnedCol;
    const LaneShorts u = q.a * dr + q.b * dc;
    const LaneShorts v = q.c * dc;
    const Words low = MultiplyPairs(InterleaveLow(dr, dc), InterleaveLow(u, v));
    const Words high = MultiplyPairs(InterleaveHigh(dr, dc), InterleaveHigh(u, v));
    const LaneShorts outside = Narrow(low > 8192, high > 8192);
    return LaneBits(keep & ~outside);
}
// Enters the places of the points from nFrom up to nTo that TakenLanes
// takes, while pPicked has room for a whole block more than nPicked;
// returns the picks' count and leaves nFrom where it stopped.
template <bool ALL_TURNS>
[[gnu::always_inline]] inline int ScanCell(const IndexScan& index, const LookLanes& look, LaneShorts dirI, int w,
                                           int& nFrom, int nTo, int* pPicked, int nPicked, int nRoom)
{
    int n0 = nFrom;
    for (; n0 < nTo && nPicked <= nRoom - LOCAL_BLOCK; n0 += LOCAL_BLOCK)
        nPicked += EnterBlock(TakenLanes<ALL_TURNS>(index, n0, look, dirI, w) & LiveLanes(nTo - n0), n0, pPicked + nPicked);
    nFrom = n0;
    return nPicked;
}

// Calls visit(from, to) for the one or two runs of a table sorted by
// direction (first[t] = the first entry at t or above, first[504] = the
// end) that hold the directions within nTolerance of nDir either way.
template <typename Visit>
void ForDirectionsNear(const int* first, int nStep, int nDir, int nTolerance, Visit&& visit)
{
    const int lo = nDir - nTolerance;
    const int hi = nDir + nTolerance;
    const int nCells = MNT_TURN / nStep;
    if (lo < 0) {
        visit(first[(lo + MNT_TURN) / nStep], first[nCells]);
        visit(first[0], first[hi / nStep + 1]);
    } else if (hi >= MNT_TURN) {
        visit(first[lo / nStep], first[nCells]);
        visit(first[0], first[(hi - MNT_TURN) / nStep + 1]);
    } else {
        visit(first[lo / nStep], first[hi / nStep + 1]);
    }
}

// The marks and counts that the innermost loops store. Stored as plain
// bytes they could alias anything (the character types may), and the
// compiler would load every pointer of those loops again after each store;
// a byte-sized enumeration can only alias itself.
enum class Mark : uint8_t {};

// A template's positions, padded to whole blocks of eight, in 16-bit lanes
// when every position lies within 16383 of 0, so that no difference of two
// overflows them.
struct BlockPositions {
    int16_t row[MAX_N + LOCAL_BLOCK];
    int16_t col[MAX_N + LOCAL_BLOCK];
    const MntTemplateView& t;
    int count;
    bool bNarrow = true;
    BlockPositions(const MntTemplateView& view, int nCount) : t(view), count(nCount)
    {
        constexpr int NARROW = 16383;
        for (int k = 0; k < nCount; ++k) {
            bNarrow = bNarrow && std::abs(t.row[k]) <= NARROW && std::abs(t.col[k]) <= NARROW;
            row[k] = int16_t(t.row[k]);
            col[k] = int16_t(t.col[k]);
        }
        std::fill(row + nCount, row + MAX_N + LOCAL_BLOCK, 0);
        std::fill(col + nCount, col + MAX_N + LOCAL_BLOCK, 0);
    }
    // The lanes of the block from k0 that hold a minutia.
    uint32_t Present(int k0) const { return 0xFFu >> std::max(0, LOCAL_BLOCK - (count - k0)); }
    // The squared distances from minutia j to the eight from k0, each
    // offset held to 127 pixels (every limit asked about lies within 90),
    // so that the squares fit 16-bit lanes.
    LaneShorts SquaredDistances(int k0, int j) const
    {
        constexpr int HELD = 127;
        if (!bNarrow) {
            LaneShorts D{};
            for (int x = 0; x < LOCAL_BLOCK && k0 + x < count; ++x) {
                const int64_t r = std::min<int64_t>(std::abs(int64_t(t.row[k0 + x]) - t.row[j]), HELD);
                const int64_t c = std::min<int64_t>(std::abs(int64_t(t.col[k0 + x]) - t.col[j]), HELD);
                D[x] = int16_t(r * r + c * c);
            }
            return D;
        }
        return NarrowSquaredDistances(k0, LaneShorts{} + row[j], LaneShorts{} + col[j]);
    }
    // The same for narrow positions, from the position (rowJ, colJ) in
    // every lane.
    LaneShorts NarrowSquaredDistances(int k0, LaneShorts rowJ, LaneShorts colJ) const
    {
        constexpr int16_t HELD = 127;
        LaneShorts r;
        LaneShorts c;
        std::memcpy(&r, row + k0, sizeof r);
        std::memcpy(&c, col + k0, sizeof c);
        r = LaneMin(LaneAbs(r - rowJ), LaneShorts{} + HELD);
        c = LaneMin(LaneAbs(c - colJ), LaneShorts{} + HELD);
        return r * r + c * c;
    }
};

// Both neighbour lists of every minutia (within 70 and within 90 pixels),
// each in ascending order, eight distances at a time. A block's places are
// entered whole, up to seven past a list's end, into the next row (written
// after) or, for the last row, into room of its own.
void BuildNeighbours(const MntTemplateView& t, int nCount, MntMovedTables& lists)
{
    const BlockPositions positions(t, nCount);
    BYTE spare70[MAX_N + LOCAL_BLOCK];
    BYTE spare90[MAX_N + LOCAL_BLOCK];
    // The lanes of each block that hold a minutia, in both lists' bits.
    const int nBlocks = (nCount + LOCAL_BLOCK - 1) / LOCAL_BLOCK;
    uint32_t present[(MAX_N + LOCAL_BLOCK - 1) / LOCAL_BLOCK];
    for (int b = 0; b < nBlocks; ++b) present[b] = positions.Present(b * LOCAL_BLOCK) * 0x101;
    auto build = [&](auto narrow) {
        for (int j = 0; j < nCount; ++j) {
            BYTE* const near70 = j + 1 < MAX_N ? lists.near70Index[j] : spare70;
            BYTE* const near90 = j + 1 < MAX_N ? lists.near90Index[j] : spare90;
            const LaneShorts rowJ = LaneShorts{} + positions.row[j];
            const LaneShorts colJ = LaneShorts{} + positions.col[j];
            // Not itself.
            const uint32_t nSelf = 0x101u << (j % LOCAL_BLOCK);
            present[j / LOCAL_BLOCK] &= ~nSelf;
            int n70 = 0;
            int n90 = 0;
            PlaceBytes k0{};
            for (int b = 0; b < nBlocks; ++b, k0 += LOCAL_BLOCK) {
                LaneShorts D;
                if constexpr (decltype(narrow)::value)
                    D = positions.NarrowSquaredDistances(b * LOCAL_BLOCK, rowJ, colJ);
                else
                    D = positions.SquaredDistances(b * LOCAL_BLOCK, j);
                const uint32_t nBits = LaneBits(D <= 4900, D <= 8100) & present[b];
                n70 += EnterBlock(nBits & 0xFF, k0, near70 + n70);
                n90 += EnterBlock(nBits >> 8, k0, near90 + n90);
            }
            present[j / LOCAL_BLOCK] |= nSelf;
            lists.near70Count[j] = BYTE(n70);
            lists.near90Count[j] = BYTE(n90);
            if (near70 == spare70) {
                std::copy_n(spare70, n70, lists.near70Index[j]);
                std::copy_n(spare90, n90, lists.near90Index[j]);
            }
        }
    };
    if (positions.bNarrow)
        build(std::true_type{});
    else
        build(std::false_type{});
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

// Keeps the best and the second-best candidate of positive score: the
// highest scores, equal scores going to the lower index. Offered in index
// order this is "a score replaces the best only when strictly greater";
// the lower index settles ties whatever the order of the offers.
struct BestTwo {
    int nBest = 0;
    int nBestIndex = -1;
    int nSecond = 0;
    int nSecondIndex = -1;
    // The same for offers in ascending index order, where a score replaces
    // one only when strictly greater; without a branch, as which offer wins
    // is anyone's guess.
    void OfferAscending(int nScore, int nIndex)
    {
        const bool bBest = nScore > nBest;
        const bool bSecond = !bBest && nScore > nSecond;
        nSecond = bBest ? nBest : bSecond ? nScore : nSecond;
        nSecondIndex = bBest ? nBestIndex : bSecond ? nIndex : nSecondIndex;
        nBest = bBest ? nScore : nBest;
        nBestIndex = bBest ? nIndex : nBestIndex;
    }
    void Offer(int nScore, int nIndex)
    {
        if (nScore <= 0) return;
        if (nBestIndex < 0 || nScore > nBest || (nScore == nBest && nIndex < nBestIndex)) {
            nSecond = nBest;
            nSecondIndex = nBestIndex;
            nBest = nScore;
            nBestIndex = nIndex;
        } else if (nSecondIndex < 0 || nScore > nSecond || (nScore == nSecond && nIndex < nSecondIndex)) {
            nSecond = nScore;
            nSecondIndex = nIndex;
        }
    }
};

// Each of p[0..n) replaced by the sum of it and all before it; the running
// sum stays in a register rather than being read back from the store.
void RunningSums(int* p, int n)
{
    int nRunning = 0;
    for (int k = 0; k < n; ++k) p[k] = nRunning += p[k];
}

// Pair scores divide by the sum of two neighbour counts (2 .. 2 x 127); a
// division for every offered pair costs more than the rest of the offer, so
// it is a multiplication by the reciprocal rounded up, up = (2^32 + e) / d.
// For N = q d + r that gives q + (r + N e / 2^32) / d, which floors to q
// whenever N e < 2^32 (as r <= d - 1): checked below for every divisor and
// the largest numerator the matcher divides.
struct Reciprocals {
    uint32_t up[2 * MAX_N + 2];
    constexpr Reciprocals() : up{}
    {
        for (uint64_t d = 2; d < 2 * MAX_N + 2; ++d) up[d] = uint32_t(((uint64_t(1) << 32) + d - 1) / d);
    }
};
constexpr Reciprocals RECIPROCALS;
// Agreeing neighbours x 12000, and (weight + 10 x agreeing neighbours) x 1500.
constexpr int64_t LARGEST_NUMERATOR = (16 + 10 * MAX_N) * 1500;
static_assert(MAX_N * 12000 <= LARGEST_NUMERATOR);
constexpr bool DividesExactly()
{
    for (uint64_t d = 2; d < 2 * MAX_N + 2; ++d)
        if ((uint64_t(RECIPROCALS.up[d]) * d - (uint64_t(1) << 32)) * uint64_t(LARGEST_NUMERATOR) >= (uint64_t(1) << 32))
            return false;
    return true;
}
static_assert(DividesExactly());
constexpr int DivideByCounts(int nNumerator, int nCounts)
{
    return int((uint64_t(uint32_t(nNumerator)) * RECIPROCALS.up[nCounts]) >> 32);
}

// Counting sort of up to MAX_PAIRS values 0..503: first[v] receives the
// first position holding v or more (first[504] = n), order the indices.
void SortByDirection(const int* values, int n, int* first, int* order)
{
    for (int v = 0; v <= MNT_TURN; ++v) first[v] = 0;
    for (int k = 0; k < n; ++k) ++first[values[k] + 1];
    RunningSums(first, MNT_TURN + 1);
    int next[MNT_TURN];
    for (int v = 0; v < MNT_TURN; ++v) next[v] = first[v];
    for (int k = 0; k < n; ++k) order[next[values[k]]++] = k;
}

// Every position within 4095 of 0: then each part of a pair's shift below
// stays within 2^29, and the sums and differences the vote takes within
// 2^31, so that the vote can work in 32-bit lanes.
bool NarrowPositions(const MntTemplateView& t, int nCount)
{
    constexpr int NARROW = 4095;
    bool bNarrow = true;
    for (int k = 0; k < nCount; ++k) bNarrow = bNarrow && std::abs(t.row[k]) <= NARROW && std::abs(t.col[k]) <= NARROW;
    return bNarrow;
}

// The candidate pairs' shifts in the alignment vote, by turn: the reference
// minutia from the centroid, and the moved minutia to the centroid x 16384.
struct PairShifts {
    int64_t dRow[MAX_PAIRS];
    int64_t dCol[MAX_PAIRS];
    int64_t nRow[MAX_PAIRS];
    int64_t nCol[MAX_PAIRS];
    int ref[MAX_PAIRS];
    // For narrow positions, the reference minutiae's offsets in 16-bit
    // pairs (row, column) and the rest in 32 bits, padded to whole blocks.
    static constexpr int BLOCK = LOCAL_BLOCK;
    int16_t offset16[2 * (MAX_PAIRS + BLOCK)];
    int32_t nRow32[MAX_PAIRS + BLOCK];
    int32_t nCol32[MAX_PAIRS + BLOCK];
    int16_t ref16[MAX_PAIRS + BLOCK];
    void Set(int k, int64_t dr, int64_t dc, int64_t nr, int64_t nc, int p)
    {
        dRow[k] = dr;
        dCol[k] = dc;
        nRow[k] = nr;
        nCol[k] = nc;
        ref[k] = p;
        offset16[2 * k] = int16_t(dr);
        offset16[2 * k + 1] = int16_t(dc);
        nRow32[k] = int32_t(nr);
        nCol32[k] = int32_t(nc);
        ref16[k] = int16_t(p);
    }
    void Pad(int n)
    {
        for (int k = n; k < n + BLOCK; ++k) {
            offset16[2 * k] = offset16[2 * k + 1] = ref16[k] = 0;
            nRow32[k] = nCol32[k] = 0;
        }
    }
    // How many of the pairs from..to, other than those of reference minutia
    // i, shift to within 19 pixels of (tr, tc) when turned by (c, s).
    int Support(int nFrom, int nTo, int64_t c, int64_t s, int64_t tr, int64_t tc, int i) const
    {
        int nSupport = 0;
        for (int k = nFrom; k < nTo; ++k) {
            const int64_t er = ((c * dRow[k] + s * dCol[k] + nRow[k]) - tr) >> 14;
            const int64_t ec = ((c * dCol[k] - s * dRow[k] + nCol[k]) - tc) >> 14;
            nSupport += int(ref[k] != i) & int(er >= -19) & int(er <= 19) & int(ec >= -19) & int(ec <= 19);
        }
        return nSupport;
    }
    // The same, eight pairs at a time, for narrow positions: the offsets
    // (within 8190) and the Q14 turn fit 16 bits, the turned offsets are
    // sums of two products, and the differences fit 32 bits; held to 16
    // bits, a difference beyond 19 stays beyond it.
    int SupportNarrow(int nFrom, int nTo, int c, int s, int64_t tr, int64_t tc, int i) const
    {
        using LaneUShorts = uint16_t __attribute__((vector_size(16)));
        const LaneShorts turnRow = { int16_t(c), int16_t(s), int16_t(c), int16_t(s),
                                     int16_t(c), int16_t(s), int16_t(c), int16_t(s) };
        const LaneShorts turnCol = { int16_t(-s), int16_t(c), int16_t(-s), int16_t(c),
                                     int16_t(-s), int16_t(c), int16_t(-s), int16_t(c) };
        const Words tr32 = Words{} + int32_t(tr);
        const Words tc32 = Words{} + int32_t(tc);
        const LaneShorts self = LaneShorts{} + int16_t(i);
        const LaneShorts lanes = { 0, 1, 2, 3, 4, 5, 6, 7 };
        auto load = [](const auto* p) {
            Words v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        LaneShorts nSupport{};
        for (int k = nFrom; k < nTo; k += BLOCK) {
            LaneShorts low;
            LaneShorts high;
            std::memcpy(&low, offset16 + 2 * k, sizeof low);
            std::memcpy(&high, offset16 + 2 * k + BLOCK, sizeof high);
            LaneShorts refs;
            std::memcpy(&refs, ref16 + k, sizeof refs);
            const LaneShorts er = NarrowHeld((MultiplyPairs(low, turnRow) + load(nRow32 + k) - tr32) >> 14,
                                             (MultiplyPairs(high, turnRow) + load(nRow32 + k + 4) - tr32) >> 14);
            const LaneShorts ec = NarrowHeld((MultiplyPairs(low, turnCol) + load(nCol32 + k) - tc32) >> 14,
                                             (MultiplyPairs(high, turnCol) + load(nCol32 + k + 4) - tc32) >> 14);
            const LaneShorts near = LaneShorts(LaneUShorts(er + 19) <= 38) & LaneShorts(LaneUShorts(ec + 19) <= 38);
            nSupport -= near & (refs != self) & (lanes < int16_t(nTo - k));
        }
        nSupport += __builtin_shufflevector(nSupport, nSupport, 4, 5, 6, 7, 0, 1, 2, 3);
        nSupport += __builtin_shufflevector(nSupport, nSupport, 2, 3, 0, 1, 2, 3, 0, 1);
        return nSupport[0] + nSupport[1];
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

namespace {

// The tables are kept for the thread's next comparison, so that their lists
// keep their room.
MntMovedTables& ThreadTables()
{
    thread_local std::unique_ptr<MntMovedTables> s_pTables;
    if (!s_pTables) s_pTables = std::make_unique<MntMovedTables>();
    return *s_pTables;
}

}  // namespace

int MatchMinutiae(std::span<const BYTE> reference, std::span<const BYTE> moved, const MntMatchParams& params)
{
    MntTemplateView ref;
    MntTemplateView mov;
    if (!ReadMntTemplate(reference, params.compact != 0, ref) || !ReadMntTemplate(moved, params.compact != 0, mov))
        return MATCH_TOO_FEW;
    if (std::clamp(ref.count, 0, MAX_N) < 3 || std::clamp(mov.count, 0, MAX_N) < 3) return MATCH_TOO_FEW;
    if (!MntTemplateIsPlausible(ref)) return MATCH_TOO_FEW;
    // The moved template's crowding is read from its index, built anyway.
    MntMovedTables& tables = ThreadTables();
    PrepareMovedTemplate(mov, tables);
    if (!MntCrowdingIsPlausible(MeasureCrowding(tables))) return MATCH_TOO_FEW;
    return MatchMinutiae(ref, mov, tables, params);
}

namespace {

// The moved template's index: each neighbour placed in its minutia's frame
// and entered into the cells around its own that may come within 16 pixels
// of it, in the run of its direction. A cell is a place (a square of the
// local frame) and a run; the cells are laid out place by place, run by run
// within a place, and a cell's points in the order of the neighbours. The
// neighbours are sorted by run first; entering them run by run into the
// places then leaves every cell's points in order, and a place's next free
// slot, before a run is entered, is where that run's cell starts.
constexpr int TURN_CELLS = 504 / MNT_LOCAL_TURN_CELL;
// Each direction's run, and the run of a copy a turn above (for the first
// two runs) or below (for the last two); the other runs' copies go to the
// spare run after the last.
struct LocalRuns {
    BYTE run[MNT_TURN];
    BYTE copy[MNT_LOCAL_TURN_CELLS];
    constexpr LocalRuns() : run{}, copy{}
    {
        for (int d = 0; d < MNT_TURN; ++d) run[d] = BYTE(d / MNT_LOCAL_TURN_CELL + MNT_LOCAL_TURN_WRAP);
        for (int n = 0; n < MNT_LOCAL_TURN_CELLS; ++n)
            copy[n] = BYTE(n < 2 * MNT_LOCAL_TURN_WRAP ? n + TURN_CELLS
                           : n >= TURN_CELLS         ? n - TURN_CELLS
                                                     : MNT_LOCAL_TURN_CELLS);
    }
};
constexpr LocalRuns LOCAL_RUNS;
constexpr int SPARE_RUN = MNT_LOCAL_TURN_CELLS;

// Each moved minutia's neighbours as offsets and relative directions, side
// by side, so that the matcher reads them in order; and how many points
// each run takes (runCount[run + 1], the spare run's too). Directions lie
// in 0..503, as the tables they index.
void ListNeighbours(const MntTemplateView& M, MntMovedTables& tables, int* runCount)
{
    size_t cNeighbours = 0;
    for (int j = 0; j < tables.count; ++j) cNeighbours += tables.near70Count[j];
    tables.neighbours70.Resize(cNeighbours);
    MntMovedNeighbour* pNeighbour = tables.neighbours70.data();
    for (int j = 0; j < tables.count; ++j) {
        const int nRow = M.row[j];
        const int nCol = M.col[j];
        const int nDir = M.dir[j];
        const int nCount = tables.near70Count[j];
        for (int n = 0; n < nCount; ++n) {
            const int k = tables.near70Index[j][n];
            int d = M.dir[k] - nDir;
            d += (d >> 31) & MNT_TURN;
            *pNeighbour++ = { int16_t(M.row[k] - nRow), int16_t(M.col[k] - nCol), int16_t(d), int16_t(nDir),
                              int16_t(j) };
            const int nRun = LOCAL_RUNS.run[d];
            ++runCount[nRun + 1];
            ++runCount[LOCAL_RUNS.copy[nRun] + 1];
        }
    }
}

template <MntLocalIndex INDEX>
struct LocalLayout {
    static constexpr bool FINE = INDEX == MntLocalIndex::Fine;
    static constexpr int SHIFT = FINE ? LOCAL_COARSE_SHIFT - 1 : LOCAL_COARSE_SHIFT;
    static constexpr int CELLS = FINE ? MNT_LOCAL_MAX_CELLS : LOCAL_COARSE_CELLS;
    static constexpr int PLACES = CELLS * CELLS;
    // The places from 16 pixels before a point to 16 pixels after it: always
    // this many along each side, as 32 pixels are a whole number of cells.
    static constexpr int SIDE = (2 * LOCAL_PICK_RADIUS >> SHIFT) + 1;
    static_assert((2 * LOCAL_PICK_RADIUS) % (1 << SHIFT) == 0);
    // The first of those places along one axis.
    static int FirstCell(int n) { return LocalCell(n - LOCAL_PICK_RADIUS, SHIFT); }
    // Which of the square's places come within 16 pixels of the point (bit
    // a * SIDE + b for the place a rows and b columns on).
    static uint32_t NearPlaces(LocalOffset at)
    {
        auto gaps = [](int n, int64_t* pGap) {
            const int u = n + LOCAL_ORIGIN;
            const int nFirst = (u - LOCAL_PICK_RADIUS) >> SHIFT;
            for (int t = 0; t < SIDE; ++t) {
                const int lo = (nFirst + t) << SHIFT;
                const int hi = lo + (1 << SHIFT) - 1;
                const int64_t g = std::max({ lo - u, u - hi, 0 });
                pGap[t] = g * g;
            }
        };
        int64_t rowGap[SIDE];
        int64_t colGap[SIDE];
        gaps(at.row, rowGap);
        gaps(at.col, colGap);
        uint32_t nBits = 0;
        for (int a = 0; a < SIDE; ++a)
            for (int b = 0; b < SIDE; ++b)
                nBits |= uint32_t(rowGap[a] + colGap[b] <= int64_t(LOCAL_PICK_RADIUS) * LOCAL_PICK_RADIUS) << (a * SIDE + b);
        return nBits;
    }
    // Calls enter(pFirst, k) for each place the centre's point is entered
    // into, pFirst[k] being its entry of a table by place. The fine index
    // leaves out the places of the square that lie beyond 16 pixels; the
    // coarse one, built for every comparison, enters all 3 x 3 (unrolled),
    // as its corners save less scanning than working them out would cost.
    template <typename Enter>
    static void ForPlaces(const MntMovedTables::Centre& centre, int* places, Enter&& enter)
    {
        int* const pFirst = places + centre.cell;
        if constexpr (!FINE) {
            for (int a = 0; a < SIDE; ++a)
                for (int b = 0; b < SIDE; ++b) enter(pFirst, a * CELLS + b);
        } else {
            for (uint32_t bits = centre.cells; bits != 0; bits &= bits - 1) {
                const int t = std::countr_zero(bits);
                enter(pFirst, t / SIDE * CELLS + t % SIDE);
            }
        }
    }
};

// Where each run starts in each place, from the starts run by run
// (runStart[run][place]) to place by place (localStart[place * runs +
// run]), four runs of four places at a time.
void TurnRunStarts(const int (*runStart)[MNT_LOCAL_MAX_CELLS * MNT_LOCAL_MAX_CELLS], int nPlaces, int* localStart)
{
    static_assert(MNT_LOCAL_MAX_CELLS * MNT_LOCAL_MAX_CELLS % 4 == 0 && LOCAL_COARSE_CELLS * LOCAL_COARSE_CELLS % 4 == 0);
    static_assert(MNT_LOCAL_TURN_CELLS % 4 == 2);
    auto load = [runStart](int nRun, int nPlace) {
        Words v;
        std::memcpy(&v, &runStart[nRun][nPlace], sizeof v);
        return v;
    };
    for (int nPlace = 0; nPlace < nPlaces; nPlace += 4) {
        int* const pOut = localStart + nPlace * MNT_LOCAL_TURN_CELLS;
        int nRun = 0;
        for (; nRun + 4 <= MNT_LOCAL_TURN_CELLS; nRun += 4) {
            const Words r0 = load(nRun, nPlace);
            const Words r1 = load(nRun + 1, nPlace);
            const Words r2 = load(nRun + 2, nPlace);
            const Words r3 = load(nRun + 3, nPlace);
            const Words low01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
            const Words low23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
            const Words high01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
            const Words high23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
            const Words places[4] = { __builtin_shufflevector(low01, low23, 0, 1, 4, 5),
                                      __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
                                      __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
                                      __builtin_shufflevector(high01, high23, 2, 3, 6, 7) };
            for (int k = 0; k < 4; ++k) std::memcpy(pOut + k * MNT_LOCAL_TURN_CELLS + nRun, &places[k], sizeof(Words));
        }
        // The last two runs.
        const Words r0 = load(nRun, nPlace);
        const Words r1 = load(nRun + 1, nPlace);
        const Words pairs[2] = { __builtin_shufflevector(r0, r1, 0, 4, 1, 5), __builtin_shufflevector(r0, r1, 2, 6, 3, 7) };
        for (int k = 0; k < 4; ++k)
            std::memcpy(pOut + k * MNT_LOCAL_TURN_CELLS + nRun, reinterpret_cast<const int32_t*>(pairs) + 2 * k,
                        2 * sizeof(int32_t));
    }
}

// The fields of the index's points that the scan reads (the first four of
// each) laid out field by field, eight at a time (the last block from
// whatever follows the points, into the padding), and the padding of zeros
// after the last that lets a scan read whole blocks. The wide scan's fields
// are laid out by its own instructions.
void SplitPoints(const MntLocalPoint* points, size_t cPoints, MntMovedTables& tables)
{
    auto room = [cPoints](auto& fields) {
        fields.Resize(cPoints + WIDE_BLOCK);
        return fields.data();
    };
    if (tables.localWide) {
        const WideFields fields{ room(tables.localDir), room(tables.localOffsetRow), room(tables.localOffsetCol),
                                 room(tables.localOwner), room(tables.localNeighbour) };
        WideSplit(points, cPoints, fields);
        return;
    }
    int16_t* const fields[4] = { room(tables.localDir), room(tables.localOffsetRow), room(tables.localOffsetCol),
                                 room(tables.localOwnerDir) };
    static_assert(sizeof(MntLocalPoint) == LOCAL_BLOCK * sizeof(int16_t));
    auto load = [points](size_t n) {
        LaneShorts v;
        std::memcpy(&v, points + n, sizeof v);
        return v;
    };
    // The first four fields of eight points turned into four fields of
    // eight points: pairs of lanes, then fours, then eights.
    using Quads = int32_t __attribute__((vector_size(16)));
    using Halves = int64_t __attribute__((vector_size(16)));
    for (size_t n = 0; n < cPoints; n += LOCAL_BLOCK) {
        Quads t[4];
        for (int k = 0; k < 4; ++k) t[k] = Quads(InterleaveLow(load(n + size_t(2 * k)), load(n + size_t(2 * k) + 1)));
        const Halves u[4] = { Halves(__builtin_shufflevector(t[0], t[1], 0, 4, 1, 5)),
                              Halves(__builtin_shufflevector(t[0], t[1], 2, 6, 3, 7)),
                              Halves(__builtin_shufflevector(t[2], t[3], 0, 4, 1, 5)),
                              Halves(__builtin_shufflevector(t[2], t[3], 2, 6, 3, 7)) };
        for (int f = 0; f < 4; ++f) {
            const Halves a = u[f / 2];
            const Halves b = u[f / 2 + 2];
            const LaneShorts field =
                LaneShorts(f % 2 == 0 ? __builtin_shufflevector(a, b, 0, 2) : __builtin_shufflevector(a, b, 1, 3));
            std::memcpy(fields[f] + n, &field, sizeof field);
        }
    }
    for (int16_t* const pField : fields) std::fill_n(pField + cPoints, WIDE_BLOCK, 0);
}

template <MntLocalIndex INDEX>
void BuildLocalIndex(const MntTemplateView& M, MntMovedTables& tables, int* runFirst)
{
    using Layout = LocalLayout<INDEX>;
    const MntMatchTables& T = MatchTables();
    tables.localShift = Layout::SHIFT;
    tables.localCells = Layout::CELLS;
    // Every neighbour (and its copy) entered into its run, placed in its
    // minutia's frame; the copies of those without one land in the spare
    // run's centre after the last, which nothing reads.
    int runNext[MNT_LOCAL_TURN_CELLS + 1];
    std::copy_n(runFirst, MNT_LOCAL_TURN_CELLS + 1, runNext);
    const int cCentres = runFirst[MNT_LOCAL_TURN_CELLS];
    tables.localCentre.Resize(size_t(cCentres) + 1);
    MntMovedTables::Centre* const centres = tables.localCentre.data();
    // How many points each coarse place holds of its own: a place takes
    // those of the 3 x 3 places up to it.
    constexpr int BEFORE = 2 * Layout::CELLS + 2;
    int own[Layout::FINE ? 1 : BEFORE + Layout::PLACES] = {};
    const MntMovedNeighbour* const neighbours = tables.neighbours70.data();
    for (int n = 0, j = 0; j < tables.count; ++j) {
        const int c = T.cosine[M.dir[j]];
        const int s = T.sine[M.dir[j]];
        for (const int nTo = n + tables.near70Count[j]; n < nTo; ++n) {
            const MntMovedNeighbour nb = neighbours[n];
            // ToLocal with the minutia's turn at hand.
            const LocalOffset at{ (c * nb.dRow - s * nb.dCol) >> LOCAL_UNIT_SHIFT,
                                  (c * nb.dCol + s * nb.dRow) >> LOCAL_UNIT_SHIFT };
            // The point is put together in a register and stored whole: a
            // store field by field, read back whole for the copy, would
            // wait for each field's store.
            static_assert(sizeof(MntLocalPoint) == sizeof(LaneShorts));
            const LaneShorts point{ nb.relativeDir, nb.dRow, nb.dCol, nb.ownerDir, int16_t(n), int16_t(j), 0, 0 };
            const uint32_t nCellBits = Layout::FINE ? Layout::NearPlaces(at) : 0u;
            const int nPlace = Layout::FirstCell(at.row) * Layout::CELLS + Layout::FirstCell(at.col);
            const int nRun = LOCAL_RUNS.run[nb.relativeDir];
            // A coarse index enters every place of the square, so only a
            // fine one notes which.
            auto enter = [&](int nSlot, LaneShorts entered) {
                StoreShorts(reinterpret_cast<int16_t*>(&centres[nSlot].point), entered);
                centres[nSlot].cell = nPlace;
                if constexpr (Layout::FINE) centres[nSlot].cells = nCellBits;
            };
            enter(runNext[nRun]++, point);
            const int nCopyRun = LOCAL_RUNS.copy[nRun];
            const int bCopy = int(nCopyRun != SPARE_RUN);
            const int nCopySlot = runNext[nCopyRun];
            runNext[nCopyRun] = nCopySlot + bCopy;
            const LaneShorts turn{ int16_t(nRun < TURN_CELLS ? MNT_TURN : -MNT_TURN), 0, 0, 0, 0, 0, 0, 0 };
            enter(nCopySlot, point + turn);
            if constexpr (!Layout::FINE) own[BEFORE + nPlace] += 1 + bCopy;
        }
    }
    tables.localCentre.Resize(size_t(cCentres));

    // Where each place starts.
    int placeNext[Layout::PLACES];
    int nPlaced = 0;
    if constexpr (!Layout::FINE) {
        // A first place lies within the first 10 x 10 (the static
        // assertions on LocalCell), so the places before a row's first
        // wrap into the previous row's last two, which stay empty. The 3 x 3
        // sums are taken along the rows, then down the columns.
        int across[BEFORE + Layout::PLACES];
        std::fill_n(across, BEFORE, 0);
        for (int nPlace = BEFORE; nPlace < BEFORE + Layout::PLACES; ++nPlace)
            across[nPlace] = own[nPlace] + own[nPlace - 1] + own[nPlace - 2];
        for (int nPlace = 0; nPlace < Layout::PLACES; ++nPlace) {
            placeNext[nPlace] = nPlaced;
            const int* const pAcross = across + BEFORE + nPlace;
            nPlaced += pAcross[0] + pAcross[-Layout::CELLS] + pAcross[-2 * Layout::CELLS];
        }
    } else {
        std::fill_n(placeNext, Layout::PLACES, 0);
        for (int n = 0; n < cCentres; ++n) Layout::ForPlaces(centres[n], placeNext, [](int* p, int k) { ++p[k]; });
        for (int nPlace = 0; nPlace < Layout::PLACES; ++nPlace) {
            const int nCount = placeNext[nPlace];
            placeNext[nPlace] = nPlaced;
            nPlaced += nCount;
        }
    }

    // Each run's starts are the places' next slots before it is entered,
    // copied four at a time: a string copy's start-up costs more than this
    // short copy.
    auto copyStarts = [](const int* pFrom, int* pTo) {
        static_assert(Layout::PLACES % 4 == 0);
        for (int n = 0; n < Layout::PLACES; n += 4) {
            Words starts;
            std::memcpy(&starts, pFrom + n, sizeof starts);
            StoreWords(pTo + n, starts);
        }
    };
    // The points are entered whole, one store each, and the four fields the
    // scan reads are then laid out field by field eight at a time: stored
    // apart as they are entered, they would take four stores a point.
    const size_t cPoints = size_t(nPlaced);
    tables.localPoints.Resize(cPoints + WIDE_BLOCK);
    MntLocalPoint* const points = tables.localPoints.data();
    for (int nRun = 0; nRun < MNT_LOCAL_TURN_CELLS; ++nRun) {
        copyStarts(placeNext, tables.localRunStart[nRun]);
        for (int n = runFirst[nRun]; n < runFirst[nRun + 1]; ++n) {
            LaneShorts point;
            std::memcpy(&point, &centres[n].point, sizeof point);
            Layout::ForPlaces(centres[n], placeNext,
                              [&](int* pNext, int k) { StoreShorts(reinterpret_cast<int16_t*>(points + pNext[k]++), point); });
        }
    }
    SplitPoints(points, cPoints, tables);
    TurnRunStarts(tables.localRunStart, Layout::PLACES, tables.localStart);
    tables.localStart[Layout::PLACES * MNT_LOCAL_TURN_CELLS] = int(cPoints);
}

}  // namespace

void PrepareMovedTemplate(const MntTemplateView& M, MntMovedTables& tables, MntLocalIndex index, MntLocalScan scan)
{
    const int nM = std::clamp(M.count, 0, MAX_N);
    tables.count = nM;
    tables.localWide = scan == MntLocalScan::Widest && WideScanAvailable();
    BuildNeighbours(M, nM, tables);
    int runFirst[MNT_LOCAL_TURN_CELLS + 2] = {};
    ListNeighbours(M, tables, runFirst);
    RunningSums(runFirst, MNT_LOCAL_TURN_CELLS + 1);
    if (index == MntLocalIndex::Fine)
        BuildLocalIndex<MntLocalIndex::Fine>(M, tables, runFirst);
    else
        BuildLocalIndex<MntLocalIndex::Coarse>(M, tables, runFirst);
}

MntCrowding MeasureCrowding(const MntTemplateView& t)
{
    const int n = std::clamp(t.count, 0, MAX_N);
    MntCrowding crowding;
    // The coarse index's cells as BuildLocalIndex fills them: each neighbour
    // (within 70 pixels) and its copy in its own place's run, the 3 x 3
    // places from there taking it; a look-up reads five runs of one place.
    using Layout = LocalLayout<MntLocalIndex::Coarse>;
    constexpr int BEFORE = 2 * Layout::CELLS + 2;
    const MntMatchTables& T = MatchTables();
    const BlockPositions positions(t, n);
    // Distances first, each minutia's neighbours listed (a block's places
    // entered whole, up to seven past the list's end, into room of its own).
    BYTE near70[MAX_N * MAX_N + LOCAL_BLOCK];
    int nearStart[MAX_N + 1];
    int nNear70 = 0;
    for (int j = 0; j < n; ++j) {
        nearStart[j] = nNear70;
        PlaceBytes k0{};
        for (int b = 0; b * LOCAL_BLOCK < n; ++b, k0 += LOCAL_BLOCK) {
            const LaneShorts D = positions.SquaredDistances(b * LOCAL_BLOCK, j);
            uint32_t nPresent = positions.Present(b * LOCAL_BLOCK);
            if (j / LOCAL_BLOCK == b) nPresent &= ~(1u << (j % LOCAL_BLOCK));  // not itself
            const uint32_t nBits = LaneBits(D <= 4900, D <= 8100) & (nPresent * 0x101);
            nNear70 += EnterBlock(nBits & 0xFF, k0, near70 + nNear70);
            crowding.nearPairs += LANE_ORDER.count[nBits >> 8];
        }
    }
    nearStart[n] = nNear70;
    // A look-up takes a neighbour or its copy (a turn away), not both, so
    // with few neighbours in all none can take more.
    if (nNear70 <= MNT_LOOK_UP_LIMIT || crowding.nearPairs > MNT_NEAR_PAIRS_LIMIT) {
        crowding.largestLookUp = nNear70;
        return crowding;
    }
    // Each neighbour's place in its minutia's frame, and its run.
    auto forEachNeighbour = [&](auto&& visit) {
        for (int j = 0; j < n; ++j) {
            const int c = T.cosine[t.dir[j]];
            const int s = T.sine[t.dir[j]];
            for (int e = nearStart[j]; e < nearStart[j + 1]; ++e) {
                const int k = near70[e];
                const int dRow = t.row[k] - t.row[j];
                const int dCol = t.col[k] - t.col[j];
                // ToLocal with the minutia's turn at hand.
                const LocalOffset at{ (c * dRow - s * dCol) >> LOCAL_UNIT_SHIFT, (c * dCol + s * dRow) >> LOCAL_UNIT_SHIFT };
                visit(Layout::FirstCell(at.row) * Layout::CELLS + Layout::FirstCell(at.col), j, k);
            }
        }
    };
    int own[BEFORE + Layout::PLACES] = {};
    forEachNeighbour([&own](int nPlace, int, int) { ++own[BEFORE + nPlace]; });
    // Likewise a place's look-ups take at most what the 3 x 3 places up to
    // it own; the runs are told apart only where that is more than the
    // limit, which prints seldom come near.
    for (int nPlace = 0; nPlace < Layout::PLACES; ++nPlace) {
        const int* const p = own + BEFORE + nPlace;
        int nHeld = 0;
        for (int a = 0; a <= 2; ++a)
            for (int b = 0; b <= 2; ++b) nHeld += p[-a * Layout::CELLS - b];
        if (nHeld <= MNT_LOOK_UP_LIMIT) {
            crowding.largestLookUp = std::max(crowding.largestLookUp, nHeld);
            continue;
        }
        const int nRow = nPlace / Layout::CELLS;
        const int nCol = nPlace % Layout::CELLS;
        int held[MNT_LOCAL_TURN_CELLS + 1] = {};  // and the spare run
        forEachNeighbour([&](int nOwn, int j, int k) {
            const unsigned a = unsigned(nRow - nOwn / Layout::CELLS);
            const unsigned b = unsigned(nCol - nOwn % Layout::CELLS);
            if (a > 2 || b > 2) return;
            int d = t.dir[k] - t.dir[j];
            d += (d >> 31) & MNT_TURN;
            const int nRun = LOCAL_RUNS.run[d];
            ++held[nRun];
            ++held[LOCAL_RUNS.copy[nRun]];
        });
        int nWindow = 0;
        for (int r = 0; r < MNT_LOCAL_TURN_CELLS; ++r) {
            nWindow += held[r] - (r >= 2 * MNT_LOCAL_TURN_WRAP + 1 ? held[r - 2 * MNT_LOCAL_TURN_WRAP - 1] : 0);
            crowding.largestLookUp = std::max(crowding.largestLookUp, nWindow);
        }
        if (crowding.largestLookUp > MNT_LOOK_UP_LIMIT) break;  // refused: how far beyond does not matter
    }
    return crowding;
}

MntCrowding MeasureCrowding(const MntMovedTables& tables)
{
    MntCrowding crowding;
    for (int j = 0; j < tables.count; ++j) crowding.nearPairs += tables.near90Count[j];
    const int nPlaces = tables.localCells * tables.localCells;
    for (int nPlace = 0; nPlace < nPlaces; ++nPlace) {
        const int* const pStart = tables.localStart + nPlace * MNT_LOCAL_TURN_CELLS;
        // A place's look-ups take at most all it holds.
        if (pStart[MNT_LOCAL_TURN_CELLS] - pStart[0] <= crowding.largestLookUp) continue;
        for (int r = 0; r + 2 * MNT_LOCAL_TURN_WRAP < MNT_LOCAL_TURN_CELLS; ++r)
            crowding.largestLookUp = std::max(crowding.largestLookUp, pStart[r + 2 * MNT_LOCAL_TURN_WRAP + 1] - pStart[r]);
    }
    return crowding;
}

bool MntCrowdingIsPlausible(const MntCrowding& crowding)
{
    return crowding.nearPairs <= MNT_NEAR_PAIRS_LIMIT && crowding.largestLookUp <= MNT_LOOK_UP_LIMIT;
}

bool MntTemplateIsPlausible(const MntTemplateView& t) { return MntCrowdingIsPlausible(MeasureCrowding(t)); }

int MatchMinutiae(const MntTemplateView& R, const MntTemplateView& M, const MntMatchParams& params)
{
    if (std::clamp(R.count, 0, MAX_N) < 3 || std::clamp(M.count, 0, MAX_N) < 3) return MATCH_TOO_FEW;
    MntMovedTables& tables = ThreadTables();
    PrepareMovedTemplate(M, tables);
    return MatchMinutiae(R, M, tables, params);
}

int MatchMinutiae(const MntTemplateView& R, const MntTemplateView& M, const MntMovedTables& moved,
                  const MntMatchParams& params)
{
    return MatchMinutiae(R, M, moved, params, nullptr);
}

int MatchMinutiae(const MntTemplateView& R, const MntTemplateView& M, const MntMovedTables& moved,
                  const MntMatchParams& params, MntAgreement* pAgreement)
{
    const int nR = std::clamp(R.count, 0, MAX_N);
    const int nM = std::clamp(M.count, 0, MAX_N);
    if (nR < 3 || nM < 3 || moved.count != nM) return MATCH_TOO_FEW;
    const MntMatchTables& T = MatchTables();
    const int L = params.rotationLimit;
    const int w = (L > 0 && L < 180) ? 7 * L / 5 + 21 : MNT_TURN;

    // Reference minutiae by 16-pixel cell, each entered into its 3 x 3 cells
    // while the cell has room. A laid-over neighbour is tried only against
    // the minutiae of the cell it lands in, so each minutia notes which of
    // its 3 x 3 cells took it.
    struct RefEntry {
        int32_t row;
        int32_t col;
        int32_t dir;
        int32_t a;  // its tolerance ellipse
        int32_t b;
        int32_t c;
        int32_t cellRow;
        int32_t cellCol;
        uint32_t entered;  // bit (a + 1) * 3 + (b + 1): entered into cell (cellRow + a, cellCol + b)
    };
    constexpr uint32_t ENTERED_EVERYWHERE = 0x1FF;
    RefEntry refs[MAX_N];
    BYTE cellCount[GRID][GRID] = {};
    int64_t nSumRow = 0;
    int64_t nSumCol = 0;
    for (int i = 0; i < nR; ++i) {
        nSumRow += R.row[i];
        nSumCol += R.col[i];
        RefEntry& ref = refs[i];
        ref = { R.row[i], R.col[i], R.dir[i], T.A[R.dir[i]], T.B[R.dir[i]], T.C[R.dir[i]], R.row[i] >> 4, R.col[i] >> 4, 0 };
        for (int a = -1; a <= 1; ++a) {
            for (int b = -1; b <= 1; ++b) {
                const int cr = ref.cellRow + a;
                const int cc = ref.cellCol + b;
                if (cr < 0 || cr >= GRID || cc < 0 || cc >= GRID || cellCount[cr][cc] >= CELL_CAPACITY) continue;
                ++cellCount[cr][cc];
                ref.entered |= 1u << ((a + 1) * 3 + (b + 1));
            }
        }
    }
    // The wide look-ups read the ellipses and the grid's word field by field.
    WideRefs wideRefs;
    if (moved.localWide) {
        static_assert(sizeof wideRefs.a / sizeof wideRefs.a[0] >= MAX_N);
        std::memset(&wideRefs, 0, sizeof wideRefs);
        for (int m = 0; m < nR; ++m) {
            wideRefs.a[m] = refs[m].a;
            wideRefs.bAndC[m] = int32_t(uint32_t(uint16_t(refs[m].b)) | uint32_t(uint16_t(refs[m].c)) << 16);
            wideRefs.everywhere[m] = refs[m].entered == ENTERED_EVERYWHERE ? -1 : 0;
        }
    }
    const int64_t nMeanRow = nSumRow / nR;
    const int64_t nMeanCol = nSumCol / nR;

    // The neighbour counts, and for each minutia the others within reach
    // (itself first). Every pair is measured once; the entries are written
    // every time and kept by advancing, so there is no branch on the distance.
    int R70[MAX_N];
    int R90[MAX_N];
    BYTE nearRef[MAX_N][MAX_N + LOCAL_BLOCK];
    int nNearRef[MAX_N];
    if (!moved.localWide) {
        const BlockPositions positions(R, nR);
        for (int i = 0; i < nR; ++i) {
            int n70 = 0;
            int n90 = 0;
            int nReach = 0;
            for (int k0 = 0; k0 < nR; k0 += LOCAL_BLOCK) {
                const LaneShorts D = positions.SquaredDistances(k0, i);
                const uint32_t nPresent = positions.Present(k0);
                n70 += LANE_ORDER.count[LaneBits(D <= 4900) & nPresent];
                n90 += LANE_ORDER.count[LaneBits(D <= 8100) & nPresent];
                nReach += EnterBlock(LaneBits(D <= LOCAL_REACH_SQUARED) & nPresent, k0, nearRef[i] + nReach);
            }
            R70[i] = n70;
            R90[i] = n90;
            nNearRef[i] = nReach;
        }
    }
    int M70[MAX_N];
    for (int j = 0; j < nM; ++j) M70[j] = moved.near70Count[j] + 1;

    // Local structures: how many of j's neighbours land on reference
    // minutiae when j is laid onto i. Rather than laying every j onto every
    // i, each reference minutia m within reach of i is looked up in the
    // moved neighbours' index by where it lies in i's frame, and only the
    // neighbours found there are laid over and tried against the cell they
    // land in. A neighbour counts once however many minutiae take it.
    BYTE agree[MAX_N][MAX_N];  // every row written below
    const MntMovedNeighbour* const neighbours = moved.neighbours70.data();
    const MntLocalPoint* const localPoints = moved.localPoints.data();
    const IndexScan index{ moved.localDir.data(), moved.localOffsetRow.data(), moved.localOffsetCol.data(),
                           moved.localOwnerDir.data(), T.rotation };
    constexpr size_t MAX_NEIGHBOURS = size_t(MAX_N) * (MAX_N - 1);
    Mark taken[MAX_NEIGHBOURS];  // i + 1 once the neighbour has counted for i
    std::fill_n(taken, std::min(moved.neighbours70.size(), MAX_NEIGHBOURS), Mark{});

    // The index points that reference minutiae take, by their places in the
    // index: those of minutiae entered into all their cells gathered over
    // all the look-ups for a reference minutia i, and those of one look-up
    // of another minutia, which still need the cell test.
    constexpr int PICK_CAPACITY = 512;
    int pickedTaken[PICK_CAPACITY];
    int pickedInCell[PICK_CAPACITY];
    // The look-ups of a reference minutia and their blocks: a block's first
    // point (below 2^24: an index holds at most 2 x 25 x 126 x 125 points)
    // above its look-up (below 2^7; the last place is a crowded minutia's
    // own look-up).
    constexpr int LOOK_BITS = 7;
    constexpr int LOOK_MASK = (1 << LOOK_BITS) - 1;
    static_assert(LOOK_BITS == WIDE_LOOK_BITS);
    static_assert(MAX_N < LOOK_MASK + 1 && 2 * 25 * MAX_N * (MAX_N - 1) < (1 << (31 - LOOK_BITS)));
    constexpr int CELL_LOOK = MAX_N;
    constexpr int BLOCK_CAPACITY = 1024;
    constexpr int AT_ONCE = 8;  // blocks a look-up enters without a branch
    LookLanes looks[MAX_N];
    int lookEnd[MAX_N];
    WideLooks wideLooks;
    static_assert(CELL_LOOK < WIDE_LOOKS);
    int blocks[BLOCK_CAPACITY];
    const bool bAllTurns = w >= MNT_TURN;
    const WideIndex wideIndex{ moved.localDir.data(), moved.localOffsetRow.data(), moved.localOffsetCol.data(),
                               moved.localOwner.data(), moved.localNeighbour.data() };
    const WideFrame frame{ moved.localStart, LOCAL_ORIGIN, LOCAL_UNIT_SHIFT, moved.localShift, moved.localCells,
                           int(LOCAL_REACH_SQUARED) };
    WideTurns wideTurns;

    MntPairCandidate pairs[MAX_PAIRS];
    int nPairs = 0;
    int bestPartner[MAX_N];
    Mark count[MAX_N + 2] = {};  // padded to whole blocks of 16
    // With every turn allowed (as both exports ask) the window test drops
    // out of the innermost loop. The wide scan takes sixteen points a block.
    auto localStage = [&](auto allTurns, auto wide) {
        [[maybe_unused]] constexpr bool ALL_TURNS = decltype(allTurns)::value;
        constexpr bool WIDE = decltype(wide)::value;
        constexpr int WIDTH = WIDE ? WIDE_BLOCK : LOCAL_BLOCK;
        for (int i = 0; i < nR; ++i) {
            // The wide stage counts i's neighbours as it finds its look-ups.
            WideReach reach{};
            if constexpr (WIDE) {
                reach = WideLookUps(R.row, R.col, R.dir, wideRefs, nR, i, T, frame, wideLooks);
                R70[i] = reach.n70;
                R90[i] = reach.n90;
            }
            bestPartner[i] = -1;
            if (R90[i] <= 1) {
                std::memset(agree[i], 0, sizeof agree[i]);
                continue;
            }
            const int rowI = R.row[i];
            const int colI = R.col[i];
            const int dirI = R.dir[i];
            const int stamp = i + 1;
            if constexpr (WIDE) WideTurnsFor(T, dirI, M.dir, nM, w, wideTurns);
            // A neighbour taken for i counts once for its minutia, however
            // many reference minutiae take it; without a branch (whether it
            // has counted already is anyone's guess).
            // A pick is the point's place in the index, or in the wide
            // stage the neighbour's place and 2^16 x its minutia.
            auto neighbourOf = [&](int nPick) { return WIDE ? nPick & 0xFFFF : int(localPoints[nPick].neighbour); };
            auto take = [&](int nPick) {
                const int nNeighbour = neighbourOf(nPick);
                const int j = WIDE ? nPick >> 16 : int(localPoints[nPick].owner);
                const int bNew = int(int(taken[nNeighbour]) != stamp);
                taken[nNeighbour] = Mark(stamp);
                count[j] = Mark(int(count[j]) + bNew);
            };
            auto takeGathered = [&](int nTaken) {
                for (int x = 0; x < nTaken; ++x) take(pickedTaken[x]);
            };
            // A minutia entered into all its 3 x 3 cells lies in every cell
            // that a neighbour inside its ellipse can land in (the ellipse
            // reaches less than 16 pixels); one that is not takes only the
            // neighbours that land in a cell it was entered into.
            auto takeInCell = [&](const RefEntry& ref, int nInCell) {
                for (int x = 0; x < nInCell; ++x) {
                    const int nPick = pickedInCell[x];
                    const MntMovedNeighbour nb = neighbours[neighbourOf(nPick)];
                    int d = dirI - nb.ownerDir;
                    d += (d >> 31) & MNT_TURN;
                    // (rowI * 16384 + x) >> 14 is rowI + (x >> 14): the shift floors
                    const int rp = rowI + ((T.cosine[d] * nb.dRow + T.sine[d] * nb.dCol) >> 14);
                    const int cp = colI + ((T.cosine[d] * nb.dCol - T.sine[d] * nb.dRow) >> 14);
                    const unsigned a = unsigned((rp >> 4) - ref.cellRow + 1);
                    const unsigned b = unsigned((cp >> 4) - ref.cellCol + 1);
                    if (a <= 2 && b <= 2 && ((ref.entered >> (a * 3 + b)) & 1) != 0) take(nPick);
                }
            };
            int nTaken = 0;
            // The blocks of the look-ups of minutiae entered into all their
            // cells are gathered over all of i's look-ups and scanned in one
            // loop: how many blocks a look-up has is anyone's guess, and a
            // loop over each look-up's own would mispredict its end nearly
            // every time. A block is its first point and its look-up in one
            // word.
            const LaneShorts dirILanes = LaneShorts{} + int16_t(dirI);
            int nBlocks = 0;
            auto scanBlocks = [&]() {
                if constexpr (WIDE) {
                    for (int e = 0;;) {
                        nTaken = WideScan(wideIndex, wideTurns, blocks, e, nBlocks, wideLooks, pickedTaken, nTaken,
                                          PICK_CAPACITY);
                        if (e == nBlocks) break;
                        takeGathered(nTaken);
                        nTaken = 0;
                    }
                } else {
                    for (int e = 0; e < nBlocks; ++e) {
                        const int n0 = blocks[e] >> LOOK_BITS;
                        const int look = blocks[e] & LOOK_MASK;
                        const uint32_t nBits = TakenLanes<ALL_TURNS>(index, n0, looks[look], dirILanes, w);
                        nTaken += EnterBlock(nBits & LiveLanes(lookEnd[look] - n0), n0, pickedTaken + nTaken);
                        if (nTaken > PICK_CAPACITY - LOCAL_BLOCK) {
                            takeGathered(nTaken);
                            nTaken = 0;
                        }
                    }
                }
                nBlocks = 0;
            };
            // A look-up's blocks: the first eight entered whatever their
            // count, the rest (rarely any) one by one.
            auto enterBlocks = [&](int look, int nFrom, int nTo) {
                const Words first = Words{} + ((nFrom << LOOK_BITS) | look);
                constexpr int STEP = WIDTH << LOOK_BITS;
                StoreWords(blocks + nBlocks, first + Words{ 0, STEP, 2 * STEP, 3 * STEP });
                StoreWords(blocks + nBlocks + 4, first + Words{ 4 * STEP, 5 * STEP, 6 * STEP, 7 * STEP });
                nBlocks += std::min((nTo - nFrom + WIDTH - 1) / WIDTH, int(AT_ONCE));
                for (int n0 = nFrom + AT_ONCE * WIDTH; n0 < nTo; n0 += WIDTH) {
                    blocks[nBlocks++] = (n0 << LOOK_BITS) | look;
                    if (nBlocks == BLOCK_CAPACITY) scanBlocks();
                }
                if (nBlocks > BLOCK_CAPACITY - AT_ONCE) scanBlocks();
            };
            // The neighbours within DIR_TOLERANCE of the turn lie in the
            // five runs from the one of the turn less DIR_TOLERANCE.
            constexpr int RUNS_AFTER = 2 * DIR_TOLERANCE / MNT_LOCAL_TURN_CELL + 1;
            // A look-up of reference minutia m: in the index when its cell
            // lies there; gathered when the grid took m everywhere, and
            // otherwise scanned at once with the cell test (the wide stage
            // gathers its look-ups in lanes and only asks this of the others).
            auto lookUp = [&](int m, int nLooks) {
                const RefEntry& ref = refs[m];
                const LocalOffset at = ToLocal(T, dirI, ref.row - rowI, ref.col - colI);
                const int cr = LocalCell(at.row, moved.localShift);
                const int cc = LocalCell(at.col, moved.localShift);
                if (unsigned(cr) >= unsigned(moved.localCells) || unsigned(cc) >= unsigned(moved.localCells))
                    return nLooks;
                const int nTurn = WrapTurn(ref.dir - dirI);
                const int* const pStart =
                    moved.localStart + LocalIndexCell(moved.localCells, cr, cc, nTurn / MNT_LOCAL_TURN_CELL);
                const int nFrom = pStart[0];
                const int nTo = pStart[RUNS_AFTER];
                if constexpr (WIDE) {
                    // A run of blocks at a time, each run's picks given the
                    // cell test.
                    wideLooks.Set(CELL_LOOK, nTurn + DIR_TOLERANCE, ref.row - rowI, ref.col - colI, ref.a, ref.b,
                                  ref.c);
                    wideLooks.end[CELL_LOOK] = nTo;
                    constexpr int RUN = 32;
                    int cellBlocks[RUN];
                    for (int n0 = nFrom; n0 < nTo;) {
                        int nCellBlocks = 0;
                        for (; n0 < nTo && nCellBlocks < RUN; n0 += WIDTH)
                            cellBlocks[nCellBlocks++] = (n0 << LOOK_BITS) | CELL_LOOK;
                        for (int e = 0; e < nCellBlocks;) {
                            const int nInCell = WideScan(wideIndex, wideTurns, cellBlocks, e, nCellBlocks, wideLooks,
                                                         pickedInCell, 0, PICK_CAPACITY);
                            takeInCell(ref, nInCell);
                        }
                    }
                } else if (ref.entered == ENTERED_EVERYWHERE) {
                    const int look = nLooks++;
                    looks[look] = LookLanes(nTurn, ref.row - rowI, ref.col - colI, ref.a, ref.b, ref.c);
                    lookEnd[look] = nTo;
                    enterBlocks(look, nFrom, nTo);
                } else {
                    const LookLanes lanes(nTurn, ref.row - rowI, ref.col - colI, ref.a, ref.b, ref.c);
                    int nInCell = 0;
                    for (int n0 = nFrom;;) {
                        nInCell = ScanCell<ALL_TURNS>(index, lanes, dirILanes, w, n0, nTo, pickedInCell, nInCell,
                                                      PICK_CAPACITY);
                        takeInCell(ref, nInCell);
                        nInCell = 0;
                        if (n0 >= nTo) break;
                    }
                }
                return nLooks;
            };
            if constexpr (WIDE) {
                // The look-ups of the minutiae taken everywhere come in
                // lanes; those of the others one by one.
                for (int look = 0; look < reach.nLooks; ++look) {
                    const int* const pStart = moved.localStart + wideLooks.cell[look];
                    const int nFrom = pStart[0];
                    const int nTo = pStart[RUNS_AFTER];
                    wideLooks.end[look] = nTo;
                    enterBlocks(look, nFrom, nTo);
                }
                for (int h = 0; h < 2; ++h)
                    for (uint64_t bits = reach.crowded[h]; bits != 0; bits &= bits - 1)
                        lookUp(64 * h + std::countr_zero(bits), 0);
            } else {
                int nLooks = 0;
                for (int nNear = 0; nNear < nNearRef[i]; ++nNear) nLooks = lookUp(nearRef[i][nNear], nLooks);
            }
            scanBlocks();
            takeGathered(nTaken);
            // The counts go to the agreement row as they are, and only the
            // minutiae that counted any are offered.
            BestTwo best;
            std::memcpy(agree[i], count, sizeof agree[i]);
            if constexpr (WIDE) {
                const WideBest wideBest = WideBestTwo(reinterpret_cast<const BYTE*>(count), R70[i], M70, nM);
                best.nBest = wideBest.nBest;
                best.nBestIndex = wideBest.nBestIndex;
                best.nSecond = wideBest.nSecond;
                best.nSecondIndex = wideBest.nSecondIndex;
            } else {
                // Which counted, gathered first into two words, so that the
                // loops over them end twice for i rather than once for each
                // sixteen minutiae (where they end is anyone's guess).
                uint64_t counted[2] = {};
                for (int j0 = 0; j0 < nM; j0 += 16)
                    counted[j0 / 64] |= uint64_t(NonZeroBytes(reinterpret_cast<const BYTE*>(count) + j0)) << (j0 % 64);
                for (int h = 0; h < 2; ++h) {
                    for (uint64_t bits = counted[h]; bits != 0; bits &= bits - 1) {
                        const int j = 64 * h + std::countr_zero(bits);
                        best.OfferAscending(DivideByCounts(int(count[j]) * 12000, R70[i] + M70[j]), j);
                    }
                }
            }
            std::memset(count, 0, sizeof count);
            if (best.nBest > 0) {
                pairs[nPairs++] = { i, best.nBestIndex, best.nBest };
                bestPartner[i] = best.nBestIndex;
            }
            if (best.nSecond > 0) pairs[nPairs++] = { i, best.nSecondIndex, best.nSecond };
        }
    };
    // The wide scan tests the window itself.
    if (moved.localWide)
        localStage(std::true_type{}, std::true_type{});
    else if (bAllTurns)
        localStage(std::true_type{}, std::false_type{});
    else
        localStage(std::false_type{}, std::false_type{});
    if (pAgreement != nullptr)
        for (int i = 0; i < nR; ++i) std::copy_n(agree[i], nM, (*pAgreement)[i]);
    // The greedy pairing of the sorted pairs only decides whether the local
    // pairs are too weak, and nothing after depends on their order. Greedy
    // pairing in descending order takes at least half of what the best
    // one-to-one pairing takes, and any pairing (in list order, say) at most
    // that: so a pairing in list order reaching twice the bar settles it
    // without the sort (it nearly always does; the bar is low).
    const std::span<MntPairCandidate> localPairs(pairs, size_t(nPairs));
    const int64_t nLocalBar = int64_t(100) * (nR + nM);
    if (PairGreedily(localPairs, nullptr) < 2 * nLocalBar) {
        SortPairsDescending(localPairs);
        if (PairGreedily(localPairs, nullptr) < nLocalBar) return MATCH_WEAK_LOCAL;
    }

    // The best pairs vote for one rotation about the reference centroid and
    // one shift. Each pair's turn and the parts of its shift that do not
    // depend on the rotation tried are worked out once, and only the pairs
    // whose turn lies within 42 steps of the one tried are looked at: they
    // are laid out by turn, so that they are one or two runs.
    int turns[MAX_PAIRS];
    for (int n = 0; n < nPairs; ++n) turns[n] = WrapTurn(M.dir[pairs[n].moved] - R.dir[pairs[n].ref]);
    int firstTurn[MNT_TURN + 1];
    int byTurn[MAX_PAIRS];
    SortByDirection(turns, nPairs, firstTurn, byTurn);
    PairShifts shifts;
    for (int k = 0; k < nPairs; ++k) {
        const int p = pairs[byTurn[k]].ref;
        const int q = pairs[byTurn[k]].moved;
        shifts.Set(k, R.row[p] - nMeanRow, R.col[p] - nMeanCol, (nMeanRow - M.row[q]) * 16384,
                   (nMeanCol - M.col[q]) * 16384, p);
    }
    shifts.Pad(nPairs);
    const bool bNarrowShifts = NarrowPositions(R, nR) && NarrowPositions(M, nM);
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
        const int64_t tr = c * (R.row[i] - nMeanRow) + s * (R.col[i] - nMeanCol) + (nMeanRow - M.row[b]) * 16384;
        const int64_t tc = c * (R.col[i] - nMeanCol) - s * (R.row[i] - nMeanRow) + (nMeanCol - M.col[b]) * 16384;
        int nSupport = 0;
        ForDirectionsNear(firstTurn, 1, phi, 42, [&](int nFrom, int nTo) {
            nSupport += bNarrowShifts ? shifts.SupportNarrow(nFrom, nTo, int(c), int(s), tr, tc, i)
                                      : shifts.Support(nFrom, nTo, c, s, tr, tc, i);
        });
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

    // Pairing under the alignment: for each moved minutia only the
    // reference minutiae within 42 steps of its turned direction are
    // looked at, found through the reference sorted by direction.
    int dirR[MAX_N];
    for (int p = 0; p < nR; ++p) dirR[p] = WrapTurn(R.dir[p]);
    int firstDir[MNT_TURN + 1];
    int byDir[MAX_N];
    SortByDirection(dirR, nR, firstDir, byDir);
    nPairs = 0;
    for (int q = 0; q < nM; ++q) {
        BestTwo best;
        auto offer = [&](int p, int64_t D) {
            best.Offer(DivideByCounts((WEIGHT[32 * D / 2500] + 10 * agree[p][q]) * 1500, R70[p] + M70[q]), p);
        };
        if (moved.localWide) {
            // The wide lanes try every reference minutia and offer those
            // near enough (which order they are offered in changes nothing).
            int near[MAX_N + WIDE_BLOCK];
            int nearSquared[MAX_N + WIDE_BLOCK];
            const int nNear =
                WideNear(R.row, R.col, dirR, nR, dirS[q], 42, int(rowS[q]), int(colS[q]), 2500, near, nearSquared);
            for (int k = 0; k < nNear; ++k) offer(near[k], nearSquared[k]);
        } else {
            ForDirectionsNear(firstDir, 1, dirS[q], 42, [&](int nFrom, int nTo) {
                for (int k = nFrom; k < nTo; ++k) {
                    const int p = byDir[k];
                    const int64_t D = SquaredDistance(R.row[p], R.col[p], rowS[q], colS[q]);
                    if (D <= 2500) offer(p, D);
                }
            });
        }
        if (best.nBest > 0) pairs[nPairs++] = { best.nBestIndex, q, best.nBest };
        if (best.nSecond > 0) pairs[nPairs++] = { best.nSecondIndex, q, best.nSecond };
    }
    SortPairsDescending(std::span(pairs, size_t(nPairs)));
    int partner[MAX_N];
    for (int q = 0; q < nM; ++q) partner[q] = -1;
    const int64_t S2 = PairGreedily(std::span(pairs, size_t(nPairs)), partner);
    if (S2 / (nR + nM) < 200) return MATCH_WEAK_ALIGNED;

    // Each pair is weighed by how well its wider neighbourhood agrees. The
    // paired minutiae's offsets from their partners are summed over each
    // neighbourhood without a branch (which neighbours are paired is
    // anyone's guess): the unpaired ones add nothing.
    int64_t pairedRow[MAX_N];
    int64_t pairedCol[MAX_N];
    int paired[MAX_N];
    for (int r = 0; r < nM; ++r) {
        const int p = std::max(partner[r], 0);
        const int64_t nPaired = int64_t(partner[r] >= 0);
        pairedRow[r] = (rowS[r] - R.row[p]) * nPaired;
        pairedCol[r] = (colS[r] - R.col[p]) * nPaired;
        paired[r] = int(nPaired);
    }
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
            nDRow += pairedRow[r];
            nDCol += pairedCol[r];
            k += paired[r];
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
