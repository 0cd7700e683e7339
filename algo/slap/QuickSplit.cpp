// The quick segmentation road (the one the fingerprint SDK takes).
#include "QuickSplit.h"

#include <algorithm>
#include <cstdlib>

#include "SlapSplit.h"
#include "TouchingSplit.h"

namespace {

// The bound is exclusive: exactly 200 dpi is rejected.
constexpr int MIN_DPI_EXCLUSIVE = 200;
// Written unchanged into every record's fFixed.
constexpr float FIXED_FINGER_VALUE = 15.0f;
constexpr int32_t NO_LABEL = -1;   // matches no grey level and no label
// Cuts between touching fingers per slap: a hand has four fingers side by
// side (three cuts), and a cut whose part the pick passes over may need a
// second try. A finger count far beyond a hand's cannot run the cuts on.
constexpr int MAX_TOUCHING_SPLITS = 8;

}  // namespace

// The checks run in a fixed order, and the first that fails decides the code, so a low resolution
// is reported even when the image pointer is null.
int CheckSegmentRequest(const SegmentRequest& request)
{
    if (request.nXDpi <= MIN_DPI_EXCLUSIVE) return SLAP_ERR_X_RESOLUTION;
    if (request.nYDpi <= MIN_DPI_EXCLUSIVE) return SLAP_ERR_Y_RESOLUTION;
    if (request.pImage == nullptr) return SLAP_ERR_NO_IMAGE;
    if (request.nHeight < 1) return SLAP_ERR_HEIGHT;
    if (request.nWidth < 1) return SLAP_ERR_WIDTH;
    if (request.nFingerCount < 1) return SLAP_ERR_FINGER_COUNT;
    return SLAP_OK;
}

// Regions keep their input order, and a region of exactly nMinArea is kept.
std::vector<LabelRegion> KeepLargeRegions(std::span<const LabelRegion> regions, int nMinArea)
{
    std::vector<LabelRegion> kept;
    for (const LabelRegion& region : regions)
        if (region.nCount >= nMinArea)
            kept.push_back(region);
    return kept;
}

// Rows are scanned top to bottom and left to right, so each list is in raster order: its front
// lies on the region's top row and its back on its bottom row, as MeasureCandidate needs.
std::vector<std::vector<PixelPos>> CollectRegionPixels(std::span<const int32_t> labelMap, int nRows, int nCols,
                                                       std::span<const LabelRegion> regions)
{
    std::vector<std::vector<PixelPos>> lists(regions.size());
    if (regions.empty())
        return lists;
    // Labels are base + index, so a table from label to list is small.
    int32_t nMinLabel = regions.front().nLabel;
    int32_t nMaxLabel = regions.front().nLabel;
    for (const LabelRegion& region : regions) {
        nMinLabel = std::min(nMinLabel, region.nLabel);
        nMaxLabel = std::max(nMaxLabel, region.nLabel);
    }
    // Labels 5 and 9 give a five-slot table whose slots for 6 to 8 stay -1 and are skipped. The
    // width is computed in 64 bits before the cast.
    std::vector<int> slotOf(size_t(int64_t(nMaxLabel) - nMinLabel + 1), -1);
    for (size_t i = 0; i < regions.size(); ++i) {
        slotOf[size_t(regions[i].nLabel - nMinLabel)] = int(i);
        lists[i].reserve(size_t(regions[i].nCount));
    }
    for (int nY = 0; nY < nRows; ++nY) {
        const int32_t* pRow = labelMap.data() + size_t(nY) * size_t(nCols);
        for (int nX = 0; nX < nCols; ++nX) {
            const int32_t nLabel = pRow[nX];
            // Labels outside the table, such as background, are skipped without a lookup.
            if (nLabel < nMinLabel || nLabel > nMaxLabel)
                continue;
            const int nSlot = slotOf[size_t(nLabel - nMinLabel)];
            if (nSlot >= 0)
                lists[size_t(nSlot)].push_back({nX, nY});
        }
    }
    return lists;
}

// Greedy in the given order: a candidate is taken only when its centre column is at least nMinGap
// from every one already taken. With centres 10, 14 and 30 and a gap of 8, 10 and 30 are taken.
std::vector<FingerCandidate> PickSeparated(std::span<const FingerCandidate> ordered, int nFingerCount, int nMinGap)
{
    std::vector<FingerCandidate> taken;
    for (const FingerCandidate& candidate : ordered) {
        if (int(taken.size()) >= nFingerCount)
            break;
        const bool bSeparate = std::all_of(taken.begin(), taken.end(), [&](const FingerCandidate& other) {
            return std::abs(candidate.nCenterX - other.nCenterX) >= nMinGap;
        });
        if (bSeparate)
            taken.push_back(candidate);
    }
    return taken;
}

