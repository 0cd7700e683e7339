// The iris library's image record and toolkit.
#include "IrisMatrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>
#include <stdexcept>

#include "core/Checked.h"

void IrisMatrix::Clear()
{
    m_nRows = 0;
    m_nCols = 0;
    m_cbAllocated = 0;
    // Swapping with empty vectors gives up the storage, not just the size; m_cbAllocated is reset
    // with it so the next Resize allocates again.
    std::vector<BYTE>().swap(m_bytes);
    std::vector<int32_t>().swap(m_ints);
}

int IrisMatrix::Resize(int nRows, int nCols)
{
    if (nRows < 1 || nCols < 1) return IRIS_ERR_GEOMETRY;
    size_t nCount = 0;
    size_t cbNeeded = 0;
    const size_t cbElement = IsByte() ? 1 : sizeof(int32_t);
    // Rows x cols x element size is checked for size_t overflow before anything is allocated;
    // overflow is reported as a memory failure and empties the matrix.
    if (!CheckedMul(size_t(nRows), size_t(nCols), nCount) || !CheckedMul(nCount, cbElement, cbNeeded)) {
        std::fputs("Malloc matrix failure!\n", stdout);
        Clear();
        return IRIS_ERR_MEMORY;
    }
    // Storage only grows: shrinking keeps the buffer and its old contents and changes only the
    // shape, e.g. 100 x 100 bytes resized to 50 x 50 needs 2500 of the 10000 bytes held.
    if (cbNeeded > m_cbAllocated) {
        try {
            if (IsByte())
                m_bytes.resize(nCount);
            else
                m_ints.resize(nCount);
        } catch (const std::bad_alloc&) {
            std::fputs("Malloc matrix failure!\n", stdout);
            Clear();
            return IRIS_ERR_MEMORY;
        } catch (const std::length_error&) {
            std::fputs("Malloc matrix failure!\n", stdout);
            Clear();
            return IRIS_ERR_MEMORY;
        }
        m_cbAllocated = cbNeeded;
    }
    m_nRows = nRows;
    m_nCols = nCols;
    return IRIS_OK;
}

int IrisFillFromBytes(IrisMatrix& dst, const BYTE* pData, int nRows, int nCols)
{
    if (pData == nullptr) return IRIS_ERR_ARGUMENT;
    if (int n = dst.Resize(nRows, nCols); n != IRIS_OK) return n;
    // pData must hold Count() elements of the matrix's kind: rows x cols bytes, or four times that
    // for an int matrix.
    if (dst.IsByte())
        std::copy_n(pData, dst.Count(), dst.Bytes());
    else
        std::copy_n(reinterpret_cast<const int32_t*>(pData), dst.Count(), dst.Ints());
    return IRIS_OK;
}

int IrisCopy(IrisMatrix& dst, const IrisMatrix& src)
{
    if (&dst == &src) return IRIS_OK;
    if (int n = dst.Resize(src.Rows(), src.Cols()); n != IRIS_OK) return n;
    for (int r = 0; r < src.Rows(); ++r)
        for (int c = 0; c < src.Cols(); ++c) {
            // Copying into a byte matrix keeps the low 8 bits of each value (300 becomes 44); an
            // int matrix takes values as they are.
            if (dst.IsByte())
                dst.At8(r, c) = BYTE(src.Value(r, c));
            else
                dst.At32(r, c) = src.Value(r, c);
        }
    return IRIS_OK;
}

int IrisDecimate(IrisMatrix& dst, const IrisMatrix& src, int nFactor)
{
    if (nFactor < 1 || &dst == &src) return IRIS_ERR_ARGUMENT;
    if (nFactor == 1) return IrisCopy(dst, src);
    if (int n = dst.Resize(src.Rows() / nFactor, src.Cols() / nFactor); n != IRIS_OK) return n;
    // Each output pixel is the source pixel at offset nFactor / 2 within its block, without
    // averaging: factor 3 takes rows and columns 1, 4, 7, and a 961-row image gives 320 rows, the
    // last read at row 958.
    const int nHalf = nFactor / 2;
    for (int r = 0; r < dst.Rows(); ++r)
        for (int c = 0; c < dst.Cols(); ++c) {
            const int32_t v = src.Value(r * nFactor + nHalf, c * nFactor + nHalf);
            if (dst.IsByte())
                dst.At8(r, c) = BYTE(v);
            else
                dst.At32(r, c) = v;
        }
    return IRIS_OK;
}

