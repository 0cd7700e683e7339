/*
 * Finds a dark page margin on a half-resolution sample of the frame and copies the frame without
 * it. The first dark region found that spans all 50 sampled rows decides. If it touches the
 * sample's left edge, the left is cropped; if it touches the right edge, the right is cropped;
 * anywhere else, nothing is cropped.
 */
#include "scan/Margin.h"

#include "common/RegionGrow.h"

namespace {

constexpr int MASK_ROWS = 50;
constexpr int FIRST_ROW = 110;
constexpr int DARK_LEVEL = 20;

int RoundUpTo4(int n) { return (n + 3) / 4 * 4; }

}  // namespace

MarginCrop CropDarkMargin(std::span<const BYTE> frame, int nWidth, int nHeight, std::vector<BYTE>& output)
{
    MarginCrop crop;
    if (nWidth < 1 || nHeight < MARGIN_MIN_ROWS || frame.size() < size_t(nWidth) * size_t(nHeight)) return crop;

    // Half resolution: a band is wide, and the test runs on every frame.
    const int nMaskWidth = nWidth / 2;
    std::vector<BYTE> mask(size_t(nMaskWidth) * MASK_ROWS);
    // Row j samples frame row 110 + 2j and column 2i, so the last row read is 208; pixels at or
    // below 20 become dark (0).
    for (int j = 0; j < MASK_ROWS; ++j)
        for (int i = 0; i < nMaskWidth; ++i)
            mask[size_t(j) * nMaskWidth + i] = frame[size_t(FIRST_ROW + 2 * j) * nWidth + size_t(2 * i)] > DARK_LEVEL ? 255 : 0;

    crop.nCode = MARGIN_NONE;
    int nBandEdge = 0;
    std::vector<BYTE> visited(mask.size(), 0);
    CRegionGrower grower;
    bool bFound = false;
    // Seeds run column by column from column 5, top to bottom, stopping 5 columns short of the
    // right edge; the grown region may still reach either edge.
    for (int f = 5; f < nMaskWidth - 5 && !bFound; ++f) {
        for (int j = 0; j < MASK_ROWS && !bFound; ++j) {
            const size_t nAt = size_t(j) * nMaskWidth + f;
            if (mask[nAt] != 0 || visited[nAt] != 0) continue;
            grower.Grow(mask, visited, nMaskWidth, MASK_ROWS, f, j, 0);
            const RegionBounds bounds = grower.Bounds();
            // Full height means top 0 and bottom 49, and a region 5 or fewer columns wide is not a
            // band.
            if (bounds.bottom != bounds.top + MASK_ROWS - 1 || bounds.right - bounds.left <= 5) continue;
            bFound = true;  // the first full-height band decides, wherever it lies
            if (bounds.left == 0) {
                crop.nCode = MARGIN_LEFT;
                nBandEdge = bounds.right;
            } else if (bounds.right == nMaskWidth - 1) {
                crop.nCode = MARGIN_RIGHT;
                nBandEdge = bounds.left;
            }
        }
    }

    crop.nKeptWidth = nWidth;
    crop.nFirstColumn = 0;
    if (crop.nCode == MARGIN_RIGHT) {
        // Example, width 640: a band from mask column 300 to the right edge keeps 600 columns. A
        // left band ending in mask column 21 keeps 640 - 42 = 598, rounded up to 600, starting at
        // frame column 40.
        crop.nKeptWidth = RoundUpTo4(2 * nBandEdge);
    } else if (crop.nCode == MARGIN_LEFT) {
        crop.nKeptWidth = RoundUpTo4(nWidth - 2 * nBandEdge);
        crop.nFirstColumn = nWidth - crop.nKeptWidth;
    }
    if (crop.nKeptWidth > nWidth || crop.nKeptWidth < 1) {
        // A refused crop leaves output untouched.
        crop.nCode = MARGIN_REFUSED;
        return crop;
    }
    output.resize(size_t(crop.nKeptWidth) * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < crop.nKeptWidth; ++x)
            output[size_t(y) * crop.nKeptWidth + x] = frame[size_t(y) * nWidth + size_t(crop.nFirstColumn + x)];
    return crop;
}
