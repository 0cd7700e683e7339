// The full segmentation road: slant search, strips, refinement, cut-outs.
#include "FullSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "RefineFingers.h"
#include "RotatedCut.h"
#include "SlapSplit.h"

namespace {

// An offset k over nRows rows leans a line by about atan(k / nRows), so this caps the thumbs'
// search near ten degrees; 300 rows give k = int(52.9) = 52.
constexpr double TAN_10_DEGREES = 0.17632698070846498;
constexpr double SIZE_MARGIN = 4.0;   // input pixels taken off a rescaled width and height

// One clipped end of a separating line, in reduced pixels: nX a column, nY a row.
struct LineEnd {
    int nX = 0;
    int nY = 0;
};

// The two ends of line a of the family leaning by o, clipped to the image.
// With bSideRows a line that leaves through a side border ends on the row
// where it meets that border.
void LineEnds(int a, int o, int nRows, int nCols, bool bSideRows, LineEnd& top, LineEnd& bottom)
{
    // Ends start on the first and last rows; only a line that leaves through a side border has a
    // row moved below.
    top = {0, 0};
    bottom = {0, nRows - 1};
    const float fRows = float(nRows);
    // Line a spans columns a - |o| to a: with o >= 0 its top is at a - o and its bottom at a, with
    // o < 0 the top is at a and the bottom at a + o, so a is always its rightmost column.
    if (o >= 0) {
        top.nX = std::max(a - o, 0);
        bottom.nX = std::min(a, nCols - 1);
        // Requiring o > 0 keeps the divisions by o below away from zero.
        if (bSideRows && o > 0) {
            if (a > nCols - 1) {
                // The bottom end lies past the right border, so the row where the line crosses it
                // is taken. With 100 rows, 50 columns, o = 20 and a = 59: f = 1 - 10 / 20 = 0.5,
                // bottom.nY = int(50 - 1) = 49.
                const float f = std::max(1.0f - float(a - nCols + 1) / float(o), 0.0f);
                bottom.nY = int(f * fRows - 1.0f);
            }
            // The top end lies left of column 0. With a = 5, o = 20 and 100 rows: f = 0.75 and
            // top.nY = 74, the row where the line reaches column 0.
            if (a < o) {
                const float f = 1.0f - float(a) / float(o);
                top.nY = int(f * fRows - 1.0f);
            }
        }
    } else {
        // Mirror of the branch above: here the top end is the one that can pass the right border
        // and the bottom end the one that can pass the left.
        top.nX = std::min(a, nCols - 1);
        bottom.nX = std::max(a + o, 0);
        if (bSideRows) {
            if (a > nCols - 1) {
                const float f = std::min(float(a - nCols + 1) / float(-o), 1.0f);
                top.nY = int(f * fRows - 1.0f);
            }
            if (a + o < 0) {
                const float f = float(a) / float(-o);
                bottom.nY = int(f * fRows - 1.0f);
            }
        }
    }
}

}  // namespace

// An offset is the column shift between a line's top and bottom, so nRows leans about 45 degrees
// and 2 x nRows about 63. The two four-finger types search one side of upright each. The high end
// is exclusive in SearchSlant.
std::pair<int, int> SlantRange(int nSlapType, int nRows)
{
    switch (nSlapType) {
    case SLAP_TYPE_RIGHT_FOUR: return {0, nRows};
    case SLAP_TYPE_LEFT_FOUR: return {-nRows, 0};
    case SLAP_TYPE_THUMBS: {
        const int k = int(nRows * TAN_10_DEGREES);
        return {-k, k};
    }
    default: return {-2 * nRows, 2 * nRows};
    }
}

