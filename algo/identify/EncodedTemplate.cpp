// The extended template's writer (the selection from an extraction and the
// encoder, which shortens the template to a length asked for) and reader.
#include "EncodedTemplate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "core/ByteReader.h"
#include "FixedPoint.h"
#include "MapCode.h"

namespace {

// Writes the formatted message only when a buffer is given, and always returns -1 so that callers
// can return its result directly.
template <typename... Args>
int Fail(std::span<char> szError, const char* pszFormat, Args... args)
{
    if (!szError.empty()) std::snprintf(szError.data(), szError.size(), pszFormat, args...);
    return -1;
}
// The text is passed through "%s", so a percent sign in it is never read as a format.
int Fail(std::span<char> szError, const char* pszText) { return Fail(szError, "%s", pszText); }

// Writes the high byte first. Only the low 16 bits survive, so -1 is written as FF FF.
void PutU16BE(std::vector<BYTE>& out, int nValue)
{
    out.push_back(BYTE((nValue >> 8) & 0xFF));
    out.push_back(BYTE(nValue & 0xFF));
}

// Rounds toward negative infinity, unlike C++ division, so -7 / 2 gives -4 rather than -3. The
// divisor must be nonzero.
int FloorDiv(int64_t n, int64_t d)
{
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return static_cast<int>(q);
}

// The ridges a straight line crosses between two minutiae: runs of ridge
// pixels with background on both sides, strictly between the two points, so
// the ridges the minutiae lie on are not counted.
int CountRidges(std::span<const BYTE> image, int W, int H, const MntNewMinutia& a, const MntNewMinutia& b)
{
    // The line is walked in n steps, where n is the larger of the row and column distances. Step k
    // lands at a + round(d * k / n), with halves rounded up. For example, dr = -3, n = 4, k = 1
    // gives floor(-2 / 8) = -1.
    const int dr = b.row - a.row;
    const int dc = b.col - a.col;
    const int n = std::max(std::abs(dr), std::abs(dc));
    // With fewer than two steps there is no point strictly between the two minutiae.
    if (n < 2) return 0;
    auto isRidge = [&](int k) {
        const int y = std::clamp(a.row + FloorDiv(2 * int64_t(dr) * k + n, 2 * int64_t(n)), 0, H - 1);
        const int x = std::clamp(a.col + FloorDiv(2 * int64_t(dc) * k + n, 2 * int64_t(n)), 0, W - 1);
        // A pixel counts as ridge when any of its low 4 bits is set.
        return (image[size_t(y) * size_t(W) + size_t(x)] & 0x0F) != 0;
    };
    int nRidges = 0;
    bool bPrevious = isRidge(0);
    bool bInside = false;  // in a run that began after background, before the end
    for (int k = 1; k <= n; ++k) {
        const bool bRidge = isRidge(k);
        // A run that starts only at the last point, or that is still open when the walk ends,
        // never closes, so the ridge under b is not counted. A run already under a at step 0 is
        // not counted either.
        if (bRidge && !bPrevious) bInside = k < n;
        if (!bRidge && bPrevious && bInside) {
            ++nRidges;
            bInside = false;
        }
        bPrevious = bRidge;
    }
    // The count is capped to fit the byte it is stored in.
    return std::min(nRidges, 255);
}

// Each minutia's nearest minutiae (the earlier on equal distance) and the
// ridges between them.
std::vector<MntRidgeCounted> CountRidgesOn(std::span<const MntNewMinutia> minutiae, std::span<const BYTE> image,
                                           int W, int H)
{
    std::vector<MntRidgeCounted> out(minutiae.size());
    for (size_t i = 0; i < minutiae.size(); ++i) {
        out[i].minutia = minutiae[i];
        std::vector<size_t> others;
        for (size_t j = 0; j < minutiae.size(); ++j)
            if (j != i) others.push_back(j);
        auto distance = [&](size_t j) {
            const int64_t dr = minutiae[j].row - minutiae[i].row;
            const int64_t dc = minutiae[j].col - minutiae[i].col;
            return dr * dr + dc * dc;
        };
        // The stable sort keeps the lower index first when distances are equal. The pass is
        // quadratic in the number of minutiae.
        std::stable_sort(others.begin(), others.end(), [&](size_t p, size_t q) { return distance(p) < distance(q); });
        for (size_t k = 0; k < others.size() && k < size_t(MNT_ENCODED_NEIGHBOURS); ++k) {
            // Neighbours are stored 1-based, so that 0 can mean no neighbour in a slot.
            out[i].neighbour[k] = BYTE(others[k] + 1);
            out[i].ridges[k] = BYTE(CountRidges(image, W, H, minutiae[i], minutiae[others[k]]));
        }
    }
    return out;
}

// A block map brought to 12-pixel blocks at 500 dpi: each cell takes the
// working block under its centre (the margins the nearest edge block).
struct BlockMap500 {
    int rows = 0;
    int cols = 0;
    std::vector<BYTE> cells;
};
// Returns a map with no cells when the grid or block size is not positive, when the map is smaller
// than the grid, or when the image is under one cell. Callers treat empty cells as failure.
BlockMap500 ResampleMap(const MntNewData& data, std::span<const BYTE> map, int nWidth500, int nHeight500)
{
    BlockMap500 out;
    const MntBlockGrid& g = data.grid;
    const int b = data.params.blockSize;
    if (b <= 0 || g.blockRows <= 0 || g.blockCols <= 0 || map.size() < size_t(g.blockRows) * size_t(g.blockCols))
        return out;
    // Partial cells at the bottom and right are dropped, and each side is capped at
    // MNT_MAP_MAX_SIDE.
    out.rows = std::min(nHeight500 / MNT_MAP_BLOCK, MNT_MAP_MAX_SIDE);
    out.cols = std::min(nWidth500 / MNT_MAP_BLOCK, MNT_MAP_MAX_SIDE);
    if (out.rows <= 0 || out.cols <= 0) return BlockMap500{};
    // The cell centre at 500 dpi is scaled to working pixels and clamped to the image. The grid
    // offset is then removed, and the result is divided by the block size. For example, scale 819,
    // centre 18, offset 2 and block 8 give pixel 14, then (14 - 2) / 8 = block 1.
    auto blockOf = [&](int n500, int nOffset, int nBlocks, int nSide) {
        const int n = std::clamp((n500 * data.params.scale + 512) >> 10, 0, nSide - 1);
        return std::clamp((n - nOffset) / b, 0, nBlocks - 1);
    };
    out.cells.resize(size_t(out.rows) * size_t(out.cols));
    for (int r = 0; r < out.rows; ++r) {
        const int br = blockOf(MNT_MAP_BLOCK * r + MNT_MAP_BLOCK / 2, g.offsetY, g.blockRows, data.H);
        for (int c = 0; c < out.cols; ++c) {
            const int bc = blockOf(MNT_MAP_BLOCK * c + MNT_MAP_BLOCK / 2, g.offsetX, g.blockCols, data.W);
            out.cells[size_t(r) * size_t(out.cols) + size_t(c)] = map[size_t(br) * size_t(g.blockCols) + size_t(bc)];
        }
    }
    return out;
}

// 2 x 2 cells into one (the last row or column alone where the count is
// odd). Levels are averaged; directions, which wrap at 252, are averaged as
// doubled angles, and cells without a direction take no part.
BlockMap500 HalveMap(const BlockMap500& map, bool bDirections)
{
    BlockMap500 out;
    // An odd count rounds up. For example, 25 rows give 13, and the last row is averaged alone.
    out.rows = (map.rows + 1) / 2;
    out.cols = (map.cols + 1) / 2;
    out.cells.resize(size_t(out.rows) * size_t(out.cols));
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < out.cols; ++c) {
            int nSum = 0;
            int n = 0;
            int64_t nSin = 0;
            int64_t nCos = 0;
            int nFirst = -1;
            for (int y = 2 * r; y < std::min(2 * r + 2, map.rows); ++y) {
                for (int x = 2 * c; x < std::min(2 * c + 2, map.cols); ++x) {
                    const int v = map.cells[size_t(y) * size_t(map.cols) + size_t(x)];
                    if (!bDirections) {
                        nSum += v;
                        ++n;
                    } else if (v < MNT_HALF_TURN) {
                        // Doubling the angle lets directions on either side of the wrap reinforce
                        // instead of averaging toward the middle.
                        nSin += MntSin(2 * v);
                        nCos += MntCos(2 * v);
                        if (nFirst < 0) nFirst = v;
                    }
                }
            }
            int nValue = 0;
            if (!bDirections)
                nValue = (nSum + n / 2) / n;
            else if (nFirst < 0)
                nValue = MNT_NO_DIRECTION;
            else if (nSin == 0 && nCos == 0)
                nValue = nFirst;  // directions that cancel: keep one of them
            else
                nValue = MntAtan504Scaled(nSin, nCos) / 2 % MNT_HALF_TURN;
            out.cells[size_t(r) * size_t(out.cols) + size_t(c)] = BYTE(nValue);
        }
    }
    return out;
}

