// The matcher's wide steps. Each function carries its target instructions,
// so the file builds with the baseline flags and is only called where they
// run (elsewhere it builds the stand-ins at its end, which nothing calls).
#include "MatcherWide.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <type_traits>

#include "FixedPoint.h"
#include "Matcher.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

// The compiler's own intrinsics start some results from an undefined
// register by design (the lanes are all written), which its flow analysis
// then reports as used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))

bool WideScanAvailable()
{
    // The runtime's test also asks the system whether it keeps the
    // registers across switches.
    static const bool s_bAvailable =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return s_bAvailable;
}

namespace {

// The first n of sixteen lanes.
__mmask16 FirstLanes(int n) { return n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1); }

// The turn from direction b to direction a (both 0..503), as 0..503.
WIDE_TARGET inline __m512i TurnBetween(__m512i a, __m512i b)
{
    const __m512i turn = _mm512_sub_epi32(a, b);
    return _mm512_mask_add_epi32(turn, _mm512_cmplt_epi32_mask(turn, _mm512_setzero_si512()), turn,
                                 _mm512_set1_epi32(MNT_TURN));
}

// The squared length of each offset, each part held to nHeld pixels first
// (which keeps the squares within 32 bits and every distance asked about).
WIDE_TARGET inline __m512i HeldSquares(__m512i dRow, __m512i dCol, int nHeld)
{
    const __m512i held = _mm512_set1_epi32(nHeld);
    const __m512i row = _mm512_min_epi32(_mm512_abs_epi32(dRow), held);
    const __m512i col = _mm512_min_epi32(_mm512_abs_epi32(dCol), held);
    return _mm512_add_epi32(_mm512_mullo_epi32(row, row), _mm512_mullo_epi32(col, col));
}

}  // namespace

WIDE_TARGET void WideTurnsFor(const MntMatchTables& tables, int nDirI, const int* movedDir, int nMoved, int w,
                              WideTurns& turns)
{
    // Each place's pair (cosine, sine) of its turn gathered from the
    // matcher's turning pairs, sixteen places at a time; the places beyond
    // the template that share their block get some turn, and those of later
    // blocks are left as they are: no point names them, and a point's lane
    // only reads its own place.
    const __m512i dirI = _mm512_set1_epi32(nDirI);
    turns.bWindow = w < MNT_TURN;
    for (int j = 0; j < nMoved; j += 16) {
        const __mmask16 present = FirstLanes(nMoved - j);
        const __m512i t = TurnBetween(dirI, _mm512_maskz_loadu_epi32(present, movedDir + j));
        const __m512i pairs = _mm512_i32gather_epi32(t, tables.rotation, 8);
        _mm256_store_si256(reinterpret_cast<__m256i*>(turns.cosine + j), _mm512_cvtepi32_epi16(pairs));
        _mm256_store_si256(reinterpret_cast<__m256i*>(turns.sine + j),
                           _mm512_cvtepi32_epi16(_mm512_srai_epi32(pairs, 16)));
        if (turns.bWindow) {
            const __mmask16 inside = _mm512_cmple_epi32_mask(t, _mm512_set1_epi32(w)) |
                                     _mm512_cmpge_epi32_mask(t, _mm512_set1_epi32(MNT_TURN - w));
            _mm256_store_si256(reinterpret_cast<__m256i*>(turns.allowed + j), _mm256_movm_epi16(inside));
        }
    }
    turns.bHigh = nMoved > 64;
}

