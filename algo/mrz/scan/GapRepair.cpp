/*
 * Fills the holes that a cut line leaves between its character boxes. RepairGaps sorts boxes and
 * glyphs together by left edge, then walks neighbouring pairs by centre distance. Close pairs stay
 * as they are, a wide gap gets two placeholders, and a medium gap goes to SearchGap. SearchGap
 * binarises the region between the two boxes again and keeps the largest ink blob once its size
 * fits a character. Boxes and glyphs stay index-aligned, and each placeholder has width -1, which
 * PairSlots reads as an empty slot.
 */
#include "scan/GapRepair.h"

#include <algorithm>
#include <vector>

#include "common/HistogramThreshold.h"
#include "common/RegionGrow.h"

namespace {

constexpr int PITCH_ONE_MISSING = 50;   // centres further apart: a character is missing
constexpr int PITCH_TWO_MISSING = 90;   // further still: two are
constexpr int LOWEST_RETRY_THRESHOLD = 20;

struct LargestRegion {
    bool bFound = false;
    RegionBounds bounds;
};

// Grows every unvisited ink pixel (value 0) into a region and keeps the bounds of the region with
// the most pixels. On a tie, the region found first in the column-by-column scan stays.
LargestRegion FindLargestInk(const std::vector<BYTE>& region, int nWidth, int nHeight)
{
    LargestRegion largest;
    int nBest = -1;
    std::vector<BYTE> visited(region.size(), 0);
    CRegionGrower grower;
    for (int x = 0; x < nWidth; ++x) {
        for (int y = 0; y < nHeight; ++y) {
            const size_t nAt = size_t(y) * nWidth + x;
            if (region[nAt] != 0 || visited[nAt] != 0) continue;
            const int nCount = grower.Grow(region, visited, nWidth, nHeight, x, y, 0);
            if (nCount > nBest) {
                nBest = nCount;
                largest.bFound = true;
                largest.bounds = grower.Bounds();
            }
        }
    }
    return largest;
}

MrzBox EmptyBox(int nCentreX, int nHalfWidth, int nCentreY)
{
    MrzBox box;
    box.left = nCentreX - nHalfWidth;
    box.right = nCentreX + nHalfWidth;
    box.centreX = nCentreX;
    box.centreY = nCentreY;
    // A width of -1 marks a placeholder that has no glyph.
    box.width = -1;
    return box;
}

}  // namespace

bool SearchGap(std::span<const BYTE> image, int nWidth, int nHeight, int nInkThreshold, const MrzBox& a,
               const MrzBox& b, MrzBox& found, GlyphImage& glyph)
{
    // The region runs from a's right edge to b's left edge, covers the rows of both boxes, and is
    // clipped to the image.
    const int nX0 = std::max(0, a.right);
    const int nX1 = std::min(nWidth, b.left);
    const int nY0 = std::max(0, std::min(a.top, b.top));
    const int nY1 = std::min(nHeight, std::max(a.bottom, b.bottom));
    const int rw = nX1 - nX0;
    const int rh = nY1 - nY0;
    if (rw < 1 || rh < 1) return false;
    std::vector<BYTE> grey(size_t(rw) * size_t(rh));
    for (int y = 0; y < rh; ++y)
        std::copy_n(image.begin() + long(size_t(nY0 + y) * nWidth + nX0), rw, grey.begin() + long(size_t(y) * rw));
    std::vector<BYTE> binary = grey;
    HistogramBinarise(binary);

    LargestRegion largest = FindLargestInk(binary, rw, rh);
    // A character merged with a neighbour or a smudge: binarise darker and
    // darker until it comes apart.
    for (int nThreshold = nInkThreshold;; nThreshold -= 20) {
        if (!largest.bFound) return false;
        const int w = largest.bounds.right - largest.bounds.left;
        const int h = largest.bounds.bottom - largest.bounds.top;
        // A blob at most 46 high and 36 wide fits a character.
        if (h <= 46 && w <= 36) break;
        if (nThreshold < LOWEST_RETRY_THRESHOLD) return false;
        // For example, with nInkThreshold 100 the thresholds tried are 100, 80, 60, 40 and 20. If
        // the blob is still too large at the next step, 0, the search fails.
        for (size_t i = 0; i < grey.size(); ++i) binary[i] = grey[i] > nThreshold ? 255 : 0;
        largest = FindLargestInk(binary, rw, rh);
    }

    int nLeft = largest.bounds.left;
    int nRight = largest.bounds.right;
    int nTop = largest.bounds.top;
    int nBottom = largest.bounds.bottom;
    auto cut = [&](int nL, int nT, int nR, int nB) {
        CutGlyph(glyph, binary, rw, nL, nT, nR, nB);
        found = MrzBox{};
        found.left = nX0 + nL;
        found.top = nY0 + nT;
        found.right = nX0 + nR;
        found.bottom = nY0 + nB;
        // Sizes include the 4 pixels of white frame that CutGlyph adds, as CutLine's boxes do, and
        // coordinates are converted back to the image.
        found.width = nR - nL + 4;
        found.height = nB - nT + 4;
        found.centreX = found.left + (nR - nL) / 2;
        found.centreY = found.top + (nB - nT) / 2;
    };
    const int w = nRight - nLeft;
    const int h = nBottom - nTop;
    // A blob more than 28 high and more than 12 wide is taken as it is; one smaller in both
    // directions is rejected.
    if (h > 28 && w > 12) {
        cut(nLeft, nTop, nRight, nBottom);
        return true;
    }
    if (h <= 28 && w <= 12) return false;

    bool bCut = false;
    if (h > 28) {
        // Too narrow: a broken character; take in the ink columns beside it.
        std::vector<int> columnInk(size_t(rw), 0);
        for (int y = 0; y < rh; ++y)
            for (int x = 0; x < rw; ++x) columnInk[size_t(x)] += binary[size_t(y) * rw + x] == 0 ? 1 : 0;
        int nNewLeft = nLeft;
        // The search starts at column 3, and the outermost column with more than 2 ink pixels
        // becomes the new edge.
        for (int x = 3; x < nLeft; ++x) {
            if (columnInk[size_t(x)] > 2) {
                nNewLeft = x;
                break;
            }
        }
        int nNewRight = nRight;
        for (int x = rw - 1; x > nRight; --x) {
            if (columnInk[size_t(x)] > 2) {
                nNewRight = x;
                break;
            }
        }
        // The widened blob must be at least 13 wide, or the search fails.
        if (nNewRight - nNewLeft < 13) return false;
        nLeft = nNewLeft;
        nRight = nNewRight;
        cut(nLeft, nTop, nRight, nBottom);
        bCut = true;
    }

    // Too short (or just widened): take in the ink rows above and below.
    std::vector<int> rowInk(size_t(rh), 0);
    // Rows count ink only in columns 3 to rw - 4, away from the region's sides.
    for (int y = 0; y < rh; ++y)
        for (int x = 3; x <= rw - 4; ++x) rowInk[size_t(y)] += binary[size_t(y) * rw + x] == 0 ? 1 : 0;
    int nNewTop = nTop;
    for (int y = 0; y < nTop; ++y) {
        if (rowInk[size_t(y)] > 2) {
            nNewTop = y;
            break;
        }
    }
    int nNewBottom = nBottom;
    for (int y = rh - 1; y > nBottom; --y) {
        if (rowInk[size_t(y)] > 2) {
            nNewBottom = y;
            break;
        }
    }
    // If the box is still too short, the widened cut stands when one was made; otherwise nothing
    // is found.
    if (nNewBottom - nNewTop < 29) return bCut;
    cut(nLeft, nNewTop, nRight, nNewBottom);
    return true;
}