// Each coordinate is scaled and clamped to the last input row or column, and the sizes are rebuilt
// inclusively. With factor 2.5, left 10 and right 29 become 25 and 72, giving a width of 48.
void RescaleCandidates(int nWidth, int nHeight, std::span<FingerCandidate> candidates, const WorkScale& scale)
{
    const auto col = [&](int n) { return std::min(int(float(n) * scale.fColFactor), nWidth - 1); };
    const auto row = [&](int n) { return std::min(int(float(n) * scale.fRowFactor), nHeight - 1); };
    for (FingerCandidate& candidate : candidates) {
        candidate.nCenterX = col(candidate.nCenterX);
        candidate.nCenterY = row(candidate.nCenterY);
        candidate.nLeft = col(candidate.nLeft);
        candidate.nRight = col(candidate.nRight);
        candidate.nTop = row(candidate.nTop);
        candidate.nBottom = row(candidate.nBottom);
        candidate.nWidth = candidate.nRight - candidate.nLeft + 1;
        candidate.nHeight = candidate.nBottom - candidate.nTop + 1;
    }
}

// Only two thumbs, when two were asked, or exactly four fingers can be recognised. Any other count
// is unknown.
int InferSlapType(std::span<const FingerCandidate> fingers, int nFingerCount)
{
    if (nFingerCount == 2 && fingers.size() == 2)
        return SLAP_TYPE_THUMBS;
    if (fingers.size() == 4) {
        // Tops rising from left to right: the little finger is on the left.
        const int t0 = fingers[0].nTop, t1 = fingers[1].nTop, t2 = fingers[2].nTop, t3 = fingers[3].nTop;
        if (t0 > t1 && t1 > t2)
            return SLAP_TYPE_LEFT_FOUR;
        if (t1 < t2 && t2 < t3)
            return SLAP_TYPE_RIGHT_FOUR;
    }
    return SLAP_TYPE_UNKNOWN;
}

// Left four gives 10, 9, 8, 7 from the left. Thumbs give 6 then 1. Every other type, unknown
// included, gives 2 + index.
int PositionCode(int nSlapType, int nIndexFromLeft)
{
    if (nSlapType == SLAP_TYPE_LEFT_FOUR)
        return 10 - nIndexFromLeft;
    if (nSlapType == SLAP_TYPE_THUMBS)
        return nIndexFromLeft == 0 ? 6 : 1;
    return 2 + nIndexFromLeft;
}

// Each finger's image copies the input inside its box and skips pixels whose reduced label is one
// neighbour's: the next finger's, or for the last finger the previous one's, and none when there
// is one finger. Boxes must lie inside the input, as RescaleCandidates ensures.
void CutFingerImages(const SegmentRequest& request, const ReducedImage& reducedSize, std::span<const int32_t> labelMap,
                     std::span<const int32_t> fingerLabels, const WorkScale& scale,
                     std::span<const SlapFingerRecord> records, std::vector<std::vector<uint8_t>>& images)
{
    // Input row and column to reduced row and column. The last input rows and
    // columns can map one past the reduced image; they take its last one.
    const float fInvRow = 1.0f / scale.fRowFactor;
    const float fInvCol = 1.0f / scale.fColFactor;
    std::vector<int> rowMap(size_t(request.nHeight));
    std::vector<int> colMap(size_t(request.nWidth));
    for (int r = 0; r < request.nHeight; ++r)
        rowMap[size_t(r)] = std::min(int(float(r) * fInvRow), reducedSize.nRows - 1);
    for (int c = 0; c < request.nWidth; ++c)
        colMap[size_t(c)] = std::min(int(float(c) * fInvCol), reducedSize.nCols - 1);

    images.assign(records.size(), {});
    for (size_t k = 0; k < records.size(); ++k) {
        const SlapFingerRecord& record = records[k];
        const int32_t nExcluded = k + 1 < records.size() ? fingerLabels[k + 1]
                                  : k > 0               ? fingerLabels[k - 1]
                                                        : NO_LABEL;
        std::vector<uint8_t>& image = images[k];
        // Prefilled with 255, so skipped pixels read as paper.
        image.assign(size_t(record.nWidth) * size_t(record.nHeight), 255);
        for (int r = record.nTop; r <= record.nBottom; ++r) {
            const int32_t* pLabels = labelMap.data() + size_t(rowMap[size_t(r)]) * size_t(reducedSize.nCols);
            const uint8_t* pIn = request.pImage + size_t(r) * size_t(request.nWidth);
            uint8_t* pOut = image.data() + size_t(r - record.nTop) * size_t(record.nWidth);
            for (int c = record.nLeft; c <= record.nRight; ++c)
                if (pLabels[colMap[size_t(c)]] != nExcluded)
                    pOut[c - record.nLeft] = pIn[c];
        }
    }
}

