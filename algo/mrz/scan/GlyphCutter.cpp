/*
 * Cuts the characters of the two MRZ lines out of the image and pairs them into slots. CutSlots
 * measures ink and contrast thresholds once over the whole image, then cuts each line with
 * CutLine, repairs its gaps and pairs line A's boxes with line B's. CutLine walks rightward along
 * a line in windows, binarising each window by local contrast from 13 x 13 minima and maxima. Its
 * character-sized ink regions become boxes and glyphs, and the rightmost box places the next
 * window.
 */
#include "scan/GlyphCutter.h"

#include <algorithm>

#include "common/RegionGrow.h"
#include "scan/GapRepair.h"
#include "scan/InkLevels.h"

namespace {

constexpr int HALF_NEIGHBOURHOOD = 6;
constexpr int WINDOW_MARGIN_ROWS = 16;
constexpr int WINDOW_STEP_COLUMNS = 126;

// Running extremes over 13 samples along one direction, clipped at the ends.
// Inside, blocks of 13 with running extremes from each block's start and end
// give any full window's extremes from two values (van Herk); the clipped
// windows at both ends are taken directly.
void ExtremesAlong(const BYTE* pMinIn, const BYTE* pMaxIn, BYTE* pMinOut, BYTE* pMaxOut, int nCount, size_t nStep)
{
    constexpr int SPAN = 2 * HALF_NEIGHBOURHOOD + 1;
    auto direct = [&](int i) {
        const int nFrom = std::max(0, i - HALF_NEIGHBOURHOOD);
        const int nTo = std::min(nCount - 1, i + HALF_NEIGHBOURHOOD);
        BYTE byMin = 255;
        BYTE byMax = 0;
        for (int k = nFrom; k <= nTo; ++k) {
            byMin = std::min(byMin, pMinIn[size_t(k) * nStep]);
            byMax = std::max(byMax, pMaxIn[size_t(k) * nStep]);
        }
        pMinOut[size_t(i) * nStep] = byMin;
        pMaxOut[size_t(i) * nStep] = byMax;
    };
    // With fewer than 26 samples, every output is taken directly.
    if (nCount < 2 * SPAN) {
        for (int i = 0; i < nCount; ++i) direct(i);
        return;
    }
    // Scratch is reused across calls on the same thread; it holds the forward and backward runs of
    // both extremes.
    thread_local std::vector<BYTE> s_scratch;
    s_scratch.resize(size_t(nCount) * 4);
    BYTE* pMinFwd = s_scratch.data();
    BYTE* pMinBack = pMinFwd + nCount;
    BYTE* pMaxFwd = pMinBack + nCount;
    BYTE* pMaxBack = pMaxFwd + nCount;
    for (int nBlock = 0; nBlock < nCount; nBlock += SPAN) {
        const int nEnd = std::min(nCount, nBlock + SPAN);
        BYTE byMin = 255, byMax = 0;
        for (int k = nBlock; k < nEnd; ++k) {
            byMin = std::min(byMin, pMinIn[size_t(k) * nStep]);
            byMax = std::max(byMax, pMaxIn[size_t(k) * nStep]);
            pMinFwd[k] = byMin;
            pMaxFwd[k] = byMax;
        }
        byMin = 255;
        byMax = 0;
        for (int k = nEnd - 1; k >= nBlock; --k) {
            byMin = std::min(byMin, pMinIn[size_t(k) * nStep]);
            byMax = std::max(byMax, pMaxIn[size_t(k) * nStep]);
            pMinBack[k] = byMin;
            pMaxBack[k] = byMax;
        }
    }
    for (int i = 0; i < HALF_NEIGHBOURHOOD; ++i) direct(i);
    for (int i = HALF_NEIGHBOURHOOD; i < nCount - HALF_NEIGHBOURHOOD; ++i) {
        const int a = i - HALF_NEIGHBOURHOOD;
        const int b = i + HALF_NEIGHBOURHOOD;
        // The window from a to b covers at most two blocks. For i = 20, a = 14 and b = 26: the
        // back run from 14 covers 14 to 25 and the forward run to 26 covers 26, which together
        // make all 13 samples.
        pMinOut[size_t(i) * nStep] = std::min(pMinBack[a], pMinFwd[b]);
        pMaxOut[size_t(i) * nStep] = std::max(pMaxBack[a], pMaxFwd[b]);
    }
    for (int i = nCount - HALF_NEIGHBOURHOOD; i < nCount; ++i) direct(i);
}

}  // namespace