// Offsets are tried outward from upright, and a score must strictly beat the best so far. So on a
// tie the offset nearer upright wins.
Result<SlantChoice> SearchSlant(const SlapSplitParameter& param, const ReducedImage& bilevel, int nSlapType,
                                int nFingerCount)
{
    const int nMinDistance = ScaleToWork(param, param.nMinCenterDistance);
    const auto [nLow, nHigh] = SlantRange(nSlapType, bilevel.nRows);
    const int nMaxEnd = std::max(nHigh, -nLow);

    // best starts at score 0, so only a positive score is ever recorded and sets bFound.
    SlantChoice best;
    bool bFound = false;
    SeparationRecord fingers;
    SeparationRecord gaps;
    fingers.fReference = 0;
    // The profile buffers are reused for every offset.
    LineProfiles profiles;
    const auto tryOffset = [&](int nOffset) -> int {
        if (int nCode = BuildLineProfiles(bilevel, nOffset, param.nProfileHalfWidth, profiles); nCode != SLAP_OK)
            return nCode;
        const float fScore = ScoreSeparation(nMinDistance, profiles, bilevel.nRows, nFingerCount, fingers, gaps);
        if (fScore > best.fScore) {
            best.fScore = fScore;
            best.nOffset = nOffset;
            // fingers and gaps are overwritten by the next ScoreSeparation, so the best ones are
            // copied here.
            best.fingers = fingers;
            best.gaps = gaps;
            bFound = true;
        }
        return SLAP_OK;
    };
    // Both sides from the upright outwards (offset 0 is tried by both).
    for (int t = 0; t <= nMaxEnd; ++t) {
        // Both ends are exclusive: thumbs with k = 17 try offsets -16 to 16, and a k of 0 tries
        // none, which ends in SLAP_ERR_NO_FINGER.
        if (t < nHigh)
            if (int nCode = tryOffset(t); nCode != SLAP_OK)
                return ErrorCode{nCode};
        if (t < -nLow)
            if (int nCode = tryOffset(-t); nCode != SLAP_OK)
                return ErrorCode{nCode};
        // Every gap pure background could not be beaten. While only the
        // closing gap enters the gap part this never fires; it is kept so the
        // search stops early should every gap come to count.
        if (bFound && best.gaps.fScorePart == float(fingers.nWanted + 1))
            break;
    }
    // A winner with no finger found is rejected even though its score was positive.
    if (!bFound || best.fScore <= 0 || best.fingers.nFound == 0)
        return ErrorCode{SLAP_ERR_NO_FINGER};
    return best;
}

// Strip k lies between gap lines k and k + 1. Strips are bounded by the fingers found, the count
// asked and the gaps found. Entries past them keep their zero sizes.
std::vector<FingerCandidate> StripCandidates(const SlantChoice& choice, int nRows, int nCols, bool bThumbs,
                                             int nFingerCount)
{
    std::vector<FingerCandidate> candidates(size_t(std::max(nFingerCount, 0)));
    // The slant in radians: 0 is upright, and an offset of nRows - 1 gives pi/4.
    const float fSlant = float(std::atan2(double(choice.nOffset), double(nRows - 1)));
    const int nStrips = std::min(choice.fingers.nFound, int(candidates.size()));
    for (int k = 0; k < nStrips && k + 1 < choice.gaps.nFound; ++k) {
        const int nLeftLine = choice.gaps.entries[size_t(k)].nLine;
        const int nRightLine = choice.gaps.entries[size_t(k + 1)].nLine;
        // Thumbs: only the line between the two thumbs is cut by the borders.
        const bool bLeftSide = !bThumbs || k == 1;
        const bool bRightSide = !bThumbs || k == 0;
        LineEnd topLeft, bottomLeft, topRight, bottomRight;
        LineEnds(nLeftLine, choice.nOffset, nRows, nCols, bLeftSide, topLeft, bottomLeft);
        LineEnds(nRightLine, choice.nOffset, nRows, nCols, bRightSide, topRight, bottomRight);

        FingerCandidate& candidate = candidates[size_t(k)];
        // The centre is the mean of the strip's four clipped corner points.
        candidate.nCenterX = (topLeft.nX + bottomLeft.nX + topRight.nX + bottomRight.nX) / 4;
        candidate.nCenterY = (topLeft.nY + bottomLeft.nY + topRight.nY + bottomRight.nY) / 4;
        candidate.nWidth = int((nRightLine - nLeftLine) * std::cos(double(fSlant)));
        // The height is the distance between the midpoints of the strip's top and bottom edges, so
        // clipped corners shorten it.
        const double dx = ((topLeft.nX + topRight.nX) - (bottomLeft.nX + bottomRight.nX)) / 2.0;
        const double dy = ((topLeft.nY + topRight.nY) - (bottomLeft.nY + bottomRight.nY)) / 2.0;
        candidate.nHeight = int(std::sqrt(dx * dx + dy * dy));
        candidate.fAngle = fSlant;
    }
    return candidates;
}

