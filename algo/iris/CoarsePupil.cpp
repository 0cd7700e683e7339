// Coarse pupil location: every strong edge of the quarter image votes for a
// centre at each candidate radius towards its darker side; the pupil is the
// best-supported centre and radius.
#include "CoarsePupil.h"

#include <algorithm>
#include <array>
#include <limits>

namespace
{
constexpr int CROP_MAX_WIDTH = 1280;
constexpr int CROP_MAX_HEIGHT = 960;
constexpr int QUARTER = 4;
constexpr int CONTRAST_FLOOR = 10;  // neighbourhoods darker than this give no edge
constexpr int PEAK_MARGIN = 4;      // cells kept clear of the border in the peak searches
constexpr int WINDOW_HALF = 10;     // cells around the centre estimate searched per radius

constexpr std::array<int, 9> SMOOTH_3X3{75, 124, 75, 124, 204, 124, 75, 124, 75};
constexpr int SMOOTH_3X3_SUM = 1000;
constexpr std::array<int, 25> SMOOTH_5X5{100, 106, 108, 106, 100, 106, 113, 115, 113, 106, 108, 115, 117,
                                         115, 108, 106, 113, 115, 113, 106, 100, 106, 108, 106, 100};
constexpr int SMOOTH_5X5_SUM = 2709;

// Vote images can exceed 32 bits (sum times count, summed over radii), so
// they are kept in 64 bits.
struct VoteImage {
    int nRows = 0;
    int nCols = 0;
    std::vector<int64_t> values;

    VoteImage() = default;
    VoteImage(int rows, int cols) : nRows(rows), nCols(cols), values(size_t(rows) * size_t(cols), 0) {}
    int64_t& At(int r, int c) { return values[size_t(r) * size_t(nCols) + size_t(c)]; }
    int64_t At(int r, int c) const { return values[size_t(r) * size_t(nCols) + size_t(c)]; }
};

struct EdgeField {
    IrisMatrix gx{IRIS_KIND_INT};
    IrisMatrix gy{IRIS_KIND_INT};
    IrisMatrix magnitude{IRIS_KIND_INT};  // 32 times the gradient length, 0 for no edge
    IrisMatrix weight{IRIS_KIND_BYTE};    // magnitude normalised to 0..255
};

int64_t NewtonSqrt(int64_t n)
{
    if (n <= 0) return 0;
    int64_t x = n / 32;  // callers pass 1024 times a value of at least 3
    if (x < 1) x = 1;
    for (;;) {
        const int64_t next = (x + n / x) / 2;
        if (next >= x) return x;
        x = next;
    }
}

int Smooth3x3(IrisMatrix& dst, const IrisMatrix& src)
{
    if (int n = IrisCopy(dst, src); n != IRIS_OK) return n;
    for (int r = 1; r + 1 < src.Rows(); ++r)
        for (int c = 1; c + 1 < src.Cols(); ++c) {
            int nSum = 0;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) nSum += SMOOTH_3X3[size_t((i + 1) * 3 + j + 1)] * src.At8(r + i, c + j);
            dst.At8(r, c) = BYTE(nSum / SMOOTH_3X3_SUM);
        }
    return IRIS_OK;
}

