// Candidate refinement of the full segmentation, for hands and for thumbs.
#include "RefineFingers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "RotatedCut.h"
#include "SlapSplit.h"
#include "core/Checked.h"

namespace {

// Outside-the-image pixels get this value, so they count as neither finger (0) nor the bilevel
// image's background; the edge counts below see only real finger pixels.
constexpr uint8_t PATCH_FILL = 1;          // outside the image: background, but not a grey level of the bilevel image
// Rotated cuts tried per hand candidate; a thumb gets THUMB_ROUNDS.
constexpr int HAND_ROUNDS = 5;
constexpr int THUMB_ROUNDS = 10;
constexpr int HAND_EDGE_TOUCH = 20;        // more finger pixels than this on a box edge: it cuts a finger
constexpr int THUMB_SIDE_TOUCH = 6;        // from this many
constexpr int THUMB_END_TOUCH = 5;         // more than this
// From round 2 on, a side column with more finger pixels than this ends the thumb's rounds.
constexpr int THUMB_SIDE_STOP = 10;
// The thumb left standing counts as nearly square, and is turned too, when its height minus width
// is below this.
constexpr int THUMB_LYING_TALLNESS = 5;

// Mean over a window of five centred on each entry, clipped at the ends.
std::vector<int> SmoothFive(const std::vector<int>& profile)
{
    // Windows shrink at the ends, so each one is divided by its own length; for {3, 0, 6} every
    // window covers all three entries and each result is 9 / 3 = 3. An empty profile gives an
    // empty result.
    const int n = int(profile.size());
    std::vector<int> smooth(profile.size());
    for (int i = 0; i < n; ++i) {
        const int nFrom = std::max(i - 2, 0);
        const int nTo = std::min(i + 2, n - 1);
        int nSum = 0;
        for (int j = nFrom; j <= nTo; ++j)
            nSum += profile[size_t(j)];
        smooth[size_t(i)] = nSum / (nTo - nFrom + 1);
    }
    return smooth;
}

int PeakIndex(const std::vector<int>& profile)
{
    // Index of the first maximum; ties go to the lowest index, and an empty profile gives 0.
    return int(std::max_element(profile.begin(), profile.end()) - profile.begin());
}

// A row-major view of nCols by nRows pixels over the start of a buffer that may be longer; At
// takes column first, then row.
struct Patch {
    std::span<uint8_t> pixels;
    int nCols = 0;
    int nRows = 0;
    uint8_t At(int c, int r) const { return pixels[size_t(r) * size_t(nCols) + size_t(c)]; }
};

// Finger pixels (value 0) in row r, columns nFrom to nTo inclusive; the column version below
// mirrors it.
int FingerPixelsInRow(const Patch& patch, int r, int nFrom, int nTo)
{
    int n = 0;
    for (int c = nFrom; c <= nTo; ++c)
        n += patch.At(c, r) == 0;
    return n;
}

int FingerPixelsInColumn(const Patch& patch, int c, int nFrom, int nTo)
{
    int n = 0;
    for (int r = nFrom; r <= nTo; ++r)
        n += patch.At(c, r) == 0;
    return n;
}

// One round's outcome: the box in patch coordinates, the angle it was cut at, and the centre after
// MoveCentre.
struct RoundResult {
    PatchBox box;
    float fAngle = 0;
    int nCenterX = 0;
    int nCenterY = 0;
    int nPenalty = 0;
    int nTallness = 0;   // height - width
};

// Moves the centre onto the box's centre, one pixel further towards a single
// touching edge, and turns the patch offset back into image coordinates.
void MoveCentre(const Patch& patch, const PatchBox& box, float fAngle, int nShiftX, int nShiftY, int& nCenterX,
                int& nCenterY)
{
    // The box centre's offset from the patch centre, plus the shift, is turned by the angle into
    // image axes and truncated. For example, box columns 2 to 12 give 7 and a 12-column patch
    // gives 6, so at angle 0 the centre moves one pixel right.
    const int nDx = (box.nLeft + box.nRight) / 2 - patch.nCols / 2 + nShiftX;
    const int nDy = (box.nTop + box.nBottom) / 2 - patch.nRows / 2 + nShiftY;
    const double dCos = std::cos(double(fAngle));
    const double dSin = std::sin(double(fAngle));
    nCenterX += int(nDx * dCos + nDy * dSin);
    nCenterY += int(nDy * dCos - nDx * dSin);
}

void CutPatch(const ReducedImage& bilevel, int nCenterX, int nCenterY, float fAngle, Patch& patch)
{
    // Cuts a patch of nCols by nRows around the centre, rotated by the angle and sampled by
    // rounding, into the patch's buffer.
    CutRotated(bilevel.pixels, bilevel.nRows, bilevel.nCols, nCenterX, nCenterY, fAngle, patch.nCols, patch.nRows,
               PATCH_FILL, CutSampling::Round, patch.pixels);
}

void RefineHand(const ReducedImage& bilevel, int nMaxLength, FingerCandidate& candidate, std::span<uint8_t> buffer)
{
    const int nLarger = std::max(bilevel.nRows, bilevel.nCols);
    // The patch is two columns wider than the candidate; RefineFingers sized the buffer for this.
    Patch patch{buffer, candidate.nWidth + 2, candidate.nHeight};
    float fAngle = candidate.fAngle;
    // The step follows the sign of the starting tilt; an untilted candidate keeps its angle every
    // round and only its centre moves.
    float fStep = fAngle > 0 ? HAND_ANGLE_STEP : fAngle < 0 ? -HAND_ANGLE_STEP : 0.0f;
    int nCenterX = candidate.nCenterX;
    int nCenterY = candidate.nCenterY;
    std::optional<RoundResult> best;

    for (int nRound = 0; nRound < HAND_ROUNDS; ++nRound) {
        CutPatch(bilevel, nCenterX, nCenterY, fAngle, patch);
        const PatchBox box = MeasurePatch(patch.pixels, patch.nCols, patch.nRows, nMaxLength);
        const int nBoxWidth = box.nRight - box.nLeft;
        const int nBoxHeight = box.nBottom - box.nTop;
        // A box with no width or height ends the rounds; the best so far, if any, stands.
        if (nBoxWidth <= 0 || nBoxHeight <= 0)
            break;
        // A wide box is checked on its top and bottom rows, a tall one on its left and right
        // columns.
        const bool bWide = nBoxWidth > nBoxHeight;
        const int nEdge1 = bWide ? FingerPixelsInRow(patch, box.nTop, box.nLeft, box.nRight)
                                 : FingerPixelsInColumn(patch, box.nLeft, box.nTop, box.nBottom);
        const int nEdge2 = bWide ? FingerPixelsInRow(patch, box.nBottom, box.nLeft, box.nRight)
                                 : FingerPixelsInColumn(patch, box.nRight, box.nTop, box.nBottom);
        const bool bTouch1 = nEdge1 > HAND_EDGE_TOUCH;
        const bool bTouch2 = nEdge2 > HAND_EDGE_TOUCH;
        // Only the first round may touch an edge; a touch in any later round ends the search.
        if (nRound > 0 && (bTouch1 || bTouch2))
            break;
        if (!bWide && bTouch1 && bTouch2)
            break;   // a finger on both sides: no clean box at this angle
        // A touching edge costs nLarger, any other edge its pixel count: with counts 5 and 30 the
        // penalty is 5 + nLarger.
        const int nPenalty = (bTouch1 ? nLarger : nEdge1) + (bTouch2 ? nLarger : nEdge2);
        // The centre moves one pixel only when exactly one edge touches: across x for a tall box,
        // across y for a wide one.
        int nShift = bTouch1 == bTouch2 ? 0 : bTouch1 ? -1 : +1;
        MoveCentre(patch, box, fAngle, bWide ? 0 : nShift, bWide ? nShift : 0, nCenterX, nCenterY);

        const RoundResult current{box, fAngle, nCenterX, nCenterY, nPenalty, nBoxHeight - nBoxWidth};
        // Lower penalty wins; on equal penalty the taller box wins.
        if (!best || nPenalty < best->nPenalty || (nPenalty == best->nPenalty && current.nTallness > best->nTallness)) {
            best = current;
        } else if (nRound == 1 && current.nTallness < best->nTallness) {
            // Turning this way made the finger squatter: try the other way from the best.
            fStep = -fStep;
            fAngle = best->fAngle;
            nCenterX = best->nCenterX;
            nCenterY = best->nCenterY;
        }
        // The angle steps after every round, so after a reversal the next cut is one step from the
        // best angle the other way.
        fAngle += fStep;
    }

    // A touching edge costs nLarger, so this rejects any best round that touched an edge.
    if (!best || best->nPenalty >= nLarger) {
        // Angle and centre are left as they came in; only the box is zeroed.
        candidate.nStatus = CANDIDATE_NO_CLEAN_EDGE;
        candidate.nTop = candidate.nLeft = candidate.nBottom = candidate.nRight = 0;
        return;
    }
    candidate.nTop = best->box.nTop;
    candidate.nLeft = best->box.nLeft;
    candidate.nBottom = best->box.nBottom;
    candidate.nRight = best->box.nRight;
    candidate.fAngle = best->fAngle;
    candidate.nCenterX = best->nCenterX;
    candidate.nCenterY = best->nCenterY;
}

void ExchangeAxes(FingerCandidate& candidate)
{
    // Swaps the box's and the size's axes to match a quarter turn of the angle.
    std::swap(candidate.nTop, candidate.nLeft);
    std::swap(candidate.nBottom, candidate.nRight);
    std::swap(candidate.nWidth, candidate.nHeight);
}

// The first thumb lies on the left, the second on the right: a lying thumb is
// turned by a quarter turn towards the other.
float QuarterTurnOf(int nThumb)
{
    return nThumb == 0 ? -QUARTER_TURN : QUARTER_TURN;
}

// Returns whether the thumb lies across its patch (flagged).
bool RefineThumb(const ReducedImage& bilevel, int nMaxLength, int nThumb, FingerCandidate& candidate,
                 std::span<uint8_t> buffer)
{
    Patch patch{buffer, candidate.nWidth + 2, candidate.nHeight};
    float fAngle = candidate.fAngle;
    // Unlike a hand, a thumb always starts turning in the positive direction.
    float fStep = THUMB_ANGLE_STEP;
    int nCenterX = candidate.nCenterX;
    int nCenterY = candidate.nCenterY;
    bool bLying = false;
    std::optional<RoundResult> bestTall;
    std::optional<RoundResult> bestWide;

    for (int nRound = 0; nRound < THUMB_ROUNDS; ++nRound) {
        CutPatch(bilevel, nCenterX, nCenterY, fAngle, patch);
        const PatchBox box = MeasurePatch(patch.pixels, patch.nCols, patch.nRows, nMaxLength);
        const int nBoxWidth = box.nRight - box.nLeft;
        const int nBoxHeight = box.nBottom - box.nTop;
        if (nBoxWidth <= 0 || nBoxHeight <= 0)
            break;
        const bool bWide = nBoxWidth > nBoxHeight;
        const int nLeftEdge = FingerPixelsInColumn(patch, box.nLeft, box.nTop, box.nBottom);
        const int nRightEdge = FingerPixelsInColumn(patch, box.nRight, box.nTop, box.nBottom);
        // Ends count from more than THUMB_END_TOUCH pixels, sides from THUMB_SIDE_TOUCH or more.
        const bool bTopTouch = FingerPixelsInRow(patch, box.nTop, box.nLeft, box.nRight) > THUMB_END_TOUCH;
        const bool bBottomTouch = FingerPixelsInRow(patch, box.nBottom, box.nLeft, box.nRight) > THUMB_END_TOUCH;
        const bool bLeftTouch = nLeftEdge >= THUMB_SIDE_TOUCH;
        const bool bRightTouch = nRightEdge >= THUMB_SIDE_TOUCH;

        // Once set, lying stays set for the remaining rounds.
        if (nRound == 0 && bWide)
            bLying = true;
        // The outer border is the patch's left column for thumb 0 and its right column for thumb
        // 1; a box that reaches it with both ends free marks the thumb as lying.
        const bool bOuterBorder = nThumb == 0 ? box.nLeft == 0 : box.nRight == patch.nCols - 1;
        if (bOuterBorder && !bTopTouch && !bBottomTouch)
            bLying = true;
        if (nRound >= 2 && ((bLeftTouch && nLeftEdge > THUMB_SIDE_STOP) || (bRightTouch && nRightEdge > THUMB_SIDE_STOP)))
            break;

        int nShiftX = 0;
        int nShiftY = 0;
        if (!bWide && bLeftTouch != bRightTouch)
            nShiftX = bLeftTouch ? -1 : +1;
        if (bWide && bTopTouch != bBottomTouch)
            nShiftY = bTopTouch ? -1 : +1;
        MoveCentre(patch, box, fAngle, nShiftX, nShiftY, nCenterX, nCenterY);

        const RoundResult current{box, fAngle, nCenterX, nCenterY, 0, nBoxHeight - nBoxWidth};
        // Tall rounds keep the tallest box and wide rounds the widest, so both readings stay on
        // hand until the end.
        if (!bWide && (!bestTall || current.nTallness > bestTall->nTallness))
            bestTall = current;
        if (bWide && (!bestWide || current.nTallness < bestWide->nTallness))
            bestWide = current;
        // In round 1, a box squatter than the best tall one reverses the turn and restarts from
        // that best.
        if (nRound == 1 && bestTall && current.nTallness < bestTall->nTallness) {
            fStep = -fStep;
            fAngle = bestTall->fAngle;
            nCenterX = bestTall->nCenterX;
            nCenterY = bestTall->nCenterY;
        }
        fAngle += fStep;
    }

    // A lying thumb prefers the widest round and falls back to the tallest; an upright one takes
    // only the tallest.
    const std::optional<RoundResult>& kept = bLying ? (bestWide ? bestWide : bestTall) : bestTall;
    if (!kept) {
        candidate.nStatus = CANDIDATE_NO_CLEAN_EDGE;
        candidate.nTop = candidate.nLeft = candidate.nBottom = candidate.nRight = 0;
        return bLying;
    }
    candidate.nTop = kept->box.nTop;
    candidate.nLeft = kept->box.nLeft;
    candidate.nBottom = kept->box.nBottom;
    candidate.nRight = kept->box.nRight;
    candidate.fAngle = kept->fAngle;
    candidate.nCenterX = kept->nCenterX;
    candidate.nCenterY = kept->nCenterY;
    // The kept box lies across the patch, so the angle gets a quarter turn and the box's axes are
    // swapped.
    if (bLying) {
        candidate.fAngle += QuarterTurnOf(nThumb);
        ExchangeAxes(candidate);
    }
    return bLying;
}

}  // namespace

