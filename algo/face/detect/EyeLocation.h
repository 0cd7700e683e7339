// The eye-location driver: candidate search, eye points, pair verification,
// the choice of the best pairs, and the fallback locator.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "EyePairs.h"
#include "EyeWindowClassifier.h"
#include "FaceImage.h"
#include "core/WinTypes.h"

inline constexpr int EYE_PAIR_CAPACITY = 2000;

struct EyePair {
    int32_t nLeftX = 0, nLeftY = 0;     // the point of the image-left eye
    int32_t nRightX = 0, nRightY = 0;
    float fScore = 0.0f;
};

// A fixed-capacity pair list: when full, a pair with a higher score replaces
// the lowest-scored one.
struct EyePairList {
    std::span<EyePair> pairs;
    int nCount = 0;
    void Add(const EyePair& pair);
};

// The eyes as the EyeRecord takes them: first the eye with the larger x.
struct EyeResult {
    int32_t nFirstX = 0, nFirstY = 0, nSecondX = 0, nSecondY = 0;
    int32_t nScore = 0;
    bool bFromPairs = false;   // verified pairs decided (else the fallback)
    // Clears the 24 bytes and writes eyes, score and the two 255 markers.
    void WriteTo(BYTE* pEyeRecord) const;
};

// The three best pairs (highest score, the earliest of equals) averaged, or
// the best one when fewer than three; the score of the best, truncated.
// Reorders the pairs.
EyeResult ChooseEyePairs(std::span<EyePair> pairs);

// What a location went through, for the accuracy tool and the trainer.
struct EyeLocationTrace {
    std::vector<EyePoint> leftPoints, rightPoints;
    int cropWidth = 0;
    int nPairs = 0;
};

// The driver with given tables; anBox = left, top, right, bottom inclusive.
EyeResult LocateEyesWith(const EyeBankTables& banks, const EyePairTables& detectors, const BYTE* pImage, int nWidth,
                         int nHeight, const int32_t anBox[4], EyeLocationTrace* pTrace);

// The two eye points of an EyeRecord found in a turned image, mapped back into
// the image and clamped; bytes 16-21 (score, markers) copied as they are.
void MapEyesBack(const BYTE* pTurnedEyes, const TurnGeometry& geometry, int nWidth, int nHeight, BYTE* pEyeRecord);