namespace {

// The fingers of one road from its kept regions; each finger's region index
// points into the kept list.
std::vector<FingerCandidate> PickFingers(QuickPick pick, std::span<const LabelRegion> kept,
                                         std::span<const int32_t> labelMap, int nRows, int nCols, int nFingerCount,
                                         int nMinGap)
{
    std::vector<FingerCandidate> fingers;
    if (pick == QuickPick::TopmostFirst) {
        const std::vector<std::vector<PixelPos>> pixels = CollectRegionPixels(labelMap, nRows, nCols, kept);
        std::vector<FingerCandidate> candidates;
        for (size_t k = 0; k < kept.size(); ++k) {
            candidates.push_back(MeasureCandidate(nRows, nCols, pixels[k]));
            candidates.back().nRegionIndex = int(k);
        }
        OrderRecords(candidates, [](const FingerCandidate& c) { return c.nTop; }, true);
        return PickSeparated(candidates, nFingerCount, nMinGap);
    }
    for (size_t k = 0; k < kept.size() && int(fingers.size()) < nFingerCount; ++k) {
        const bool bSeparate = std::all_of(fingers.begin(), fingers.end(), [&](const FingerCandidate& taken) {
            return std::abs(kept[k].nCenterX - kept[size_t(taken.nRegionIndex)].nCenterX) >= nMinGap;
        });
        if (!bSeparate)
            continue;
        const LabelRegion one[] = {kept[k]};
        const std::vector<std::vector<PixelPos>> pixels = CollectRegionPixels(labelMap, nRows, nCols, one);
        fingers.push_back(MeasureCandidate(nRows, nCols, pixels.front()));
        fingers.back().nRegionIndex = int(k);
    }
    return fingers;
}

}  // namespace

