/*
 * Binarises the frame at a global ink threshold, gathers character-sized dark regions that stay
 * clear of the border, and splits them into two lines by their centre rows. Boxes of the two lines
 * that overlap horizontally give median column and row offsets, whose ratio is the shear.
 * ShearRows removes that shear, and the result is cropped to a width that is a multiple of 4,
 * narrowed by the total shift. Only on success are the image, the width and the DeskewResult
 * replaced.
 */
#include "scan/LineFinder.h"

#include <algorithm>
#include <cstdlib>

#include "common/HistogramThreshold.h"
#include "common/RegionGrow.h"
#include "scan/InkLevels.h"

namespace {

constexpr int MAX_CANDIDATES = 300;
constexpr int MAX_LINE_BOXES = 100;
constexpr int MIN_LINE_SPREAD = 50;
constexpr int LINE_TOLERANCE = 15;
constexpr int MAX_MEDIAN_DX = 10;
constexpr int FIRST_WINDOW_REACH = 60;

// Exchange sort by left: kept as the reader has always ordered equal lefts.
void SortByLeft(std::vector<MrzBox>& boxes)
{
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[j].left < boxes[i].left) std::swap(boxes[i], boxes[j]);
}

}  // namespace

int GlobalInkThreshold(std::span<const BYTE> image, int nWidth, int nHeight)
{
    // Only the first and last 10 columns seed the shadow removal, pixels below 31 count as shadow,
    // and the darkest 15 percent is sought among levels 0..200.
    const std::vector<BYTE> cleaned = WithoutBorderShadows(image, nWidth, nHeight, 31, true);
    return MeanOfDarkestShare(HistogramOf(cleaned), 15, 200) + 10;
}

std::vector<BYTE> ShearRows(std::span<const BYTE> image, int nWidth, int nHeight, int nShear)
{
    std::vector<BYTE> sheared(size_t(nWidth) * size_t(nHeight), 255);
    for (int y = 0; y < nHeight; ++y) {
        // y - nHeight is negative on every row, so a positive shear moves each row's reads left.
        // Example: nShear 512 and nHeight 100 give row 99 d = -512, shift -1 and fraction 512, an
        // even mix of columns x-1 and x.
        const int64_t d = int64_t(nShear) * (y - nHeight);
        const int64_t nShift = d >> 10;  // floors, so the fraction stays in 0..1023
        const int64_t f = d - nShift * 1024;
        const BYTE* pRow = image.data() + size_t(y) * nWidth;
        BYTE* pOut = sheared.data() + size_t(y) * nWidth;
        for (int x = 0; x < nWidth; ++x) {
            const int64_t e = x + nShift;
            // A pixel stays white unless both e and e + 1 lie within columns 1..nWidth-1.
            if (e > 0 && e + 1 < nWidth) pOut[x] = BYTE((pRow[e + 1] * f + pRow[e] * (1024 - f) + 512) >> 10);
        }
    }
    return sheared;
}

