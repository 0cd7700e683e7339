// Search and its prefilter.
#include "Search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "FixedPoint.h"
#include "Matcher.h"

namespace {

constexpr int VOTE_COUNTERS = 2048;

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

// The probe's minutiae in direction order, each entered at its direction
// and one turn below and above, so that the minutiae within L steps of any
// direction form one run; first[v + MAX_ROTATION] is the first entry at or
// above v. Built once for a search.
constexpr int MAX_ROTATION = 56;
struct ProbeByDirection {
    bool bUsable = false;  // every direction lies within the turn
    int dir[3 * MNT_RECORD_MINUTIAE] = {};
    int64_t px[3 * MNT_RECORD_MINUTIAE] = {};
    int64_t py[3 * MNT_RECORD_MINUTIAE] = {};
    int first[MNT_TURN + 2 * MAX_ROTATION + 1] = {};
};

void SortProbe(const MntTemplateView& probe, ProbeByDirection& sorted)
{
    const int nCount = std::min(probe.count, MNT_RECORD_MINUTIAE);
    sorted.bUsable = nCount == probe.count;
    int order[MNT_RECORD_MINUTIAE];
    for (int p = 0; p < nCount; ++p) {
        order[p] = p;
        if (probe.dir[p] < 0 || probe.dir[p] >= MNT_TURN) sorted.bUsable = false;
    }
    if (!sorted.bUsable) return;
    std::sort(order, order + nCount, [&](int a, int b) { return probe.dir[a] < probe.dir[b]; });
    int n = 0;
    for (const int nShift : { -MNT_TURN, 0, MNT_TURN }) {
        for (int k = 0; k < nCount; ++k) {
            const int p = order[k];
            sorted.dir[n] = probe.dir[p] + nShift;
            sorted.px[n] = (int64_t(probe.col[p]) - 256) * 1024;
            sorted.py[n] = (int64_t(probe.row[p]) - 256) * 1024;
            ++n;
        }
    }
    int k = 0;
    for (int v = -MAX_ROTATION; v <= MNT_TURN + MAX_ROTATION; ++v) {
        while (k < n && sorted.dir[k] < v) ++k;
        sorted.first[v + MAX_ROTATION] = k;
    }
}

int PrefilterVotes(const MntTemplateView& probe, const ProbeByDirection* pSorted, const MntTemplateView& gallery,
                   const PrefilterParams& params, PrefilterPeak& peak);

// The probe is the moved side of every comparison, so its tables are built
// once for the search.
int MatchAt(const BYTE* pTemplate, const MntTemplateView& probe, const MntMovedTables& probeTables)
{
    MntTemplateView gallery;
    if (!ReadTemplate(pTemplate, gallery)) return 0;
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
    return PrefilterVotes(probe, nullptr, gallery, params, peak);
}

namespace {

int PrefilterVotes(const MntTemplateView& probe, const ProbeByDirection* pSorted, const MntTemplateView& gallery,
                   const PrefilterParams& params, PrefilterPeak& peak)
{
    if (probe.count <= 0 || gallery.count <= 0) {
        peak = PrefilterPeak{ 1024, 1 };
        return 1;
    }
    std::array<int32_t, VOTE_COUNTERS> votes{};
    const PrefilterTrig& trig = PrefilterTrigTable();
    const int L = std::min(params.rotationLimit, 56);
    const int64_t nRowLimit = std::min(params.rowLimit, 250);
    const int64_t nColLimit = std::min(params.colLimit, 250);
    const int64_t xLo = (250 - nColLimit) * 1024;
    const int64_t xHi = (250 + nColLimit) * 1024;
    const int64_t yLo = (250 - nRowLimit) * 1024;
    const int64_t yHi = (250 + nRowLimit) * 1024;

    // Every gallery minutia turned once by each bin's centre angle: the
    // pairs then only subtract the probe minutia's position.
    constexpr int MAX_BINS = 7;
    const int nCount = std::min(gallery.count, MNT_RECORD_MINUTIAE);
    int nBins = 0;
    while (nBins < MAX_BINS && 16 * nBins + 8 < 2 * L) ++nBins;
    int64_t turnedX[MAX_BINS][MNT_RECORD_MINUTIAE];
    int64_t turnedY[MAX_BINS][MNT_RECORD_MINUTIAE];
    for (int nBin = 0; nBin < nBins; ++nBin) {
        const int alpha = Wrap504(16 * nBin + 8 - L);
        const int64_t s = alpha >= 252 ? -trig.sine[alpha - 252] : trig.sine[alpha];
        const int64_t k = alpha >= 252 ? -trig.cosine[alpha - 252] : trig.cosine[alpha];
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
        const int m = std::min(probe.count, gallery.count);
        return std::min(peak.votes, m) * 255 / m;
    };
    auto vote = [&](int d, int g, int64_t px, int64_t py) {
        const int b = d / 16;
        for (int nBin = std::max(b - 1, 0); nBin <= b + 1 && nBin < nBins; ++nBin)
            voteAt(nBin, turnedX[nBin][g] - px, turnedY[nBin][g] - py);
    };
    if (pSorted != nullptr && pSorted->bUsable && bWrapped && L > 0) {
        // Only the probe minutiae within L steps below to L above each
        // gallery minutia's direction can vote: d = pdir - gdir + L in
        // 0..2L - 1. A bin takes the votes of d / 16 within one of it,
        // d from 16 (bin - 1) to 16 (bin + 2) - 1, and those are one run of
        // the sorted entries, so each bin goes through its own run.
        const int* const first = pSorted->first + MAX_ROTATION;
        for (int g = 0; g < nCount; ++g) {
            if (gallery.row[g] == 0) continue;
            const int nLow = gallery.dir[g] - L;  // the direction of d = 0
            for (int nBin = 0; nBin < nBins; ++nBin) {
                const int nFrom = first[nLow + std::max(16 * nBin - 16, 0)];
                const int nTo = first[nLow + std::min(16 * nBin + 32, 2 * L)];
                const int64_t tx = turnedX[nBin][g];
                const int64_t ty = turnedY[nBin][g];
                for (int k = nFrom; k < nTo; ++k) voteAt(nBin, tx - pSorted->px[k], ty - pSorted->py[k]);
            }
        }
        return findPeak();
    }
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
    ReadTemplate(pProbe, probe);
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
    const PrefilterParams params;
    const auto sorted = std::make_unique<ProbeByDirection>();
    SortProbe(probe, *sorted);
    for (int i = 0; i < nCount; ++i) {
        MntTemplateView gallery;
        ReadTemplate(templates[size_t(i)], gallery);
        PrefilterPeak peak;
        PrefilterVotes(probe, sorted.get(), gallery, params, peak);
        entries[size_t(i)] = PrefilterEntry{ peak.votes, gallery.count };
    }
    const std::vector<int> order = PrefilterRank(entries, probe.count, nullptr);
    for (int nIndex : order) {
        if (nIndex < 0) continue;
        if (MatchAt(templates[size_t(nIndex)], probe, *probeTables) >= MATCH_THRESHOLD) return nIndex;
    }
    return -1;
}