// Row and column counts of finger pixels are smoothed; each side of the box is the first row or
// column past the peak where the profile falls off, not the last finger pixel.
PatchBox MeasurePatch(std::span<const uint8_t> patch, int nPatchCols, int nPatchRows, int nMaxLength)
{
    std::vector<int> rowCounts(size_t(nPatchRows), 0);
    std::vector<int> colCounts(size_t(nPatchCols), 0);
    for (int r = 0; r < nPatchRows; ++r) {
        for (int c = 0; c < nPatchCols; ++c) {
            if (patch[size_t(r) * size_t(nPatchCols) + size_t(c)] == 0) {
                rowCounts[size_t(r)] += 1;
                colCounts[size_t(c)] += 1;
            }
        }
    }
    const std::vector<int> rows = SmoothFive(rowCounts);
    const std::vector<int> cols = SmoothFive(colCounts);
    PatchBox box;

    // Searching up from the peak row: the first row whose smoothed count is 0 ends the finger, or,
    // beyond half of nMaxLength, one below 2. With none, the top stays at 0.
    const int nPeakRow = PeakIndex(rows);
    const double dHalfLength = nMaxLength / 2.0;
    box.nTop = 0;
    for (int r = nPeakRow - 1; r >= 0; --r) {
        // Far from the peak a thin trail of pixels (a crease, a smudge) ends the finger too.
        if (rows[size_t(r)] < 1 || (nPeakRow - r > dHalfLength && rows[size_t(r)] < 2)) {
            box.nTop = r;
            break;
        }
    }
    box.nBottom = nPatchRows - 1;
    for (int r = nPeakRow + 1; r < nPatchRows; ++r) {
        // Below the peak a count under 2 ends the finger, and so does running more than nMaxLength
        // past the top: with top 5 and nMaxLength 40, row 46 ends it at the latest.
        if (rows[size_t(r)] < 2 || r - box.nTop > nMaxLength) {
            box.nBottom = r;
            break;
        }
    }

    const int nPeakCol = PeakIndex(cols);
    box.nLeft = 0;
    for (int c = nPeakCol - 1; c >= 0; --c) {
        // Columns stop only at a smoothed 0, that is a five-column sum of at most 4 in the middle
        // of the profile.
        if (cols[size_t(c)] < 1) {
            box.nLeft = c;
            break;
        }
    }
    box.nRight = nPatchCols - 1;
    for (int c = nPeakCol + 1; c < nPatchCols; ++c) {
        if (cols[size_t(c)] < 1) {
            box.nRight = c;
            break;
        }
    }
    return box;
}

