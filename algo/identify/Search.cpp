// Search and its prefilter.
#include "Search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "FixedPoint.h"
#include "Matcher.h"

namespace {

constexpr int VOTE_COUNTERS = 2048;
// The vote turns the gallery by up to 56 steps either way, in bins of 16
// steps centred 8 steps apart from the lowest turn.
constexpr int MAX_ROTATION = 56;
constexpr int MAX_BINS = 7;
constexpr int BIN_CELLS = 256;

PrefilterTrig BuildPrefilterTrig()
{
    PrefilterTrig table{};
    for (int k = 0; k <= 252; ++k) {
        // The angle is worked out in single precision with pi as 3.1416.
        const float fAngle = static_cast<float>(k) * 3.1416f / 252.0f;
        table.sine[k] = static_cast<int16_t>(std::sin(static_cast<double>(fAngle)) * 1024.0);
        table.cosine[k] = static_cast<int16_t>(std::cos(static_cast<double>(fAngle)) * 1024.0);
    }
    return table;
}

// Shell sort, largest key first; an element moves in front of another only
// when its key is strictly greater.
template <typename T, typename KeyOf>
void ShellSortDescending(std::span<T> items, KeyOf keyOf)
{
    const size_t n = items.size();
    if (n < 2) return;
    size_t nGap = (n + 1) / 2;
    for (;;) {
        for (size_t i = nGap; i < n; ++i) {
            const T item = items[i];
            size_t j = i;
            while (j >= nGap && keyOf(items[j - nGap]) < keyOf(item)) {
                items[j] = items[j - nGap];
                j -= nGap;
            }
            items[j] = item;
        }
        if (nGap == 1) break;
        nGap = (nGap + 1) / 2;
    }
}

bool ReadTemplate(const BYTE* pTemplate, MntTemplateView& view)
{
    if (pTemplate == nullptr) {
        view.count = 0;
        return false;
    }
    return ReadMntTemplate(std::span<const BYTE>(pTemplate, MNT_RECORD_SIZE), false, view);
}

int PrefilterVotes(const MntTemplateView& probe, const MntTemplateView& gallery, const PrefilterParams& params,
                   PrefilterPeak& peak);

// The number of rotation bins for a rotation limit of 0..56.
int PrefilterBins(int L)
{
    int nBins = 0;
    while (nBins < MAX_BINS && 16 * nBins + 8 < 2 * L) ++nBins;
    return nBins;
}

// The sine and cosine x 1024 of a bin's centre angle.
void BinTurn(int nBin, int L, int& nSine, int& nCosine)
{
    const PrefilterTrig& trig = PrefilterTrigTable();
    const int alpha = Wrap504(16 * nBin + 8 - L);
    nSine = alpha >= MNT_HALF_TURN ? -trig.sine[alpha - MNT_HALF_TURN] : trig.sine[alpha];
    nCosine = alpha >= MNT_HALF_TURN ? -trig.cosine[alpha - MNT_HALF_TURN] : trig.cosine[alpha];
}

// The score 0..255 of a peak.
int PeakScore(const PrefilterPeak& peak, int nProbeCount, int nGalleryCount)
{
    const int m = std::min(nProbeCount, nGalleryCount);
    return std::min(peak.votes, m) * 255 / m;
}

// The probe is the moved side of every comparison, so its tables are built
// once for the search.
int MatchAt(const BYTE* pTemplate, const MntTemplateView& probe, const MntMovedTables& probeTables)
{
    MntTemplateView gallery;
    if (!ReadTemplate(pTemplate, gallery) || !MntTemplateIsPlausible(gallery)) return 0;
    return MatchMinutiae(gallery, probe, probeTables, MntMatchParams{ 0, 0, 180 });
}

}  // namespace

const PrefilterTrig& PrefilterTrigTable()
{
    static const PrefilterTrig s_table = BuildPrefilterTrig();
    return s_table;
}

