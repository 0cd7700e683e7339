// The minutiae matcher: a similarity score of 0 or more for two templates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "TemplateRecords.h"

struct MntMatchParams {
    int reserved = 0;
    int compact = 0;         // non-zero: both templates are compact records
    int rotationLimit = 180; // degrees; 180 tries every rotation
};

// Scores that end a comparison early.
constexpr int MATCH_TOO_FEW = 0;          // fewer than 3 minutiae, or no alignment found support
constexpr int MATCH_WEAK_LOCAL = 100;     // the local pairs are too weak
constexpr int MATCH_WEAK_ALIGNED = 180;   // the pairs under the alignment are too weak
constexpr int MATCH_FEW_STRONG = 200;     // fewer than 3 strong final pairs

constexpr int MATCH_THRESHOLD = 1200;

// What the matcher works out from the moved template alone: its neighbour
// lists, each minutia's neighbours as offsets and relative directions, and
// an index of those neighbours by where they lie in their minutia's own
// frame. A search builds them once for its probe instead of once per
// candidate.
struct MntMovedNeighbour {
    int16_t dRow;  // within 70 pixels
    int16_t dCol;
    int16_t relativeDir;
    int16_t ownerDir;
    int16_t owner;  // the minutia whose neighbour this is
};
// The index of the neighbours by their place in their minutia's frame:
// square cells, each neighbour entered into the cells around its own that
// come within 16 pixels of it, so that one cell holds all that can lie
// within 16 pixels of a point in it; within a cell, runs by relative
// direction in steps of 12.
// The runs of the first two steps are entered again after the last, and
// those of the last two before the first, so that the directions near any
// direction form one run of five, across the wrap too.
// Coarse cells (16 pixels, each neighbour entered into the 3 x 3 around its
// own) are quick to build, for a single comparison; fine cells (8 pixels,
// up to 5 x 5 less the corners beyond 16 pixels) hold fewer points to scan
// per look-up but take over twice as many entries, which pays where the
// index is built once for many comparisons (a search's probe).
enum class MntLocalIndex { Coarse, Fine };
constexpr int MNT_LOCAL_TURN_CELL = 12;
constexpr int MNT_LOCAL_TURN_WRAP = 2;
// How far a neighbour's relative direction may lie from a look-up's turn,
// either way: the runs entered again beyond the wrap.
constexpr int MNT_LOCAL_DIR_TOLERANCE = MNT_LOCAL_TURN_WRAP * MNT_LOCAL_TURN_CELL;
constexpr int MNT_LOCAL_TURN_CELLS = 504 / MNT_LOCAL_TURN_CELL + 2 * MNT_LOCAL_TURN_WRAP;
constexpr int MNT_LOCAL_MAX_CELLS = 22;  // along each side, for the fine cells
constexpr int MNT_LOCAL_MAX_INDEX_CELLS = MNT_LOCAL_MAX_CELLS * MNT_LOCAL_MAX_CELLS * MNT_LOCAL_TURN_CELLS;
// A neighbour entered into the index: what the comparison needs to lay it
// over (its relative direction, its offset from its minutia and that
// minutia's direction) and to count it (its place in the moved template's
// neighbour list and its minutia). Where it lies in its minutia's frame
// only decides the cells it is entered into.
struct MntLocalPoint {
    int16_t dir;
    int16_t dRow;
    int16_t dCol;
    int16_t ownerDir;
    uint16_t neighbour;
    uint16_t owner;
    int16_t unused[2];  // a point is a whole 16 bytes, stored in one step
};
// Room for a table that every comparison rebuilds: it only grows, and what
// it holds is left as it was (every element in use is written), so that a
// rebuild neither allocates nor clears once the room is large enough.
template <typename T>
class CTableRoom
{
public:
    T* data() { return m_p.get(); }
    const T* data() const { return m_p.get(); }
    size_t size() const { return m_nSize; }
    // The elements in use become n, their values unspecified.
    void Resize(size_t n)
    {
        if (n > m_nCapacity) {
            m_p = std::make_unique_for_overwrite<T[]>(n);
            m_nCapacity = n;
        }
        m_nSize = n;
    }
private:
    std::unique_ptr<T[]> m_p;
    size_t m_nSize = 0;
    size_t m_nCapacity = 0;
};
struct MntMovedTables {
    int count = 0;  // the moved template's count held to 0..126
    BYTE near70Count[MNT_RECORD_MINUTIAE];  // neighbours within 70 pixels
    BYTE near70Index[MNT_RECORD_MINUTIAE][MNT_RECORD_MINUTIAE];
    BYTE near90Count[MNT_RECORD_MINUTIAE];  // and within 90, both lists in ascending order
    BYTE near90Index[MNT_RECORD_MINUTIAE][MNT_RECORD_MINUTIAE];
    CTableRoom<MntMovedNeighbour> neighbours70;  // minutia by minutia, each in list order
    int localShift = 0;  // a cell's side, 1 << localShift in 1/64 pixel
    int localCells = 0;  // cells along each side
    int localStart[MNT_LOCAL_MAX_INDEX_CELLS + 1];  // the first localCells^2 * MNT_LOCAL_TURN_CELLS + 1 in use
    // The fields of the index's points that the scan reads, cell by cell,
    // field by field, and a block of zeros after the last.
    CTableRoom<int16_t> localDir;
    CTableRoom<int16_t> localOffsetRow;
    CTableRoom<int16_t> localOffsetCol;
    CTableRoom<int16_t> localOwnerDir;  // for the baseline scan
    CTableRoom<int16_t> localOwner;     // or the point's minutia, for the wide one,
    CTableRoom<int16_t> localNeighbour;  // and its place in the neighbour list
    bool localWide = false;             // which of the two the scan reads
    // Working room while the index is built: each neighbour's point (and
    // its copy beyond the wrap) by direction run, with the first place
    // (row * localCells + column) of the square of places around its own
    // that may come within 16 pixels of it and, for the fine index, which
    // of them do (bit a * side + b for the place a rows and b columns on).
    struct Centre {
        MntLocalPoint point;
        int cell;
        uint32_t cells;
    };
    CTableRoom<Centre> localCentre;
    // The index's points whole, cell by cell: what the scan takes is
    // counted from here.
    CTableRoom<MntLocalPoint> localPoints;
    // Each run's start in each place, run by run (the first localCells^2
    // of each row in use).
    int localRunStart[MNT_LOCAL_TURN_CELLS][MNT_LOCAL_MAX_CELLS * MNT_LOCAL_MAX_CELLS];
};
// Which scan of the index the tables are laid out for: the widest this
// processor runs, or the baseline one, which every processor runs (and to
// which the tests hold the wide one).
enum class MntLocalScan { Widest, Baseline };
void PrepareMovedTemplate(const MntTemplateView& moved, MntMovedTables& tables,
                          MntLocalIndex index = MntLocalIndex::Coarse, MntLocalScan scan = MntLocalScan::Widest);