// What goes into the template; shortened step by step to a length asked for.
struct EncodePlan {
    bool bCoreDelta = false;
    bool bQuality = false;
    bool bDirection = false;
    // Halving applies to both maps at once, and only while the quality map is written.
    bool bHalved = false;
    bool bRidgeCounts = false;
    std::vector<size_t> kept;  // the minutiae written, in their order
};

}  // namespace

// Returns the form number on success. On failure it returns -1, with a message in szError when
// there is room. The form number selects the sections, and its high bits give the length asked
// for, where 0 means no limit. The output must hold the whole template, padded up to that length.
int EncodeNewData(const MntNewData& data, int nForm, std::span<BYTE> out, std::span<char> szError)
{
    if (!szError.empty()) szError[0] = '\0';
    if (out.empty()) return Fail(szError, "Err: EncodeNewData input or output is NULL");
    if (!data.tgm && !data.mntRc) return Fail(szError, "Err: EncodeNewData NewData->Tgm & NewData->MntRc are NULL");
    const int nFormNumber = MntEncodedFormNumber(nForm);
    const bool bWantCore = (nFormNumber & MNT_ENCODE_CORE_DELTA) != 0;
    const bool bWantQuality = (nFormNumber & MNT_ENCODE_QUALITY_MAP) != 0;
    const bool bWantDirection = (nFormNumber & MNT_ENCODE_DIRECTION_MAP) != 0;
    const bool bWantRidges = (nFormNumber & MNT_ENCODE_RIDGE_COUNTS) != 0;
    const size_t cbAsked = size_t(nFormNumber >> MNT_ENCODE_LENGTH_SHIFT);
    if (bWantCore && data.coreDelta == nullptr) return Fail(szError, "Err: EncodeNewData NewData->CoreDelta is NULL");
    // The direction map is written inside the quality section and reuses its row and column bytes,
    // so it cannot be written alone.
    if (bWantDirection && !bWantQuality) return Fail(szError, "Err: Cann't save SubDir without saving SubQty !\n");
    if (bWantQuality && !data.qtyMap) return Fail(szError, "Err: EncodeNewData NewData->QtyMap is NULL");
    if (bWantDirection && !data.dirMap) return Fail(szError, "Err: EncodeNewData NewData->DirMap is NULL");
    if (bWantRidges && !data.mntRc && !data.thin && !data.bina)
        return Fail(szError, "Err: EncodeNewData MntRc & (Thin or Bina) are NULL");

    // The minutiae, and their ridge counts when asked for.
    std::vector<MntNewMinutia> minutiae;
    // The minutiae are taken from tgm when it is given, and from mntRc otherwise.
    if (data.tgm) {
        if (data.tgm->size() > size_t(MNT_RECORD_MINUTIAE))
            return Fail(szError, "Err: Minutiae number ! (%d)\n", static_cast<int>(data.tgm->size()));
        minutiae.assign(data.tgm->begin(), data.tgm->end());
    }
    if (data.mntRc && (bWantRidges || !data.tgm)) {
        const size_t n = data.mntRc->size();
        // With tgm given, mntRc must match it one to one. Neighbour numbers are 1-based, so none
        // may exceed the count.
        if (n > size_t(MNT_RECORD_MINUTIAE) || (data.tgm && n != minutiae.size()))
            return Fail(szError, "Err: MntRc number ! (%d)\n", static_cast<int>(n));
        for (const MntRidgeCounted& rc : *data.mntRc)
            for (const BYTE nNeighbour : rc.neighbour)
                if (nNeighbour > n) return Fail(szError, "Err: MntRc number ! (%d)\n", int(nNeighbour));
        if (!data.tgm)
            for (const MntRidgeCounted& rc : *data.mntRc) minutiae.push_back(rc.minutia);
    }
    // Negative dimensions count as 0, which makes the image check below fail.
    const size_t cbImage = size_t(std::max(data.W, 0)) * size_t(std::max(data.H, 0));
    std::vector<MntRidgeCounted> counted;
    if (bWantRidges) {
        if (data.mntRc) {
            counted.assign(data.mntRc->begin(), data.mntRc->end());
        } else {
            // Ridge counts are computed only when none are supplied, on the thin image if present
            // and on the binary one otherwise.
            const std::span<const BYTE> image = data.thin ? *data.thin : *data.bina;
            if (cbImage == 0 || image.size() < cbImage)
                return Fail(szError, "Err: EncodeNewData MntRc & (Thin or Bina) are NULL");
            counted = CountRidgesOn(minutiae, image, data.W, data.H);
        }
    }

    const int nInvScale = data.params.invScale;
    // Converts working pixels to 500 dpi, rounding. For example, invScale 1280 turns 400 into
    // (512000 + 512) >> 10 = 500.
    auto to500 = [nInvScale](int v) { return static_cast<int>((int64_t(v) * nInvScale + 512) >> 10); };
    const int nWidth500 = std::clamp(to500(data.W), 0, 0xFFFF);
    const int nHeight500 = std::clamp(to500(data.H), 0, 0xFFFF);

    BlockMap500 quality;
    BlockMap500 direction;
    if (bWantQuality) {
        quality = ResampleMap(data, *data.qtyMap, nWidth500, nHeight500);
        if (quality.cells.empty()) return Fail(szError, "Err: Qual_comp1 ERROR ! (%d)\n", -1);
    }
    if (bWantDirection) {
        direction = ResampleMap(data, *data.dirMap, nWidth500, nHeight500);
        if (direction.cells.empty()) return Fail(szError, "Err: dir_comp1 ERROR ! (%d)\n", -1);
    }
    // The halved maps are computed only when the shortening loop first needs them.
    BlockMap500 qualityHalved;
    BlockMap500 directionHalved;

    // build cannot return early with an error, so it records the failure here. The loop condition
    // and the check after the loop act on it.
    int nCodeError = 0;
    const char* pszCodeError = nullptr;
    // Layout: bytes 0 to 1 hold the total length and byte 8 the checksum, both filled in at the
    // end. Bytes 2 to 5 hold width and height, and bytes 6 to 7 the cell size. The optional core
    // and delta section follows, then the two area figures, the maps tag and its flags, the maps,
    // the count byte and the minutiae.
    auto build = [&](const EncodePlan& plan) {
        std::vector<BYTE> t(9, 0);
        t[2] = BYTE(nWidth500 >> 8);
        t[3] = BYTE(nWidth500 & 0xFF);
        t[4] = BYTE(nHeight500 >> 8);
        t[5] = BYTE(nHeight500 & 0xFF);
        t[6] = MNT_MAP_BLOCK;
        t[7] = MNT_MAP_BLOCK;
        if (plan.bCoreDelta) {
            // Cores sit at 4k as row, column, direction and type, and deltas at 8 + 3k as row,
            // column and type. Each is written type first. Positions are scaled to 500 dpi, but
            // the direction is not.
            const int16_t* P = data.coreDelta->values;
            t.push_back(MNT_TAG_CORE_DELTA);
            for (int k = 0; k < 2; ++k) {  // cores: type, row, column, direction
                t.push_back(BYTE(P[4 * k + 3]));
                PutU16BE(t, to500(P[4 * k]));
                PutU16BE(t, to500(P[4 * k + 1]));
                PutU16BE(t, P[4 * k + 2]);
            }
            for (int k = 0; k < 2; ++k) {  // deltas: type, row, column
                t.push_back(BYTE(P[8 + 3 * k + 2]));
                PutU16BE(t, to500(P[8 + 3 * k]));
                PutU16BE(t, to500(P[8 + 3 * k + 1]));
            }
        }
        // The clamp keeps both figures within the range the reader accepts. The reader relies on
        // it to tell the core and delta tag from the first figure.
        PutU16BE(t, std::clamp<int>(data.areaMeasured, 0, MNT_AREA_FIGURE_MAX));
        PutU16BE(t, std::clamp<int>(data.areaGood, 0, MNT_AREA_FIGURE_MAX));
        t.push_back(MNT_TAG_MAPS);
        const BlockMap500& q = plan.bHalved ? qualityHalved : quality;
        const BlockMap500& d = plan.bHalved ? directionHalved : direction;
        t.push_back(BYTE((plan.bQuality ? MNT_MAPS_QUALITY : 0) | (plan.bDirection ? MNT_MAPS_DIRECTION : 0) |
                         (plan.bQuality && plan.bHalved ? MNT_MAPS_HALVED : 0)));
        if (plan.bQuality) {
            // Each side fits one byte, which the cap on map size ensures.
            t.push_back(BYTE(q.rows));
            t.push_back(BYTE(q.cols));
            if (int n = EncodeBlockMap(q.cells, t); n < 0) {
                nCodeError = n;
                pszCodeError = "Err: Qual_comp1 ERROR ! (%d)\n";
            }
            if (plan.bDirection) {
                if (int n = EncodeBlockMap(d.cells, t); n < 0) {
                    nCodeError = n;
                    pszCodeError = "Err: dir_comp1 ERROR ! (%d)\n";
                }
            }
        }
        // The low 7 bits carry the number of minutiae written, and bit 7 says whether ridge counts
        // follow each entry.
        t.push_back(BYTE(plan.kept.size() | (plan.bRidgeCounts ? 0x80 : 0)));
        // Row and column in 11 bits each, direction in 9, then the doubtful bit.
        std::vector<int> number(minutiae.size(), 0);
        // Each minutia's 1-based position among those kept. A dropped minutia stays 0, so a
        // neighbour reference to it is written as no neighbour.
        for (size_t k = 0; k < plan.kept.size(); ++k) number[plan.kept[k]] = int(k + 1);
        for (const size_t i : plan.kept) {
            const MntNewMinutia& m = minutiae[i];
            // Row in bits 31 to 21, column in bits 20 to 10, direction in bits 9 to 1, and the
            // doubtful flag in bit 0. The word is written high byte first.
            const uint32_t nWord = uint32_t(std::clamp(to500(m.row), 0, 2047)) << 21 |
                                   uint32_t(std::clamp(to500(m.col), 0, 2047)) << 10 | uint32_t(Wrap504(m.dir)) << 1 |
                                   (m.quality >= MNT_DOUBTFUL_LEVEL ? 1u : 0u);
            for (int nShift = 24; nShift >= 0; nShift -= 8) t.push_back(BYTE((nWord >> nShift) & 0xFF));
            if (plan.bRidgeCounts) {
                for (int k = 0; k < MNT_ENCODED_NEIGHBOURS; ++k) {
                    const BYTE nNeighbour = counted[i].neighbour[k];
                    t.push_back(BYTE(nNeighbour == 0 ? 0 : number[nNeighbour - 1]));
                    t.push_back(counted[i].ridges[k]);
                }
            }
        }
        return t;
    };

    EncodePlan plan;
    plan.bCoreDelta = bWantCore;
    plan.bQuality = bWantQuality;
    plan.bDirection = bWantDirection;
    plan.bRidgeCounts = bWantRidges;
    // The first attempt keeps every minutia in index order.
    plan.kept.resize(minutiae.size());
    std::iota(plan.kept.begin(), plan.kept.end(), size_t(0));
    std::vector<BYTE> t = build(plan);
    // Too long for the length asked for: the maps are halved, then the
    // sections dropped (direction map, quality map, core and delta, ridge
    // counts), then the least reliable minutiae (the higher level, and the
    // later one on equal levels, first).
    while (cbAsked > 0 && t.size() > cbAsked && pszCodeError == nullptr) {
        if (plan.bQuality && !plan.bHalved) {
            plan.bHalved = true;
            // Halving is done once, at the first time the template is too long.
            qualityHalved = HalveMap(quality, false);
            if (plan.bDirection) directionHalved = HalveMap(direction, true);
        } else if (plan.bDirection) {
            plan.bDirection = false;
        } else if (plan.bQuality) {
            plan.bQuality = false;
        } else if (plan.bCoreDelta) {
            plan.bCoreDelta = false;
        } else if (plan.bRidgeCounts) {
            plan.bRidgeCounts = false;
        } else {
            // Ridge counts are already off here, so each entry takes exactly 4 bytes. This single
            // drop is therefore enough: for example, 10 bytes over drops 3 minutiae and saves 12
            // bytes.
            const size_t cbOver = t.size() - cbAsked;
            const size_t nDrop = (cbOver + 3) / 4;
            // When even dropping every minutia is not enough, the failure reports the shortfall as
            // a negative number.
            if (nDrop > plan.kept.size())
                return Fail(szError, "Err: Minutiae number ! (%d)\n",
                            static_cast<int>(plan.kept.size()) - static_cast<int>(nDrop));
            std::vector<size_t> byReliability = plan.kept;
            // Lower levels are more reliable. The stable sort keeps index order on ties, so the
            // later minutiae are cut first, and the survivors are put back in index order.
            std::stable_sort(byReliability.begin(), byReliability.end(),
                             [&](size_t p, size_t q) { return minutiae[p].quality < minutiae[q].quality; });
            byReliability.resize(byReliability.size() - nDrop);
            std::sort(byReliability.begin(), byReliability.end());
            plan.kept = byReliability;
        }
        t = build(plan);
    }
    if (pszCodeError != nullptr) return Fail(szError, pszCodeError, nCodeError);

    // The template is at least the length asked for, and longer only when no length was asked for.
    const size_t cbTotal = std::max(t.size(), cbAsked);
    if (cbTotal > MNT_ENCODED_MAX_SIZE || cbTotal > out.size())
        return Fail(szError, "Err: EncodeNewData output is too short (%d)\n", static_cast<int>(cbTotal));
    // The bytes after the content, up to the length asked for, are filled
    // with 13 times their position.
    for (size_t i = t.size(); i < cbTotal; ++i) t.push_back(BYTE((13 * i) & 0xFF));
    t[0] = BYTE(cbTotal >> 8);
    t[1] = BYTE(cbTotal & 0xFF);
    // The checksum is the low byte of the sum of every other byte. Byte 8 holds the checksum
    // itself, so it is left out of the sum.
    unsigned nSum = 0;
    for (size_t i = 0; i < cbTotal; ++i)
        if (i != 8) nSum += t[i];
    t[8] = BYTE(nSum & 0xFF);
    std::copy(t.begin(), t.end(), out.begin());
    return nFormNumber;
}

