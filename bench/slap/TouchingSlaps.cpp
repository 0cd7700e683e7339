/*
 * Builds synthetic four-finger slap images from single fingerprints. LoadFvcPrint and
 * LoadCardRolledPrint read a grey image, bring it to 500 dpi or cut a fingertip from a card box,
 * and pass it through Whiten, which finds the print by its ridge texture and makes everything else
 * 255. ComposeSlap places these prints on white paper using each row's ink extents, turns the
 * canvas, and may halve its resolution, moving each finger's ink centre along with the pixels.
 * FingerNear and AtSdkResolution work on the result.
 */
#include "TouchingSlaps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "CardSlaps.h"
#include "GreyImage.h"

namespace {

// Every inch constant here becomes pixels at this density, e.g. MARGIN_INCH 0.3 gives 150 pixels.
constexpr int SDK_DPI = 500;
constexpr int INK_LEVEL = 250;        // a whitened print's ink: anything below paper
constexpr int PAPER_WINDOW = 15;      // box mean that finds the print on its paper
constexpr int RIDGE_SPREAD = 12;      // mean grey distance from the local mean where ridges are
constexpr double MARGIN_INCH = 0.3;
// At 500 dpi the card constants give a 360-pixel-wide cut, a 110-row caption and a ruled line at
// row 600.
constexpr double CARD_PRINT_WIDTH_INCH = 0.72;
constexpr double CARD_CAPTION_INCH = 0.22;
constexpr double CARD_RULE_INCH = 1.2;
// Fingertips from the left as on a right hand: the middle finger reaches
// highest, the little finger lowest.
constexpr std::array<double, 4> TOP_INCH = {0.25, 0.0, 0.1, 0.45};

// Row-major grey image with one byte per pixel; At does no bounds check, so callers keep x in [0,
// nWidth) and y in [0, nHeight).
struct Plane {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(nWidth) + size_t(x)]; }
};