IrisRect IrisClampRect(const IrisMatrix& image, IrisRect rc)
{
    rc.nTop = std::max(rc.nTop, 0);
    rc.nLeft = std::max(rc.nLeft, 0);
    rc.nBottom = std::min(rc.nBottom, image.Rows() - 1);
    // A rectangle wholly off the image comes back inverted (bottom above top or right before
    // left); IrisRectSum then counts nothing and IrisCrop fails in Resize with IRIS_ERR_GEOMETRY.
    rc.nRight = std::min(rc.nRight, image.Cols() - 1);
    return rc;
}

int IrisCrop(IrisMatrix& dst, const IrisMatrix& src, IrisRect rc, IrisRect* pClamped)
{
    if (&dst == &src) return IRIS_ERR_ARGUMENT;
    rc = IrisClampRect(src, rc);
    // pClamped receives the clamped rectangle even when the crop then fails.
    if (pClamped != nullptr) *pClamped = rc;
    if (int n = dst.Resize(rc.nBottom - rc.nTop + 1, rc.nRight - rc.nLeft + 1); n != IRIS_OK) return n;
    for (int r = 0; r < dst.Rows(); ++r)
        for (int c = 0; c < dst.Cols(); ++c) {
            const int32_t v = src.Value(rc.nTop + r, rc.nLeft + c);
            if (dst.IsByte())
                dst.At8(r, c) = BYTE(v);
            else
                dst.At32(r, c) = v;
        }
    return IRIS_OK;
}

void IrisRectSum(const IrisMatrix& image, IrisRect rc, int64_t& nSum, int& nCount)
{
    rc = IrisClampRect(image, rc);
    nSum = 0;
    nCount = 0;
    // Bounds are inclusive at both ends.
    for (int r = rc.nTop; r <= rc.nBottom; ++r)
        for (int c = rc.nLeft; c <= rc.nRight; ++c) {
            nSum += image.Value(r, c);
            ++nCount;
        }
}

int IrisThreshold(IrisMatrix& dst, const IrisMatrix& src, int nThreshold, int nKind)
{
    if (&dst == &src || !dst.IsByte()) return IRIS_ERR_ARGUMENT;
    if (int n = dst.Resize(src.Rows(), src.Cols()); n != IRIS_OK) return n;
    for (int r = 0; r < src.Rows(); ++r)
        for (int c = 0; c < src.Cols(); ++c) {
            const int32_t v = src.Value(r, c);
            // nKind 1 marks values above the threshold, 2 values below, any other kind values
            // equal to it; marked cells become 255, the rest 0.
            const bool bMarked = nKind == 1 ? v > nThreshold : nKind == 2 ? v < nThreshold : v == nThreshold;
            dst.At8(r, c) = bMarked ? 255 : 0;
        }
    return IRIS_OK;
}

namespace
{
// Marks every cell within nReach of a marked cell along one line of cells,
// nStride apart; two sweeps keep it linear in the line's length.
void DilateLine(const BYTE* pIn, BYTE* pOut, int nCount, size_t nStride, int nReach)
{
    // Starting the last mark nReach + 1 before index 0 keeps the first cells unmarked until a real
    // mark is seen.
    int nLast = -1 - nReach;
    for (int i = 0; i < nCount; ++i) {
        if (pIn[size_t(i) * nStride] != 0) nLast = i;
        pOut[size_t(i) * nStride] = i - nLast <= nReach ? 255 : 0;
    }
    nLast = nCount + nReach;
    // The backward sweep only adds marks: with nReach 2 and one mark at 5, the forward sweep marks
    // 5 to 7 and this one adds 3 and 4.
    for (int i = nCount - 1; i >= 0; --i) {
        if (pIn[size_t(i) * nStride] != 0) nLast = i;
        if (nLast - i <= nReach) pOut[size_t(i) * nStride] = 255;
    }
}
}  // namespace

int IrisDilate(IrisMatrix& image, int nVertical, int nHorizontal)
{
    if (!image.IsByte() || nVertical < 0 || nHorizontal < 0) return IRIS_ERR_ARGUMENT;
    const int nRows = image.Rows();
    const int nCols = image.Cols();
    // Vertical pass into this scratch buffer, then horizontal back into the image, giving a (2
    // nVertical + 1) x (2 nHorizontal + 1) rectangle; any nonzero input counts as marked and the
    // result holds only 0 and 255.
    std::vector<BYTE> columns(image.Count());
    for (int c = 0; c < nCols; ++c)
        DilateLine(image.Bytes() + c, columns.data() + c, nRows, size_t(nCols), nVertical);
    for (int r = 0; r < nRows; ++r)
        DilateLine(columns.data() + size_t(r) * size_t(nCols), image.Bytes() + size_t(r) * size_t(nCols), nCols, 1,
                   nHorizontal);
    return IRIS_OK;
}

