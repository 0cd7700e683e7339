// The slant search of the full segmentation: families of parallel lines
// across the bilevel image, their finger and background profiles, and the
// score of how well the lines of one slant separate fingers from gaps.
#pragma once

#include <array>
#include <vector>

#include "Bilevel.h"

struct LinePoints {
    std::vector<int> x;
    std::vector<int> y;
};

// The points from (x1, y1) to (x2, y2), one per step along the longer axis,
// with the shorter axis advanced in single precision and truncated. 0 or 19.
int GetLinePixelBetweenTwoPoints(int x1, int y1, int x2, int y2, LinePoints& out);

struct LineProfiles {
    int nLines = 0;
    std::vector<int> finger;   // finger pixels on each line, smoothed
    std::vector<int> inside;   // pixels of each line inside the image, smoothed
};

// Lines leaning by nOffset columns over the image's height, one for each
// start column -max(o, 0) + a, a = 0 .. |o| + cols - 1. 0 or 19.
int BuildLineProfiles(const ReducedImage& bilevel, int nOffset, int nHalfWidth, LineProfiles& out);

constexpr int SEPARATION_MAX_ENTRIES = 6;
constexpr int SEPARATION_MAX_FINGERS = SEPARATION_MAX_ENTRIES - 1;   // one gap more than fingers

struct SeparationEntry {
    int nPeak = 0;
    int nLine = 0;
    int nUpdates = 0;   // 0: not set
};

struct SeparationRecord {
    float fScorePart = 0;
    float fReference = 0;   // fingers: mean finger peak of the last slant accepted
    int nWanted = 0;
    int nFound = 0;
    std::array<SeparationEntry, SEPARATION_MAX_ENTRIES> entries{};
};

// Walks the lines for finger peaks between background gaps and scores the
// slant; 0 when no finger is found or the fingers are fainter than the
// reference level. The finger record's reference persists between slants.
float ScoreSeparation(int nMinDistance, const LineProfiles& profiles, int nRows, int nFingerCount,
                      SeparationRecord& fingers, SeparationRecord& gaps);
