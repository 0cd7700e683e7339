// Area-average scaling in integers. On an axis scaled from n source pixels
// to m, output pixel i covers [i*n, (i+1)*n) and source pixel j covers
// [j*m, (j+1)*m), both in units of 1/m source pixel, so every overlap is a
// whole number and the weights of one output pixel add up to n exactly.
#include "Resample.h"

#include <algorithm>
#include <new>

#include "ImgKit.h"

namespace {
struct Tap {
    int nSource;
    uint32_t nWeight;
};

// For each output pixel, the first index into the taps and the taps' count.
struct AxisTaps {
    std::vector<Tap> taps;
    std::vector<std::pair<size_t, size_t>> spans;
};

AxisTaps TapsFor(int nSource, int nTarget)
{
    AxisTaps axis;
    axis.spans.reserve(size_t(nTarget));
    for (int i = 0; i < nTarget; ++i) {
        const int64_t nStart = int64_t(i) * nSource, nEnd = nStart + nSource;
        const size_t nFirst = axis.taps.size();
        for (int64_t j = nStart / nTarget; j < nSource && j * nTarget < nEnd; ++j) {
            const int64_t nOverlap = std::min(nEnd, (j + 1) * nTarget) - std::max(nStart, j * nTarget);
            if (nOverlap > 0) axis.taps.push_back({int(j), uint32_t(nOverlap)});
        }
        axis.spans.emplace_back(nFirst, axis.taps.size() - nFirst);
    }
    return axis;
}
}

FitBox FitInto(int nImageWidth, int nImageHeight, int nAreaLeft, int nAreaTop, int nAreaWidth, int nAreaHeight)
{
    if (nImageWidth <= 0 || nImageHeight <= 0 || nAreaWidth <= 0 || nAreaHeight <= 0) return {};
    FitBox box;
    // Compare the aspect ratios crosswise to stay in integers.
    if (int64_t(nImageWidth) * nAreaHeight <= int64_t(nImageHeight) * nAreaWidth) {
        box.cy = nAreaHeight;
        box.cx = int((int64_t(nImageWidth) * nAreaHeight + nImageHeight / 2) / nImageHeight);
    } else {
        box.cx = nAreaWidth;
        box.cy = int((int64_t(nImageHeight) * nAreaWidth + nImageWidth / 2) / nImageWidth);
    }
    box.cx = std::clamp(box.cx, 1, nAreaWidth);
    box.cy = std::clamp(box.cy, 1, nAreaHeight);
    box.x = nAreaLeft + (nAreaWidth - box.cx) / 2;
    box.y = nAreaTop + (nAreaHeight - box.cy) / 2;
    return box;
}

Result<RgbImage> Resample(const RgbImage& source, int nWidth, int nHeight)
{
    if (source.nWidth <= 0 || source.nHeight <= 0) return ErrorCode{IMG_ERR_ARGUMENT};
    Result<RgbImage> target = AllocateImage(nWidth, nHeight);
    if (!target) return target;
    if (nWidth == source.nWidth && nHeight == source.nHeight) {
        target->pixels = source.pixels;
        return target;
    }
    try {
        const AxisTaps columns = TapsFor(source.nWidth, nWidth);
        const AxisTaps rows = TapsFor(source.nHeight, nHeight);
        // Horizontal pass: sums weighted by column overlap (total source width).
        std::vector<uint32_t> across(size_t(nWidth) * size_t(source.nHeight) * 3);
        for (int y = 0; y < source.nHeight; ++y) {
            const BYTE* pRow = source.Row(y);
            uint32_t* pOut = &across[size_t(y) * size_t(nWidth) * 3];
            for (int x = 0; x < nWidth; ++x) {
                uint32_t sums[3] = {0, 0, 0};
                const auto [nFirst, nCount] = columns.spans[size_t(x)];
                for (size_t t = nFirst; t < nFirst + nCount; ++t) {
                    const BYTE* p = pRow + size_t(columns.taps[t].nSource) * 3;
                    for (int c = 0; c < 3; ++c) sums[c] += p[c] * columns.taps[t].nWeight;
                }
                std::copy_n(sums, 3, pOut + size_t(x) * 3);
            }
        }
        // Vertical pass; the divisor is source width times source height.
        const uint64_t nTotal = uint64_t(source.nWidth) * uint64_t(source.nHeight);
        for (int y = 0; y < nHeight; ++y) {
            BYTE* pOut = target->Row(y);
            const auto [nFirst, nCount] = rows.spans[size_t(y)];
            for (int x = 0; x < nWidth; ++x) {
                uint64_t sums[3] = {0, 0, 0};
                for (size_t t = nFirst; t < nFirst + nCount; ++t) {
                    const uint32_t* p = &across[(size_t(rows.taps[t].nSource) * size_t(nWidth) + size_t(x)) * 3];
                    for (int c = 0; c < 3; ++c) sums[c] += uint64_t(p[c]) * rows.taps[t].nWeight;
                }
                for (int c = 0; c < 3; ++c) pOut[size_t(x) * 3 + size_t(c)] = BYTE((sums[c] + nTotal / 2) / nTotal);
            }
        }
    } catch (const std::bad_alloc&) {
        return ErrorCode{IMG_ERR_NO_MEMORY};
    }
    return target;
}
