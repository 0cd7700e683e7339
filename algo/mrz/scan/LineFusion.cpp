/*
 * Builds one pair of MRZ lines from successive frame readings. MergeFrame copies the first frame
 * of 4 or more characters whole. A later frame is placed at the first pair position where three
 * characters of both lines match and the overlap mostly agrees. Once the pair ends in three
 * fillers, a frame is instead appended after its own first filler run, and the junction is
 * recorded. A frame that cannot be placed may re-anchor the pair on a line-2 field CheckMrzField
 * accepts. CloseLinePair runs after the last frame and uses the junction set here.
 */
#include "scan/LineFusion.h"

#include <algorithm>

#include "scan/CheckDigit.h"

namespace {

constexpr char FILLER = '<';
constexpr char UNREAD = '?';

bool IsFillerWindow(std::span<const char> text, int k)
{
    // Reads k, k+1 and k+2; callers keep k + 3 below the frame length.
    return text[size_t(k)] == FILLER && text[size_t(k) + 1] == FILLER && text[size_t(k) + 2] == FILLER;
}

bool PairEndsInFillers(const MrzLinePair& pair)
{
    if (pair.nCount < 3) return false;
    for (int q = pair.nCount - 3; q < pair.nCount; ++q)
        if (pair.line2[size_t(q)] != FILLER || pair.line1[size_t(q)] != FILLER) return false;
    return true;
}

void TakeFramePosition(MrzLinePair& pair, int q, const FrameTexts& frame, int i)
{
    pair.line2[size_t(q)] = frame.line2[size_t(i)];
    pair.confidences2[size_t(q)] = frame.confidences2[size_t(i)];
    pair.line1[size_t(q)] = frame.line1[size_t(i)];
    pair.confidences1[size_t(q)] = frame.confidences1[size_t(i)];
}

// The more confident character wins; an unread one always gives way.
void MergePosition(MrzLinePair& pair, int q, const FrameTexts& frame, int i)
{
    // A tie keeps the pair's character, while an unread pair character is replaced even by an
    // unread or less confident one.
    if (pair.confidences2[size_t(q)] < frame.confidences2[size_t(i)] || pair.line2[size_t(q)] == UNREAD) {
        pair.line2[size_t(q)] = frame.line2[size_t(i)];
        pair.confidences2[size_t(q)] = frame.confidences2[size_t(i)];
    }
    if (pair.confidences1[size_t(q)] < frame.confidences1[size_t(i)] || pair.line1[size_t(q)] == UNREAD) {
        pair.line1[size_t(q)] = frame.line1[size_t(i)];
        pair.confidences1[size_t(q)] = frame.confidences1[size_t(i)];
    }
}

// Frame positions from nFrom on go to pair positions from nTo on, as far as
// the pair holds them; returns the number written.
int CopyFrameTail(MrzLinePair& pair, int nTo, const FrameTexts& frame, int nFrom)
{
    int nWritten = 0;
    // Stops at PAIR_CAPACITY, so the count returned can be shorter than the frame tail.
    for (int i = nFrom; i < frame.Length() && nTo + nWritten < PAIR_CAPACITY; ++i, ++nWritten)
        TakeFramePosition(pair, nTo + nWritten, frame, i);
    return nWritten;
}

bool WindowsMatch(const MrzLinePair& pair, int s, const FrameTexts& frame, int k)
{
    for (int t = 0; t < 3; ++t) {
        const char c2 = frame.line2[size_t(k + t)];
        const char c1 = frame.line1[size_t(k + t)];
        // An unread frame character never matches, so '?' cannot anchor a placement.
        if (c2 == UNREAD || c1 == UNREAD) return false;
        if (pair.line2[size_t(s + t)] != c2 || pair.line1[size_t(s + t)] != c1) return false;
    }
    return true;
}

// Three characters can repeat within a line (digits under a run of fillers
// in line 1 often do): a window match only places the frame when the rest of
// what it overlaps agrees as well, at most one position in four differing.
bool OverlapAgrees(const MrzLinePair& pair, const FrameTexts& frame, int k, int s)
{
    int nCompared = 0;
    int nDiffering = 0;
    for (int i = 0; i < frame.Length(); ++i) {
        // q is the pair position that frame position i lands on when frame position k sits on pair
        // position s.
        const int q = s + i - k;
        if (q < 0 || q >= pair.nCount) continue;
        const char f2 = frame.line2[size_t(i)];
        const char f1 = frame.line1[size_t(i)];
        const char p2 = pair.line2[size_t(q)];
        const char p1 = pair.line1[size_t(q)];
        // Positions unread on either side are not counted. With 12 compared, 3 differing passes
        // (12 <= 12) and 4 fail; with none compared the check passes.
        if (f2 == UNREAD || f1 == UNREAD || p2 == UNREAD || p1 == UNREAD) continue;
        ++nCompared;
        nDiffering += f2 != p2 || f1 != p1 ? 1 : 0;
    }
    return nDiffering * 4 <= nCompared;
}

void MergeAt(MrzLinePair& pair, const FrameTexts& frame, int k, int s)
{
    const int nLength = frame.Length();
    // Frame characters before k are merged backwards into pair positions before s, down to
    // position 0; after a filler junction they are left out.
    if (k > 0 && !pair.bFillerJunction)
        for (int t = 1; t <= k && s - t >= 0; ++t) MergePosition(pair, s - t, frame, k - t);
    const int nOldCount = pair.nCount;
    for (int i = k; i < nLength; ++i) {
        const int q = s + i - k;
        if (q >= PAIR_CAPACITY) break;
        if (q >= nOldCount)
            TakeFramePosition(pair, q, frame, i);
        else
            MergePosition(pair, q, frame, i);
    }
    // The pair grows to where the frame ends, never shrinks, and is capped at PAIR_CAPACITY.
    pair.nCount = std::min(PAIR_CAPACITY, std::max(pair.nCount, s + nLength - k));
    // Example with k 5 and s 2: frame positions 4 and 3 were merged into pair positions 1 and 0.
    // The pair then moves on by 3 and frame positions 0..2 fill pair positions 0..2, so frame
    // position i sits at pair position i.
    if (k > s) {
        // The frame began before the pair: move everything on and put the
        // frame's leading characters in front.
        const int nShift = k - s;
        const int nNewCount = std::min(PAIR_CAPACITY, pair.nCount + nShift);
        // Copies from the end backwards so no position is overwritten before it moves; at capacity
        // the last nShift positions drop off.
        for (int q = nNewCount - 1; q >= nShift; --q) {
            pair.line2[size_t(q)] = pair.line2[size_t(q - nShift)];
            pair.confidences2[size_t(q)] = pair.confidences2[size_t(q - nShift)];
            pair.line1[size_t(q)] = pair.line1[size_t(q - nShift)];
            pair.confidences1[size_t(q)] = pair.confidences1[size_t(q - nShift)];
        }
        for (int q = 0; q < nShift; ++q) TakeFramePosition(pair, q, frame, q);
        pair.nCount = nNewCount;
    }
}

void Resynchronise(MrzLinePair& pair, const FrameTexts& frame)
{
    const int n = pair.nCount;
    int nAnchor = -1;
    int nBase = 0;
    // The pair count picks the line-2 field to check: 10..19 checks positions 0..9, 20..26 checks
    // 13..19, and 27 or more checks 21..27. The anchor is the field's last three characters, and
    // nBase is the position after them.
    if (n >= 10 && n <= 19) {
        if (CheckMrzField(&pair.line2[0], 10) == 0) {
            nAnchor = 7;
            nBase = 10;
        }
    } else if (n >= 20 && n <= 26) {
        if (CheckMrzField(&pair.line2[13], 7) == 0) {
            nAnchor = 17;
            nBase = 20;
        }
    } else if (n >= 27) {
        if (CheckMrzField(&pair.line2[21], 7) == 0) {
            nAnchor = 25;
            nBase = 28;
        }
    }
    if (nAnchor < 0) return;
    // The first frame position whose three line-2 characters equal the anchor places the frame.
    // The frame's characters after the anchor then overwrite the pair from nBase, with no
    // confidence comparison.
    for (int k = 0; k + 3 < frame.Length(); ++k) {
        if (frame.line2[size_t(k)] != pair.line2[size_t(nAnchor)] ||
            frame.line2[size_t(k) + 1] != pair.line2[size_t(nAnchor) + 1] ||
            frame.line2[size_t(k) + 2] != pair.line2[size_t(nAnchor) + 2])
            continue;
        CopyFrameTail(pair, nBase, frame, k + 3);
        pair.nCount = std::min(PAIR_CAPACITY, frame.Length() + nBase - k);
        return;
    }
}

}  // namespace