// How crowded a template is, in the matcher's terms: the ordered pairs of
// its minutiae within 90 pixels of each other (a look-up's reach is 87), and
// the most points one look-up of its coarse index scans (five runs of one
// place), were it the moved template. Up to MNT_LOOK_UP_LIMIT the latter is
// that figure or a bound on it that no look-up exceeds; beyond, only the
// fact counts.
struct MntCrowding {
    int nearPairs = 0;
    int largestLookUp = 0;
};
MntCrowding MeasureCrowding(const MntTemplateView& t);
// The same from the tables of a coarse index, exact.
MntCrowding MeasureCrowding(const MntMovedTables& tables);
// A real extraction spreads its minutiae along ridges: over every template
// of the FVC2002 sets and of the ten-print card's rolled prints (3412 with
// the benchmarks' cuts and moved copies) the most pairs within 90 pixels
// are under 1700 and the largest look-up 99. Templates packed far beyond
// that (minutiae piled onto a few places, or a lattice repeating one
// neighbourhood) are none a print gives, and each look-up of theirs would
// scan thousands of points: such a template is refused, a comparison with
// it giving 0. The local stage then tests at most (4000 + 126) x 256 points
// (look-ups of the reference, points each in the moved template's index),
// whatever the templates hold.
constexpr int MNT_NEAR_PAIRS_LIMIT = 4000;
constexpr int MNT_LOOK_UP_LIMIT = 256;
bool MntCrowdingIsPlausible(const MntCrowding& crowding);
bool MntTemplateIsPlausible(const MntTemplateView& t);

// The reference template builds the grid and the neighbour counts; the moved
// one is turned and shifted onto it. The templates are compared as they are:
// refusing them is up to the caller that read them.
int MatchMinutiae(const MntTemplateView& reference, const MntTemplateView& moved, const MntMatchParams& params);
// The same with the moved template's tables already built from it.
int MatchMinutiae(const MntTemplateView& reference, const MntTemplateView& moved, const MntMovedTables& tables,
                  const MntMatchParams& params);
// The local stage's counts: agree[i][j], how many of moved minutia j's
// neighbours land on reference minutiae when j is laid onto reference
// minutia i. Filled by the comparison below when it gets that far (past
// the early exits for too few minutiae).
using MntAgreement = BYTE[MNT_RECORD_MINUTIAE][MNT_RECORD_MINUTIAE];
int MatchMinutiae(const MntTemplateView& reference, const MntTemplateView& moved, const MntMovedTables& tables,
                  const MntMatchParams& params, MntAgreement* pAgreement);
// Two records read and compared; 0 when either is refused (ReadMntTemplate,
// MntTemplateIsPlausible).
int MatchMinutiae(std::span<const BYTE> reference, std::span<const BYTE> moved, const MntMatchParams& params);

struct MntPairCandidate {
    int ref = 0;
    int moved = 0;
    int score = 0;
};
// Shell sort, highest score first; an entry moves in front of another only
// when its score is strictly greater.
void SortPairsDescending(std::span<MntPairCandidate> pairs);

// The matcher's fixed tables (504 entries each).
struct MntMatchTables {
    int16_t sine[504];
    int16_t cosine[504];
    int16_t A[504];
    int16_t B[504];
    int16_t C[504];
    // The turn by k as two pairs for a multiply-and-add of an offset (row,
    // column): (cosine, sine) and (-sine, cosine), each pair a 32-bit word
    // with its first element in the low half.
    uint32_t rotation[504][2];
};
const MntMatchTables& MatchTables();
// The score mapping of the final step, from the mean pair score.
int MapMatchScore(int64_t nMean, int nStrong);