// Returns the number of minutiae handed to the encoder, or -1 when encoding fails. An nLimit of
// zero or less means the record maximum.
int WriteEncodedTemplate(const MntState& state, int nForm, int nLimit, std::span<BYTE> out, std::span<char> szError)
{
    const int nMost = std::min(nLimit <= 0 ? MNT_RECORD_MINUTIAE : nLimit, MNT_RECORD_MINUTIAE);
    // The count is clamped to the list's capacity, so a corrupt count cannot index past the
    // entries.
    const int nListCount = std::clamp<int>(state.minutiae.count, 0, MNT_LIST_CAPACITY);
    std::vector<int> kept;
    for (int i = 0; i < nListCount; ++i)
        if (state.minutiae.entries[i].drop == 0) kept.push_back(i);
    // More than the limit: the most reliable levels are kept whole, the last
    // one kept only in part, in list order.
    if (kept.size() > size_t(nMost)) {
        std::stable_sort(kept.begin(), kept.end(), [&](int p, int q) {
            return state.minutiae.entries[p].quality < state.minutiae.entries[q].quality;
        });
        kept.resize(size_t(nMost));
        std::sort(kept.begin(), kept.end());
    }
    std::vector<MntNewMinutia> selection;
    for (const int i : kept) {
        const MntMinutia& m = state.minutiae.entries[i];
        // Directions are converted from degrees to the record's units.
        selection.push_back({ m.row, m.column, RecordDirectionFromDegrees(m.direction), m.quality });
    }

    MntNewData data;
    data.tgm = std::span<const MntNewMinutia>(selection);
    data.coreDelta = &state.minutiae.coreDelta;
    data.qtyMap = std::span<const BYTE>(state.blockMask);
    data.dirMap = std::span<const BYTE>(state.blockDirection);
    data.thin = std::span<const BYTE>(state.image);  // the skeleton, once extraction is done
    data.params = state.params;
    data.grid = state.grid;
    data.W = state.W;
    data.H = state.H;
    // These are the counts MntBlockQuality leaves: blocks measured, and blocks at level 10 or
    // better.
    data.areaMeasured = state.info[1];
    data.areaGood = state.info[2];
    if (EncodeNewData(data, nForm, out, szError) != MntEncodedFormNumber(nForm)) return -1;
    return static_cast<int>(selection.size());
}