// Bilinear sample, paper outside.
double Sample(const Plane& plane, double x, double y)
{
    // Any point beyond the edge pixels' centres reads as paper, so turning and resampling fill
    // uncovered area with white.
    if (x < 0 || y < 0 || x > plane.nWidth - 1 || y > plane.nHeight - 1)
        return 255.0;
    // x0 is held at nWidth - 2 so that x1 stays inside; at x = nWidth - 1 this gives fx = 1 and
    // the last column's value. A one-pixel-wide plane uses x0 = x1 = 0.
    const int x0 = std::min(int(x), plane.nWidth - 2 < 0 ? 0 : plane.nWidth - 2);
    const int y0 = std::min(int(y), plane.nHeight - 2 < 0 ? 0 : plane.nHeight - 2);
    const int x1 = std::min(x0 + 1, plane.nWidth - 1), y1 = std::min(y0 + 1, plane.nHeight - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = plane.At(x0, y0) * (1 - fx) + plane.At(x1, y0) * fx;
    const double bottom = plane.At(x0, y1) * (1 - fx) + plane.At(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// The output size is the input size times dScale, rounded down and at least 1. Output pixel x
// samples the source at x / dScale with no half-pixel shift: 569 columns at 500/569 become 500,
// and column 250 reads source column 284.5.
Plane Resample(const Plane& source, double dScale)
{
    Plane out;
    out.nWidth = std::max(1, int(source.nWidth * dScale));
    out.nHeight = std::max(1, int(source.nHeight * dScale));
    out.pixels.resize(size_t(out.nWidth) * size_t(out.nHeight));
    for (int y = 0; y < out.nHeight; ++y)
        for (int x = 0; x < out.nWidth; ++x)
            out.pixels[size_t(y) * size_t(out.nWidth) + size_t(x)] =
                uint8_t(std::lround(Sample(source, x / dScale, y / dScale)));
    return out;
}

// Mean over each pixel's square of side 2*(nWindow/2)+1, found with a summed-area table that has a
// leading row and column of zeros, so each box costs four lookups. Near borders the box is clipped
// and divided by the pixels it actually covers: at x = 0 with window 15 only 8 columns count. The
// integer division rounds down.
std::vector<uint8_t> BoxMean(const Plane& plane, int nWindow)
{
    const int w = plane.nWidth, h = plane.nHeight;
    std::vector<int64_t> integral(size_t(w + 1) * size_t(h + 1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            integral[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)] = plane.At(x, y) +
                integral[size_t(y) * size_t(w + 1) + size_t(x + 1)] +
                integral[size_t(y + 1) * size_t(w + 1) + size_t(x)] - integral[size_t(y) * size_t(w + 1) + size_t(x)];
    std::vector<uint8_t> mean(plane.pixels.size());
    const int r = nWindow / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
            const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
            const int64_t nSum = integral[size_t(y1) * size_t(w + 1) + size_t(x1)] -
                                 integral[size_t(y0) * size_t(w + 1) + size_t(x1)] -
                                 integral[size_t(y1) * size_t(w + 1) + size_t(x0)] +
                                 integral[size_t(y0) * size_t(w + 1) + size_t(x0)];
            mean[size_t(y) * size_t(w) + size_t(x)] = uint8_t(nSum / (int64_t(x1 - x0) * (y1 - y0)));
        }
    }
    return mean;
}

// The print found on its paper by its ridges (a local spread of the grey
// levels that paper does not have), the largest such patch kept; its valleys'
// level stretched to white and everything outside it made white; then cut to
// the print's box.
Plane Whiten(const Plane& plane)
{
    // squares holds each pixel's distance from its local mean, clamped to 255; its own box mean,
    // spread, measures local contrast.
    Plane squares = plane;
    const std::vector<uint8_t> mean = BoxMean(plane, PAPER_WINDOW);
    for (size_t i = 0; i < plane.pixels.size(); ++i) {
        const int d = std::abs(int(plane.pixels[i]) - int(mean[i]));
        squares.pixels[i] = uint8_t(std::min(255, d));
    }
    const std::vector<uint8_t> spread = BoxMean(squares, PAPER_WINDOW);
    const int w = plane.nWidth, h = plane.nHeight;
    std::vector<int> label(plane.pixels.size(), 0);
    int nBestLabel = 0;
    size_t nBestCount = 0;
    std::vector<size_t> stack;
    int nLabel = 0;
    // Each unlabelled pixel at or above RIDGE_SPREAD seeds a 4-connected flood fill with an
    // explicit stack. Pixels are labelled when pushed, so none is pushed twice; labels start at 1,
    // and 0 means no patch.
    for (size_t seed = 0; seed < label.size(); ++seed) {
        if (label[seed] != 0 || spread[seed] < RIDGE_SPREAD)
            continue;
        nLabel += 1;
        size_t nCount = 0;
        stack.assign(1, seed);
        label[seed] = nLabel;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            nCount += 1;
            const int x = int(i % size_t(w)), y = int(i / size_t(w));
            const int nx[] = {x - 1, x + 1, x, x}, ny[] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
                    continue;
                const size_t j = size_t(ny[k]) * size_t(w) + size_t(nx[k]);
                if (label[j] == 0 && spread[j] >= RIDGE_SPREAD) {
                    label[j] = nLabel;
                    stack.push_back(j);
                }
            }
        }
        // Strictly greater, so of equal patches the first found in row-major order is kept.
        if (nCount > nBestCount) {
            nBestCount = nCount;
            nBestLabel = nLabel;
        }
    }
    std::vector<uint8_t> inside;
    for (size_t i = 0; i < label.size(); ++i)
        if (label[i] == nBestLabel && nBestLabel != 0)
            inside.push_back(plane.pixels[i]);
    int nPaper = 255;
    if (!inside.empty()) {
        // The valley level is the 90th percentile of the patch's grey values (index 900 of 1000
        // after a partial sort), held at 1 or more because it divides below.
        const size_t nAt = inside.size() * 9 / 10;
        std::nth_element(inside.begin(), inside.begin() + ptrdiff_t(nAt), inside.end());
        nPaper = std::max(1, int(inside[nAt]));
    }
    int nLeft = w, nRight = -1, nTop = h, nBottom = -1;
    Plane white = plane;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (label[i] != nBestLabel || nBestLabel == 0) {
                white.pixels[i] = 255;
                continue;
            }
            // With nPaper 200, grey 100 becomes 127 and grey 220 clamps to 255.
            white.pixels[i] = uint8_t(std::min(255, plane.pixels[i] * 255 / nPaper));
            nLeft = std::min(nLeft, x), nRight = std::max(nRight, x);
            nTop = std::min(nTop, y), nBottom = std::max(nBottom, y);
        }
    }
    // Without any patch the all-white plane is returned uncut.
    if (nRight < 0)
        return white;
    Plane cut;
    cut.nWidth = nRight - nLeft + 1;
    cut.nHeight = nBottom - nTop + 1;
    for (int y = nTop; y <= nBottom; ++y)
        for (int x = nLeft; x <= nRight; ++x)
            cut.pixels.push_back(white.At(x, y));
    return cut;
}