namespace {

WIDE_TARGET inline __m512i LoadTable(const int16_t* p) { return _mm512_load_si512(p); }
WIDE_TARGET inline __m256i LoadLanes(const int16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// A word of each lane's table entry by its place: the first 64 places from
// (low0, low1), the rest from (high0, high1).
template <bool HIGH>
WIDE_TARGET inline __m256i ByPlace(__m256i place, __m512i low0, __m512i low1, __m512i high0, __m512i high1)
{
    const __m512i index = _mm512_castsi256_si512(place);
    const __m256i low = _mm512_castsi512_si256(_mm512_permutex2var_epi16(low0, index, low1));
    if constexpr (!HIGH) return low;
    const __m256i high = _mm512_castsi512_si256(_mm512_permutex2var_epi16(high0, index, high1));
    return _mm256_mask_blend_epi16(_mm256_test_epi16_mask(place, _mm256_set1_epi16(64)), low, high);
}

// The offsets (as pairs row, column, unpacked) turned by the pairs (first,
// second) and floored, as the baseline's lanes do.
WIDE_TARGET inline __m256i Turned(__m256i offsetLow, __m256i offsetHigh, __m256i first, __m256i second)
{
    const __m256i low = _mm256_madd_epi16(offsetLow, _mm256_unpacklo_epi16(first, second));
    const __m256i high = _mm256_madd_epi16(offsetHigh, _mm256_unpackhi_epi16(first, second));
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 14), _mm256_srai_epi32(high, 14));
}

template <bool HIGH, bool WINDOW>
WIDE_TARGET int Scan(const WideIndex& s, const WideTurns& turns, const int* blocks, int& e, int nBlocks,
                     const WideLooks& q, int* picked, int nPicked, int nRoom)
{
    const __m512i cos0 = LoadTable(turns.cosine);
    const __m512i cos1 = LoadTable(turns.cosine + 32);
    const __m512i cos2 = LoadTable(turns.cosine + 64);
    const __m512i cos3 = LoadTable(turns.cosine + 96);
    const __m512i sin0 = LoadTable(turns.sine);
    const __m512i sin1 = LoadTable(turns.sine + 32);
    const __m512i sin2 = LoadTable(turns.sine + 64);
    const __m512i sin3 = LoadTable(turns.sine + 96);
    const __m512i allowed0 = LoadTable(turns.allowed);
    const __m512i allowed1 = LoadTable(turns.allowed + 32);
    const __m512i allowed2 = LoadTable(turns.allowed + 64);
    const __m512i allowed3 = LoadTable(turns.allowed + 96);
    constexpr int LOOK_MASK = (1 << WIDE_LOOK_BITS) - 1;
    int n = e;
    for (; n < nBlocks && nPicked <= nRoom - WIDE_BLOCK; ++n) {
        const int n0 = blocks[n] >> WIDE_LOOK_BITS;
        const int look = blocks[n] & LOOK_MASK;
        // A point's relative direction within the tolerance of the turn,
        // as the baseline tests it: unsigned, from the turn plus tolerance.
        __mmask16 keep =
            _mm256_cmple_epu16_mask(_mm256_sub_epi16(_mm256_set1_epi16(q.turnAndRow[2 * look]), LoadLanes(s.dir + n0)),
                                    _mm256_set1_epi16(2 * MNT_LOCAL_DIR_TOLERANCE));
        const __m256i place = LoadLanes(s.owner + n0);
        if constexpr (WINDOW)
            keep &= _mm256_movepi16_mask(ByPlace<HIGH>(place, allowed0, allowed1, allowed2, allowed3));
        const __m256i c = ByPlace<HIGH>(place, cos0, cos1, cos2, cos3);
        const __m256i sn = ByPlace<HIGH>(place, sin0, sin1, sin2, sin3);
        const __m256i offsetRow = LoadLanes(s.offsetRow + n0);
        const __m256i offsetCol = LoadLanes(s.offsetCol + n0);
        // The unpacking works within each 128-bit half and the packing
        // undoes it, so the lanes come back in order.
        const __m256i offsetLow = _mm256_unpacklo_epi16(offsetRow, offsetCol);
        const __m256i offsetHigh = _mm256_unpackhi_epi16(offsetRow, offsetCol);
        const __m256i minusSine = _mm256_sub_epi16(_mm256_setzero_si256(), sn);
        const __m256i dr =
            _mm256_sub_epi16(_mm256_set1_epi16(q.turnAndRow[2 * look + 1]), Turned(offsetLow, offsetHigh, c, sn));
        const __m256i dc =
            _mm256_sub_epi16(_mm256_set1_epi16(q.colAndA[2 * look]), Turned(offsetLow, offsetHigh, minusSine, c));
        const __m256i u = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_set1_epi16(q.colAndA[2 * look + 1]), dr),
                                           _mm256_mullo_epi16(_mm256_set1_epi16(q.bAndC[2 * look]), dc));
        const __m256i v = _mm256_mullo_epi16(_mm256_set1_epi16(q.bAndC[2 * look + 1]), dc);
        // The ellipse's value is never negative; held to 16 bits, one
        // beyond 8192 stays beyond it.
        const __m256i value =
            _mm256_packs_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(dr, dc), _mm256_unpacklo_epi16(u, v)),
                               _mm256_madd_epi16(_mm256_unpackhi_epi16(dr, dc), _mm256_unpackhi_epi16(u, v)));
        const int nLeft = q.end[look] - n0;
        const __mmask16 live = FirstLanes(nLeft);
        const __mmask16 taken = keep & live & _mm256_cmple_epi16_mask(value, _mm256_set1_epi16(8192));
        const __m512i point = _mm512_or_si512(_mm512_cvtepu16_epi32(LoadLanes(s.neighbour + n0)),
                                              _mm512_slli_epi32(_mm512_cvtepu16_epi32(place), 16));
        _mm512_storeu_si512(picked + nPicked, _mm512_maskz_compress_epi32(taken, point));
        nPicked += std::popcount(unsigned(taken));
    }
    e = n;
    return nPicked;
}