int ComputeEdges(EdgeField& edges, const IrisMatrix& image)
{
    const int nRows = image.Rows();
    const int nCols = image.Cols();
    for (IrisMatrix* p : {&edges.gx, &edges.gy, &edges.magnitude}) {
        if (int n = p->Resize(nRows, nCols); n != IRIS_OK) return n;
        std::fill_n(p->Ints(), p->Count(), 0);
    }
    for (int r = 1; r + 1 < nRows; ++r)
        for (int c = 1; c + 1 < nCols; ++c) {
            const int ul = image.At8(r - 1, c - 1), u = image.At8(r - 1, c), ur = image.At8(r - 1, c + 1);
            const int l = image.At8(r, c - 1), rt = image.At8(r, c + 1);
            const int ll = image.At8(r + 1, c - 1), lo = image.At8(r + 1, c), lr = image.At8(r + 1, c + 1);
            const int nBrightest = std::max({ul, u, ur, l, rt, ll, lo, lr});
            if (nBrightest < CONTRAST_FLOOR) continue;
            // Normalised by the local brightness so that a dim pupil edge
            // competes with bright eyelid edges.
            const int gx = (2 * (l - rt) + (ul + ll) - (ur + lr)) * 255 / nBrightest;
            const int gy = (2 * (u - lo) + (ul + ur) - (ll + lr)) * 255 / nBrightest;
            const int64_t nSquare = int64_t(gx) * gx + int64_t(gy) * gy;
            edges.gx.At32(r, c) = gx;
            edges.gy.At32(r, c) = gy;
            // Near-horizontal edges bright above (the lid's shadow on the top
            // of the pupil) would pull the centre upward: they do not vote.
            if (nSquare < 3 || (gy > 0 && int64_t(gy) * gy > 3 * int64_t(gx) * gx)) continue;
            edges.magnitude.At32(r, c) = int32_t(NewtonSqrt(1024 * nSquare));
        }

    double dMin = 1e10;
    double dMax = 0;
    for (size_t i = 0; i < edges.magnitude.Count(); ++i) {
        dMin = std::min(dMin, double(edges.magnitude.Ints()[i]));
        dMax = std::max(dMax, double(edges.magnitude.Ints()[i]));
    }
    if (int n = edges.weight.Resize(nRows, nCols); n != IRIS_OK) return n;
    for (size_t i = 0; i < edges.magnitude.Count(); ++i) {
        // An image without edges has max = min: every weight is 0 then.
        edges.weight.Bytes()[i] =
            dMax > dMin ? BYTE((edges.magnitude.Ints()[i] - dMin) * 255 / (dMax - dMin)) : BYTE(0);
    }
    return IRIS_OK;
}

// Every edge cell votes r cells along its gradient, towards the darker side;
// a cell's support is the sum of its voters' weights times their number.
VoteImage CastVotes(const EdgeField& edges, int nRadius)
{
    const int nRows = edges.magnitude.Rows();
    const int nCols = edges.magnitude.Cols();
    VoteImage sum(nRows, nCols);
    std::vector<int64_t> count(sum.values.size(), 0);
    for (int r = 1; r + 1 < nRows; ++r)
        for (int c = 1; c + 1 < nCols; ++c) {
            const int64_t nMagnitude = edges.magnitude.At32(r, c);
            if (nMagnitude == 0) continue;
            const int64_t nVoteX = c + int64_t(nRadius) * edges.gx.At32(r, c) * 32 / nMagnitude;
            const int64_t nVoteY = r + int64_t(nRadius) * edges.gy.At32(r, c) * 32 / nMagnitude;
            if (nVoteX < 0 || nVoteX >= nCols || nVoteY < 0 || nVoteY >= nRows) continue;
            sum.At(int(nVoteY), int(nVoteX)) += edges.weight.At8(r, c);
            ++count[size_t(nVoteY) * size_t(nCols) + size_t(nVoteX)];
        }
    for (size_t i = 0; i < sum.values.size(); ++i) sum.values[i] *= count[i];
    return sum;
}

// 5 x 5 weighted mean; the two border rows and columns become 0.
VoteImage Smooth5x5(const VoteImage& src)
{
    VoteImage dst(src.nRows, src.nCols);
    for (int r = 2; r + 2 < src.nRows; ++r)
        for (int c = 2; c + 2 < src.nCols; ++c) {
            int64_t nSum = 0;
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j) nSum += SMOOTH_5X5[size_t((i + 2) * 5 + j + 2)] * src.At(r + i, c + j);
            dst.At(r, c) = nSum / SMOOTH_5X5_SUM;
        }
    return dst;
}

struct Peak {
    int64_t nValue = std::numeric_limits<int64_t>::min();
    int nRow = -1;
    int nCol = -1;
};

// Largest value away from the border; the last of equal values wins.
void FindPeak(const VoteImage& votes, Peak& peak, bool& bReplaced)
{
    bReplaced = false;
    for (int r = PEAK_MARGIN; r <= votes.nRows - 1 - PEAK_MARGIN; ++r)
        for (int c = PEAK_MARGIN; c <= votes.nCols - 1 - PEAK_MARGIN; ++c)
            if (votes.At(r, c) >= peak.nValue) {
                peak = {votes.At(r, c), r, c};
                bReplaced = true;
            }
}
}  // namespace