LineThresholds MeasureLineThresholds(std::span<const BYTE> image, int nWidth, int nHeight)
{
    const std::vector<BYTE> cleaned = WithoutBorderShadows(image, nWidth, nHeight, 21, false);
    const GreyHistogram histogram = HistogramOf(cleaned);
    // nLowest ends as the darkest grey present, or 255 when no grey below 255 occurs.
    int nLowest = 0;
    while (nLowest < 255 && histogram[nLowest] == 0) ++nLowest;
    LineThresholds thresholds;
    thresholds.nInk = MeanOfDarkestShare(histogram, 60, 199) + 10;
    const int nMean90 = MeanOfDarkestShare(histogram, 90, 199);
    // For example, nMean90 70 and nLowest 10 give a minimum contrast of 70 / 3 = 23.
    thresholds.nMinContrast = (nMean90 - nLowest + 10) / 3;
    return thresholds;
}

std::vector<BYTE> BinariseLocalContrast(std::span<const BYTE> window, int nWidth, int nHeight,
                                        const LineThresholds& thresholds)
{
    // The output loses 6 pixels on each side, so a window of 12 pixels or fewer in either
    // direction gives an empty result.
    if (nWidth <= 2 * HALF_NEIGHBOURHOOD || nHeight <= 2 * HALF_NEIGHBOURHOOD) return {};
    const size_t cbWindow = size_t(nWidth) * size_t(nHeight);
    std::vector<BYTE> rowMin(cbWindow), rowMax(cbWindow), lo(cbWindow), hi(cbWindow);
    for (int y = 0; y < nHeight; ++y) {
        const size_t nRow = size_t(y) * nWidth;
        ExtremesAlong(&window[nRow], &window[nRow], &rowMin[nRow], &rowMax[nRow], nWidth, 1);
    }
    // Down the columns a whole row at a time, which keeps memory in order.
    for (int y = 0; y < nHeight; ++y) {
        const int nFrom = std::max(0, y - HALF_NEIGHBOURHOOD);
        const int nTo = std::min(nHeight - 1, y + HALF_NEIGHBOURHOOD);
        BYTE* pLo = &lo[size_t(y) * nWidth];
        BYTE* pHi = &hi[size_t(y) * nWidth];
        std::copy_n(&rowMin[size_t(nFrom) * nWidth], nWidth, pLo);
        std::copy_n(&rowMax[size_t(nFrom) * nWidth], nWidth, pHi);
        // At most 13 rows are combined per output row, clipped at the top and bottom.
        for (int v = nFrom + 1; v <= nTo; ++v) {
            const BYTE* pMin = &rowMin[size_t(v) * nWidth];
            const BYTE* pMax = &rowMax[size_t(v) * nWidth];
            for (int x = 0; x < nWidth; ++x) {
                pLo[x] = std::min(pLo[x], pMin[x]);
                pHi[x] = std::max(pHi[x], pMax[x]);
            }
        }
    }

    const int nOutWidth = nWidth - 2 * HALF_NEIGHBOURHOOD;
    const int nOutHeight = nHeight - 2 * HALF_NEIGHBOURHOOD;
    std::vector<BYTE> binary(size_t(nOutWidth) * size_t(nOutHeight));
    for (int y = 0; y < nOutHeight; ++y) {
        for (int x = 0; x < nOutWidth; ++x) {
            const size_t nAt = size_t(y + HALF_NEIGHBOURHOOD) * nWidth + size_t(x + HALF_NEIGHBOURHOOD);
            const int nPixel = window[nAt];
            const int nMiddle = (lo[nAt] + hi[nAt]) >> 1;
            const int nRange = hi[nAt] - lo[nAt];
            // A pixel is ink when it is darker than the middle of its neighbourhood, the
            // neighbourhood has enough contrast, and it is darker than nInk. For example, a pixel
            // of 60 with extremes 40 and 200 has a middle of 120 and a range of 160.
            const bool bInk = nPixel < nMiddle && nRange > thresholds.nMinContrast && nPixel < thresholds.nInk;
            binary[size_t(y) * nOutWidth + x] = bInk ? 0 : 255;
        }
    }
    return binary;
}