// The lanes k of low and high as pairs of words, side by side.
WIDE_TARGET inline void StorePairs(int16_t* p, __mmask16 k, __m512i low, __m512i high)
{
    const __m512i pairs =
        _mm512_or_si512(_mm512_and_si512(low, _mm512_set1_epi32(0xFFFF)), _mm512_slli_epi32(high, 16));
    _mm512_storeu_si512(p, _mm512_maskz_compress_epi32(k, pairs));
}

WIDE_TARGET inline void StoreLanes(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The words that four fields of eight points take from two registers of
// four points: lanes 8k..8k+7 take field f_k of each point.
WIDE_TARGET inline __m512i FieldWords(int f0, int f1, int f2, int f3)
{
    alignas(64) int16_t index[32];
    const int f[4] = { f0, f1, f2, f3 };
    for (int k = 0; k < 32; ++k) index[k] = int16_t((k % 8) * 8 + f[k / 8]);
    return _mm512_load_si512(index);
}

}  // namespace

int WideScan(const WideIndex& index, const WideTurns& turns, const int* blocks, int& e, int nBlocks,
             const WideLooks& looks, int* picked, int nPicked, int nRoom)
{
    auto scan = [&](auto high, auto window) {
        return Scan<decltype(high)::value, decltype(window)::value>(index, turns, blocks, e, nBlocks, looks, picked,
                                                                    nPicked, nRoom);
    };
    if (turns.bWindow)
        return turns.bHigh ? scan(std::true_type{}, std::true_type{}) : scan(std::false_type{}, std::true_type{});
    return turns.bHigh ? scan(std::true_type{}, std::false_type{}) : scan(std::false_type{}, std::false_type{});
}

