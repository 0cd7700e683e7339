/*
 * Finds MRZ text lines and cuts each into glyph images. CountRowTransitions binarises a gradient
 * image by Otsu in ten column strips, erases specks and counts edge changes per row; BandPeaks
 * takes one peak row per dense band, and QuietestRow sets a limit between neighbouring peaks.
 * SegmentMrzImage passes the rows between consecutive limits to CutCoreLine until two strips
 * succeed. CutCoreLine anchors on a glyph near the strip's centre and walks left, then right,
 * binarising a fresh 120-column window at each step.
 */
#include "match/Segmenter.h"

#include <algorithm>
#include <cstdlib>

#include "common/HistogramThreshold.h"
#include "common/RegionGrow.h"

namespace {

// Weak responses under 10 are zeroed, so flat paper adds only zeros to each strip's histogram.
constexpr int MIN_GRADIENT = 10;
constexpr int MIN_SPECK_PIXELS = 60;
// A band starts at a row with more than 30 transitions and continues while rows have at least 30.
constexpr int BAND_TRANSITIONS = 30;
// A band is kept only when its peak row has more than 150 transitions and it spans more than 25
// rows.
constexpr int PEAK_TRANSITIONS = 150;
constexpr int MIN_BAND_ROWS = 25;
constexpr int LIMIT_REACH = 80;
constexpr int MIN_GLYPH_SPAN_Y = 20;
constexpr int MAX_GLYPH_SPAN_Y = 60;
constexpr int MIN_GLYPH_SPAN_X = 10;  // exclusive
constexpr int MAX_WALK_GLYPHS = 100;
constexpr int BLOCK_COLUMNS = 40;

// Spans are right minus left and bottom minus top, one less than the pixel counts: components 21
// to 61 rows tall pass, and one 12 columns wide (span 11) passes where one 11 wide fails.
bool IsGlyphShape(const RegionBounds& b)
{
    const int h = b.bottom - b.top;
    return h >= MIN_GLYPH_SPAN_Y && h <= MAX_GLYPH_SPAN_Y && b.right - b.left > MIN_GLYPH_SPAN_X;
}

// Sobel responses along x and y; each pixel keeps the larger magnitude, capped at 255, and the
// one-pixel border stays 0.
std::vector<BYTE> GradientImage(std::span<const BYTE> image, int w, int h)
{
    std::vector<BYTE> gradient(size_t(w) * size_t(h), 0);
    auto at = [&](int x, int y) { return int(image[size_t(y) * w + x]); };
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            const int gx = (at(x + 1, y) - at(x - 1, y)) * 2 + (at(x + 1, y - 1) - at(x - 1, y - 1)) +
                           (at(x + 1, y + 1) - at(x - 1, y + 1));
            const int gy = (at(x, y + 1) - at(x, y - 1)) * 2 + (at(x - 1, y + 1) - at(x - 1, y - 1)) +
                           (at(x + 1, y + 1) - at(x + 1, y - 1));
            const int v = std::min(255, std::max(std::abs(gx), std::abs(gy)));
            gradient[size_t(y) * w + x] = BYTE(v < MIN_GRADIENT ? 0 : v);
        }
    }
    return gradient;
}

// A window of the strip (columns x0.., rows y0..y1), binarised by Otsu and
// inverted so that ink is 255.
std::vector<BYTE> InkWindow(std::span<const BYTE> strip, int nStripWidth, int x0, int nWinWidth, int y0, int y1)
{
    // Covers rows y0 up to but not including y1, and the window must lie within the strip. Otsu
    // leaves paper at 255, so the inversion makes ink the value 255 that the region grower
    // follows.
    const int nWinHeight = y1 - y0;
    std::vector<BYTE> window(size_t(nWinWidth) * size_t(nWinHeight));
    for (int y = 0; y < nWinHeight; ++y)
        std::copy_n(strip.begin() + long(size_t(y0 + y) * nStripWidth + x0), nWinWidth,
                    window.begin() + long(size_t(y) * nWinWidth));
    OtsuBinarise(window);
    for (BYTE& by : window) by = by == 255 ? 0 : 255;
    return window;
}