Result<std::unique_ptr<SlapResultHolder>> RunQuickSegmentation(const SlapSplitParameter& param,
                                                               RegionLabelState& labelState,
                                                               const SegmentRequest& request, QuickPick pick)
{
    // A thumbs slap always asks for two fingers, whatever count was given.
    const int nFingerCount = request.nSlapType == SLAP_TYPE_THUMBS ? 2 : request.nFingerCount;
    const WorkScale scale = WorkScaleFor(param, request.nXDpi, request.nYDpi);
    ReducedImage reduced;
    // The ungrouped grey image is kept for the ink weights of the touching-finger cuts.
    Result<ReducedImage> bilevel = MakeBilevel(request.pImage, request.nHeight, request.nWidth, scale, &reduced);
    if (!bilevel)
        return ErrorCode{bilevel.Error()};
    const int nRows = bilevel->nRows;
    const int nCols = bilevel->nCols;

    LabelOutput labels;
    // Only LABEL_NO_MEMORY stops the run. Any other code goes on with what labels holds.
    const int nLabelCode = LabelRegions(labelState, 0, 0, LABEL_BASE_DEFAULT, nRows, nCols, bilevel->pixels, labels);
    if (nLabelCode == LABEL_NO_MEMORY)
        return ErrorCode{SLAP_ERR_NO_MEMORY};
    if (labels.nCount == 0)
        return ErrorCode{SLAP_ERR_NO_FINGER};

    const int nMinArea = ScaleAreaToWork(param, param.nMinFingerArea);
    const int nMinGap = ScaleToWork(param, param.nMinCenterDistance);

    std::vector<LabelRegion> kept;
    // TopmostFirst keeps the large regions in label order. LargestFirst sorts by area from the
    // largest so it can stop at the first small region, then reorders the survivors by centre row,
    // so that order, not size, drives its pick.
    if (pick == QuickPick::TopmostFirst) {
        kept = KeepLargeRegions(labels.regions, nMinArea);
    } else {
        std::vector<LabelRegion> bySize(labels.regions.begin(), labels.regions.end());
        OrderRecords(bySize, [](const LabelRegion& r) { return r.nCount; }, false);
        for (const LabelRegion& region : bySize) {
            if (region.nCount < nMinArea)
                break;
            kept.push_back(region);
        }
        OrderRecords(kept, [](const LabelRegion& r) { return r.nCenterY; }, true);
    }
    if (kept.empty())
        return ErrorCode{SLAP_ERR_NO_FINGER};
    // This view is pointed at splitMap when a cut is adopted, and splitMap lives until the images
    // are cut.
    std::span<const int32_t> labelMap = labels.labelMap;
    std::vector<FingerCandidate> fingers = PickFingers(pick, kept, labelMap, nRows, nCols, nFingerCount, nMinGap);

    // Fewer fingers than asked: some may touch and have come out as one
    // region. Cut the region whose fingers meet most clearly, and pick again,
    // until the count is reached or no region shows two fingers. The cuts
    // are kept only as far as they brought more fingers; a slap whose
    // fingers all came out on their own never gets here.
    std::vector<int32_t> splitMap;
    if (int(fingers.size()) < nFingerCount) {
        const std::vector<uint8_t> weights = InkWeights(reduced);
        const TouchingSplitLimits limits{ScaleToWork(param, param.nMinFingerWidth), nMinArea};
        // Cuts work on copies, so cuts that bring no extra finger leave the adopted map and
        // regions as they were.
        std::vector<int32_t> workMap(labelMap.begin(), labelMap.end());
        std::vector<LabelRegion> workKept = kept;
        // New labels follow the last one LabelRegions gave and rise by one per successful cut.
        int32_t nNextLabel = LABEL_BASE_DEFAULT + labels.nCount;
        for (int nSplit = 0; nSplit < MAX_TOUCHING_SPLITS && int(fingers.size()) < nFingerCount &&
                             SplitDeepestTouchingRegion(workKept, workMap, nRows, nCols, weights, limits, nNextLabel);
             ++nSplit) {
            nNextLabel += 1;
            // A cut region's parts need to be put back into top-to-bottom order before this
            // variant picks again.
            if (pick == QuickPick::LargestFirst)
                OrderRecords(workKept, [](const LabelRegion& r) { return r.nCenterY; }, true);
            std::vector<FingerCandidate> picked =
                PickFingers(pick, workKept, workMap, nRows, nCols, nFingerCount, nMinGap);
            // fingers, kept and the map are adopted together, since each finger's nRegionIndex
            // points into kept and its label into the map.
            if (picked.size() > fingers.size()) {
                fingers = std::move(picked);
                kept = workKept;
                splitMap = workMap;
                labelMap = splitMap;
            }
        }
    }

    // Fingers are numbered from the left of the image.
    OrderRecords(fingers, [](const FingerCandidate& c) { return c.nLeft; }, true);
    RescaleCandidates(request.nWidth, request.nHeight, fingers, scale);

    // The inferred type sets the position codes below even when it is not reported.
    int nSlapType = request.nSlapType;
    if (nSlapType == SLAP_TYPE_UNKNOWN) {
        const int nInferred = InferSlapType(fingers, nFingerCount);
        // The large-region variant recognises the thumbs only.
        if (pick == QuickPick::TopmostFirst || nInferred == SLAP_TYPE_THUMBS)
            nSlapType = nInferred;
    }

    auto pHolder = std::make_unique<SlapResultHolder>();
    pHolder->fingers.resize(fingers.size());
    // Each finger's label, parallel to the records, tells CutFingerImages which pixels belong to a
    // neighbour.
    std::vector<int32_t> fingerLabels(fingers.size());
    for (size_t i = 0; i < fingers.size(); ++i) {
        const FingerCandidate& finger = fingers[i];
        SlapFingerRecord& record = pHolder->fingers[i];
        record.pImage = nullptr;
        record.nPosition = PositionCode(nSlapType, int(i));
        record.nHeight = finger.nHeight;
        record.nWidth = finger.nWidth;
        record.nCenterX = finger.nCenterX;
        record.nCenterY = finger.nCenterY;
        record.fAngle = finger.fAngle;
        record.fFixed = FIXED_FINGER_VALUE;
        record.nTop = finger.nTop;
        record.nLeft = finger.nLeft;
        record.nBottom = finger.nBottom;
        record.nRight = finger.nRight;
        fingerLabels[i] = kept[size_t(finger.nRegionIndex)].nLabel;
    }
    // Without this the holder's image list stays empty. The bilevel image supplies only the
    // reduced size here.
    if (param.nCutImages == 1)
        CutFingerImages(request, *bilevel, labelMap, fingerLabels, scale, pHolder->fingers, pHolder->images);
    pHolder->Bind();
    // LargestFirst always reports an unknown type, even when its position codes used thumbs.
    pHolder->record.nSlapType = pick == QuickPick::TopmostFirst ? nSlapType : SLAP_TYPE_UNKNOWN;
    return pHolder;
}