void IrisHistogram(const IrisMatrix& image, int64_t counts[256])
{
    std::fill_n(counts, 256, int64_t{0});
    // Clamping puts int values below 0 or above 255 into the end bins.
    for (int r = 0; r < image.Rows(); ++r)
        for (int c = 0; c < image.Cols(); ++c) ++counts[std::clamp(image.Value(r, c), 0, 255)];
}

int IrisContrastStretch(IrisMatrix& dst, const IrisMatrix& src, int nLowPerMille, int nHighPerMille)
{
    if (!src.IsByte() || !dst.IsByte() || &dst == &src) return IRIS_ERR_ARGUMENT;
    int64_t counts[256];
    IrisHistogram(src, counts);
    const int64_t nTotal = int64_t(src.Count());

    // nLow is the first grey at which the running count from the bottom exceeds this cut: with
    // 1000 pixels and nLowPerMille 10, more than 10 pixels must lie at or below it.
    const int64_t nLowCut = nTotal * nLowPerMille / 1000;
    int nLow = 255;
    int64_t nCumulative = 0;
    for (int g = 0; g < 256; ++g) {
        nCumulative += counts[g];
        if (nCumulative > nLowCut) {
            nLow = g;
            break;
        }
    }
    // The high cut counts from the top: with 1000 pixels and nHighPerMille 990 it is 10, so nHigh
    // is the highest grey with more than 10 pixels at or above it.
    const int64_t nHighCut = nTotal * (1000 - nHighPerMille) / 1000;
    int nHigh = 0;
    nCumulative = 0;
    for (int g = 255; g >= 0; --g) {
        nCumulative += counts[g];
        if (nCumulative > nHighCut) {
            nHigh = g;
            break;
        }
    }
    // A (nearly) uniform image has no spread to stretch: mapping it would
    // divide by zero, so it is kept as it is.
    if ((nLow == 0 && nHigh == 255) || nHigh <= nLow) return IrisCopy(dst, src);

    if (int n = dst.Resize(src.Rows(), src.Cols()); n != IRIS_OK) return n;
    std::array<BYTE, 256> map{};
    // Linear map of nLow .. nHigh onto 0 .. 255 with truncation: with nLow 20 and nHigh 220, grey
    // 120 maps to 100 x 255 / 200 = 127.
    for (int g = 0; g < 256; ++g) {
        if (g < nLow)
            map[g] = 0;
        else if (g < nHigh)
            map[g] = BYTE((g - nLow) * 255 / (nHigh - nLow));
        else
            map[g] = 255;
    }
    for (size_t i = 0; i < src.Count(); ++i) dst.Bytes()[i] = map[src.Bytes()[i]];
    return IRIS_OK;
}

int IrisBoxFilter(IrisMatrix& dst, const IrisMatrix& src, int nHalfRows, int nHalfCols)
{
    if (!dst.IsByte() || &dst == &src || nHalfRows < 0 || nHalfCols < 0) return IRIS_ERR_ARGUMENT;
    const int nRows = src.Rows();
    const int nCols = src.Cols();
    if (int n = dst.Resize(nRows, nCols); n != IRIS_OK) return n;
    // Summed-area table with a zero row and column in front.
    const size_t nStride = size_t(nCols) + 1;
    std::vector<int64_t> table((size_t(nRows) + 1) * nStride, 0);
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nCols; ++c)
            table[size_t(r + 1) * nStride + size_t(c + 1)] = src.Value(r, c) + table[size_t(r) * nStride + size_t(c + 1)] +
                                                             table[size_t(r + 1) * nStride + size_t(c)] -
                                                             table[size_t(r) * nStride + size_t(c)];
    for (int r = 0; r < nRows; ++r) {
        // Windows are clipped at the borders, so edge pixels average fewer samples: a corner with
        // both halves 1 averages 2 x 2 = 4 pixels.
        const int nTop = std::max(r - nHalfRows, 0);
        const int nBottom = std::min(r + nHalfRows, nRows - 1) + 1;
        for (int c = 0; c < nCols; ++c) {
            const int nLeft = std::max(c - nHalfCols, 0);
            const int nRight = std::min(c + nHalfCols, nCols - 1) + 1;
            const int64_t nSum = table[size_t(nBottom) * nStride + size_t(nRight)] - table[size_t(nTop) * nStride + size_t(nRight)] -
                                 table[size_t(nBottom) * nStride + size_t(nLeft)] + table[size_t(nTop) * nStride + size_t(nLeft)];
            const int64_t nCount = int64_t(nBottom - nTop) * (nRight - nLeft);
            dst.At8(r, c) = BYTE(nSum / nCount);
        }
    }
    return IRIS_OK;
}

