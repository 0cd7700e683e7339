// Template matcher. The 0-degree filter bytes weigh twice the diagonal ones,
// and positions 0 to 6 and 57 to 127 weigh twice the upper zone (positions 7
// to 56, about 20 to 158 degrees), where the upper lid and lashes lie.
#include "Matcher.h"

#include <array>
#include <bit>

namespace
{
constexpr int POSITIONS = IRIS_MASK_LENGTH;
constexpr int GROUP = IRIS_CODE_LENGTH / IRIS_MASK_LENGTH;

// Builds the per-byte set-bit counts once, on the first call, and reuses the same table after
// that.
const std::array<BYTE, 256>& BitCounts()
{
    static const std::array<BYTE, 256> s_counts = [] {
        std::array<BYTE, 256> counts{};
        for (int i = 0; i < 256; ++i) counts[size_t(i)] = BYTE(std::popcount(unsigned(i)));
        return counts;
    }();
    return s_counts;
}

int ZoneWeight(int j)
{
    return j <= 6 || j >= 57 ? 2 : 1;
}
}  // namespace

uint32_t TemplateDistance(std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t1, std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t2,
                          int nShift)
{
    const auto& bits = BitCounts();
    const BYTE* pMask1 = t1.data() + IRIS_CODE_LENGTH;
    const BYTE* pMask2 = t2.data() + IRIS_CODE_LENGTH;
    int64_t nNumerator = 0;
    int64_t nDenominator = 0;
    for (int j = 0; j < POSITIONS; ++j) {
        // The second modulo keeps j1 in 0..POSITIONS-1 for negative shifts. For example, j = 0
        // with s = -4 gives (-4 + POSITIONS) % POSITIONS = POSITIONS - 4.
        const int j1 = ((j + nShift) % POSITIONS + POSITIONS) % POSITIONS;
        // A bit takes part only where both templates mark it valid. The same mask byte gates every
        // code byte of the group.
        const BYTE mask = pMask1[j1] & pMask2[j];
        int nDiff = 0;
        for (int b = 0; b < GROUP; ++b) {
            const BYTE diff = (t1[size_t(GROUP * j1 + b)] ^ t2[size_t(GROUP * j + b)]) & mask;
            nDiff += (b < 4 ? 2 : 1) * bits[diff];
        }
        nNumerator += ZoneWeight(j) * nDiff;
        nDenominator += 16 * ZoneWeight(j) * bits[mask];
    }
    if (nDenominator < 1) return MATCH_NO_OVERLAP;
    // The weighted disagreement over the weighted valid bits, scaled to 1/32768.
    return uint32_t(nNumerator * 32768 / nDenominator);
}

uint32_t BestTemplateDistance(std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t1,
                              std::span<const BYTE, IRIS_TEMPLATE_LENGTH> t2)
{
    // MATCH_NO_OVERLAP is larger than this start value, so a shift without common valid bits never
    // becomes the result.
    uint32_t nBest = MATCH_START;
    for (int s = -MATCH_MAX_SHIFT; s <= MATCH_MAX_SHIFT; ++s) {
        const uint32_t nDistance = TemplateDistance(t1, t2, s);
        if (nDistance < nBest) nBest = nDistance;
    }
    return nBest;
}
