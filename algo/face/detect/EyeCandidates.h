// The eye candidate search: the face crop resampled three times (short side
// 60, 80 and 110), a 24 x 12 window slid over the upper half on a two-pixel
// grid, windows left of the face's axis put to the left bank and windows right
// of it to the right bank; each accepted window becomes an EyeCandidate.
#pragma once

#include <cstdint>
#include <span>

#include "EyeWindowClassifier.h"
#include "core/WinTypes.h"

inline constexpr int EYE_CANDIDATE_CAPACITY = 300;

struct EyeCandidate {
    int32_t nPass;          // 1, 2 or 3
    int32_t nLeft, nTop, nRight, nBottom;   // window box in image pixels (inclusive)
    int32_t nCentreX, nCentreY;
    int32_t nWindowX, nWindowY;             // in the resampled crop of the pass
    int32_t nScore;
};

// A caller-owned candidate list: records are appended at nCount; when the list
// is full a new record replaces the weakest one (lowest score, the first of
// equals) when its score is higher, so the list keeps the best windows.
struct EyeCandidateList {
    std::span<EyeCandidate> records;
    int* pnCount;
    void Add(const EyeCandidate& candidate);
};

// anBox: left, top, right, bottom of the crop in the image, right and bottom
// exclusive; the crop is (right - left) x (bottom - top) bytes. 1 after a
// search, 0 when the crop is 20 pixels or less wide or high (lists and counts
// untouched) or a working buffer cannot be had (counts 0).
int FindEyeCandidates(const EyeBankTables& tables, const BYTE* pCrop, const int32_t anBox[4], EyeCandidateList left,
                      EyeCandidateList right);

// The crop column of the face's vertical axis, or -1 when the crop's height is
// less than half its width (or memory is short).
int EstimateFaceAxis(const BYTE* pCrop, int nWidth, int nHeight);

void ResizeNearest(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nWidth, int nHeight, BYTE* pOut);
void ResampleBox2x2(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nWidth, int nHeight, BYTE* pOut);

// The resampled size of a crop for a short side: W, H and the scale (single).
struct EyePassSize {
    int nWidth;
    int nHeight;
    float fScale;
};
EyePassSize EyePassSizeFor(int nCropWidth, int nCropHeight, int nShortSide);

inline constexpr int EYE_PASS_SHORT_SIDES[3] = {60, 80, 110};

// Normalisation of one 24 x 12 window: false when it is skipped (deviation
// below 8 or a negative variance). bRightScan rounds the squared sum to single
// first, as the right scan does.
bool NormaliseEyeWindow(uint32_t nSum, uint32_t nSquaredSum, bool bRightScan, float& fN, float& fM);