// The component's pixels get a zero margin, which is paper after the inversion, so the cut is the
// span plus 4 in each direction before scaling.
void CutCoreGlyph(GlyphImage& glyph, const std::vector<BYTE>& window, int nWinWidth, const RegionBounds& b)
{
    const int nCutWidth = b.right - b.left + 4;
    const int nCutHeight = b.bottom - b.top + 4;
    std::vector<BYTE> cut(size_t(nCutWidth) * size_t(nCutHeight), 0);
    for (int y = 2; y <= b.bottom - b.top + 1; ++y)
        for (int x = 2; x <= b.right - b.left + 1; ++x)
            cut[size_t(y) * nCutWidth + x] = window[size_t(b.top - 1 + y) * nWinWidth + size_t(b.left - 1 + x)];
    ScaleToCoreGlyph(glyph, cut, nCutWidth, nCutHeight);
}

struct WalkGlyph {
    CoreGlyphBox box;
    GlyphImage image;
};

// Searches columns from nFromX towards nToX (inclusive, either direction) and
// rows y0..y1 of the window for the first component of glyph shape.
// A component that reaches back over the glyph the walk stands on (column
// nCurrentLeft..nCurrentRight of the window) is that glyph binarised a little
// wider by this window's own threshold, not the next one: it is passed over.
bool FindGlyphIn(const std::vector<BYTE>& window, int nWinWidth, int nWinHeight, int nFromX, int nToX, int nRow0,
                 int nRow1, int nCurrentLeft, int nCurrentRight, RegionBounds& found)
{
    // A fresh mask per call, since each window has its own threshold and its components are grown
    // anew.
    std::vector<BYTE> visited(window.size(), 0);
    CRegionGrower grower;
    const int nStep = nToX >= nFromX ? 1 : -1;
    nRow0 = std::max(0, nRow0);
    nRow1 = std::min(nWinHeight - 1, nRow1);
    // The scan goes column by column in walk order, rows within each, so the component taken is
    // the first met from nFrom onward. Columns outside the window are only stepped over, so the
    // loop still ends at nToX.
    for (int x = nFromX;; x += nStep) {
        if (x >= 0 && x < nWinWidth) {
            for (int y = nRow0; y <= nRow1; ++y) {
                const size_t nAt = size_t(y) * nWinWidth + x;
                if (window[nAt] != 255 || visited[nAt] != 0) continue;
                grower.Grow(window, visited, nWinWidth, nWinHeight, x, y, 255);
                const RegionBounds b = grower.Bounds();
                if (!IsGlyphShape(b) || (b.right >= nCurrentLeft && b.left <= nCurrentRight)) continue;
                found = b;
                return true;
            }
        }
        if (x == nToX) return false;
    }
}

}  // namespace

void ScaleToCoreGlyph(GlyphImage& glyph, std::span<const BYTE> source, int nSourceWidth, int nSourceHeight)
{
    // Each output pixel maps back to source point (j / sx, i / sy). For a source twice GLYPH_WIDTH
    // wide, column j reads source column 2j with ax 0.
    const double sx = double(GLYPH_WIDTH) / nSourceWidth;
    const double sy = double(GLYPH_HEIGHT) / nSourceHeight;
    for (int i = 0; i < GLYPH_HEIGHT; ++i) {
        const double fy = i / sy;
        const int y0 = std::min(int(fy), nSourceHeight - 1);
        const int y1 = std::min(y0 + 1, nSourceHeight - 1);
        const double ay = fy - y0;
        for (int j = 0; j < GLYPH_WIDTH; ++j) {
            const double fx = j / sx;
            const int x0 = std::min(int(fx), nSourceWidth - 1);
            const int x1 = std::min(x0 + 1, nSourceWidth - 1);
            const double ax = fx - x0;
            auto px = [&](int x, int y) { return double(source[size_t(y) * nSourceWidth + x]); };
            const double v = (1.0 - ay) * ((1.0 - ax) * px(x0, y0) + ax * px(x1, y0)) +
                             ay * ((1.0 - ax) * px(x0, y1) + ax * px(x1, y1));
            glyph[size_t(i) * GLYPH_WIDTH + j] = BYTE(std::clamp(v, 0.0, 255.0));
        }
    }
}

