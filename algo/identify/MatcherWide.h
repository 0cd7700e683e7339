// The matcher's local stage and aligned pairing in wider lanes, for
// processors with the 512-bit extensions' word, mask, compress and permute
// instructions: the moved template's index laid out and scanned sixteen
// points at a time, a reference minutia's look-ups and best pairs sixteen
// minutiae at a time, and the pairing's candidates likewise. Each gives
// exactly what the baseline steps give: the same integer arithmetic (or a
// quotient settled by its remainder), only wider; the tests hold the two
// to each other.
#pragma once

#include <cstddef>
#include <cstdint>

struct MntMatchTables;
struct MntLocalPoint;

// Whether this processor (and its system) can run the wide steps.
bool WideScanAvailable();

// Points a wide scan may read past its last: the index's fields are padded
// with this many zeros.
constexpr int WIDE_BLOCK = 16;

// The fields of the index's points that the wide scan reads, field by field.
struct WideIndex {
    const int16_t* dir;
    const int16_t* offsetRow;
    const int16_t* offsetCol;
    const int16_t* owner;      // the point's minutia in the moved template
    const int16_t* neighbour;  // its place in the moved template's neighbour list
};
// The same fields laid out from the points whole, sixteen at a time (the
// last block from whatever follows the points, into the padding).
struct WideFields {
    int16_t* dir;
    int16_t* offsetRow;
    int16_t* offsetCol;
    int16_t* owner;
    int16_t* neighbour;
};
void WideSplit(const MntLocalPoint* points, size_t cPoints, const WideFields& fields);

// The look-ups of a reference minutia i, field by field: what each lays the
// index's points against (as the baseline's lanes, one value each), the
// reference minutia m seen from i, and where in the index it reads. Room is
// left past the last look-up for whole blocks of sixteen, and one more
// place past those (CELL_LOOK) for a crowded minutia's own look-up.
constexpr int WIDE_LOOKS = 128 + WIDE_BLOCK;
// The lanes' values come in pairs of 16-bit words, side by side, so that
// the look-ups enter two at once.
struct WideLooks {
    // m's direction less i's (0..503) plus the direction tolerance, and
    // m's offset from i (within 87 pixels): row,
    alignas(64) int16_t turnAndRow[2 * WIDE_LOOKS];
    alignas(64) int16_t colAndA[2 * WIDE_LOOKS];  // column, and m's tolerance ellipse
    alignas(64) int16_t bAndC[2 * WIDE_LOOKS];
    alignas(64) int32_t cell[WIDE_LOOKS];  // its first cell's place in the index's starts
    alignas(64) int32_t end[WIDE_LOOKS];   // the end of its points
    void Set(int look, int nTurnAbove, int nRow, int nCol, int nA, int nB, int nC)
    {
        turnAndRow[2 * look] = int16_t(nTurnAbove);
        turnAndRow[2 * look + 1] = int16_t(nRow);
        colAndA[2 * look] = int16_t(nCol);
        colAndA[2 * look + 1] = int16_t(nA);
        bAndC[2 * look] = int16_t(nB);
        bAndC[2 * look + 1] = int16_t(nC);
    }
};

// The reference template as the look-ups read it: each minutia's tolerance
// ellipse and whether the grid took it into all of its 3 x 3 cells, by its
// place (zeros after the last).
struct WideRefs {
    alignas(64) int32_t a[128];
    alignas(64) int32_t bAndC[128];       // b in the low 16 bits, c in the high
    alignas(64) int32_t everywhere[128];  // -1 or 0
};
// How the index's local frames are laid out.
struct WideFrame {
    const int* start;  // each cell's first point
    int origin;        // added to a local offset (1/64 pixel) before its cell is taken
    int unitShift;     // Q14 products to 1/64 pixel
    int cellShift;     // 1/64 pixel to cells
    int cells;         // cells along each side
    int reachSquared;  // how far from i a minutia can take a neighbour
};
// For reference minutia i: its neighbour counts within 70 and 90 pixels
// (itself too), the look-ups of the minutiae within reach whose cells lie
// in the index (entered at looks, in the order of the minutiae), and which
// of those the grid did not take everywhere (bit m), which are left to the
// cell test.
struct WideReach {
    int n70;
    int n90;
    int nLooks;
    uint64_t crowded[2];
};
WideReach WideLookUps(const int* row, const int* col, const int* dir, const WideRefs& refs, int nR, int i,
                      const MntMatchTables& tables, const WideFrame& frame, WideLooks& looks);

// The turn of each moved minutia onto reference minutia i, as the Q14
// cosine and sine, by the minutia's place (up to 128).
// With a window w below a whole turn, which minutiae turn by at most w
// either way (-1 words), as the baseline's window test.
struct WideTurns {
    alignas(64) int16_t cosine[128];
    alignas(64) int16_t sine[128];
    alignas(64) int16_t allowed[128];
    bool bHigh;    // whether any place is 64 or beyond
    bool bWindow;  // whether allowed is in use
};
void WideTurnsFor(const MntMatchTables& tables, int nDirI, const int* movedDir, int nMoved, int w, WideTurns& turns);

// Scans the blocks from e on (each word a block's first point above its
// look-up's place in looks, WIDE_LOOK_BITS below), entering each point taken
// at picked + nPicked, as its neighbour's place and 2^16 x its minutia,
// while there is room for a whole block more below nRoom. Returns the new
// count and leaves e where it stopped.
constexpr int WIDE_LOOK_BITS = 7;
int WideScan(const WideIndex& index, const WideTurns& turns, const int* blocks, int& e, int nBlocks,
             const WideLooks& looks, int* picked, int nPicked, int nRoom);

// The best and the second-best pair score of a reference minutia i, as the
// baseline offers them in ascending order: count[j] x 12000 / (nCountsI +
// counts[j]), floored, over the moved minutiae j; the highest scores, equal
// ones going to the lower place, and none of score 0 (index -1).
struct WideBest {
    int nBest;
    int nBestIndex;
    int nSecond;
    int nSecondIndex;
};
WideBest WideBestTwo(const uint8_t* count, int nCountsI, const int* counts, int nMoved);

// The reference minutiae p (of nR, positions and directions 0..503 by
// place) whose direction lies within nTurns of nDir either way and whose
// position lies within sqrt(nSquared) pixels of (nRow, nCol), nSquared at
// most 2500: their places and squared distances entered at pPlace and
// pSquared (room for 128 + 16), in ascending order; returns how many.
int WideNear(const int* row, const int* col, const int* dir, int nR, int nDir, int nTurns, int nRow, int nCol,
             int nSquared, int* pPlace, int* pSquared);
