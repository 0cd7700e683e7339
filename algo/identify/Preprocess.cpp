// First stage: clip the highlights, measure the grey range of the finger's
// centre, smooth; and the local percentile stretch the orientation stage
// reads the image through.
#include <algorithm>
#include <vector>

#include "ExtractionStages.h"
#include "FixedPoint.h"

int MntPreprocess(MntState& state, int /*nMode*/)
{
    const int W = state.W;
    const int H = state.H;
    // Saturated highlights would pull the bright percentile and the stretch.
    for (BYTE& v : state.image) v = std::min<BYTE>(v, 250);

    int histogram[256] = {};
    int nMin = 255;
    int nMax = 0;
    for (int y = H / 4; y < 3 * H / 4; ++y) {
        for (int x = W / 4; x < 3 * W / 4; ++x) {
            const int v = state.Pixel(y, x);
            ++histogram[v];
            nMin = std::min(nMin, v);
            nMax = std::max(nMax, v);
        }
    }
    state.centralMin = nMin;
    state.centralMax = nMax;

    const int64_t nEighth = (int64_t(W / 2) * (H / 2)) / 8;
    auto percentileMean = [&](bool bFromDark) {
        int64_t nCount = 0;
        int64_t nSum = 0;
        for (int i = 0; i < 256; ++i) {
            const int nLevel = bFromDark ? i : 255 - i;
            nCount += histogram[nLevel];
            nSum += int64_t(histogram[nLevel]) * nLevel;
            if (nCount >= nEighth) break;
        }
        return nCount > 0 ? nSum / nCount : 0;
    };
    const int64_t nDark = percentileMean(true);
    const int64_t nBright = percentileMean(false);
    state.contrast = static_cast<int32_t>(nBright - nDark + 1);

    std::vector<BYTE> smoothed(state.image.size());
    if (MntSmooth(state, state.image, smoothed) < 0) return -1;
    state.image.swap(smoothed);
    return 0;
}

int MntSmooth(const MntState& state, std::span<const BYTE> source, std::span<BYTE> destination)
{
    const int W = state.W;
    const int top = state.grid.top;
    const int bottom = state.grid.bottom;
    const int left = state.grid.left;
    const int right = state.grid.right;
    const int nDpi = state.params.dpi;
    auto at = [&](int y, int x) { return int(source[size_t(y) * size_t(W) + size_t(x)]); };
    auto out = [&](int y, int x) -> BYTE& { return destination[size_t(y) * size_t(W) + size_t(x)]; };

    // The rectangle's border keeps its values.
    for (int x = left; x <= right; ++x) {
        out(top, x) = BYTE(at(top, x));
        out(bottom, x) = BYTE(at(bottom, x));
    }
    for (int y = top; y <= bottom; ++y) {
        out(y, left) = BYTE(at(y, left));
        out(y, right) = BYTE(at(y, right));
    }

    std::vector<int> columnSum(static_cast<size_t>(W), 0);
    if (nDpi > 350) {
        // A 3 x 3 mean whose centre weighs more as the resolution drops.
        // Three column sums a pixel rather than a running sum, and the small
        // division's reciprocal looked up once: the row loop vectorises.
        const int c = (500 - nDpi) / 25;
        const uint64_t nReciprocal = SmallReciprocal(9 + c);
        for (int y = top + 1; y < bottom; ++y) {
            for (int x = left; x <= right; ++x) columnSum[size_t(x)] = at(y - 1, x) + at(y, x) + at(y + 1, x);
            const int* pSum = columnSum.data();
            const BYTE* pRow = source.data() + size_t(y) * size_t(W);
            BYTE* pOut = destination.data() + size_t(y) * size_t(W);
            for (int x = left + 1; x < right; ++x) {
                const uint32_t n = uint32_t(pSum[x - 1] + pSum[x] + pSum[x + 1] + c * pRow[x]);
                pOut[x] = BYTE((uint64_t(n) * nReciprocal) >> 32);
            }
        }
    } else {
        // At low resolution a ridge is only a few pixels wide: the upper-left
        // 2 x 2 block keeps it from being smeared.
        const int c = (350 - nDpi) / 50;
        for (int y = top + 1; y < bottom; ++y) {
            for (int x = left; x <= right; ++x) columnSum[size_t(x)] = at(y - 1, x) + at(y, x);
            for (int x = left + 1; x < right; ++x)
                out(y, x) = BYTE(DivideSmall(columnSum[size_t(x - 1)] + columnSum[size_t(x)] + c * at(y, x), 4 + c));
        }
    }
    return 0;
}