WIDE_TARGET void WideSplit(const MntLocalPoint* points, size_t cPoints, const WideFields& fields)
{
    static_assert(sizeof(MntLocalPoint) == 16 && offsetof(MntLocalPoint, dir) == 0 &&
                  offsetof(MntLocalPoint, dRow) == 2 && offsetof(MntLocalPoint, dCol) == 4 &&
                  offsetof(MntLocalPoint, neighbour) == 8 && offsetof(MntLocalPoint, owner) == 10);
    // Four fields of eight points from two registers of four points each
    // (eight words a point): direction, row, column and owner, eight lanes
    // each; then the neighbour alone.
    const __m512i fourFields = FieldWords(0, 1, 2, 5);
    const __m512i neighbourField = FieldWords(4, 4, 4, 4);
    // The first eight lanes of each of two registers side by side, for two
    // fields at once.
    const __m512i lowHalves = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i highHalves = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const int16_t* const pWords = reinterpret_cast<const int16_t*>(points);
    for (size_t n = 0; n < cPoints; n += 16) {
        const int16_t* const p = pWords + 8 * n;
        const __m512i a = _mm512_loadu_si512(p);
        const __m512i b = _mm512_loadu_si512(p + 32);
        const __m512i c = _mm512_loadu_si512(p + 64);
        const __m512i d = _mm512_loadu_si512(p + 96);
        const __m512i first = _mm512_permutex2var_epi16(a, fourFields, b);
        const __m512i second = _mm512_permutex2var_epi16(c, fourFields, d);
        const __m512i dirRow = _mm512_permutex2var_epi64(first, lowHalves, second);
        const __m512i colOwner = _mm512_permutex2var_epi64(first, highHalves, second);
        StoreLanes(fields.dir + n, _mm512_castsi512_si256(dirRow));
        StoreLanes(fields.offsetRow + n, _mm512_extracti64x4_epi64(dirRow, 1));
        StoreLanes(fields.offsetCol + n, _mm512_castsi512_si256(colOwner));
        StoreLanes(fields.owner + n, _mm512_extracti64x4_epi64(colOwner, 1));
        const __m512i neighbours = _mm512_permutex2var_epi64(_mm512_permutex2var_epi16(a, neighbourField, b), lowHalves,
                                                             _mm512_permutex2var_epi16(c, neighbourField, d));
        StoreLanes(fields.neighbour + n, _mm512_castsi512_si256(neighbours));
    }
    for (int16_t* const pField : { fields.dir, fields.offsetRow, fields.offsetCol, fields.owner, fields.neighbour })
        std::fill_n(pField + cPoints, WIDE_BLOCK, 0);
}