Result<FullDriverOutput> RunFullDriver(const SlapSplitParameter& param, const SegmentRequest& request)
{
    const WorkScale scale = WorkScaleFor(param, request.nXDpi, request.nYDpi);
    Result<ReducedImage> bilevel = MakeBilevel(request.pImage, request.nHeight, request.nWidth, scale);
    if (!bilevel)
        return ErrorCode{bilevel.Error()};
    const int nRows = bilevel->nRows;
    const int nCols = bilevel->nCols;
    const bool bThumbs = request.nSlapType == SLAP_TYPE_THUMBS;
    // The separation records hold one gap more than fingers, six at most.
    const int nFingerCount = bThumbs ? 2 : std::min(request.nFingerCount, SEPARATION_MAX_FINGERS);
    const int nMaxLength = ScaleToWork(param, param.nMaxFingerLength);
    const int nMinWidth = ScaleToWork(param, param.nMinFingerWidth);
    const int nMinHeight = ScaleToWork(param, param.nMinFingerHeight);

    FullDriverOutput output;
    std::vector<FingerCandidate> candidates;
    float fSlant = 0;
    // One finger needs no slant search. The first refinement finds its edges, the box is rebuilt
    // from them, and the common refinement below runs on it again.
    if (nFingerCount == 1) {
        // One finger: the whole image is its strip, refined once to find it.
        FingerCandidate whole;
        whole.nCenterX = nCols / 2;
        whole.nCenterY = nRows / 2;
        whole.nWidth = nCols;
        whole.nHeight = nRows;
        whole.fAngle = 0;
        candidates.push_back(whole);
        if (int nCode = RefineFingers(request.nSlapType, nMaxLength, *bilevel, candidates); nCode != SLAP_OK)
            return ErrorCode{nCode};
        FingerCandidate& found = candidates.front();
        found.nWidth = found.nRight - found.nLeft;
        found.nHeight = found.nBottom - found.nTop;
        found.nCenterX = found.nLeft + found.nWidth / 2;
        found.nCenterY = found.nTop + found.nHeight / 2;
    } else {
        Result<SlantChoice> choice = SearchSlant(param, *bilevel, request.nSlapType, nFingerCount);
        if (!choice)
            return ErrorCode{choice.Error()};
        // Kept for the slap type test below and for the output. The strips compute the same angle
        // themselves.
        fSlant = float(std::atan2(double(choice->nOffset), double(nRows - 1)));
        candidates = StripCandidates(*choice, nRows, nCols, bThumbs, nFingerCount);
    }

    if (int nCode = RefineFingers(request.nSlapType, nMaxLength, *bilevel, candidates); nCode != SLAP_OK)
        return ErrorCode{nCode};

    // Unusable candidates lose their sizes, and usable ones under the minimum get a status and
    // lose theirs. The erase below then drops both, along with any other candidate of zero size.
    for (FingerCandidate& candidate : candidates) {
        if (candidate.nStatus != CANDIDATE_USABLE) {
            candidate.nCenterX = candidate.nCenterY = candidate.nWidth = candidate.nHeight = 0;
        } else if (candidate.nWidth < nMinWidth || candidate.nHeight < nMinHeight) {
            candidate.nStatus = bThumbs ? CANDIDATE_NO_WIDTH : CANDIDATE_TOO_SMALL;
            candidate.nWidth = candidate.nHeight = 0;
        }
    }
    std::erase_if(candidates, [](const FingerCandidate& c) { return c.nWidth <= 0 || c.nHeight <= 0; });

    output.nSlapType = request.nSlapType;
    // fSlant is the angle of the chosen slant here, because four candidates only come from the
    // slant search.
    if (request.nSlapType == SLAP_TYPE_UNKNOWN && candidates.size() == 4) {
        // Tops compared across the slant: rotate each top about finger 1's.
        const double c = std::cos(double(fSlant));
        const double s = std::sin(double(fSlant));
        int t[4];
        for (int k = 0; k < 4; ++k)
            t[k] = candidates[1].nTop + int((candidates[size_t(k)].nCenterX - candidates[1].nCenterX) * s +
                                            (candidates[size_t(k)].nTop - candidates[1].nTop) * c);
        // Rows grow downward, so a larger t is a lower top. The first three tops strictly rising
        // give LEFT_FOUR, the last three strictly falling give RIGHT_FOUR, and anything else stays
        // unknown.
        if (t[0] > t[1] && t[1] > t[2])
            output.nSlapType = SLAP_TYPE_LEFT_FOUR;
        else if (t[1] < t[2] && t[2] < t[3])
            output.nSlapType = SLAP_TYPE_RIGHT_FOUR;
    }

    for (FingerCandidate& candidate : candidates) {
        // Back to input pixels. A reduced width of 30 at factor 2.5 gives 75 - 4 = 71. A size
        // under the minimum becomes 0, but the candidate stays in the output.
        candidate.nCenterX = int(float(candidate.nCenterX) * scale.fColFactor);
        candidate.nCenterY = int(float(candidate.nCenterY) * scale.fRowFactor);
        const int nWidth = int(candidate.nWidth * double(scale.fColFactor) - SIZE_MARGIN);
        const int nHeight = int(candidate.nHeight * double(scale.fRowFactor) - SIZE_MARGIN);
        candidate.nWidth = nWidth < nMinWidth ? 0 : nWidth;
        candidate.nHeight = nHeight < nMinHeight ? 0 : nHeight;
    }
    output.candidates = std::move(candidates);
    output.fSlant = fSlant;
    return output;
}