int PrefilterPairFeatures(const MntTemplateView& probe, const MntTemplateView& gallery, const PrefilterParams& params,
                          PrefilterPeak& peak)
{
    return PrefilterVotes(probe, gallery, params, peak);
}

namespace {

int PrefilterVotes(const MntTemplateView& probe, const MntTemplateView& gallery, const PrefilterParams& params,
                   PrefilterPeak& peak)
{
    if (probe.count <= 0 || gallery.count <= 0) {
        peak = PrefilterPeak{ 1024, 1 };
        return 1;
    }
    std::array<int32_t, VOTE_COUNTERS> votes{};
    // A limit of 0 or below takes no vote; held at 0, 2L cannot overflow.
    const int L = std::clamp(params.rotationLimit, 0, MAX_ROTATION);
    const int64_t nRowLimit = std::min(params.rowLimit, 250);
    const int64_t nColLimit = std::min(params.colLimit, 250);
    const int64_t xLo = (250 - nColLimit) * 1024;
    const int64_t xHi = (250 + nColLimit) * 1024;
    const int64_t yLo = (250 - nRowLimit) * 1024;
    const int64_t yHi = (250 + nRowLimit) * 1024;

    // Every gallery minutia turned once by each bin's centre angle: the
    // pairs then only subtract the probe minutia's position.
    const int nCount = std::min(gallery.count, MNT_RECORD_MINUTIAE);
    const int nBins = PrefilterBins(L);
    int64_t turnedX[MAX_BINS][MNT_RECORD_MINUTIAE];
    int64_t turnedY[MAX_BINS][MNT_RECORD_MINUTIAE];
    for (int nBin = 0; nBin < nBins; ++nBin) {
        int nSine = 0;
        int nCosine = 0;
        BinTurn(nBin, L, nSine, nCosine);
        const int64_t s = nSine;
        const int64_t k = nCosine;
        for (int g = 0; g < nCount; ++g) {
            turnedX[nBin][g] = k * gallery.col[g] - s * gallery.row[g];
            turnedY[nBin][g] = s * gallery.col[g] + k * gallery.row[g];
        }
    }
    // Directions read from a record lie in 0..503, so the difference wraps
    // with one addition or subtraction.
    auto inTurn = [](const MntTemplateView& t, int n) {
        for (int i = 0; i < n; ++i)
            if (t.dir[i] < 0 || t.dir[i] >= MNT_TURN) return false;
        return true;
    };
    const bool bWrapped = inTurn(probe, std::min(probe.count, MNT_RECORD_MINUTIAE)) && inTurn(gallery, nCount);
    // Votes that fall outside the limits go to a counter past the bins, so
    // that a vote takes no branch. The peak is the first counter with the
    // most votes, looked for once the votes are in.
    constexpr size_t OUTSIDE = VOTE_COUNTERS - 1;
    static_assert(MAX_BINS * 256 <= OUTSIDE);
    const uint64_t xSpan = xHi > xLo ? uint64_t(xHi - xLo) : 0;  // limits below 0 take no vote
    const uint64_t ySpan = yHi > yLo ? uint64_t(yHi - yLo) : 0;
    auto voteAt = [&](int nBin, int64_t x, int64_t y) {
        const bool bInside = (uint64_t(x - xLo) < xSpan) & (uint64_t(y - yLo) < ySpan);
        const size_t nCell = size_t(nBin * 256 + ((x >> 15) & 15) * 16 + ((y >> 15) & 15));
        ++votes[bInside ? nCell : OUTSIDE];
    };
    auto findPeak = [&] {
        // The most votes first, in a pass the vectoriser takes, then the
        // first counter holding them.
        const int nCells = nBins * 256;
        int nPeakVotes = 0;
        for (int n = 0; n < nCells; ++n) nPeakVotes = std::max(nPeakVotes, votes[size_t(n)]);
        int nPeak = 0;
        if (nPeakVotes > 0)
            while (votes[size_t(nPeak)] != nPeakVotes) ++nPeak;
        peak = PrefilterPeak{ nPeak, nPeakVotes };
        return PeakScore(peak, probe.count, gallery.count);
    };
    auto vote = [&](int d, int g, int64_t px, int64_t py) {
        const int b = d / 16;
        for (int nBin = std::max(b - 1, 0); nBin <= b + 1 && nBin < nBins; ++nBin)
            voteAt(nBin, turnedX[nBin][g] - px, turnedY[nBin][g] - py);
    };
    for (int p = 0; p < probe.count; ++p) {
        const int64_t px = (int64_t(probe.col[p]) - 256) * 1024;
        const int64_t py = (int64_t(probe.row[p]) - 256) * 1024;
        for (int g = 0; g < nCount; ++g) {
            if (gallery.row[g] == 0) continue;
            int d = probe.dir[p] - gallery.dir[g] + L;
            if (bWrapped) {
                if (d < 0) d += MNT_TURN;
                if (d >= MNT_TURN) d -= MNT_TURN;
            } else {
                d = Wrap504(int64_t(probe.dir[p]) - gallery.dir[g] + L);
            }
            if (d >= 2 * L) continue;
            vote(d, g, px, py);
        }
    }
    return findPeak();
}

}  // namespace