WIDE_TARGET WideReach WideLookUps(const int* row, const int* col, const int* dir, const WideRefs& refs, int nR, int i,
                                  const MntMatchTables& tables, const WideFrame& frame, WideLooks& looks)
{
    WideReach reach{ 0, 0, 0, { 0, 0 } };
    const int nDirI = dir[i];
    const __m512i rowI = _mm512_set1_epi32(row[i]);
    const __m512i colI = _mm512_set1_epi32(col[i]);
    const __m512i dirI = _mm512_set1_epi32(nDirI);
    const __m512i cosine = _mm512_set1_epi32(tables.cosine[nDirI]);
    const __m512i sine = _mm512_set1_epi32(tables.sine[nDirI]);
    const __m512i origin = _mm512_set1_epi32(frame.origin);
    const __m512i cells = _mm512_set1_epi32(frame.cells);
    for (int m0 = 0; m0 < nR; m0 += 16) {
        const __mmask16 present = FirstLanes(nR - m0);
        const __m512i dRow = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(present, row + m0), rowI);
        const __m512i dCol = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(present, col + m0), colI);
        // The squared distance with each offset held to 127 pixels, as the
        // baseline's lists take it (every limit lies within 90).
        const __m512i D = HeldSquares(dRow, dCol, 127);
        reach.n70 += std::popcount(unsigned(_mm512_mask_cmple_epi32_mask(present, D, _mm512_set1_epi32(4900))));
        reach.n90 += std::popcount(unsigned(_mm512_mask_cmple_epi32_mask(present, D, _mm512_set1_epi32(8100))));
        const __mmask16 within = _mm512_mask_cmple_epi32_mask(present, D, _mm512_set1_epi32(frame.reachSquared));
        // m in i's frame (the products wrap only for minutiae out of reach),
        // and its cell.
        const __m512i atRow = _mm512_srai_epi32(
            _mm512_sub_epi32(_mm512_mullo_epi32(cosine, dRow), _mm512_mullo_epi32(sine, dCol)), frame.unitShift);
        const __m512i atCol = _mm512_srai_epi32(
            _mm512_add_epi32(_mm512_mullo_epi32(cosine, dCol), _mm512_mullo_epi32(sine, dRow)), frame.unitShift);
        const __m512i one = _mm512_set1_epi32(1);
        const __m512i cellRow =
            _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(atRow, origin), frame.cellShift), one);
        const __m512i cellCol =
            _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(atCol, origin), frame.cellShift), one);
        const __mmask16 inIndex =
            within & _mm512_cmplt_epu32_mask(cellRow, cells) & _mm512_cmplt_epu32_mask(cellCol, cells);
        // The turn onto i (0..503) and its run: n / 12 is (n x 5462) >> 16
        // for every n below 504.
        const __m512i turn = TurnBetween(_mm512_maskz_loadu_epi32(present, dir + m0), dirI);
        static_assert(MNT_LOCAL_TURN_CELL == 12);
        const __m512i run = _mm512_srli_epi32(_mm512_mullo_epi32(turn, _mm512_set1_epi32(5462)), 16);
        const __m512i cell =
            _mm512_add_epi32(_mm512_mullo_epi32(_mm512_add_epi32(_mm512_mullo_epi32(cellRow, cells), cellCol),
                                                _mm512_set1_epi32(MNT_LOCAL_TURN_CELLS)),
                             run);
        const __mmask16 everywhere =
            inIndex & _mm512_test_epi32_mask(_mm512_load_si512(refs.everywhere + m0), _mm512_set1_epi32(-1));
        reach.crowded[m0 / 64] |= uint64_t(inIndex & ~everywhere) << (m0 % 64);
        const int n = reach.nLooks;
        StorePairs(looks.turnAndRow + 2 * n, everywhere,
                   _mm512_add_epi32(turn, _mm512_set1_epi32(MNT_LOCAL_DIR_TOLERANCE)), dRow);
        StorePairs(looks.colAndA + 2 * n, everywhere, dCol, _mm512_load_si512(refs.a + m0));
        _mm512_storeu_si512(looks.bAndC + 2 * n,
                            _mm512_maskz_compress_epi32(everywhere, _mm512_load_si512(refs.bAndC + m0)));
        _mm512_storeu_si512(looks.cell + n, _mm512_maskz_compress_epi32(everywhere, cell));
        reach.nLooks = n + std::popcount(unsigned(everywhere));
    }
    return reach;
}

WIDE_TARGET int WideNear(const int* row, const int* col, const int* dir, int nR, int nDir, int nTurns, int nRow,
                         int nCol, int nSquared, int* pPlace, int* pSquared)
{
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int nNear = 0;
    for (int p0 = 0; p0 < nR; p0 += 16) {
        const __mmask16 present = FirstLanes(nR - p0);
        const __m512i turn = TurnBetween(_mm512_maskz_loadu_epi32(present, dir + p0), _mm512_set1_epi32(nDir));
        const __mmask16 inWindow = _mm512_mask_cmple_epi32_mask(present, turn, _mm512_set1_epi32(nTurns)) |
                                   _mm512_mask_cmpge_epi32_mask(present, turn, _mm512_set1_epi32(MNT_TURN - nTurns));
        // Offsets held to 51 pixels keep every squared distance up to 2500
        // and put the others beyond it.
        const __m512i D =
            HeldSquares(_mm512_sub_epi32(_mm512_maskz_loadu_epi32(present, row + p0), _mm512_set1_epi32(nRow)),
                        _mm512_sub_epi32(_mm512_maskz_loadu_epi32(present, col + p0), _mm512_set1_epi32(nCol)), 51);
        const __mmask16 near = inWindow & _mm512_cmple_epi32_mask(D, _mm512_set1_epi32(nSquared));
        _mm512_storeu_si512(pPlace + nNear,
                            _mm512_maskz_compress_epi32(near, _mm512_add_epi32(_mm512_set1_epi32(p0), lanes)));
        _mm512_storeu_si512(pSquared + nNear, _mm512_maskz_compress_epi32(near, D));
        nNear += std::popcount(unsigned(near));
    }
    return nNear;
}

