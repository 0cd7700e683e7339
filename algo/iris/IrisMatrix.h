// The iris library's image record and the small toolkit every stage is
// built from. Stage results follow one convention: 0 success, -1 out of
// memory, -2 bad arguments, -3 geometry or image content unusable.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/WinTypes.h"

enum : int {
    IRIS_OK = 0,
    IRIS_ERR_MEMORY = -1,
    IRIS_ERR_ARGUMENT = -2,
    IRIS_ERR_GEOMETRY = -3,
};

enum : int {
    IRIS_KIND_BYTE = 0,
    IRIS_KIND_INT = 1,  // any kind other than 0 holds 32-bit signed values
};

struct IrisCircle {
    int nX = 0;
    int nY = 0;
    int nR = 0;
};

// Inclusive bounds, like the stages describe their windows.
struct IrisRect {
    int nTop = 0;
    int nBottom = -1;
    int nLeft = 0;
    int nRight = -1;
};

class IrisMatrix
{
public:
    explicit IrisMatrix(int nKind = IRIS_KIND_BYTE) : m_nKind(nKind) {}

    // Reallocates only when the new size does not fit the allocation.
    int Resize(int nRows, int nCols);

    int Rows() const { return m_nRows; }
    int Cols() const { return m_nCols; }
    int Kind() const { return m_nKind; }
    bool IsByte() const { return m_nKind == IRIS_KIND_BYTE; }
    size_t CbAllocated() const { return m_cbAllocated; }
    size_t Count() const { return size_t(m_nRows) * size_t(m_nCols); }

    BYTE* Bytes() { return m_bytes.data(); }
    const BYTE* Bytes() const { return m_bytes.data(); }
    int32_t* Ints() { return m_ints.data(); }
    const int32_t* Ints() const { return m_ints.data(); }

    BYTE& At8(int nRow, int nCol) { return m_bytes[Index(nRow, nCol)]; }
    BYTE At8(int nRow, int nCol) const { return m_bytes[Index(nRow, nCol)]; }
    int32_t& At32(int nRow, int nCol) { return m_ints[Index(nRow, nCol)]; }
    int32_t At32(int nRow, int nCol) const { return m_ints[Index(nRow, nCol)]; }
    // Either kind, read as an integer.
    int32_t Value(int nRow, int nCol) const
    {
        return IsByte() ? int32_t(m_bytes[Index(nRow, nCol)]) : m_ints[Index(nRow, nCol)];
    }

    bool Contains(int nRow, int nCol) const
    {
        return nRow >= 0 && nRow < m_nRows && nCol >= 0 && nCol < m_nCols;
    }

private:
    size_t Index(int nRow, int nCol) const { return size_t(nRow) * size_t(m_nCols) + size_t(nCol); }
    void Clear();

    int m_nRows = 0;
    int m_nCols = 0;
    size_t m_cbAllocated = 0;
    int m_nKind;
    std::vector<BYTE> m_bytes;
    std::vector<int32_t> m_ints;
};

// Resize and copy the caller's bytes (or 32-bit values for the integer kind).
int IrisFillFromBytes(IrisMatrix& dst, const BYTE* pData, int nRows, int nCols);
int IrisCopy(IrisMatrix& dst, const IrisMatrix& src);

// Pixel (i, j) of the destination is source pixel (i*f + f/2, j*f + f/2).
int IrisDecimate(IrisMatrix& dst, const IrisMatrix& src, int nFactor);

// Clamps rc to the image (the clamped rectangle is returned through pClamped)
// and copies it; nothing left of it gives -3.
IrisRect IrisClampRect(const IrisMatrix& image, IrisRect rc);
int IrisCrop(IrisMatrix& dst, const IrisMatrix& src, IrisRect rc, IrisRect* pClamped = nullptr);
void IrisRectSum(const IrisMatrix& image, IrisRect rc, int64_t& nSum, int& nCount);

// Binary byte image (255 marked): kind 1 marks pixels above t, kind 2 below
// t, any other kind those equal to t.
int IrisThreshold(IrisMatrix& dst, const IrisMatrix& src, int nThreshold, int nKind);
// Marked runs grow by nVertical pixels up and down, then nHorizontal left and right.
int IrisDilate(IrisMatrix& image, int nVertical, int nHorizontal);

void IrisHistogram(const IrisMatrix& image, int64_t counts[256]);
// Cuts nLowPerMille of the darkest and 1000 - nHighPerMille of the brightest
// pixels and spreads the rest over 0..255.
int IrisContrastStretch(IrisMatrix& dst, const IrisMatrix& src, int nLowPerMille, int nHighPerMille);
// Mean over (2h+1) x (2w+1) windows cut at the edges; byte result.
int IrisBoxFilter(IrisMatrix& dst, const IrisMatrix& src, int nHalfRows, int nHalfCols);

// Integer correlation with replicated borders, each result shifted right
// (flooring) by nShift bits. The kernel is centred on its middle tap.
int IrisConvolveRows(IrisMatrix& dst, const IrisMatrix& src, std::span<const int> kernel, int nShift);
int IrisConvolveCols(IrisMatrix& dst, const IrisMatrix& src, std::span<const int> kernel, int nShift);
// Right minus left (below minus above) neighbour, one-sided at the borders.
int IrisDifferenceX(IrisMatrix& dst, const IrisMatrix& src);
int IrisDifferenceY(IrisMatrix& dst, const IrisMatrix& src);

std::vector<int> IrisConvolve1D(std::span<const int> values, std::span<const int> kernel, int nShift);
std::vector<int> IrisDifference1D(std::span<const int> values);

struct IrisExtreme {
    int nValue = 0;
    int nIndex = -1;  // -1 for an empty array
};
IrisExtreme IrisMinimum(std::span<const int> values);
IrisExtreme IrisMaximum(std::span<const int> values);

// Two-pass labelling of the marked (non-zero) pixels into an integer image.
// Returns the number of components, or -3 when fewer than two provisional
// labels were needed; scanning stops at the last provisional label.
constexpr int IRIS_MAX_PROVISIONAL_LABELS = 1023;
int IrisLabel(IrisMatrix& labels, const IrisMatrix& binary, int nConnectivity);
std::vector<IrisRect> IrisBoundingBoxes(const IrisMatrix& labels, int nLabels);

// Grey value at a real position, 16.16 fixed-point bilinear; positions
// beyond the image use its border cells.
int IrisBilinear(const IrisMatrix& image, float fX, float fY);

// Cosine and sine scaled by 256, one entry per degree or per 1/512 turn.
struct IrisTrigTable {
    std::vector<int> cosines;
    std::vector<int> sines;
};
const IrisTrigTable& IrisTrigDegrees();
const IrisTrigTable& IrisTrigTurn512();

// A point at radius r from (x, y) along a table direction; y grows downward.
struct IrisPoint {
    int nX;
    int nY;
};
inline IrisPoint IrisCirclePoint(int nX, int nY, int nR, int nCos, int nSin)
{
    return {nX + int((int64_t(nR) * nCos) >> 8), nY - int((int64_t(nR) * nSin) >> 8)};
}