namespace {

// One axis of the fast vote. A vote's cell and whether the limits take it
// depend on x = turned gallery column - (probe column - 256) x 1024 only
// through floor(x / 1024) (the limits and the cell edges are whole multiples
// of 1024), which is A - probe column with A = (turned >> 10) + 256. The
// table holds, for every difference the pairs can reach, the cell's part
// (its column x 16, or its row) or OUTSIDE_PART when the limits exclude it.
// A turned position beyond what any probe minutia can bring inside is held
// at the nearest such one, which keeps it outside and the table short.
//
// The counters of bin b start at (b + 1) x 256: a run of probe minutiae
// votes in the bins one below and one above its own, and the bins -1 and
// nBins .. nBins + 1 it may reach are dummies whose table starts are the
// tables' own, where every part is outside (the index is at most the probe
// spread, below the limits). A vote outside the limits lands OUTSIDE_PART
// or more past its bin's start, beyond every bin that is read; those cells
// are never read, and being unsigned they may wrap.
constexpr int OUTSIDE_PART = (MAX_BINS + 1) * BIN_CELLS;
constexpr int VOTE_CELLS = (MAX_BINS + 2) * BIN_CELLS + 2 * OUTSIDE_PART + 8;

struct PrefilterAxis {
    int nLowest = 0;   // of A
    int nHighest = 0;  // of A
    int nProbeHighest = 0;
    std::vector<uint16_t> parts;