void CutLine(std::span<const BYTE> image, int nWidth, int nHeight, const MrzBox& firstBox,
             const LineThresholds& thresholds, LineGlyphs& line)
{
    line.boxes.clear();
    // The first window runs from column 0 to 16 columns past firstBox's right edge, with 16 rows
    // above and below the box.
    int nRow0 = std::max(0, firstBox.top - WINDOW_MARGIN_ROWS);
    int nRow1 = std::min(nHeight, firstBox.bottom + WINDOW_MARGIN_ROWS);
    int nCol0 = 0;
    int nCol1 = std::min(firstBox.right + WINDOW_MARGIN_ROWS, nWidth - 1);
    // Binary column 0 lies 6 columns into the window, and the window starts at image column 0.
    int nOffsetX = HALF_NEIGHBOURHOOD;
    CRegionGrower grower;
    std::vector<BYTE> window;
    for (;;) {
        const int nWinWidth = nCol1 - nCol0;
        const int nWinHeight = nRow1 - nRow0;
        if (nWinWidth <= 2 * HALF_NEIGHBOURHOOD || nWinHeight <= 2 * HALF_NEIGHBOURHOOD) return;
        window.resize(size_t(nWinWidth) * size_t(nWinHeight));
        for (int y = 0; y < nWinHeight; ++y)
            std::copy_n(image.begin() + long(size_t(nRow0 + y) * nWidth + nCol0), nWinWidth,
                        window.begin() + long(size_t(y) * nWinWidth));
        const std::vector<BYTE> binary = BinariseLocalContrast(window, nWinWidth, nWinHeight, thresholds);
        const int nBinWidth = nWinWidth - 2 * HALF_NEIGHBOURHOOD;
        const int nBinHeight = nWinHeight - 2 * HALF_NEIGHBOURHOOD;
        const int nOffsetY = nRow0 + HALF_NEIGHBOURHOOD;
        std::vector<BYTE> visited(binary.size(), 0);

        bool bAnyGlyph = false;
        MrzBox rightmost;
        for (int x = 0; x < nBinWidth; ++x) {
            for (int y = 0; y < nBinHeight; ++y) {
                const size_t nAt = size_t(y) * nBinWidth + x;
                if (binary[nAt] != 0 || visited[nAt] != 0) continue;
                // Because the scan is column by column, each window's regions are found in order
                // of their leftmost column.
                grower.Grow(binary, visited, nBinWidth, nBinHeight, x, y, 0);
                const RegionBounds b = grower.Bounds();
                const int nSpanY = b.bottom - b.top;
                const int nSpanX = b.right - b.left;
                if (nSpanY < GLYPH_MIN_SPAN_Y || nSpanY > GLYPH_MAX_SPAN_Y || nSpanX < GLYPH_MIN_SPAN_X ||
                    nSpanX > GLYPH_MAX_SPAN_X)
                    continue;
                // A region touching the binary's border may be cut off by the window, so it is
                // skipped.
                if (b.left <= 0 || b.top <= 0 || b.right >= nBinWidth - 1 || b.bottom >= nBinHeight - 1) continue;
                if (line.boxes.size() >= MAX_LINE_GLYPHS) continue;  // the buffers end here
                // The glyph is written to the slot at the box's index before the push, so
                // glyphs[i] belongs to boxes[i].
                CutGlyph(line.glyphs[line.boxes.size()], binary, nBinWidth, b.left, b.top, b.right, b.bottom);
                MrzBox box;
                box.left = b.left + nOffsetX;
                box.top = b.top + nOffsetY;
                box.right = b.right + nOffsetX;
                box.bottom = b.bottom + nOffsetY;
                // Width and height include the 4 pixels of white frame that CutGlyph adds.
                box.width = nSpanX + 4;
                box.height = nSpanY + 4;
                box.centreX = box.left + (box.right - box.left) / 2;
                box.centreY = box.top + (box.bottom - box.top) / 2;
                line.boxes.push_back(box);
                if (!bAnyGlyph || box.right > rightmost.right) rightmost = box;
                bAnyGlyph = true;
            }
        }
        if (!bAnyGlyph || line.boxes.size() >= MAX_LINE_GLYPHS) return;
        const int m = rightmost.right;
        // The line ends when fewer than 24 image columns remain right of the last box.
        if (nWidth - m + HALF_NEIGHBOURHOOD < 30) return;
        // The next window starts at the last glyph's right edge and follows
        // the line's rows, so a line that drifts vertically is still met.
        nRow0 = std::max(0, rightmost.top - WINDOW_MARGIN_ROWS);
        nRow1 = std::min(nHeight - 1, rightmost.bottom + WINDOW_MARGIN_ROWS);
        // The window starts 6 columns before m, so its binary starts at image column m, hence
        // nOffsetX = m. The window is at most 132 wide, which gives 120 binary columns.
        nCol0 = m - HALF_NEIGHBOURHOOD;
        nCol1 = std::min(m + WINDOW_STEP_COLUMNS, nWidth - 1);
        nOffsetX = m;
    }
}