int RefineFingers(int nSlapType, int nMaxLength, const ReducedImage& bilevel, std::span<FingerCandidate> candidates)
{
    size_t nLargest = 0;
    // The first pass flags usable candidates with no width or height and finds the largest patch
    // any remaining one needs.
    for (FingerCandidate& candidate : candidates) {
        if (candidate.nStatus != CANDIDATE_USABLE)
            continue;
        if (candidate.nWidth <= 0) {
            candidate.nStatus = CANDIDATE_NO_WIDTH;
            continue;
        }
        if (candidate.nHeight <= 0) {
            candidate.nStatus = CANDIDATE_NO_HEIGHT;
            continue;
        }
        size_t nPatch = 0;
        // An overflowing patch size is reported as the no-memory code.
        if (!CheckedMul(size_t(candidate.nWidth) + 2, size_t(candidate.nHeight), nPatch))
            return SLAP_ERR_NO_MEMORY;
        nLargest = std::max(nLargest, nPatch);
    }
    // With no usable candidate left, nothing is allocated or refined.
    if (nLargest == 0)
        return SLAP_OK;
    std::vector<uint8_t> buffer;
    try {
        // One buffer, half as large again as the largest patch, serves every candidate in turn;
        // each patch views it from its start.
        buffer.resize(nLargest + nLargest / 2);
    } catch (const std::bad_alloc&) {
        return SLAP_ERR_NO_MEMORY;
    }

    // For every other type each usable candidate is refined alone, by the hand rules.
    if (nSlapType != SLAP_TYPE_THUMBS) {
        for (FingerCandidate& candidate : candidates)
            if (candidate.nStatus == CANDIDATE_USABLE)
                RefineHand(bilevel, nMaxLength, candidate, buffer);
        return SLAP_OK;
    }

    bool bLying[2] = {false, false};
    // Only the first two candidates are treated as thumbs; any others are left as they are.
    const size_t nThumbs = std::min<size_t>(candidates.size(), 2);
    for (size_t i = 0; i < nThumbs; ++i)
        if (candidates[i].nStatus == CANDIDATE_USABLE)
            bLying[i] = RefineThumb(bilevel, nMaxLength, int(i), candidates[i], buffer);
    // One thumb lying and the other nearly square: the other lies too.
    if (nThumbs == 2 && bLying[0] != bLying[1]) {
        // The other thumb is the one not lying; its tallness comes from its refined box.
        const int nOther = bLying[0] ? 1 : 0;
        FingerCandidate& other = candidates[size_t(nOther)];
        const int nTallness = (other.nBottom - other.nTop) - (other.nRight - other.nLeft);
        // Only a thumb still usable after refinement is turned.
        if (other.nStatus == CANDIDATE_USABLE && nTallness < THUMB_LYING_TALLNESS) {
            other.fAngle += QuarterTurnOf(nOther);
            ExchangeAxes(other);
        }
    }
    return SLAP_OK;
}