void RepairGaps(std::span<const BYTE> image, int nWidth, int nHeight, int nInkThreshold, LineGlyphs& line)
{
    std::vector<MrzBox>& boxes = line.boxes;
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            // An exchange sort that moves each glyph with its box, so boxes[i] and glyphs[i] still
            // describe the same character.
            if (boxes[j].left < boxes[i].left) {
                std::swap(boxes[i], boxes[j]);
                std::swap(line.glyphs[i], line.glyphs[j]);
            }
        }
    }
    auto insertAfter = [&](size_t nAt, const MrzBox& box, const GlyphImage* pGlyph) {
        if (boxes.size() >= MAX_LINE_GLYPHS) return false;  // the buffers end here
        boxes.insert(boxes.begin() + long(nAt) + 1, box);
        // boxes grows by insert, but glyphs is shifted by hand from the end. A placeholder
        // therefore leaves a copy of the next glyph at nAt + 1, which is ignored because the
        // placeholder's width is -1.
        for (size_t k = boxes.size() - 1; k > nAt + 1; --k) line.glyphs[k] = line.glyphs[k - 1];
        if (pGlyph != nullptr) line.glyphs[nAt + 1] = *pGlyph;
        return true;
    };
    for (size_t i = 0; i + 1 < boxes.size();) {
        const MrzBox a = boxes[i];
        const MrzBox b = boxes[i + 1];
        const int d = b.centreX - a.centreX;
        if (d <= PITCH_ONE_MISSING) {
            i += 1;
        } else if (d > PITCH_TWO_MISSING) {
            size_t nInserted = 0;
            if (insertAfter(i, EmptyBox(a.centreX + 34, 11, a.centreY), nullptr)) ++nInserted;
            if (insertAfter(i + nInserted, EmptyBox(a.centreX + 68, 11, a.centreY), nullptr)) ++nInserted;
            i += 1 + nInserted;
        } else {
            MrzBox found;
            GlyphImage glyph;
            // For 51 to 90 pixels, one character is sought, and if none is found a placeholder
            // goes midway, for example at 135 for centres 100 and 170. Either way b comes next, so
            // each gap is filled only once.
            const bool bFound = SearchGap(image, nWidth, nHeight, nInkThreshold, a, b, found, glyph);
            const bool bInserted = bFound ? insertAfter(i, found, &glyph)
                                          : insertAfter(i, EmptyBox(a.centreX + d / 2, 11, a.centreY), nullptr);
            i += bInserted ? 2 : 1;
        }
    }
}
