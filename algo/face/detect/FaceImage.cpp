// Grey conversion, angle scan, turning, 3 x 3 preparation and the mappings
// between an image and its turned copy.
#include "FaceImage.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <new>
#include <numbers>

#include "core/Checked.h"

namespace {

// Truncation toward zero that saturates instead of overflowing: a caller's
// face record may hold any coordinates, and the result is clamped anyway.
int TruncSaturated(float f)
{
    // 2147483520 is the largest float below 2^31, so every value strictly between the two bounds
    // converts without overflow. The negated test also catches NaN, which becomes 0, while
    // anything at or below the lower bound saturates to INT32_MIN.
    if (!(f > -2147483520.0f))
        return f != f ? 0 : INT32_MIN;
    if (f >= 2147483520.0f)
        return INT32_MAX;
    return int(f);
}

} // namespace

std::unique_ptr<BYTE[]> AllocateBytes(size_t cbCount)
{
    // A request for zero bytes still allocates one, so a null result always means the allocation
    // failed.
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[cbCount == 0 ? 1 : cbCount]);
}

std::vector<int> BuildAngleList(int nLimit, int nStep)
{
    // With no step the one angle nLimit is returned unclamped, even beyond 180. Limit 45 and step
    // 30 give 0, 30, -30, 60, -60, the last step passing the limit. Step 90 and limit 180 give 0,
    // 90, -90, 180, with no -180. A step above 360 allows no step and gives {0}.
    if (nStep <= 0)
        return {nLimit};
    const int nCapacity = std::max(1, 360 / nStep);
    nLimit = std::min(nLimit, 180);
    if (nLimit <= 0)
        return {0};
    // Room for what the loop makes: 0 and a pair per step, one more than the
    // capacity when the last step does not reach 180.
    std::vector<int> angles;
    angles.reserve(size_t(1 + 2 * (nCapacity / 2)));
    angles.push_back(0);
    for (int nSteps = 1; nSteps <= nCapacity / 2; ++nSteps) {
        const int nAngle = nSteps * nStep;
        angles.push_back(nAngle);
        if (nAngle != 180)
            angles.push_back(-nAngle);
        if (nAngle >= nLimit)
            break;
    }
    return angles;
}

TurnGeometry MakeTurnGeometry(int nWidth, int nHeight, int nAngle)
{
    TurnGeometry geometry;
    const double dRadians = double(nAngle) * std::numbers::pi / 180.0;
    geometry.fCos = float(std::cos(dRadians));
    geometry.fSin = float(std::sin(dRadians));
    const double dAbsCos = std::fabs(double(geometry.fCos));
    const double dAbsSin = std::fabs(double(geometry.fSin));
    // The turned size is the bounding box of the rotated rectangle, truncated: 100 × 50 at 90
    // degrees gives 50 × 100, the float cosine's tiny remainder being dropped. Each centre is half
    // the size in integer division less 0.5, so sizes 50 and 51 both give 24.5.
    geometry.nTurnedWidth = int(double(nHeight) * dAbsSin + double(nWidth) * dAbsCos);
    geometry.nTurnedHeight = int(double(nHeight) * dAbsCos + double(nWidth) * dAbsSin);
    geometry.fCentreXOut = float(geometry.nTurnedWidth / 2) - 0.5f;
    geometry.fCentreYOut = float(geometry.nTurnedHeight / 2) - 0.5f;
    geometry.fCentreXIn = float(nWidth / 2) - 0.5f;
    geometry.fCentreYIn = float(nHeight / 2) - 0.5f;
    return geometry;
}

size_t WorkImageBytes(int nWidth, int nHeight)
{
    size_t nW2 = 0, nH2 = 0, nTotal = 0;
    // Negative sizes and overflow both give 0. The sum bounds every turn: a turn by θ needs wh +
    // (w² + h²)|sin θ cos θ| bytes, which never exceeds w² + h².
    if (nWidth < 0 || nHeight < 0 || !CheckedMul(size_t(nWidth), size_t(nWidth), nW2) ||
        !CheckedMul(size_t(nHeight), size_t(nHeight), nH2) || !CheckedAdd(nW2, nH2, nTotal))
        return 0;
    return nTotal;
}

size_t WorkImageBytesFor(int nWidth, int nHeight, const std::vector<int>& angles)
{
    size_t cbNeeded = 0;
    for (int nAngle : angles) {
        int nW = nWidth, nH = nHeight;
        if (nAngle != 0) {
            const TurnGeometry g = MakeTurnGeometry(nWidth, nHeight, nAngle);
            nW = g.nTurnedWidth;
            nH = g.nTurnedHeight;
        }
        size_t cb = 0;
        // 0 here for a negative turned size or an overflowing product; Allocate treats 0 for a
        // non-empty image as failure.
        if (nW < 0 || nH < 0 || !CheckedMul(size_t(nW), size_t(nH), cb))
            return 0;
        cbNeeded = std::max(cbNeeded, cb);
    }
    return cbNeeded;
}