// The plane is taken by value and its pixels are moved out of it.
SourcePrint ToPrint(std::string strName, int nFinger, Plane plane)
{
    SourcePrint print;
    print.strName = std::move(strName);
    print.nFinger = nFinger;
    print.nWidth = plane.nWidth;
    print.nHeight = plane.nHeight;
    print.pixels = std::move(plane.pixels);
    return print;
}

struct RowExtent {
    int nLeft = -1, nRight = -1;   // -1: no ink in the row
};

// For each row, the first and last column darker than INK_LEVEL; gaps between them are not
// recorded.
std::vector<RowExtent> InkExtents(const SourcePrint& print)
{
    std::vector<RowExtent> extents(size_t(print.nHeight));
    for (int y = 0; y < print.nHeight; ++y) {
        const uint8_t* pRow = print.pixels.data() + size_t(y) * size_t(print.nWidth);
        for (int x = 0; x < print.nWidth; ++x) {
            if (pRow[x] >= INK_LEVEL)
                continue;
            if (extents[size_t(y)].nLeft < 0)
                extents[size_t(y)].nLeft = x;
            extents[size_t(y)].nRight = x;
        }
    }
    return extents;
}

// Unweighted centroid of the ink pixels; a print with no ink gets its geometric centre, e.g. (100,
// 150) for 200 x 300.
void InkCentre(const SourcePrint& print, double& dX, double& dY)
{
    double dSumX = 0, dSumY = 0, dCount = 0;
    for (int y = 0; y < print.nHeight; ++y)
        for (int x = 0; x < print.nWidth; ++x)
            if (print.pixels[size_t(y) * size_t(print.nWidth) + size_t(x)] < INK_LEVEL)
                dSumX += x, dSumY += y, dCount += 1;
    dX = dCount > 0 ? dSumX / dCount : print.nWidth / 2.0;
    dY = dCount > 0 ? dSumY / dCount : print.nHeight / 2.0;
}

}  // namespace

// Finger 1, impression 2 reads <set>/101_2.tif under the data folder's fingerprints directory. An
// empty TVR_DATA_DIR or an unreadable file gives nullopt.
std::optional<SourcePrint> LoadFvcPrint(const std::string& strSet, int nFinger, int nImpression)
{
    const std::string strData = TVR_DATA_DIR;
    if (strData.empty())
        return std::nullopt;
    const std::string strName = std::to_string(100 + nFinger) + "_" + std::to_string(nImpression);
    const std::optional<GreyImage> image =
        LoadGreyImage(std::filesystem::path(strData) / "fingerprints" / strSet / (strName + ".tif"));
    if (!image)
        return std::nullopt;
    Plane plane{image->nWidth, image->nHeight, image->pixels};
    // DB2 was taken at 569 dpi.
    if (strSet.find("DB2") != std::string::npos)
        plane = Resample(plane, double(SDK_DPI) / 569.0);
    // Whitening and cutting happen after resampling, so the print's size is in 500-dpi pixels.
    return ToPrint(strSet + "/" + strName, nFinger, Whiten(plane));
}

std::optional<SourcePrint> LoadCardRolledPrint(int nFinger)
{
    const std::optional<CardSlap> rolled = LoadCardImage("fp-" + std::to_string(nFinger));
    if (!rolled)
        return std::nullopt;
    // Between the box's caption and the ruled line across its lower part, and
    // a slap's width of the print's middle (a rolled print spans the finger
    // from nail to nail).
    const int nTop = int(CARD_CAPTION_INCH * SDK_DPI);
    // The band runs from row 110 to row 600, or to the image's bottom if it is shorter; a
    // 1000-wide box keeps columns 320 to 679.
    const int nBottom = std::min(rolled->nHeight, int(CARD_RULE_INCH * SDK_DPI));
    const int nKeep = std::min(rolled->nWidth, int(CARD_PRINT_WIDTH_INCH * SDK_DPI));
    const int nLeft = (rolled->nWidth - nKeep) / 2;
    // An image of 110 rows or fewer leaves no band.
    if (nBottom <= nTop)
        return std::nullopt;
    Plane cut;
    cut.nWidth = nKeep;
    cut.nHeight = nBottom - nTop;
    for (int y = nTop; y < nBottom; ++y)
        for (int x = nLeft; x < nLeft + nKeep; ++x)
            cut.pixels.push_back(rolled->pixels[size_t(y) * size_t(rolled->nWidth) + size_t(x)]);
    // A fingertip's outline: paper outside the ellipse the cut-out holds.
    const double dA = cut.nWidth / 2.0, dB = cut.nHeight / 2.0;
    for (int y = 0; y < cut.nHeight; ++y)
        for (int x = 0; x < cut.nWidth; ++x) {
            // u and v place each pixel centre relative to the ellipse inscribed in the cut, which
            // is u*u + v*v = 1; corners outside it become paper before Whiten looks for ridges.
            const double u = (x + 0.5 - dA) / dA, v = (y + 0.5 - dB) / dB;
            if (u * u + v * v > 1.0)
                cut.pixels[size_t(y) * size_t(cut.nWidth) + size_t(x)] = 255;
        }
    return ToPrint("fp-" + std::to_string(nFinger), nFinger, Whiten(cut));
}