int CutCoreLine(std::span<const BYTE> strip, int nWidth, int nHeight, std::span<GlyphImage> glyphs, int nLineIndex,
                std::vector<CoreGlyphBox>* pBoxes)
{
    // Every window below is CORE_WINDOW columns wide: a narrower strip
    // cannot hold one.
    if (nWidth < CORE_WINDOW || nHeight < MIN_GLYPH_SPAN_Y + 1 || glyphs.size() < CORE_GLYPHS) return -1;
    // Glyphs in the order found: the anchor, then the left walk, then the right walk. They are
    // sorted by left edge only at the end.
    std::vector<WalkGlyph> found;
    // Adds the window's origin to the component's bounds to give strip coordinates, and records
    // the cut size as span plus 4.
    auto record = [&](const std::vector<BYTE>& window, int nWinWidth, const RegionBounds& b, int x0, int y0) {
        WalkGlyph glyph;
        CutCoreGlyph(glyph.image, window, nWinWidth, b);
        glyph.box = CoreGlyphBox{b.left + x0, b.top + y0, b.right + x0, b.bottom + y0, b.right - b.left + 4,
                                 b.bottom - b.top + 4};
        found.push_back(glyph);
    };

    // The centre of the line: two glyphs, the second of which anchors the walk
    // (the first may be cut by the window's edge).
    const int nCentre0 = nWidth / 2 - CORE_WINDOW / 2;
    {
        // Example: a strip 1000 columns wide gives window columns 440 to 559, over all rows.
        const std::vector<BYTE> window = InkWindow(strip, nWidth, nCentre0, CORE_WINDOW, 0, nHeight);
        std::vector<BYTE> visited(window.size(), 0);
        CRegionGrower grower;
        // Rounds of up to 40 columns are scanned column by column. After a glyph, the next round
        // starts at its right column; otherwise it starts 40 columns further on.
        for (int nStart = 0; nStart < CORE_WINDOW && found.size() < 2;) {
            bool bFound = false;
            for (int x = nStart; x < std::min(nStart + BLOCK_COLUMNS, CORE_WINDOW) && !bFound; ++x) {
                for (int y = 0; y < nHeight && !bFound; ++y) {
                    const size_t nAt = size_t(y) * CORE_WINDOW + x;
                    if (window[nAt] != 255 || visited[nAt] != 0) continue;
                    grower.Grow(window, visited, CORE_WINDOW, nHeight, x, y, 255);
                    const RegionBounds b = grower.Bounds();
                    if (!IsGlyphShape(b)) continue;
                    record(window, CORE_WINDOW, b, nCentre0, 0);
                    nStart = std::max(b.right, nStart + 1);
                    bFound = true;
                }
            }
            if (!bFound) nStart += BLOCK_COLUMNS;
        }
    }
    if (found.size() < 2) return -1;
    // The first glyph is dropped; the second, now found[0], is the anchor both walks start from.
    found.erase(found.begin());

    // Rows from 10 above the glyph's top to 10 below its bottom, y1 exclusive, clipped to the
    // strip.
    auto rowsAround = [&](const CoreGlyphBox& box, int& y0, int& y1) {
        y0 = std::max(0, box.top - 10);
        y1 = std::min(nHeight, box.bottom + 11);
    };
    // Walk left.
    for (CoreGlyphBox current = found[0].box; found.size() < MAX_WALK_GLYPHS;) {
        // The window ends one column left of the current glyph's right edge. The search covers the
        // 29 columns from current.left - 1 to current.left - 29.
        int x0 = current.right - CORE_WINDOW;
        const bool bPinned = x0 < 0;
        // When the window would start before column 0, it is pinned there and searched all the way
        // to it. With 30 or fewer columns left of the glyph, the walk stops.
        if (bPinned) {
            x0 = 0;
            if (current.left <= 30) break;
        }
        int y0, y1;
        rowsAround(current, y0, y1);
        const std::vector<BYTE> window = InkWindow(strip, nWidth, x0, CORE_WINDOW, y0, y1);
        const int nFrom = current.left - 1 - x0;
        const int nTo = bPinned ? 0 : std::max(0, current.left - 29 - x0);
        RegionBounds b;
        // The walk stops at the first step that finds no glyph in the window.
        if (nFrom < 0 || !FindGlyphIn(window, CORE_WINDOW, y1 - y0, nFrom, nTo, 0, y1 - y0 - 1, current.left - x0,
                                      current.right - x0, b))
            break;
        record(window, CORE_WINDOW, b, x0, y0);
        current = found.back().box;
    }
    // Walk right from the anchor.
    for (CoreGlyphBox current = found[0].box; found.size() < MAX_WALK_GLYPHS;) {
        // The window starts at the current glyph's left edge, and the search covers the 30 columns
        // right of the glyph.
        int x0 = current.left;
        const bool bPinned = x0 + CORE_WINDOW > nWidth;
        // Near the right edge, the window is pinned to the last 120 columns and searched to its
        // end. With 30 or fewer columns right of the glyph, the walk stops.
        if (bPinned) {
            x0 = nWidth - CORE_WINDOW;
            if (nWidth - 1 - current.right <= 30) break;
        }
        int y0, y1;
        rowsAround(current, y0, y1);
        const std::vector<BYTE> window = InkWindow(strip, nWidth, x0, CORE_WINDOW, y0, y1);
        const int nFrom = current.right + 1 - x0;
        const int nTo = bPinned ? CORE_WINDOW - 1 : std::min(CORE_WINDOW - 1, current.right + 30 - x0);
        // Seeds are taken only from the 20 rows nMiddle - 10 to nMiddle + 9, whereas the left walk
        // seeds from all rows.
        const int nMiddle = (y1 - y0) / 2;
        RegionBounds b;
        if (nFrom >= CORE_WINDOW || !FindGlyphIn(window, CORE_WINDOW, y1 - y0, nFrom, nTo, nMiddle - 10, nMiddle + 9,
                                                 current.left - x0, current.right - x0, b))
            break;
        record(window, CORE_WINDOW, b, x0, y0);
        current = found.back().box;
    }

    // Filled before the count check, so a caller sees the walk's boxes even when the line fails.
    if (pBoxes != nullptr) {
        pBoxes->clear();
        for (const WalkGlyph& glyph : found) pBoxes->push_back(glyph.box);
    }
    // Exactly 44 glyphs, anchor included, are required; otherwise the line fails and glyphs is
    // left unchanged.
    if (found.size() != CORE_LINE_GLYPHS) return -1;
    // An exchange sort by left edge puts the glyphs in reading order.
    for (size_t i = 0; i < found.size(); ++i)
        for (size_t j = i + 1; j < found.size(); ++j)
            if (found[j].box.left < found[i].box.left) std::swap(found[i], found[j]);
    const size_t nFirst = nLineIndex == 0 ? CORE_LINE_GLYPHS : 0;
    for (size_t i = 0; i < found.size(); ++i) glyphs[nFirst + i] = found[i].image;
    if (pBoxes != nullptr) {
        pBoxes->clear();
        for (const WalkGlyph& glyph : found) pBoxes->push_back(glyph.box);
    }
    return 0;
}