void TurnImage(const BYTE* pImage, int nWidth, int nHeight, int nAngle, BYTE* pOut, int& nTurnedWidth,
               int& nTurnedHeight)
{
    const TurnGeometry g = MakeTurnGeometry(nWidth, nHeight, nAngle);
    nTurnedWidth = g.nTurnedWidth;
    nTurnedHeight = g.nTurnedHeight;
    // Each output pixel is rotated back into the source around the two centres and takes the
    // source pixel found there, so every output pixel is written exactly once.
    for (int j = 0; j < g.nTurnedHeight; ++j) {
        BYTE* pRow = pOut + size_t(j) * size_t(g.nTurnedWidth);
        const float fDy = float(j) - g.fCentreYOut;
        for (int i = 0; i < g.nTurnedWidth; ++i) {
            const float fDx = float(i) - g.fCentreXOut;
            const float fX = fDx * g.fCos + fDy * g.fSin + g.fCentreXIn;
            const float fY = fDy * g.fCos - fDx * g.fSin + g.fCentreYIn;
            // Truncation toward zero: -0.7 becomes 0, inside the image.
            const int nX = int(fX);
            const int nY = int(fY);
            pRow[i] = (nX >= 0 && nX < nWidth && nY >= 0 && nY < nHeight)
                          ? pImage[size_t(nY) * size_t(nWidth) + size_t(nX)]
                          : BYTE(255);
        }
    }
}

bool PrepareImage(BYTE* pImage, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return true;
    // Bordered copy with the edge rows and columns repeated once on each side.
    const size_t nBorderedWidth = size_t(nWidth) + 2;
    size_t cbBordered = 0;
    if (!CheckedMul(nBorderedWidth, size_t(nHeight) + 2, cbBordered))
        return false;
    std::unique_ptr<BYTE[]> pBordered = AllocateBytes(cbBordered);
    std::unique_ptr<uint32_t[]> pColumnSums(new (std::nothrow) uint32_t[nBorderedWidth]);
    if (!pBordered || !pColumnSums)
        return false;
    // Rows -1 and nHeight repeat the first and last rows, giving every pixel a full 3 × 3
    // neighbourhood. Reading only from this copy is what lets the results overwrite the image.
    for (int r = -1; r <= nHeight; ++r) {
        const int nSourceRow = std::clamp(r, 0, nHeight - 1);
        const BYTE* pSource = pImage + size_t(nSourceRow) * size_t(nWidth);
        BYTE* pRow = pBordered.get() + size_t(r + 1) * nBorderedWidth;
        pRow[0] = pSource[0];
        std::copy(pSource, pSource + nWidth, pRow + 1);
        pRow[nBorderedWidth - 1] = pSource[nWidth - 1];
    }
    for (int r = 0; r < nHeight; ++r) {
        const BYTE* pAbove = pBordered.get() + size_t(r) * nBorderedWidth;
        const BYTE* pMiddle = pAbove + nBorderedWidth;
        const BYTE* pBelow = pMiddle + nBorderedWidth;
        for (size_t c = 0; c < nBorderedWidth; ++c)
            pColumnSums[c] = uint32_t(pAbove[c]) + pMiddle[c] + pBelow[c];
        uint32_t nTotal = pColumnSums[0] + pColumnSums[1] + pColumnSums[2];
        BYTE* pOut = pImage + size_t(r) * size_t(nWidth);
        for (int c = 0; c < nWidth; ++c) {
            pOut[c] = BYTE(nTotal / 9);
            // The running total slides one column by adding column c + 3 and dropping column c.
            // The guard skips the last slide, which would read one past the bordered row.
            if (c + 1 < nWidth)
                nTotal = nTotal + pColumnSums[size_t(c) + 3] - pColumnSums[size_t(c)];
        }
    }
    return true;
}

void MapPointBack(const TurnGeometry& g, int nWidth, int nHeight, int nU, int nV, int& nX, int& nY)
{
    const float fDu = float(nU) - g.fCentreXOut;
    const float fDv = float(nV) - g.fCentreYOut;
    // The same rotation TurnImage applies, saturated and then clamped to the image; max(0, n - 1)
    // keeps the clamp range valid for a size of zero.
    nX = std::clamp(TruncSaturated(fDu * g.fCos + fDv * g.fSin + g.fCentreXIn), 0, std::max(0, nWidth - 1));
    nY = std::clamp(TruncSaturated(fDv * g.fCos - fDu * g.fSin + g.fCentreYIn), 0, std::max(0, nHeight - 1));
}

void MapPointInto(int nWidth, int nHeight, int nAngle, int nX, int nY, int& nU, int& nV)
{
    const TurnGeometry g = MakeTurnGeometry(nWidth, nHeight, nAngle);
    // The turned size and centres come from the geometry for nAngle, while the rotation uses
    // -nAngle, carrying a source point forward into the turned image; at angle 0 this is the
    // identity, clamped.
    const double dRadians = double(-nAngle) * std::numbers::pi / 180.0;
    const float fCos = float(std::cos(dRadians));
    const float fSin = float(std::sin(dRadians));
    const float fDx = float(nX) - g.fCentreXIn;
    const float fDy = float(nY) - g.fCentreYIn;
    nU = std::clamp(TruncSaturated(fDx * fCos + fDy * fSin + g.fCentreXOut), 0, std::max(0, g.nTurnedWidth - 1));
    nV = std::clamp(TruncSaturated(fDy * fCos - fDx * fSin + g.fCentreYOut), 0, std::max(0, g.nTurnedHeight - 1));
}

void MapBoxBack(const TurnGeometry& g, int nWidth, int nHeight, const int32_t anBox[4], int32_t anCorners[8])
{
    // Corners are mapped one by one in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1), so after
    // a turn the eight words describe a quadrilateral rather than an axis-aligned box.
    const int32_t anU[4] = {anBox[0], anBox[2], anBox[2], anBox[0]};
    const int32_t anV[4] = {anBox[1], anBox[1], anBox[3], anBox[3]};
    for (int i = 0; i < 4; ++i) {
        int nX = 0, nY = 0;
        MapPointBack(g, nWidth, nHeight, anU[i], anV[i], nX, nY);
        anCorners[2 * i] = nX;
        anCorners[2 * i + 1] = nY;
    }
}
