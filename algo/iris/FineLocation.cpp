// Fine pupil location on the cleaned working image, then the limbus.
#include "FineLocation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "CircleSearch.h"
#include "Limbus.h"
#include "Reflections.h"

namespace
{
// Smallest side in pixels that LocateFine accepts; it is tested on both input sides and again on
// the working width after decimation.
constexpr int MIN_SIDE = 20;
constexpr int DARK_MEAN = 60;           // below this the crop is brightened before the search
constexpr int SIDE_BAND_NEAR = 10;      // brightness is measured from 10 to 30 pixels beside the pupil
constexpr int SIDE_BAND_FAR = 30;
constexpr int SIDE_BAND_HALF_HEIGHT = 10;
constexpr int CROP_MARGIN = 20;
constexpr int MIN_CROP = 10;
constexpr int DISC_CORE = 14;           // half side of the square around the centre where one axis is free
// The taps sum to 128; BuildPupilEdges shifts the row pass by 3 and the column pass by 11, 14 bits
// for 128 x 128, so a flat grey of 100 becomes 1600 after the rows and 100 again after the
// columns.
constexpr std::array<int, 7> SMOOTH_7{5, 14, 28, 34, 28, 14, 5};

// 16 sqrt(v), rounded: lifts the dark grey levels where a dim pupil's edge lies.
const std::array<BYTE, 256>& BrighteningTable()
{
    static const std::array<BYTE, 256> s_table = [] {
        std::array<BYTE, 256> table{};
        // Example: 4 maps to 32 and 100 to 160; 16 sqrt(255) is 255.5, which rounds to 256, so the
        // cap at 255 acts on the last entry only.
        for (int v = 0; v < 256; ++v) table[size_t(v)] = BYTE(std::min(std::lround(16.0 * std::sqrt(double(v))), 255L));
        return table;
    }();
    return s_table;
}

// Edge strength, negative where the gradient does not point away from a dark
// disc centred at (nCentreX, nCentreY).
int BuildPupilEdges(IrisMatrix& edges, const IrisMatrix& crop, int nCentreX, int nCentreY)
{
    IrisMatrix rows(IRIS_KIND_INT), smooth(IRIS_KIND_INT), dx(IRIS_KIND_INT), dy(IRIS_KIND_INT);
    if (int n = IrisConvolveRows(rows, crop, SMOOTH_7, 3); n != IRIS_OK) return n;
    if (int n = IrisConvolveCols(smooth, rows, SMOOTH_7, 11); n != IRIS_OK) return n;
    if (int n = IrisDifferenceX(dx, smooth); n != IRIS_OK) return n;
    if (int n = IrisDifferenceY(dy, smooth); n != IRIS_OK) return n;
    if (int n = edges.Resize(crop.Rows(), crop.Cols()); n != IRIS_OK) return n;
    for (int r = 0; r < crop.Rows(); ++r)
        for (int c = 0; c < crop.Cols(); ++c) {
            const int nDx = dx.At32(r, c);
            const int nDy = dy.At32(r, c);
            bool bOutward = true;
            // Beyond the band of 2 DISC_CORE + 1 rows around the centre, dy must point away from
            // it (dy <= 0 above, dy >= 0 below); in the corners dx must agree too, and inside the
            // central square every edge counts as outward.
            if (r < nCentreY - DISC_CORE || r > nCentreY + DISC_CORE) {
                const bool bVerticalOk = r < nCentreY - DISC_CORE ? nDy <= 0 : nDy >= 0;
                if (c < nCentreX - DISC_CORE)
                    bOutward = nDx <= 0 && bVerticalOk;
                else if (c > nCentreX + DISC_CORE)
                    bOutward = nDx >= 0 && bVerticalOk;
                else
                    bOutward = bVerticalOk;
            } else if (c < nCentreX - DISC_CORE) {
                bOutward = nDx <= 0;
            } else if (c > nCentreX + DISC_CORE) {
                bOutward = nDx >= 0;
            }
            // The L1 gradient magnitude; an edge pointing the wrong way keeps its size with the
            // sign flipped.
            const int nValue = std::abs(nDx) + std::abs(nDy);
            edges.At32(r, c) = bOutward ? nValue : -nValue;
        }
    return IRIS_OK;
}
}  // namespace

int WorkingScale(int nRows)
{
    // Ceiling of nRows / WORK_MAX_ROWS: 480 gives 1, 481 and 960 give 2, 961 gives 3, and 961 / 3
    // = 320 rows stay under the limit.
    return nRows > WORK_MAX_ROWS ? (nRows - 1) / WORK_MAX_ROWS + 1 : 1;
}