WIDE_TARGET WideBest WideBestTwo(const uint8_t* count, int nCountsI, const int* counts, int nMoved)
{
    // Each score as a key above its place reversed (scores stay below
    // 2^21, places below 128): the highest key is the highest score at the
    // lowest place, and no two keys are equal. Each lane keeps its two
    // highest keys.
    const __m512i lanes =
        _mm512_setr_epi32(127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114, 113, 112);
    __m512i first = _mm512_setzero_si512();
    __m512i second = _mm512_setzero_si512();
    for (int j = 0; j < nMoved; j += 16) {
        const __mmask16 present = FirstLanes(nMoved - j);
        const __m512i numerator = _mm512_mullo_epi32(_mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(present, count + j)),
                                                     _mm512_set1_epi32(12000));
        const __m512i divisor =
            _mm512_add_epi32(_mm512_set1_epi32(nCountsI), _mm512_maskz_loadu_epi32(present, counts + j));
        // The quotient in single precision is within one of the floor
        // (the numerators stay below 2^21), which the remainder then settles.
        __m512i score = _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(numerator), _mm512_cvtepi32_ps(divisor)));
        const __m512i rest = _mm512_sub_epi32(numerator, _mm512_mullo_epi32(score, divisor));
        score = _mm512_mask_sub_epi32(score, _mm512_cmplt_epi32_mask(rest, _mm512_setzero_si512()), score,
                                      _mm512_set1_epi32(1));
        score = _mm512_mask_add_epi32(score, _mm512_cmpge_epi32_mask(rest, divisor), score, _mm512_set1_epi32(1));
        const __m512i key =
            _mm512_maskz_or_epi32(present, _mm512_slli_epi32(score, 7), _mm512_sub_epi32(lanes, _mm512_set1_epi32(j)));
        second = _mm512_max_epi32(second, _mm512_min_epi32(first, key));
        first = _mm512_max_epi32(first, key);
    }
    const int nFirst = _mm512_reduce_max_epi32(first);
    // The second-highest: the highest of the lanes' seconds and of the
    // other lanes' firsts.
    const int nSecond = std::max(_mm512_reduce_max_epi32(second),
                                 _mm512_reduce_max_epi32(_mm512_maskz_mov_epi32(
                                     _mm512_cmpneq_epi32_mask(first, _mm512_set1_epi32(nFirst)), first)));
    WideBest best{ 0, -1, 0, -1 };
    if ((nFirst >> 7) > 0) best = { nFirst >> 7, 127 - (nFirst & 127), 0, -1 };
    if ((nSecond >> 7) > 0) {
        best.nSecond = nSecond >> 7;
        best.nSecondIndex = 127 - (nSecond & 127);
    }
    return best;
}

#else

bool WideScanAvailable() { return false; }
void WideTurnsFor(const MntMatchTables&, int, const int*, int, int, WideTurns&) {}
int WideScan(const WideIndex&, const WideTurns&, const int*, int&, int, const WideLooks&, int*, int nPicked, int)
{
    return nPicked;
}
WideReach WideLookUps(const int*, const int*, const int*, const WideRefs&, int, int, const MntMatchTables&,
                      const WideFrame&, WideLooks&)
{
    return {};
}
WideBest WideBestTwo(const uint8_t*, int, const int*, int) { return { 0, -1, 0, -1 }; }
void WideSplit(const MntLocalPoint*, size_t, const WideFields&) {}
int WideNear(const int*, const int*, const int*, int, int, int, int, int, int, int*, int*) { return 0; }

#endif