namespace
{
int ConvolveAlong(IrisMatrix& dst, const IrisMatrix& src, std::span<const int> kernel, int nShift, bool bRows)
{
    // The output must be an int matrix; shifts from 0 to 30 are accepted.
    if (dst.IsByte() || &dst == &src || kernel.empty() || nShift < 0 || nShift > 30) return IRIS_ERR_ARGUMENT;
    const int nRows = src.Rows();
    const int nCols = src.Cols();
    if (int n = dst.Resize(nRows, nCols); n != IRIS_OK) return n;
    // Tap t is applied at offset t - size / 2; past the border the index clamps, repeating the
    // edge pixel.
    const int nCentre = int(kernel.size()) / 2;
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nCols; ++c) {
            int64_t nSum = 0;
            for (int t = 0; t < int(kernel.size()); ++t) {
                const int nOffset = t - nCentre;
                const int32_t v = bRows ? src.Value(r, std::clamp(c + nOffset, 0, nCols - 1))
                                        : src.Value(std::clamp(r + nOffset, 0, nRows - 1), c);
                nSum += int64_t(kernel[size_t(t)]) * v;
            }
            // The shift divides by 2^nShift, rounding negative sums toward minus infinity.
            dst.At32(r, c) = int32_t(nSum >> nShift);
        }
    return IRIS_OK;
}

int DifferenceAlong(IrisMatrix& dst, const IrisMatrix& src, bool bX)
{
    if (dst.IsByte() || &dst == &src) return IRIS_ERR_ARGUMENT;
    const int nRows = src.Rows();
    const int nCols = src.Cols();
    if (int n = dst.Resize(nRows, nCols); n != IRIS_OK) return n;
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nCols; ++c) {
            if (bX) {
                // A central difference over two pixels, one-sided at the borders: values 10, 20,
                // 40 give 10, 30, 20.
                const int nBefore = c > 0 ? c - 1 : c;
                const int nAfter = c + 1 < nCols ? c + 1 : c;
                dst.At32(r, c) = src.Value(r, nAfter) - src.Value(r, nBefore);
            } else {
                const int nBefore = r > 0 ? r - 1 : r;
                const int nAfter = r + 1 < nRows ? r + 1 : r;
                dst.At32(r, c) = src.Value(nAfter, c) - src.Value(nBefore, c);
            }
        }
    return IRIS_OK;
}
}  // namespace

int IrisConvolveRows(IrisMatrix& dst, const IrisMatrix& src, std::span<const int> kernel, int nShift)
{
    return ConvolveAlong(dst, src, kernel, nShift, true);
}

int IrisConvolveCols(IrisMatrix& dst, const IrisMatrix& src, std::span<const int> kernel, int nShift)
{
    return ConvolveAlong(dst, src, kernel, nShift, false);
}

int IrisDifferenceX(IrisMatrix& dst, const IrisMatrix& src)
{
    return DifferenceAlong(dst, src, true);
}

int IrisDifferenceY(IrisMatrix& dst, const IrisMatrix& src)
{
    return DifferenceAlong(dst, src, false);
}

std::vector<int> IrisConvolve1D(std::span<const int> values, std::span<const int> kernel, int nShift)
{
    std::vector<int> out(values.size());
    const int nCount = int(values.size());
    const int nCentre = int(kernel.size()) / 2;
    for (int i = 0; i < nCount; ++i) {
        int64_t nSum = 0;
        for (int t = 0; t < int(kernel.size()); ++t)
            nSum += int64_t(kernel[size_t(t)]) * values[size_t(std::clamp(i + t - nCentre, 0, nCount - 1))];
        out[size_t(i)] = int(nSum >> nShift);
    }
    return out;
}