std::vector<int> CountRowTransitions(std::span<const BYTE> image, int w, int h)
{
    std::vector<BYTE> edges = GradientImage(image, w, h);
    // Ten strips of w / 10 columns, with the last one taking the rest: w = 1005 gives 100-column
    // strips at 0 to 800 and one of 105 columns at 900.
    const int nStrip = w / 10;
    for (int i = 0, x0 = 0; i < 10 && x0 < w; ++i, x0 += nStrip) {
        const int x1 = w - x0 < 2 * nStrip ? w : x0 + nStrip;
        std::vector<BYTE> pixels;
        pixels.reserve(size_t(x1 - x0) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) pixels.push_back(edges[size_t(y) * w + x]);
        const int nThreshold = OtsuThreshold(HistogramOf(pixels));
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) {
                BYTE& by = edges[size_t(y) * w + x];
                by = by > nThreshold ? 255 : 0;
            }
        if (x1 == w) break;
    }
    // Specks: edges of dust and paper texture, not of print.
    std::vector<BYTE> visited(edges.size(), 0);
    CRegionGrower grower;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t nAt = size_t(y) * w + x;
            if (edges[nAt] != 255 || visited[nAt] != 0) continue;
            // Grow's count equals the region's pixel count for two or more pixels. Smaller regions
            // are zeroed, start pixel included, and stay marked so they are not grown again.
            if (grower.Grow(edges, visited, w, h, x, y, 255) >= MIN_SPECK_PIXELS) continue;
            for (size_t i = 0; i < grower.Xs().size(); ++i) edges[size_t(grower.Ys()[i]) * w + grower.Xs()[i]] = 0;
        }
    }
    std::vector<int> transitions(size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
            transitions[size_t(y)] += edges[size_t(y) * w + x] != edges[size_t(y) * w + x + 1] ? 1 : 0;
    return transitions;
}