namespace {

// Fills t as it goes and may return false with t partly filled. ReadEncodedTemplate clears it in
// that case. Bytes after the stated length are ignored.
bool ReadEncodedInto(std::span<const BYTE> bytes, MntEncodedTemplate& t)
{
    if (bytes.size() < MNT_ENCODED_MIN_SIZE) return false;
    const size_t cbTotal = size_t(bytes[0]) << 8 | bytes[1];
    // The stated length must cover the minimum layout and fit within the bytes given.
    if (cbTotal < MNT_ENCODED_MIN_SIZE || cbTotal > bytes.size()) return false;
    const std::span<const BYTE> all = bytes.first(cbTotal);
    unsigned nSum = 0;
    for (size_t i = 0; i < cbTotal; ++i)
        if (i != 8) nSum += all[i];
    if (BYTE(nSum & 0xFF) != all[8]) return false;

    CByteReader in(all);
    in.Skip(2);
    t.length = static_cast<int>(cbTotal);
    t.width = *in.ReadU16BE();
    t.height = *in.ReadU16BE();
    // Both cell-size bytes must be the unhalved size. Halving is marked by a flag, not here.
    if (*in.ReadU8() != MNT_MAP_BLOCK || *in.ReadU8() != MNT_MAP_BLOCK) return false;
    // Skips the checksum byte, which was verified above.
    in.Skip(1);
    // The figures are held below 4096, so a first byte of 16 can only be the
    // core and delta section's tag.
    if (all[9] == MNT_TAG_CORE_DELTA) {
        in.Skip(1);
        t.hasCoreDelta = true;
        int16_t* P = t.coreDelta.values;
        for (int k = 0; k < 2; ++k) {
            const std::optional<BYTE> type = in.ReadU8();
            const std::optional<int16_t> row = in.ReadI16BE();
            const std::optional<int16_t> col = in.ReadI16BE();
            const std::optional<int16_t> dir = in.ReadI16BE();
            if (!type || !row || !col || !dir) return false;
            P[4 * k] = *row;
            P[4 * k + 1] = *col;
            P[4 * k + 2] = *dir;
            P[4 * k + 3] = *type;
        }
        for (int k = 0; k < 2; ++k) {
            const std::optional<BYTE> type = in.ReadU8();
            const std::optional<int16_t> row = in.ReadI16BE();
            const std::optional<int16_t> col = in.ReadI16BE();
            if (!type || !row || !col) return false;
            P[8 + 3 * k] = *row;
            P[8 + 3 * k + 1] = *col;
            P[8 + 3 * k + 2] = *type;
        }
    }
    const std::optional<WORD> measured = in.ReadU16BE();
    const std::optional<WORD> good = in.ReadU16BE();
    const std::optional<BYTE> tag = in.ReadU8();
    const std::optional<BYTE> flags = in.ReadU8();
    if (!measured || !good || !tag || !flags) return false;
    // The reader accepts only what the writer's clamps can produce.
    if (*measured > MNT_AREA_FIGURE_MAX || *good > MNT_AREA_FIGURE_MAX || *tag != MNT_TAG_MAPS) return false;
    t.areaMeasured = *measured;
    t.areaGood = *good;
    const BYTE nKnown = MNT_MAPS_QUALITY | MNT_MAPS_DIRECTION | MNT_MAPS_HALVED;
    // Unknown flag bits make the template invalid, as does a direction map or halving without the
    // quality map.
    if ((*flags & ~nKnown) != 0) return false;
    const bool bQuality = (*flags & MNT_MAPS_QUALITY) != 0;
    const bool bDirection = (*flags & MNT_MAPS_DIRECTION) != 0;
    const bool bHalved = (*flags & MNT_MAPS_HALVED) != 0;
    if ((bDirection || bHalved) && !bQuality) return false;
    if (bQuality) {
        const std::optional<BYTE> rows = in.ReadU8();
        const std::optional<BYTE> cols = in.ReadU8();
        // A halved map may be at most half the full side, rounded up.
        const int nMaxSide = bHalved ? (MNT_MAP_MAX_SIDE + 1) / 2 : MNT_MAP_MAX_SIDE;
        if (!rows || !cols || *rows < 1 || *cols < 1 || *rows > nMaxSide || *cols > nMaxSide) return false;
        t.mapRows = *rows;
        t.mapCols = *cols;
        t.mapBlock = bHalved ? 2 * MNT_MAP_BLOCK : MNT_MAP_BLOCK;
        t.qualityMap.resize(size_t(t.mapRows) * size_t(t.mapCols));
        // The direction map has no size of its own; it takes the quality map's size.
        if (!DecodeBlockMap(in, t.qualityMap)) return false;
        if (bDirection) {
            t.directionMap.resize(t.qualityMap.size());
            if (!DecodeBlockMap(in, t.directionMap)) return false;
        }
    }
    const std::optional<BYTE> count = in.ReadU8();
    if (!count) return false;
    const int nCount = *count & 0x7F;
    t.hasRidgeCounts = (*count & 0x80) != 0;
    if (nCount > MNT_RECORD_MINUTIAE) return false;
    const size_t cbEntry = t.hasRidgeCounts ? 4 + 2 * MNT_ENCODED_NEIGHBOURS : 4;
    // Checking the room for every entry up front lets the reads in the loop below dereference
    // without further checks.
    if (in.Remaining() < cbEntry * size_t(nCount)) return false;
    for (int k = 0; k < nCount; ++k) {
        const DWORD nWord = *in.ReadU32BE();
        const int nDir = int((nWord >> 1) & 0x1FF);
        if (nDir >= MNT_TURN) return false;
        t.minutiae.row[k] = int(nWord >> 21);
        t.minutiae.col[k] = int((nWord >> 10) & 0x7FF);
        t.minutiae.dir[k] = nDir;
        // Only the doubtful flag survives encoding, so the quality comes back as either
        // MNT_DOUBTFUL_LEVEL or 0.
        t.minutiae.quality[k] = (nWord & 1) != 0 ? MNT_DOUBTFUL_LEVEL : 0;
        if (t.hasRidgeCounts) {
            for (int n = 0; n < MNT_ENCODED_NEIGHBOURS; ++n) {
                t.neighbour[k][n] = *in.ReadU8();
                t.ridges[k][n] = *in.ReadU8();
                // A neighbour number is 1-based and may not exceed the count, and 0 means none.
                if (t.neighbour[k][n] > nCount) return false;
            }
        }
    }
    // What follows the content is the fill, to the last byte.
    for (size_t i = in.Position(); i < cbTotal; ++i)
        if (all[i] != BYTE((13 * i) & 0xFF)) return false;
    // The count is set only once every check has passed.
    t.minutiae.count = nCount;
    return true;
}

}  // namespace

// t is cleared before reading and again on failure, so a caller never sees a partly read template.
bool ReadEncodedTemplate(std::span<const BYTE> bytes, MntEncodedTemplate& t)
{
    t = MntEncodedTemplate{};
    if (ReadEncodedInto(bytes, t)) return true;
    t = MntEncodedTemplate{};
    return false;
}