void MergeFrame(MrzLinePair& pair, const FrameTexts& frame)
{
    const int nLength = frame.Length();
    // Frames under 4 characters are ignored, because the window searches below need k + 3 to be
    // below the length.
    if (nLength < 4) return;
    if (pair.nCount == 0) {
        pair.nCount = CopyFrameTail(pair, 0, frame, 0);
        return;
    }
    if (PairEndsInFillers(pair)) {
        // The frame is appended after the first window where both lines hold three fillers.
        // nJunction records the count at the first such join only.
        for (int k = 0; k + 3 < nLength; ++k) {
            if (!IsFillerWindow(frame.line2, k) || !IsFillerWindow(frame.line1, k)) continue;
            if (!pair.bFillerJunction) {
                pair.bFillerJunction = true;
                pair.nJunction = pair.nCount;
            }
            pair.nCount += CopyFrameTail(pair, pair.nCount, frame, k + 3);
            return;
        }
    } else {
        // After a junction, pair windows starting more than 3 positions before it are not
        // searched.
        const int nFirstStart = pair.bFillerJunction ? std::max(0, pair.nJunction - 3) : 0;
        for (int k = 0; k + 3 < nLength; ++k) {
            // Windows of fillers in both lines are skipped, since they match anywhere along a
            // filler run.
            if (IsFillerWindow(frame.line2, k) && IsFillerWindow(frame.line1, k)) continue;
            for (int s = nFirstStart; s + 3 <= pair.nCount; ++s) {
                if (!WindowsMatch(pair, s, frame, k) || !OverlapAgrees(pair, frame, k, s)) continue;
                MergeAt(pair, frame, k, s);
                return;
            }
        }
    }
    // Reached when nothing was placed, including a filler-ended pair meeting a frame with no
    // filler window.
    Resynchronise(pair, frame);
}

void CloseLinePair(MrzLinePair& pair)
{
    // Example with nCount 50 and junction 30: positions 30..43 take 36..49, dropping the 6
    // positions after the junction. Pairs of 44 or fewer, or without a junction, stay as they are.
    if (pair.nCount <= 44 || !pair.bFillerJunction) return;
    for (int q = pair.nJunction; q < 44; ++q) {
        pair.line2[size_t(q)] = pair.line2[size_t(pair.nCount - 44 + q)];
        pair.line1[size_t(q)] = pair.line1[size_t(pair.nCount - 44 + q)];
    }
    pair.nCount = 44;
}
