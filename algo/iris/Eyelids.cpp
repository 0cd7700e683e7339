// Eyelid detection on the cleaned working image, in a box around the iris.
#include "Eyelids.h"

#include <algorithm>
#include <cstdlib>

#include "FineLocation.h"
#include "Reflections.h"

namespace
{
constexpr int BOX_MARGIN = 15;
constexpr int EDGE_SPAN = 2;          // the vertical difference spans 2 rows up and down
constexpr int PUPIL_CLEARANCE = 5;
constexpr int MIN_BOX = 10;

struct LidSearch {
    const IrisMatrix& edges;
    const IrisMatrix& mask;
    int nIrisRadius;
};

// Edge sum along the parabola, one point per column of the box; a parabola
// that stays mostly outside the box or masked is scaled down by its share of
// the columns.
int64_t ScoreParabola(const LidSearch& search, int nApexX, int nApexY, int nDivisor, int& nValid)
{
    const int nCols = search.edges.Cols();
    int64_t nSum = 0;
    nValid = 0;
    for (int x = 0; x < nCols; ++x) {
        const int64_t dx = x - nApexX;
        const int64_t y = nApexY + dx * dx / nDivisor;
        if (y < 0 || y >= search.edges.Rows()) continue;
        if (search.mask.At8(int(y), x) != 0) continue;
        nSum += search.edges.At32(int(y), x);
        ++nValid;
    }
    if (nValid < 0.7 * search.nIrisRadius) nSum = nSum * nValid / nCols;
    return nSum;
}

struct Lid {
    int nApexX;
    int nApexY;
    int nDivisor;
    int nStrength;
};

// Walks the apex away from the pupil, then tries the neighbouring row and a
// range of apex columns and curvatures.
Lid FindLid(const LidSearch& search, int nPupilX, int nStartY, int nRowStep, int nDivisor, int nDivisorFirst,
            int nDivisorLast, int nDivisorStep, int nColumnStep)
{
    const int nCols = search.edges.Cols();
    int nValid = 0;
    int64_t nBest = -1;
    int nApexY = nStartY;
    const int nPositions = (search.nIrisRadius - 1) / 2;
    for (int k = 0; k < nPositions; ++k) {
        const int y = nStartY + k * nRowStep;
        const int64_t nSum = ScoreParabola(search, nPupilX, y, nDivisor, nValid);
        if (nSum <= nBest) continue;
        nBest = nSum;
        nApexY = y;
        // A long, strong edge is taken at once: the lid border beats the
        // iris texture further out.
        if (nBest > 16 * int64_t(nCols) && 4 * nValid > 3 * nCols) break;
    }

    const int64_t nAbove = ScoreParabola(search, nPupilX, nApexY - 1, nDivisor, nValid);
    const int64_t nAt = ScoreParabola(search, nPupilX, nApexY, nDivisor, nValid);
    Lid lid{nPupilX, nAt > nAbove ? nApexY : nApexY - 1, nDivisor, 0};
    nBest = std::max(nAbove, nAt);
    for (int x = nPupilX - 3 * nColumnStep; x <= nPupilX + 3 * nColumnStep; x += nColumnStep)
        for (int nDiv = nDivisorFirst; nDiv <= nDivisorLast; nDiv += nDivisorStep) {
            if (nDiv == 0) continue;  // a flat line has no finite divisor
            const int64_t nSum = ScoreParabola(search, x, lid.nApexY, nDiv, nValid);
            if (nSum > nBest) {
                nBest = nSum;
                lid.nApexX = x;
                lid.nDivisor = nDiv;
            }
        }
    lid.nStrength = int(std::clamp<int64_t>(nBest * 300 / nCols, 0, INT32_MAX));
    return lid;
}
}  // namespace

void MaskUpperLidBand(IrisMatrix& mask, const IrisCircle& pupil, int nUpperApexY)
{
    // The band's columns run to the box's row count, so a box wider than tall
    // leaves its right-hand columns open to the lower lid's search; a box
    // taller than wide stops at its own last column.
    const int nRows = mask.Rows();
    const int nBandCols = std::min(nRows, mask.Cols());
    const int64_t nBandEnd = std::max<int64_t>(int64_t(pupil.nY) - 5, int64_t(nUpperApexY) + 4);
    for (int x = 0; x < nBandCols; ++x) {
        const int64_t dx = x - pupil.nX;
        const int64_t nLast = nBandEnd + dx * dx / 1000;
        for (int64_t y = std::max<int64_t>(nLast - pupil.nR + 1, 0); y <= std::min<int64_t>(nLast, nRows - 1); ++y)
            mask.At8(int(y), x) = 255;
    }
}