    // A limit of 0 or below takes no vote, as an empty range.
    void Build(int nLimit, int nProbeLowest, int nProbeHighestIn, int nPartScale)
    {
        const int nLimitHeld = std::clamp(nLimit, 0, 250);
        const int nLow = 250 - nLimitHeld;
        const int nHigh = 250 + nLimitHeld;
        nProbeHighest = nProbeHighestIn;
        nLowest = nLow - 1 + nProbeLowest;
        nHighest = nHigh + nProbeHighest;
        parts.resize(size_t(nHighest - nLowest + nProbeHighest - nProbeLowest + 1));
        for (size_t i = 0; i < parts.size(); ++i) {
            const int q = int(i) + nLowest - nProbeHighest;  // floor(x / 1024)
            parts[i] = uint16_t(q >= nLow && q < nHigh ? ((q >> 5) & 15) * nPartScale : OUTSIDE_PART);
        }
    }
    // The table index of a pair is A held to nLowest .. nHighest, less
    // nLowest, plus the probe position's key.
    int Key(int nProbe) const { return nProbeHighest - nProbe; }
};

// The first of the cells with the most votes, the cells left at 0. The
// counts (at most 126 x 126) are read as signed 16-bit lanes; a multiple of
// 32 cells.
PrefilterPeak TakePeak(uint16_t* cells, int nCells)
{
    using Lanes = int16_t __attribute__((vector_size(16)));
    constexpr int LANES = 8;
    auto load = [&](int n) {
        Lanes v;
        std::memcpy(&v, cells + n, sizeof v);
        return v;
    };
    Lanes most = {};
    for (int n = 0; n < nCells; n += 4 * LANES) {
        const Lanes a = load(n);
        const Lanes b = load(n + LANES);
        const Lanes c = load(n + 2 * LANES);
        const Lanes d = load(n + 3 * LANES);
        const Lanes ab = a > b ? a : b;
        const Lanes cd = c > d ? c : d;
        const Lanes abcd = ab > cd ? ab : cd;
        most = abcd > most ? abcd : most;
    }
    int nPeakVotes = 0;
    for (int l = 0; l < LANES; ++l) nPeakVotes = std::max<int>(nPeakVotes, most[l]);
    int nPeak = 0;
    if (nPeakVotes > 0) {
        const Lanes peakLanes = Lanes{} + int16_t(nPeakVotes);
        for (;; nPeak += LANES) {
            const Lanes same = load(nPeak) == peakLanes;
            uint64_t halves[2];
            std::memcpy(halves, &same, sizeof halves);
            if ((halves[0] | halves[1]) != 0) break;
        }
        while (cells[nPeak] != nPeakVotes) ++nPeak;
    }
    const Lanes zero = {};
    for (int n = 0; n < nCells; n += LANES) std::memcpy(cells + n, &zero, sizeof zero);
    return PrefilterPeak{ nPeak, nPeakVotes };
}

int16_t I16At(std::span<const BYTE, MNT_RECORD_SIZE> record, size_t at)
{
    return static_cast<int16_t>(record[at] | (record[at + 1] << 8));
}

}  // namespace

struct CPrefilterProbe::State {
    int nProbeCount = 0;
    int L = 0;
    int nBins = 0;
    int sine[MAX_BINS] = {};
    int cosine[MAX_BINS] = {};
    // min(16 j, 2L): the edges of the runs of d = pdir - gdir + L that the
    // bins take, bin b the run from edge b - 1 to edge b + 2.
    int edge[MAX_BINS + 2] = {};
    // The probe's minutiae in direction order, each entered at its direction
    // and one turn below and above, so that the minutiae within L steps of
    // any direction form one run; first[v + MAX_ROTATION] is the first entry
    // at or above v.
    int dir[3 * MNT_RECORD_MINUTIAE] = {};
    int colKey[3 * MNT_RECORD_MINUTIAE] = {};
    int rowKey[3 * MNT_RECORD_MINUTIAE] = {};
    int first[MNT_TURN + 2 * MAX_ROTATION + 1] = {};
    PrefilterAxis col;
    PrefilterAxis row;
    // The gallery record at hand: its minutiae off row 0 (the positions
    // padded to whole vectors), and each one's table starts per bin.
    static constexpr int PADDED = (MNT_RECORD_MINUTIAE + 3) / 4 * 4;
    int galleryDir[MNT_RECORD_MINUTIAE] = {};
    int galleryRow[PADDED] = {};
    int galleryCol[PADDED] = {};
    // Bin b at b + 1; the dummies stay at the tables' starts.
    const uint16_t* colPart[MAX_BINS + 3][MNT_RECORD_MINUTIAE] = {};
    const uint16_t* rowPart[MAX_BINS + 3][MNT_RECORD_MINUTIAE] = {};
    // A cell takes at most one vote per pair of minutiae, at most 126 x 126
    // in all, so 16 bits hold it. The cells read are left at 0 after each
    // record.
    std::array<uint16_t, VOTE_CELLS> votes{};
};