int LocateCoarsePupil(const BYTE* pImage, int nWidth, int nHeight, bool bFlip, IrisRadiusRange bounds,
                      IrisCircle& pupil, int64_t& nMeasure)
{
    if (pImage == nullptr) return 1;
    if (nWidth <= 0 || nHeight <= 0) return -1;

    const int nLeftMargin = nWidth > CROP_MAX_WIDTH ? (nWidth - CROP_MAX_WIDTH) / 2 : 0;
    const int nTopMargin = nHeight > CROP_MAX_HEIGHT ? (nHeight - CROP_MAX_HEIGHT) / 2 : 0;
    const int nCols = std::min(nWidth, CROP_MAX_WIDTH) / QUARTER;
    const int nRows = std::min(nHeight, CROP_MAX_HEIGHT) / QUARTER;
    // The peak searches need at least one cell clear of their margins.
    if (nCols < 2 * PEAK_MARGIN + 1 || nRows < 2 * PEAK_MARGIN + 1) return -1;

    IrisMatrix quarter(IRIS_KIND_BYTE);
    if (quarter.Resize(nRows, nCols) != IRIS_OK) return -1;
    for (int i = 0; i < nRows; ++i) {
        const size_t nSourceRow = size_t(nTopMargin) + size_t(QUARTER * i + QUARTER / 2);
        const int nRow = bFlip ? nRows - 1 - i : i;
        for (int j = 0; j < nCols; ++j)
            quarter.At8(nRow, j) = pImage[nSourceRow * size_t(nWidth) + size_t(nLeftMargin + QUARTER * j + QUARTER / 2)];
    }
    IrisMatrix smooth(IRIS_KIND_BYTE);
    EdgeField edges;
    if (Smooth3x3(smooth, quarter) != IRIS_OK || ComputeEdges(edges, smooth) != IRIS_OK) return -1;

    std::vector<int> radii;
    std::vector<VoteImage> radiusVotes;
    VoteImage total(nRows, nCols);
    for (int r = bounds.nMin / QUARTER; r <= bounds.nMax / QUARTER; r += 2) {
        VoteImage votes = CastVotes(edges, r);
        for (size_t i = 0; i < total.values.size(); ++i) total.values[i] += votes.values[i];
        radii.push_back(r);
        radiusVotes.push_back(std::move(votes));
    }
    if (radii.empty()) return -1;
    // Larger circles only steer the centre estimate: a pupil larger than the
    // bounds still pulls the window towards itself.
    for (int r = bounds.nMax / QUARTER; r <= std::min(nCols, nRows) / 3; r += 2) {
        const VoteImage votes = CastVotes(edges, r);
        for (size_t i = 0; i < total.values.size(); ++i) total.values[i] += votes.values[i];
    }

    Peak centre;
    bool bReplaced = false;
    FindPeak(Smooth5x5(total), centre, bReplaced);

    // The window stays inside the quarter image on every side.
    IrisRect window;
    window.nLeft = std::max(centre.nCol - WINDOW_HALF, 0);
    window.nRight = std::min(centre.nCol + WINDOW_HALF, nCols - 1);
    window.nTop = std::max(centre.nRow - WINDOW_HALF, 0);
    window.nBottom = std::min(centre.nRow + WINDOW_HALF, nRows - 1);
    const int nWindowRows = window.nBottom - window.nTop + 1;
    const int nWindowCols = window.nRight - window.nLeft + 1;

    Peak best;
    int nBestRadius = radii.front();
    for (size_t k = 0; k < radii.size(); ++k) {
        VoteImage part(nWindowRows, nWindowCols);
        for (int r = 0; r < nWindowRows; ++r)
            for (int c = 0; c < nWindowCols; ++c) part.At(r, c) = radiusVotes[k].At(window.nTop + r, window.nLeft + c);
        FindPeak(Smooth5x5(part), best, bReplaced);
        if (bReplaced) nBestRadius = radii[k];
    }

    const int nRow = window.nTop + best.nRow;
    const int nCol = window.nLeft + best.nCol;
    pupil.nX = nLeftMargin + QUARTER * nCol + QUARTER / 2;
    pupil.nY = bFlip ? nTopMargin + QUARTER * (nRows - nRow) - QUARTER / 2 : nTopMargin + QUARTER * nRow + QUARTER / 2;
    pupil.nR = QUARTER * nBestRadius;
    nMeasure = best.nValue;
    if (pupil.nX < 0 || pupil.nX >= nWidth || pupil.nY < 0 || pupil.nY >= nHeight || pupil.nR < 0 || pupil.nR > nWidth)
        return -1;
    return 0;
}