bool IsUnwrappableGeometry(const IrisCircle& pupil, const IrisCircle& iris, int nWidth, int nHeight)
{
    return pupil.nR > 9 && int64_t(iris.nR) >= int64_t(pupil.nR) * 11 / 10 && pupil.nX >= 0 && pupil.nX < nWidth &&
           pupil.nY >= 0 && pupil.nY < nHeight && std::abs(int64_t(pupil.nX) - iris.nX) < pupil.nR &&
           std::abs(int64_t(pupil.nY) - iris.nY) < pupil.nR;
}

int DetectEyelids(const IrisMatrix& image, const IrisCircle& pupilFull, const IrisCircle& irisFull, IrisLidRecord& lids)
{
    lids = {};
    if (!IsUnwrappableGeometry(pupilFull, irisFull, image.Cols(), image.Rows()) || image.Cols() < 10 || image.Rows() < 20)
        return IRIS_ERR_GEOMETRY;
    const int d = WorkingScale(image.Rows());
    IrisMatrix work(IRIS_KIND_BYTE);
    if (int n = IrisDecimate(work, image, d); n != IRIS_OK) return n;
    IrisMatrix cleaned(IRIS_KIND_BYTE);
    if (int n = CleanEyeImage(cleaned, work); n != IRIS_OK) return n;

    const IrisCircle iris{irisFull.nX / d, irisFull.nY / d, irisFull.nR / d};
    const int nReach = iris.nR + BOX_MARGIN;
    const IrisRect box = IrisClampRect(cleaned, {iris.nY - nReach, iris.nY + nReach, iris.nX - nReach, iris.nX + nReach});
    const int nRows = box.nBottom - box.nTop + 1;
    const int nCols = box.nRight - box.nLeft + 1;
    if (nRows < MIN_BOX || nCols < MIN_BOX) return IRIS_ERR_GEOMETRY;
    const IrisCircle pupil{pupilFull.nX / d - box.nLeft, pupilFull.nY / d - box.nTop, pupilFull.nR / d};

    IrisMatrix crop(IRIS_KIND_BYTE), smooth(IRIS_KIND_BYTE), edges(IRIS_KIND_INT), mask(IRIS_KIND_BYTE);
    if (int n = IrisCrop(crop, cleaned, box); n != IRIS_OK) return n;
    if (int n = IrisBoxFilter(smooth, crop, 1, 7); n != IRIS_OK) return n;
    if (int n = edges.Resize(nRows, nCols); n != IRIS_OK) return n;
    if (int n = mask.Resize(nRows, nCols); n != IRIS_OK) return n;
    const int64_t nClear = pupil.nR + PUPIL_CLEARANCE;
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nCols; ++c) {
            const bool bEdgeRow = r < EDGE_SPAN || r >= nRows - EDGE_SPAN;
            int nValue = 0;
            if (!bEdgeRow) {
                const int nDiff = smooth.At8(r + EDGE_SPAN, c) - smooth.At8(r - EDGE_SPAN, c);
                // Above the pupil the upper lid's shadow makes the skin side
                // darker: brighter-below edges get a bonus there.
                nValue = r < pupil.nY && nDiff > 0 ? nDiff * 5 / 4 : std::abs(nDiff);
            }
            edges.At32(r, c) = nValue;
            const int64_t dx = c - pupil.nX, dy = r - pupil.nY;
            mask.At8(r, c) = bEdgeRow || dx * dx + dy * dy <= nClear * nClear ? 255 : 0;
        }

    const float fScale = float(std::max(nRows, nCols) - 10) / 256.0f;
    // A box of 10 pixels would give a divisor of 0: the flattest lid is 1.
    const int nDivisor = std::max(int(double(1000.0f * fScale) + 0.5), 1);
    const int nDivisorStep = std::max(int(double(200.0f * fScale) + 0.5), 1);
    const int nColumnStep = std::max(pupil.nR / 3, 1);
    const LidSearch search{edges, mask, iris.nR};

    const Lid upper = FindLid(search, pupil.nX, pupil.nY - 5, -2, nDivisor, int(double(400.0f * fScale) + 0.5), nDivisor,
                              nDivisorStep, nColumnStep);

    MaskUpperLidBand(mask, pupil, upper.nApexY);
    const Lid lower = FindLid(search, pupil.nX, pupil.nY + pupil.nR, 2, -nDivisor, int(0.5 - double(1000.0f * fScale)),
                              int(0.5 - double(400.0f * fScale)), nDivisorStep, nColumnStep);

    lids.upperApexX = (upper.nApexX + box.nLeft) * d;
    lids.upperApexY = (upper.nApexY + box.nTop) * d;
    lids.upperDivisor = upper.nDivisor * d;
    lids.upperStrength = upper.nStrength;
    lids.lowerApexX = (lower.nApexX + box.nLeft) * d;
    lids.lowerApexY = (lower.nApexY + box.nTop) * d;
    lids.lowerDivisor = lower.nDivisor * d;
    lids.lowerStrength = lower.nStrength;
    return IRIS_OK;
}
