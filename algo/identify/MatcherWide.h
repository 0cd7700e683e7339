// The matcher's scan of the moved template's neighbour index sixteen points
// at a time, for processors with the 512-bit extensions' word, mask and
// permute instructions (on 256-bit registers). It gives exactly what the
// baseline scan gives: the same integer steps, only wider.
#pragma once

#include <cstdint>

struct MntMatchTables;

// Whether this processor (and its system) can run the wide scan.
bool WideScanAvailable();

// Points a wide scan may read past its last: the index's fields are padded
// with this many zeros.
constexpr int WIDE_BLOCK = 16;

// The fields of the index's points that the wide scan reads, field by field.
struct WideIndex {
    const int16_t* dir;
    const int16_t* offsetRow;
    const int16_t* offsetCol;
    const int16_t* owner;  // the point's minutia in the moved template
};

// What a look-up lays the index's points against (as the baseline's
// lanes, one value each): reference minutia m seen from reference minutia i.
struct WideLook {
    int16_t turnAbove;  // m's direction less i's (0..503), plus the direction tolerance
    int16_t dRow;       // m's offset from i, within 87 pixels
    int16_t dCol;
    int16_t a;          // m's tolerance ellipse
    int16_t b;
    int16_t c;
};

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
// look-up's place in looks, LOOK_BITS below), entering the places of the
// points taken at picked + nPicked while there is room for a whole block
// more below nRoom. Returns the new count and leaves e where it stopped.
constexpr int WIDE_LOOK_BITS = 7;
int WideScan(const WideIndex& index, const WideTurns& turns, const int* blocks, int& e, int nBlocks,
             const WideLook* looks, const int* lookEnd, int* picked, int nPicked, int nRoom);

// The best and the second-best pair score of a reference minutia i, as the
// baseline offers them in ascending order: count[j] x 12000 / (nCountsI +
// counts[j]) over the moved minutiae j, each division as up[divisor] x
// numerator / 2^32; the highest scores, equal ones going to the lower place,
// and none of score 0 (index -1).
struct WideBest {
    int nBest;
    int nBestIndex;
    int nSecond;
    int nSecondIndex;
};
WideBest WideBestTwo(const uint8_t* count, const uint32_t* up, int nCountsI, const int* counts, int nMoved);