// Layout is done in SDK_DPI pixels whatever nDpi is. The first loop fixes each print's corner and
// the canvas size, and the second draws the prints and records their centres. The returned fingers
// point at the callers' SourcePrints, which must outlive the slap.
ComposedSlap ComposeSlap(std::span<const SourcePrint* const> prints, double dGapInch, double dTurnDegrees, int nDpi)
{
    const int nMargin = int(MARGIN_INCH * SDK_DPI);
    // -0.02 inch rounds to -10 pixels.
    const int nGap = int(std::lround(dGapInch * SDK_DPI));
    std::vector<int> xs, ys;
    std::vector<std::vector<RowExtent>> extents;
    int nRight = 0, nBottom = 0;
    for (size_t k = 0; k < prints.size(); ++k) {
        const SourcePrint& print = *prints[k];
        extents.push_back(InkExtents(print));
        // TOP_INCH repeats after four prints; with the margin, the first four tops fall at rows
        // 275, 150, 200 and 375.
        const int y = nMargin + int(TOP_INCH[k % TOP_INCH.size()] * SDK_DPI);
        int x = nMargin;
        if (k > 0) {
            // Closest approach over the rows both prints have ink in.
            int nNeed = xs[k - 1] + prints[k - 1]->nWidth;   // side by side when no row is shared
            bool bShared = false;
            // Only the previous print is compared, row by row in canvas rows. Each row where both
            // have ink gives the x that puts this print's first ink one pixel right of the other's
            // last: prev at 150 with last ink at 300 and own first ink at 20 gives 431. The
            // largest over the shared rows is taken.
            for (int row = 0; row < print.nHeight; ++row) {
                const int nPrevRow = y + row - ys[k - 1];
                if (nPrevRow < 0 || nPrevRow >= prints[k - 1]->nHeight)
                    continue;
                const RowExtent& mine = extents[k][size_t(row)];
                const RowExtent& prev = extents[k - 1][size_t(nPrevRow)];
                if (mine.nLeft < 0 || prev.nRight < 0)
                    continue;
                const int nAt = xs[k - 1] + prev.nRight + 1 - mine.nLeft;
                nNeed = bShared ? std::max(nNeed, nAt) : nAt;
                bShared = true;
            }
            x = nNeed + nGap;
        }
        xs.push_back(x);
        ys.push_back(y);
        nRight = std::max(nRight, x + print.nWidth);
        nBottom = std::max(nBottom, y + print.nHeight);
    }
    Plane flat;
    flat.nWidth = nRight + nMargin;
    flat.nHeight = nBottom + nMargin;
    flat.pixels.assign(size_t(flat.nWidth) * size_t(flat.nHeight), 255);
    ComposedSlap slap;
    for (size_t k = 0; k < prints.size(); ++k) {
        const SourcePrint& print = *prints[k];
        for (int y = 0; y < print.nHeight; ++y)
            for (int x = 0; x < print.nWidth; ++x) {
                uint8_t& out = flat.pixels[size_t(ys[k] + y) * size_t(flat.nWidth) + size_t(xs[k] + x)];
                // Overlapping prints keep the darker pixel, so whitened paper never covers ink.
                out = std::min(out, print.pixels[size_t(y) * size_t(print.nWidth) + size_t(x)]);
            }
        ComposedFinger finger;
        finger.pSource = &print;
        InkCentre(print, finger.dCenterX, finger.dCenterY);
        finger.dCenterX += xs[k];
        finger.dCenterY += ys[k];
        slap.fingers.push_back(finger);
    }

    // Turned about the centre into a frame that holds all of it.
    const double t = dTurnDegrees * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
    const double cx = flat.nWidth / 2.0, cy = flat.nHeight / 2.0;
    // Bounding box of the turned canvas; at 0 degrees it keeps the flat size.
    const int nTurnedWidth = int(std::ceil(std::abs(c) * flat.nWidth + std::abs(s) * flat.nHeight));
    const int nTurnedHeight = int(std::ceil(std::abs(s) * flat.nWidth + std::abs(c) * flat.nHeight));
    const double tx = nTurnedWidth / 2.0, ty = nTurnedHeight / 2.0;
    Plane turned;
    turned.nWidth = nTurnedWidth;
    turned.nHeight = nTurnedHeight;
    turned.pixels.resize(size_t(nTurnedWidth) * size_t(nTurnedHeight));
    for (int y = 0; y < nTurnedHeight; ++y)
        for (int x = 0; x < nTurnedWidth; ++x) {
            const double dx = x - tx, dy = y - ty;
            // Each turned pixel is pulled from the flat canvas by the inverse turn about the two
            // centres.
            turned.pixels[size_t(y) * size_t(nTurnedWidth) + size_t(x)] =
                uint8_t(std::lround(Sample(flat, cx + c * dx + s * dy, cy - s * dx + c * dy)));
        }
    for (ComposedFinger& finger : slap.fingers) {
        const double dx = finger.dCenterX - cx, dy = finger.dCenterY - cy;
        // Centres take the forward turn, the inverse of the sampling map, so each stays on its
        // pixels.
        finger.dCenterX = tx + c * dx - s * dy;
        finger.dCenterY = ty + s * dx + c * dy;
    }

    slap.nDpi = nDpi;
    // Only exactly SDK_DPI keeps full size; any other nDpi is halved.
    if (nDpi == SDK_DPI) {
        slap.nWidth = turned.nWidth;
        slap.nHeight = turned.nHeight;
        slap.pixels = std::move(turned.pixels);
        return slap;
    }
    // 250 dpi: the mean of each 2 x 2 block, as a sensor of half the density sees it.
    slap.nWidth = turned.nWidth / 2;
    // Odd sizes drop their last row or column (1001 columns give 500); the +2 rounds the
    // four-pixel mean to nearest.
    slap.nHeight = turned.nHeight / 2;
    slap.pixels.resize(size_t(slap.nWidth) * size_t(slap.nHeight));
    for (int y = 0; y < slap.nHeight; ++y)
        for (int x = 0; x < slap.nWidth; ++x)
            slap.pixels[size_t(y) * size_t(slap.nWidth) + size_t(x)] =
                uint8_t((turned.At(2 * x, 2 * y) + turned.At(2 * x + 1, 2 * y) + turned.At(2 * x, 2 * y + 1) +
                         turned.At(2 * x + 1, 2 * y + 1) + 2) / 4);
    for (ComposedFinger& finger : slap.fingers) {
        finger.dCenterX /= 2;
        finger.dCenterY /= 2;
    }
    return slap;
}

