// The quick segmentation: label the dark blobs of the bilevel working image,
// keep the large ones, pick the fingers, map their boxes back to the input,
// give them position codes and cut each box out of the input image.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Bilevel.h"
#include "Candidate.h"
#include "RegionLabel.h"
#include "SlapState.h"
#include "core/Result.h"

struct SegmentRequest {
    int nXDpi = 0;
    int nYDpi = 0;
    const uint8_t* pImage = nullptr;
    int nHeight = 0;
    int nWidth = 0;
    int nFingerCount = 0;
    int nSlapType = 0;
};

// 0, or the code of the first argument that is wrong (7 to 12, in that order).
int CheckSegmentRequest(const SegmentRequest& request);

enum class QuickPick {
    TopmostFirst,   // SlapSplitQuick: candidates by their top row
    LargestFirst,   // SlapSplitQuickNew: regions by size, then by centre row
};

Result<std::unique_ptr<SlapResultHolder>> RunQuickSegmentation(const SlapSplitParameter& param,
                                                               RegionLabelState& labelState,
                                                               const SegmentRequest& request, QuickPick pick);

// ---- Stages, each testable on its own ----

// The regions of at least nMinArea pixels, in label order.
std::vector<LabelRegion> KeepLargeRegions(std::span<const LabelRegion> regions, int nMinArea);

// The pixels of each listed region in raster order, one list per region.
std::vector<std::vector<PixelPos>> CollectRegionPixels(std::span<const int32_t> labelMap, int nRows, int nCols,
                                                       std::span<const LabelRegion> regions);

// Takes candidates in their order while each centre column lies at least
// nMinGap from every one taken; stops at nFingerCount.
std::vector<FingerCandidate> PickSeparated(std::span<const FingerCandidate> ordered, int nFingerCount, int nMinGap);

// Reduced pixels to input pixels, each value truncated and kept inside the image.
void RescaleCandidates(int nWidth, int nHeight, std::span<FingerCandidate> candidates, const WorkScale& scale);

// The type a caller's 0 becomes, from the fingers found (left to right, input rows).
int InferSlapType(std::span<const FingerCandidate> fingers, int nFingerCount);

int PositionCode(int nSlapType, int nIndexFromLeft);

// Each finger's box from the input image, with the pixels of its neighbour's
// region (the next finger, else the previous one) blanked to 255.
void CutFingerImages(const SegmentRequest& request, const ReducedImage& reducedSize, std::span<const int32_t> labelMap,
                     std::span<const int32_t> fingerLabels, const WorkScale& scale,
                     std::span<const SlapFingerRecord> records, std::vector<std::vector<uint8_t>>& images);