CPrefilterProbe::CPrefilterProbe(const MntTemplateView& probe, const PrefilterParams& params)
    : m_pState(std::make_unique<State>())
{
    State& st = *m_pState;
    const int nCount = std::clamp(probe.count, 0, MNT_RECORD_MINUTIAE);
    st.nProbeCount = probe.count;
    st.L = std::clamp(params.rotationLimit, 0, MAX_ROTATION);
    st.nBins = PrefilterBins(st.L);
    for (int nBin = 0; nBin < st.nBins; ++nBin) BinTurn(nBin, st.L, st.sine[nBin], st.cosine[nBin]);
    for (int j = 0; j < MAX_BINS + 2; ++j) st.edge[j] = std::min(16 * j, 2 * st.L);

    // Positions come from a record, so they are 16-bit; held there, the
    // tables stay bounded for any view.
    int colOf[MNT_RECORD_MINUTIAE];
    int rowOf[MNT_RECORD_MINUTIAE];
    int order[MNT_RECORD_MINUTIAE];
    int nColLowest = 0;
    int nColHighest = 0;
    int nRowLowest = 0;
    int nRowHighest = 0;
    for (int p = 0; p < nCount; ++p) {
        colOf[p] = std::clamp(probe.col[p], INT16_MIN, INT16_MAX);
        rowOf[p] = std::clamp(probe.row[p], INT16_MIN, INT16_MAX);
        nColLowest = p == 0 ? colOf[p] : std::min(nColLowest, colOf[p]);
        nColHighest = p == 0 ? colOf[p] : std::max(nColHighest, colOf[p]);
        nRowLowest = p == 0 ? rowOf[p] : std::min(nRowLowest, rowOf[p]);
        nRowHighest = p == 0 ? rowOf[p] : std::max(nRowHighest, rowOf[p]);
        order[p] = p;
    }
    st.col.Build(params.colLimit, nColLowest, nColHighest, 16);
    st.row.Build(params.rowLimit, nRowLowest, nRowHighest, 1);
    for (int b = 0; b < MAX_BINS + 3; ++b) {
        std::fill_n(st.colPart[b], MNT_RECORD_MINUTIAE, st.col.parts.data());
        std::fill_n(st.rowPart[b], MNT_RECORD_MINUTIAE, st.row.parts.data());
    }

    auto dirOf = [&](int p) { return Wrap504(probe.dir[p]); };
    std::sort(order, order + nCount, [&](int a, int b) { return dirOf(a) < dirOf(b); });
    int n = 0;
    for (const int nShift : { -MNT_TURN, 0, MNT_TURN }) {
        for (int k = 0; k < nCount; ++k) {
            const int p = order[k];
            st.dir[n] = dirOf(p) + nShift;
            st.colKey[n] = st.col.Key(colOf[p]);
            st.rowKey[n] = st.row.Key(rowOf[p]);
            ++n;
        }
    }
    int k = 0;
    for (int v = -MAX_ROTATION; v <= MNT_TURN + MAX_ROTATION; ++v) {
        while (k < n && st.dir[k] < v) ++k;
        st.first[v + MAX_ROTATION] = k;
    }
}

CPrefilterProbe::~CPrefilterProbe() = default;