int PairSlots(const LineGlyphs& lineA, const LineGlyphs& lineB, std::span<MrzGlyphSlot> slots)
{
    int nSlots = 0;
    for (size_t i = 0; i < lineA.boxes.size() && size_t(nSlots) < slots.size(); ++i) {
        const MrzBox& a = lineA.boxes[i];
        for (size_t j = 0; j < lineB.boxes.size(); ++j) {
            const MrzBox& b = lineB.boxes[j];
            // A line B box pairs with a when it starts left of a's right edge, ends right of a's
            // left edge and has its centre left of a's right edge. The first such box is taken,
            // and an A box with no match gets no slot.
            if (!(a.left < b.right && b.centreX < a.right)) continue;
            MrzGlyphSlot& slot = slots[size_t(nSlots++)];
            // A placeholder, with width below 1, is flagged -1, and the slot's glyph is left as it
            // was.
            slot.nLine2Empty = a.width < 1 ? -1 : 0;
            if (slot.nLine2Empty == 0) slot.line2 = lineA.glyphs[i];
            slot.nLine1Empty = b.width < 1 ? -1 : 0;
            if (slot.nLine1Empty == 0) slot.line1 = lineB.glyphs[j];
            break;
        }
    }
    return nSlots;
}

int CutSlots(std::span<const BYTE> image, int nWidth, int nHeight, const DeskewResult& deskew, LineGlyphs& lineA,
             LineGlyphs& lineB, std::span<MrzGlyphSlot> slots)
{
    // Both lines share these thresholds, while the gap search uses the deskew's ink threshold.
    const LineThresholds thresholds = MeasureLineThresholds(image, nWidth, nHeight);
    CutLine(image, nWidth, nHeight, deskew.lines.lineA, thresholds, lineA);
    CutLine(image, nWidth, nHeight, deskew.lines.lineB, thresholds, lineB);
    RepairGaps(image, nWidth, nHeight, deskew.nInkThreshold, lineA);
    RepairGaps(image, nWidth, nHeight, deskew.nInkThreshold, lineB);
    // lineA and lineB keep their repaired boxes and glyphs for the caller, and the returned count
    // is at most slots.size().
    return PairSlots(lineA, lineB, slots);
}