bool FindLinesAndDeskew(std::vector<BYTE>& image, int& nWidth, int nHeight, DeskewResult& result)
{
    if (nWidth < 3 || nHeight < 3 || image.size() < size_t(nWidth) * size_t(nHeight)) return false;
    const size_t cbImage = size_t(nWidth) * size_t(nHeight);
    result.nInkThreshold = GlobalInkThreshold(image, nWidth, nHeight);
    std::vector<BYTE> binary(cbImage);
    // Pixels at or below the threshold become 0, the value grown from below.
    for (size_t i = 0; i < cbImage; ++i) binary[i] = image[i] > result.nInkThreshold ? 255 : 0;

    std::vector<MrzBox> candidates;
    std::vector<BYTE> visited(cbImage, 0);
    CRegionGrower grower;
    // Rows are scanned top-down, and the scan stops once 300 candidates are kept.
    for (int y = 0; y < nHeight && candidates.size() < MAX_CANDIDATES; ++y) {
        for (int x = 0; x < nWidth && candidates.size() < MAX_CANDIDATES; ++x) {
            const size_t nAt = size_t(y) * nWidth + x;
            if (binary[nAt] != 0 || visited[nAt] != 0) continue;
            grower.Grow(binary, visited, nWidth, nHeight, x, y, 0);
            const RegionBounds b = grower.Bounds();
            const int nSpanY = b.bottom - b.top;
            const int nSpanX = b.right - b.left;
            // Spans are bottom - top and right - left: a box 30 rows by 20 columns passes, while a
            // region 200 columns wide fails.
            if (nSpanY < GLYPH_MIN_SPAN_Y || nSpanY > GLYPH_MAX_SPAN_Y || nSpanX < GLYPH_MIN_SPAN_X ||
                nSpanX > GLYPH_MAX_SPAN_X)
                continue;
            // Regions reaching the outermost row or column are dropped as well.
            if (b.left <= 0 || b.top <= 0 || b.right >= nWidth - 1 || b.bottom >= nHeight - 1) continue;
            candidates.push_back(MakeMrzBox(b.left, b.top, b.right, b.bottom));
        }
    }
    if (candidates.size() < 4) return false;
    int nMinY = candidates[0].centreY;
    int nMaxY = candidates[0].centreY;
    for (const MrzBox& box : candidates) {
        nMinY = std::min(nMinY, box.centreY);
        nMaxY = std::max(nMaxY, box.centreY);
    }
    // The two line references start at the topmost and bottommost centres, so centres spanning
    // under 50 rows fail.
    if (nMaxY - nMinY < MIN_LINE_SPREAD) return false;

    // Each reference walks toward the middle as boxes join, so a slanted
    // line still gathers all of its characters.
    std::vector<MrzBox> lineA;
    std::vector<MrzBox> lineB;
    std::vector<bool> assigned(candidates.size(), false);
    int a = nMinY;
    int b = nMaxY;
    // Repeats until no reference moves. With a at 40, a box centred at 52 joins line A and moves a
    // to 52, so a box at 64 joins on this or a later pass. A box within 15 rows of both references
    // goes to line A.
    for (bool bChanged = true; bChanged;) {
        bChanged = false;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (assigned[i]) continue;
            const int cy = candidates[i].centreY;
            if (std::abs(cy - a) < LINE_TOLERANCE && lineA.size() < MAX_LINE_BOXES) {
                assigned[i] = true;
                lineA.push_back(candidates[i]);
                if (cy > a) {
                    a = cy;
                    bChanged = true;
                }
            }
            if (!assigned[i] && std::abs(cy - b) < LINE_TOLERANCE && lineB.size() < MAX_LINE_BOXES) {
                assigned[i] = true;
                lineB.push_back(candidates[i]);
                if (cy < b) {
                    b = cy;
                    bChanged = true;
                }
            }
        }
    }
    if (lineA.size() < 2 || lineB.size() < 2) return false;
    SortByLeft(lineA);
    SortByLeft(lineB);
    // After sorting, element 0 is each line's leftmost box.
    result.lines.lineA = lineA[0];
    result.lines.lineB = lineB[0];

    std::vector<int> dxs;
    std::vector<int> dys;
    for (const MrzBox& r : lineA) {
        for (const MrzBox& s : lineB) {
            // Each line-A box is paired with the first line-B box, from the left, whose right edge
            // lies past r's left edge and whose centre lies left of r's right edge.
            if (r.left < s.right && s.centreX < r.right) {
                dxs.push_back(s.centreX - r.centreX);
                dys.push_back(s.centreY - r.centreY);
                break;
            }
        }
    }
    if (dxs.empty()) return false;
    std::sort(dxs.begin(), dxs.end());
    std::sort(dys.begin(), dys.end());
    // Index size/2 takes the upper middle of an even count: the offsets 1, 2, 4, 9 give 4.
    const int nMedianDx = dxs[dxs.size() / 2];
    const int nMedianDy = dys[dys.size() / 2];
    if (nMedianDx > MAX_MEDIAN_DX) return false;
    if (nMedianDy == 0) return false;  // both lines on one level: no slant to measure
    // The shear is in 1/1024 column per row, truncated toward zero: dx 5 over dy 100 gives 51.
    const int nShear = nMedianDx * 1024 / nMedianDy;

    const int64_t nTotalShift = (int64_t(nShear) * nHeight) >> 10;
    const int64_t nRoom = int64_t(nWidth) - (nTotalShift < 0 ? -nTotalShift : nTotalShift) - 1;
    // The width left after the total shift and one column, rounded down to a multiple of 4. Shear
    // 51 over 400 rows shifts 19 columns, so a width of 642 leaves 622 and becomes 620.
    const int nNewWidth = nRoom < 4 ? 0 : int(nRoom / 4 * 4);
    if (nNewWidth < 4) return false;  // nothing readable is left of the frame

    const std::vector<BYTE> sheared = ShearRows(image, nWidth, nHeight, nShear);
    // A positive shear reads from the left, so the crop keeps the rightmost nNewWidth columns;
    // otherwise it starts at column 1.
    const int nCrop = nShear < 1 ? 1 : nWidth - nNewWidth;
    std::vector<BYTE> deskewed(size_t(nNewWidth) * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y)
        std::copy_n(sheared.begin() + long(size_t(y) * nWidth + nCrop), nNewWidth,
                    deskewed.begin() + long(size_t(y) * nNewWidth));
    image = std::move(deskewed);
    nWidth = nNewWidth;
    result.nShear = nShear;
    result.nCropOffset = nCrop;
    result.lines.lineA.right += FIRST_WINDOW_REACH;
    result.lines.lineB.right += FIRST_WINDOW_REACH;
    return true;
}