namespace {

// Example: rows 100 to 130 above 30 transitions, with a high of 200 at row 115, form a band of 31
// rows and give peak 115. On equal highs, the first row wins.
std::vector<int> BandPeaks(const std::vector<int>& transitions)
{
    std::vector<int> peaks;
    const int h = int(transitions.size());
    for (int y = 0; y < h;) {
        if (transitions[size_t(y)] <= BAND_TRANSITIONS) {
            ++y;
            continue;
        }
        const int nStart = y;
        int nPeak = y;
        while (y < h && transitions[size_t(y)] >= BAND_TRANSITIONS) {
            if (transitions[size_t(y)] > transitions[size_t(nPeak)]) nPeak = y;
            ++y;
        }
        if (transitions[size_t(nPeak)] > PEAK_TRANSITIONS && y - nStart > MIN_BAND_ROWS) peaks.push_back(nPeak);
    }
    return peaks;
}

// The row of fewest transitions, walking from nFrom towards nTo in steps of
// nStep; on a tie the one met first (nearest the peak the walk starts at).
// nFallback when the range is empty.
int QuietestRow(const std::vector<int>& transitions, int nFrom, int nTo, int nStep, int nFallback)
{
    const int nRows = int(transitions.size());
    if ((nTo - nFrom) * nStep < 0 || nFrom < 0 || nTo < 0 || nFrom >= nRows || nTo >= nRows) return nFallback;
    int nBest = nFrom;
    for (int y = nFrom;; y += nStep) {
        if (transitions[size_t(y)] < transitions[size_t(nBest)]) nBest = y;
        if (y == nTo) break;
    }
    return nBest;
}

}  // namespace

std::vector<int> FindTextBandPeaks(std::span<const BYTE> image, int nWidth, int nHeight)
{
    if (nWidth < 10 || nHeight < 3) return {};
    return BandPeaks(CountRowTransitions(image, nWidth, nHeight));
}

int SegmentMrzImage(std::span<const BYTE> image, int nWidth, int nHeight, std::span<GlyphImage> glyphs)
{
    if (nWidth < CORE_WINDOW || nHeight < 3 || image.size() < size_t(nWidth) * size_t(nHeight) ||
        glyphs.size() < CORE_GLYPHS)
        return -1;
    const std::vector<int> transitions = CountRowTransitions(image, nWidth, nHeight);
    const std::vector<int> peaks = BandPeaks(transitions);
    if (peaks.empty()) return -1;

    // Example: peaks at 200 and 300 in 500 rows search rows 199 down to 121 (fallback 120), 201 to
    // 299 (fallback 200) and 301 to 379 (fallback 380).
    std::vector<int> limits;
    const int nFirst = peaks.front();
    limits.push_back(QuietestRow(transitions, nFirst - 1, std::max(0, nFirst - LIMIT_REACH) + 1, -1,
                                 std::max(0, nFirst - LIMIT_REACH)));
    for (size_t i = 0; i + 1 < peaks.size(); ++i)
        limits.push_back(QuietestRow(transitions, peaks[i] + 1, peaks[i + 1] - 1, 1, peaks[i]));
    const int nLast = peaks.back();
    limits.push_back(QuietestRow(transitions, nLast + 1, std::min(nHeight - 1, nLast + LIMIT_REACH) - 1, 1,
                                 std::min(nHeight - 1, nLast + LIMIT_REACH)));

    int nLines = 0;
    std::vector<BYTE> strip;
    // Each strip lies between consecutive limits, with the lower limit's row excluded. A failing
    // strip is skipped and the next one is tried.
    for (size_t i = 0; i + 1 < limits.size() && nLines < 2; ++i) {
        const int y0 = limits[i];
        const int y1 = limits[i + 1];
        if (y1 - y0 < 1) continue;
        strip.assign(image.begin() + long(size_t(y0) * nWidth), image.begin() + long(size_t(y1) * nWidth));
        if (CutCoreLine(strip, nWidth, y1 - y0, glyphs, nLines) == 0) ++nLines;
    }
    return nLines == 2 ? 0 : -1;
}