// The radius is dMaxInch in the slap's pixels, e.g. 0.1 inch at 250 dpi is 25 pixels. A finger at
// exactly the current best distance replaces it, so on ties the later finger wins.
int FingerNear(const ComposedSlap& slap, int x, int y, double dMaxInch)
{
    int nBest = -1;
    double dBest = dMaxInch * slap.nDpi;
    for (size_t k = 0; k < slap.fingers.size(); ++k) {
        const double d = std::hypot(slap.fingers[k].dCenterX - x, slap.fingers[k].dCenterY - y);
        if (d <= dBest) {
            nBest = int(k);
            dBest = d;
        }
    }
    return nBest;
}

// Copies the nWidth x nHeight bytes at pImage; any nDpi other than SDK_DPI is resampled by SDK_DPI
// / nDpi, e.g. 400 x 300 at 250 dpi becomes 800 x 600, and the size comes back through nOutWidth
// and nOutHeight.
std::vector<uint8_t> AtSdkResolution(const uint8_t* pImage, int nWidth, int nHeight, int nDpi, int& nOutWidth,
                                     int& nOutHeight)
{
    const Plane plane{nWidth, nHeight, std::vector<uint8_t>(pImage, pImage + size_t(nWidth) * size_t(nHeight))};
    if (nDpi == SDK_DPI) {
        nOutWidth = nWidth;
        nOutHeight = nHeight;
        return plane.pixels;
    }
    Plane doubled = Resample(plane, double(SDK_DPI) / nDpi);
    nOutWidth = doubled.nWidth;
    nOutHeight = doubled.nHeight;
    return std::move(doubled.pixels);
}