std::vector<int> IrisDifference1D(std::span<const int> values)
{
    const int nCount = int(values.size());
    std::vector<int> out(values.size(), 0);
    // Fewer than two values give all zeros; otherwise the same differences as DifferenceAlong.
    if (nCount < 2) return out;
    for (int i = 0; i < nCount; ++i) {
        const int nBefore = i > 0 ? i - 1 : i;
        const int nAfter = i + 1 < nCount ? i + 1 : i;
        out[size_t(i)] = values[size_t(nAfter)] - values[size_t(nBefore)];
    }
    return out;
}

IrisExtreme IrisMinimum(std::span<const int> values)
{
    IrisExtreme e;
    for (size_t i = 0; i < values.size(); ++i)
        if (e.nIndex < 0 || values[i] < e.nValue) e = {values[i], int(i)};
    return e;
}

IrisExtreme IrisMaximum(std::span<const int> values)
{
    IrisExtreme e;
    for (size_t i = 0; i < values.size(); ++i)
        if (e.nIndex < 0 || values[i] > e.nValue) e = {values[i], int(i)};
    return e;
}

namespace
{
int FindRoot(std::array<int, IRIS_MAX_PROVISIONAL_LABELS + 1>& parent, int n)
{
    while (parent[size_t(n)] != n) {
        // Path halving: each step points a node at its grandparent, shortening later searches.
        parent[size_t(n)] = parent[size_t(parent[size_t(n)])];
        n = parent[size_t(n)];
    }
    return n;
}

// The smaller label stays the root, so renumbering follows scan order.
void Unite(std::array<int, IRIS_MAX_PROVISIONAL_LABELS + 1>& parent, int a, int b)
{
    a = FindRoot(parent, a);
    b = FindRoot(parent, b);
    if (a < b)
        parent[size_t(b)] = a;
    else if (b < a)
        parent[size_t(a)] = b;
}
}  // namespace

int IrisLabel(IrisMatrix& labels, const IrisMatrix& binary, int nConnectivity)
{
    if (labels.IsByte() || &labels == &binary) return IRIS_ERR_ARGUMENT;
    const int nRows = binary.Rows();
    const int nCols = binary.Cols();
    if (int n = labels.Resize(nRows, nCols); n != IRIS_OK) return n;
    std::fill_n(labels.Ints(), labels.Count(), 0);

    std::array<int, IRIS_MAX_PROVISIONAL_LABELS + 1> parent{};
    int nNext = 1;
    bool bFull = false;
    for (int r = 0; r < nRows && !bFull; ++r)
        for (int c = 0; c < nCols; ++c) {
            // Any nonzero cell of either kind is foreground.
            if (binary.IsByte() ? binary.At8(r, c) == 0 : binary.At32(r, c) == 0) continue;
            int neighbours[4];
            int nNeighbours = 0;
            auto take = [&](int nRow, int nCol) {
                if (labels.Contains(nRow, nCol) && labels.At32(nRow, nCol) != 0)
                    neighbours[nNeighbours++] = labels.At32(nRow, nCol);
            };
            // Only cells already scanned are looked at: above and left, plus both upper diagonals
            // for 8-connectivity; any other value gives 4-connectivity.
            take(r - 1, c);
            take(r, c - 1);
            if (nConnectivity == 8) {
                take(r - 1, c - 1);
                take(r - 1, c + 1);
            }
            if (nNeighbours == 0) {
                // When all IRIS_MAX_PROVISIONAL_LABELS labels are in use the scan stops; cells not
                // yet reached stay 0.
                if (nNext > IRIS_MAX_PROVISIONAL_LABELS) {
                    bFull = true;
                    break;
                }
                parent[size_t(nNext)] = nNext;
                labels.At32(r, c) = nNext++;
                continue;
            }
            // The smallest neighbouring label is taken and the others are merged into its set.
            int nLabel = neighbours[0];
            for (int k = 1; k < nNeighbours; ++k) nLabel = std::min(nLabel, neighbours[k]);
            for (int k = 0; k < nNeighbours; ++k)
                if (neighbours[k] != nLabel) Unite(parent, nLabel, neighbours[k]);
            labels.At32(r, c) = nLabel;
        }

    const int nProvisional = nNext - 1;
    // Zero or one provisional label returns IRIS_ERR_GEOMETRY instead of a count.
    if (nProvisional < 2) return IRIS_ERR_GEOMETRY;
    std::array<int, IRIS_MAX_PROVISIONAL_LABELS + 1> final{};
    int nComponents = 0;
    for (int n = 1; n <= nProvisional; ++n)
        if (FindRoot(parent, n) == n) final[size_t(n)] = ++nComponents;
    for (int n = 1; n <= nProvisional; ++n) final[size_t(n)] = final[size_t(FindRoot(parent, n))];
    for (size_t i = 0; i < labels.Count(); ++i)
        if (labels.Ints()[i] != 0) labels.Ints()[i] = final[size_t(labels.Ints()[i])];
    // The count of components; labels now run from 1 to it.
    return nComponents;
}