int CPrefilterProbe::Votes(const BYTE* pRecord, PrefilterPeak& peak, int& nCount)
{
    State& st = *m_pState;
    nCount = 0;
    if (pRecord == nullptr) {
        peak = PrefilterPeak{ 1024, 1 };
        return 1;
    }
    // The record read as ReadMntTemplate reads it, without the qualities.
    const std::span<const BYTE, MNT_RECORD_SIZE> record(pRecord, MNT_RECORD_SIZE);
    // A count beyond the record's is refused, as an empty template.
    nCount = I16At(record, MNT_COUNT_OFFSET);
    if (nCount < 0 || nCount > MNT_RECORD_MINUTIAE) nCount = 0;
    if (st.nProbeCount <= 0 || nCount == 0) {
        peak = PrefilterPeak{ 1024, 1 };
        return 1;
    }
    int nUsed = 0;
    for (int g = 0; g < nCount; ++g) {
        const size_t at = MNT_ENTRIES_OFFSET + MNT_ENTRY_SIZE * size_t(g);
        const int nRow = I16At(record, at);
        if (nRow == 0) continue;  // takes no part in the vote
        const int nDir = I16At(record, at + 4);
        st.galleryRow[nUsed] = nRow;
        st.galleryCol[nUsed] = I16At(record, at + 2);
        st.galleryDir[nUsed] = nDir >= 0 && nDir < MNT_TURN ? nDir : Wrap504(nDir);
        ++nUsed;
    }
    // Turned in 32 bits: |sine|, |cosine| <= 1024 and 16-bit positions give
    // at most 2 x 2^10 x 2^15 = 2^26. Four minutiae at a time in the
    // compiler's generic vectors; the lanes past the last minutia turn
    // stale positions and are not read.
    using Int4 = int32_t __attribute__((vector_size(16)));
    auto load = [](const int* p) {
        Int4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    // The table start of A = (turned >> 10) + 256, held to the axis's bounds.
    auto base = [](Int4 turned, int nLowest, int nHighest) {
        const Int4 lowest = Int4{} + nLowest;
        const Int4 highest = Int4{} + nHighest;
        Int4 a = turned >> 10;  // floors
        a = a < lowest ? lowest : a;
        a = a > highest ? highest : a;
        return a - lowest;
    };
    const uint16_t* const colParts = st.col.parts.data();
    const uint16_t* const rowParts = st.row.parts.data();
    int colBases[State::PADDED];
    int rowBases[State::PADDED];
    for (int nBin = 0; nBin < st.nBins; ++nBin) {
        const Int4 s = Int4{} + st.sine[nBin];
        const Int4 c = Int4{} + st.cosine[nBin];
        for (int g = 0; g < nUsed; g += 4) {
            const Int4 col = load(st.galleryCol + g);
            const Int4 row = load(st.galleryRow + g);
            const Int4 colBase = base(c * col - s * row, st.col.nLowest - 256, st.col.nHighest - 256);
            const Int4 rowBase = base(s * col + c * row, st.row.nLowest - 256, st.row.nHighest - 256);
            std::memcpy(colBases + g, &colBase, sizeof colBase);
            std::memcpy(rowBases + g, &rowBase, sizeof rowBase);
        }
        for (int g = 0; g < nUsed; ++g) {
            st.colPart[nBin + 1][g] = colParts + colBases[g];
            st.rowPart[nBin + 1][g] = rowParts + rowBases[g];
        }
    }
    // The probe minutiae with d = pdir - gdir + L from 16 j to 16 j + 15
    // (held below 2L) vote in the bins j - 1 to j + 1, so each such run is
    // gone through once for its three bins.
    if (st.nBins > 0) {
        for (int g = 0; g < nUsed; ++g) {
            const int* const first = st.first + MAX_ROTATION + st.galleryDir[g] - st.L;  // at d = 0
            int nFrom = first[0];
            for (int j = 0; j <= st.nBins; ++j) {
                const int nTo = first[st.edge[j + 1]];
                if (nTo == nFrom) continue;
                const uint16_t* const pCol0 = st.colPart[j][g];  // bin j - 1
                const uint16_t* const pCol1 = st.colPart[j + 1][g];
                const uint16_t* const pCol2 = st.colPart[j + 2][g];
                const uint16_t* const pRow0 = st.rowPart[j][g];
                const uint16_t* const pRow1 = st.rowPart[j + 1][g];
                const uint16_t* const pRow2 = st.rowPart[j + 2][g];
                uint16_t* const pVotes = st.votes.data() + j * BIN_CELLS;  // bin j - 1
                for (int k = nFrom; k < nTo; ++k) {
                    const int c = st.colKey[k];
                    const int r = st.rowKey[k];
                    ++pVotes[size_t(pCol0[c]) + pRow0[r]];
                    ++pVotes[BIN_CELLS + size_t(pCol1[c]) + pRow1[r]];
                    ++pVotes[2 * BIN_CELLS + size_t(pCol2[c]) + pRow2[r]];
                }
                nFrom = nTo;
            }
        }
    }
    peak = TakePeak(st.votes.data() + BIN_CELLS, st.nBins * BIN_CELLS);
    return PeakScore(peak, st.nProbeCount, nCount);
}

std::vector<int> PrefilterRank(std::span<const PrefilterEntry> entries, int nProbeCount, int* pPassPercent)
{
    const int T = static_cast<int>(entries.size());
    std::vector<int> scores(entries.size());
    int histogram[256] = {};
    for (size_t e = 0; e < entries.size(); ++e) {
        const int a = std::min(nProbeCount, entries[e].count & 0xFF);
        const int v = entries[e].votes;
        scores[e] = (v > a || a <= 0) ? 255 : v * 255 / a;
        ++histogram[scores[e]];
    }
    // Thresholds that let about 30 %, 10 %, 5 % and 3 % through; a tie at
    // the threshold lets the whole tie through.
    static constexpr int FRACTIONS[4] = { 30, 10, 5, 3 };
    int thresholds[4];
    for (int f = 0; f < 4; ++f) {
        const int t = (FRACTIONS[f] * T + 50) / 100;
        thresholds[f] = 255;
        int nAbove = 0;
        for (int s = 255; s >= 0; --s) {
            if (nAbove >= 2 && nAbove + histogram[s] > t) {
                thresholds[f] = s + 1;
                break;
            }
            nAbove += histogram[s];
        }
    }
    // Each entry carries one template, so the 30 % threshold applies.
    std::vector<int> order(entries.size());
    int nPassed = 0;
    for (size_t e = 0; e < entries.size(); ++e) {
        const int nKey = scores[e] >= thresholds[0] ? std::max(scores[e], 1) : 0;
        if (nKey > 0) ++nPassed;
        order[e] = static_cast<int>(e) * 256 + nKey;
    }
    ShellSortDescending(std::span<int>(order), [](int n) { return n & 0xFF; });
    for (int& n : order) n = (n & 0xFF) == 0 ? -1 : n >> 8;
    if (pPassPercent != nullptr) *pPassPercent = T > 0 ? nPassed * 100 / T : 0;
    return order;
}

int SearchTemplates(std::span<const BYTE* const> templates, const BYTE* pProbe)
{
    const int nCount = static_cast<int>(templates.size());
    if (nCount < 1 || nCount > SEARCH_MAX_TEMPLATES || pProbe == nullptr) return -1;
    MntTemplateView probe;
    // A refused probe matches nothing.
    if (!ReadTemplate(pProbe, probe) || !MntTemplateIsPlausible(probe)) return -1;
    const auto probeTables = std::make_unique<MntMovedTables>();
    PrepareMovedTemplate(probe, *probeTables, MntLocalIndex::Fine);

    if (nCount <= SEARCH_DIRECT_LIMIT) {
        for (int i = 0; i < nCount; ++i)
            if (MatchAt(templates[size_t(i)], probe, *probeTables) >= MATCH_THRESHOLD) return i;
        return -1;
    }

    // Every stored template is read through its own pointer, so a gallery
    // need not lie in one block.
    std::vector<PrefilterEntry> entries(static_cast<size_t>(nCount));
    CPrefilterProbe prefilter(probe, PrefilterParams{});
    for (int i = 0; i < nCount; ++i) {
        PrefilterPeak peak;
        int nGalleryCount = 0;
        prefilter.Votes(templates[size_t(i)], peak, nGalleryCount);
        entries[size_t(i)] = PrefilterEntry{ peak.votes, nGalleryCount };
    }
    const std::vector<int> order = PrefilterRank(entries, probe.count, nullptr);
    for (int nIndex : order) {
        if (nIndex < 0) continue;
        if (MatchAt(templates[size_t(nIndex)], probe, *probeTables) >= MATCH_THRESHOLD) return nIndex;
    }
    return -1;
}