Result<std::unique_ptr<SlapResultHolder>> RunFullSegmentation(const SlapSplitParameter& param,
                                                              const SegmentRequest& request)
{
    Result<FullDriverOutput> driver = RunFullDriver(param, request);
    if (!driver)
        return ErrorCode{driver.Error()};
    // An empty list after the driver's erase means nothing usable was found.
    if (driver->candidates.empty())
        return ErrorCode{SLAP_ERR_NO_FINGER};

    auto pHolder = std::make_unique<SlapResultHolder>();
    const std::vector<FingerCandidate>& candidates = driver->candidates;
    pHolder->fingers.resize(candidates.size());
    pHolder->images.resize(candidates.size());
    // The whole input image, height x width bytes, row by row.
    const std::span<const uint8_t> input(request.pImage, size_t(request.nHeight) * size_t(request.nWidth));
    for (size_t k = 0; k < candidates.size(); ++k) {
        const FingerCandidate& candidate = candidates[k];
        SlapFingerRecord& record = pHolder->fingers[k];
        record = SlapFingerRecord{};
        record.nPosition = int(k);   // this road numbers its fingers, it names no finger
        record.nHeight = candidate.nHeight;
        record.nWidth = candidate.nWidth;
        record.nCenterX = candidate.nCenterX;
        record.nCenterY = candidate.nCenterY;
        record.fAngle = candidate.fAngle;
        // Candidates whose size was zeroed while rescaling still get a record, but their image
        // vector stays empty.
        if (candidate.nWidth > 0 && candidate.nHeight > 0) {
            std::vector<uint8_t>& image = pHolder->images[k];
            image.resize(size_t(candidate.nWidth) * size_t(candidate.nHeight));
            CutRotated(input, request.nHeight, request.nWidth, candidate.nCenterX, candidate.nCenterY,
                       candidate.fAngle, candidate.nWidth, candidate.nHeight, 255, CutSampling::Truncate, image);
        }
    }
    pHolder->Bind();
    pHolder->record.nSlapType = SLAP_TYPE_UNKNOWN;   // the inferred type is not reported by this road
    return pHolder;
}