namespace {

// The stretch of one value, inlined into the window loop.
inline int StretchValue(int v, int lo, int hi, int nPivot, int nMinRange, int s)
{
    const int nRange = hi - lo;
    int nFlag = 0;
    if (nRange <= nMinRange && v >= nPivot) {  // a flat bright window
        if (lo >= nPivot) nFlag = 0x80;
        if (nRange <= 0) return s | nFlag;
    }
    if (v <= lo) return nFlag;
    if (v >= hi) return nFlag | s;
    return nFlag | DivideSmall((v - lo) * s, nRange);
}

}  // namespace

int MntStretchValue(int v, int lo, int hi, int nPivot, int nMinRange, int s)
{
    return StretchValue(v, lo, hi, nPivot, nMinRange, s);
}

void MntLocalStretch(const MntState& state, std::span<const BYTE> image, int r, int nMax, int s, int y,
                     std::span<BYTE> above, std::span<BYTE> centre, std::span<BYTE> below)
{
    const int W = state.W;
    const int H = state.H;
    const int nRow0 = std::max(y - r, 0);
    const int nRow1 = std::min(y + r, H - 1);
    const int nPivot = state.nMode == 1 ? 0 : (state.centralMax + state.centralMin) / 2;
    const int nMinRange = state.contrast / 6;
    const int nBackground = s | 0x80;

    int histogram[256] = {};
    int n = 0;
    for (int x = 0; x <= std::min(r, W - 1); ++x) {
        for (int yy = nRow0; yy <= nRow1; ++yy) {
            ++histogram[image[size_t(yy) * size_t(W) + size_t(x)]];
            ++n;
        }
    }

    // lo and hi follow the window: count(<= lo) and count(>= hi) are kept
    // up to date, so each column moves them only a little.
    int lo = 0;
    int nCountLo = histogram[0];
    int hi = 255;
    int nCountHi = histogram[255];
    std::span<BYTE> outRows[3] = { above, centre, below };
    for (int x = 0; x < W; ++x) {
        if (x > 0) {
            // The column leaving and the one entering, in one pass where both
            // lie inside the image; no branch on the levels: pixels fall
            // either side at random.
            const bool bLeave = x - r - 1 >= 0;
            const bool bEnter = x + r < W;
            const BYTE* pTop = image.data() + size_t(nRow0) * size_t(W);
            const BYTE* pLeave = bLeave ? pTop + (x - r - 1) : pTop;
            const BYTE* pEnter = bEnter ? pTop + (x + r) : pTop;
            const int nHeight = nRow1 - nRow0 + 1;
            if (bLeave && bEnter) {
                for (int k = 0; k < nHeight; ++k) {
                    const int vOut = pLeave[size_t(k) * size_t(W)];
                    const int vIn = pEnter[size_t(k) * size_t(W)];
                    --histogram[vOut];
                    ++histogram[vIn];
                    nCountLo += int(vIn <= lo) - int(vOut <= lo);
                    nCountHi += int(vIn >= hi) - int(vOut >= hi);
                }
            } else if (bLeave) {
                for (int k = 0; k < nHeight; ++k) {
                    const int v = pLeave[size_t(k) * size_t(W)];
                    --histogram[v];
                    nCountLo -= int(v <= lo);
                    nCountHi -= int(v >= hi);
                }
                n -= nHeight;
            } else if (bEnter) {
                for (int k = 0; k < nHeight; ++k) {
                    const int v = pEnter[size_t(k) * size_t(W)];
                    ++histogram[v];
                    nCountLo += int(v <= lo);
                    nCountHi += int(v >= hi);
                }
                n += nHeight;
            }
        }
        const int t = 2 * r + 1 <= 255 ? DivideSmall(n, 2 * r + 1) : n / (2 * r + 1);
        while (nCountLo < t && lo < 255) nCountLo += histogram[++lo];
        while (lo > 0 && nCountLo - histogram[lo] >= t) nCountLo -= histogram[lo--];
        while (nCountHi < t && hi > 0) nCountHi += histogram[--hi];
        while (hi < 255 && nCountHi - histogram[hi] >= t) nCountHi -= histogram[hi++];

        for (int k = 0; k < 3; ++k) {
            const int yy = y - 1 + k;
            if (outRows[k].empty()) continue;
            if (yy < 0 || yy > H - 1) {
                outRows[k][size_t(x)] = BYTE(nBackground);
                continue;
            }
            const int v = image[size_t(yy) * size_t(W) + size_t(x)];
            outRows[k][size_t(x)] =
                BYTE(v >= nMax ? nBackground : StretchValue(v, lo, hi, nPivot, nMinRange, s));
        }
    }
}