std::vector<IrisRect> IrisBoundingBoxes(const IrisMatrix& labels, int nLabels)
{
    // Index 0 is unused; a label without cells keeps the inverted box (top = Rows, bottom = -1),
    // and a byte matrix returns only such boxes.
    std::vector<IrisRect> boxes(size_t(std::max(nLabels, 0)) + 1,
                                IrisRect{labels.Rows(), -1, labels.Cols(), -1});
    if (labels.IsByte()) return boxes;
    for (int r = 0; r < labels.Rows(); ++r)
        for (int c = 0; c < labels.Cols(); ++c) {
            const int n = labels.At32(r, c);
            if (n <= 0 || n > nLabels) continue;
            IrisRect& rc = boxes[size_t(n)];
            rc.nTop = std::min(rc.nTop, r);
            rc.nBottom = std::max(rc.nBottom, r);
            rc.nLeft = std::min(rc.nLeft, c);
            rc.nRight = std::max(rc.nRight, c);
        }
    return boxes;
}

int IrisBilinear(const IrisMatrix& image, float fX, float fY)
{
    if (image.Rows() < 1 || image.Cols() < 1) return 0;
    // Clamping first keeps every read inside the image (NaN lands on 0).
    fX = std::isnan(fX) ? 0.0f : std::clamp(fX, 0.0f, float(image.Cols() - 1));
    fY = std::isnan(fY) ? 0.0f : std::clamp(fY, 0.0f, float(image.Rows() - 1));
    // Position in 16.16 fixed point: fX 2.25 gives 147456, so column 2 with fraction 16384, a
    // quarter.
    const int64_t nXFixed = int64_t(fX * 65536.0f);
    const int64_t nYFixed = int64_t(fY * 65536.0f);
    int nX0 = int(nXFixed >> 16);
    int nY0 = int(nYFixed >> 16);
    int64_t nFracX = nXFixed & 0xFFFF;
    int64_t nFracY = nYFixed & 0xFFFF;
    // On the last column or row the fraction is zeroed, so the value comes from that edge pixel
    // alone.
    if (nX0 >= image.Cols() - 1) {
        nX0 = image.Cols() - 1;
        nFracX = 0;
    }
    if (nY0 >= image.Rows() - 1) {
        nY0 = image.Rows() - 1;
        nFracY = 0;
    }
    const int nX1 = std::min(nX0 + 1, image.Cols() - 1);
    const int nY1 = std::min(nY0 + 1, image.Rows() - 1);
    const int64_t nTop = image.Value(nY0, nX0) * (65536 - nFracX) + image.Value(nY0, nX1) * nFracX;
    const int64_t nBottom = image.Value(nY1, nX0) * (65536 - nFracX) + image.Value(nY1, nX1) * nFracX;
    // The two 16-bit weights multiply to 2^32, removed by the shift; the result is truncated, not
    // rounded.
    return int((nTop * (65536 - nFracY) + nBottom * nFracY) >> 32);
}

namespace
{
IrisTrigTable BuildTrigTable(int nSteps)
{
    IrisTrigTable table;
    table.cosines.resize(size_t(nSteps));
    table.sines.resize(size_t(nSteps));
    for (int k = 0; k < nSteps; ++k) {
        // Entry k holds 256 cos and 256 sin of k / nSteps of a turn, rounded: k = 128 of 512 gives
        // cos 0 and sin 256.
        const double dAngle = 2.0 * std::numbers::pi * k / nSteps;
        table.cosines[size_t(k)] = int(std::lround(256.0 * std::cos(dAngle)));
        table.sines[size_t(k)] = int(std::lround(256.0 * std::sin(dAngle)));
    }
    return table;
}
}  // namespace

const IrisTrigTable& IrisTrigDegrees()
{
    // Built once on first call, as a function-local static.
    static const IrisTrigTable s_table = BuildTrigTable(360);
    return s_table;
}

const IrisTrigTable& IrisTrigTurn512()
{
    // 512 steps, one per polar column of UnwrapIris.
    static const IrisTrigTable s_table = BuildTrigTable(512);
    return s_table;
}