int RefinePupil(const IrisMatrix& cleaned, IrisCircle& pupil)
{
    const int x = pupil.nX, y = pupil.nY, r = pupil.nR;
    if (r < 5) return IRIS_ERR_GEOMETRY;

    int64_t nLeftSum = 0, nRightSum = 0;
    int nLeftCount = 0, nRightCount = 0;
    // IrisRectSum clamps both 21 x 21 bands, so a band off the image adds nothing; only both
    // missing is an error.
    IrisRectSum(cleaned, {y - SIDE_BAND_HALF_HEIGHT, y + SIDE_BAND_HALF_HEIGHT, x - r - SIDE_BAND_FAR, x - r - SIDE_BAND_NEAR},
                nLeftSum, nLeftCount);
    IrisRectSum(cleaned, {y - SIDE_BAND_HALF_HEIGHT, y + SIDE_BAND_HALF_HEIGHT, x + r + SIDE_BAND_NEAR, x + r + SIDE_BAND_FAR},
                nRightSum, nRightCount);
    if (nLeftCount + nRightCount == 0) return IRIS_ERR_GEOMETRY;
    const int64_t nMean = (nLeftSum + nRightSum) / (nLeftCount + nRightCount);

    const IrisRect rc = IrisClampRect(cleaned, {y - r - CROP_MARGIN, y + r + CROP_MARGIN, x - r - CROP_MARGIN, x + r + CROP_MARGIN});
    if (rc.nBottom - rc.nTop + 1 < MIN_CROP || rc.nRight - rc.nLeft + 1 < MIN_CROP) return IRIS_OK;
    IrisMatrix crop(IRIS_KIND_BYTE);
    if (int n = IrisCrop(crop, cleaned, rc); n != IRIS_OK) return n;
    if (nMean < DARK_MEAN) {
        const auto& table = BrighteningTable();
        for (size_t i = 0; i < crop.Count(); ++i) crop.Bytes()[i] = table[crop.Bytes()[i]];
    }

    // The search works in crop coordinates; the crop's top-left corner is added back on success.
    IrisCircle circle{x - rc.nLeft, y - rc.nTop, r};
    IrisMatrix edges(IRIS_KIND_INT);
    if (int n = BuildPupilEdges(edges, crop, circle.nX, circle.nY); n != IRIS_OK) return n;

    CircleSearchSpec spec{8, 12, 12, 2, 2, 2, PUPIL_RADIUS_FLOOR};
    // Keeps the lowest radius tried, circle.nR - nRangeR, at PUPIL_RADIUS_FLOOR by narrowing the
    // range and raising the start: r = 25 gives range (25 - 7) / 2 = 9 and start 29; r = 8 gives
    // range 2 and start 22.
    if (circle.nR - spec.nRangeR < PUPIL_RADIUS_FLOOR) {
        spec.nRangeR = std::max((circle.nR - 7) / 2, 2);
        circle.nR = spec.nRangeR + PUPIL_RADIUS_FLOOR;
    }
    if (SearchCircle(edges, nullptr, PupilArc(), circle, spec))
        pupil = {circle.nX + rc.nLeft, circle.nY + rc.nTop, circle.nR};
    return IRIS_OK;
}

int LocateFine(const IrisMatrix& image, IrisCircle& pupil, IrisRadiusRange irisRange, IrisCircle& iris)
{
    const int nRows = image.Rows();
    const int nCols = image.Cols();
    if (nRows <= 0 || nCols <= 0 || !image.IsByte()) return IRIS_ERR_ARGUMENT;
    // The pupil's diameter must fit the shorter side, its centre must lie in the image and its
    // radius must exceed 9.
    if (2 * int64_t(pupil.nR) > std::min(nRows, nCols) || pupil.nX < 0 || pupil.nX >= nCols || pupil.nY < 0 ||
        pupil.nY >= nRows || pupil.nR <= 9 || nRows < MIN_SIDE || nCols < MIN_SIDE)
        return IRIS_ERR_GEOMETRY;

    const int d = WorkingScale(nRows);
    IrisMatrix work(IRIS_KIND_BYTE);
    if (int n = IrisDecimate(work, image, d); n != IRIS_OK) return n;
    // A very wide and low image can lose too many columns to the decimation.
    if (work.Cols() < MIN_SIDE) return IRIS_ERR_GEOMETRY;
    // Integer division floors: with d = 2 a pupil at (301, 200) of radius 41 becomes (150, 100)
    // radius 20, and the iris range 0 to 160 becomes 0 to 80.
    IrisCircle workPupil{pupil.nX / d, pupil.nY / d, pupil.nR / d};
    const IrisRadiusRange workRange{irisRange.nMin / d, irisRange.nMax / d};

    IrisMatrix cleaned(IRIS_KIND_BYTE);
    if (int n = CleanEyeImage(cleaned, work); n != IRIS_OK) return n;
    if (int n = RefinePupil(cleaned, workPupil); n != IRIS_OK) return n;
    IrisCircle workIris;
    if (int n = LocateLimbus(cleaned, workPupil, workRange, workIris); n != IRIS_OK) return n;

    // Both circles come back as multiples of d, so 150 returns as 300, not 301.
    pupil = {workPupil.nX * d, workPupil.nY * d, workPupil.nR * d};
    iris = {workIris.nX * d, workIris.nY * d, workIris.nR * d};
    return IRIS_OK;
}
