// Eye-pair verification: candidate windows reduced to eye points per side,
// and a pair of points judged as a whole on an upright 25 x 15 patch laid
// along the line through them, by a cascade of eight boosted detectors.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "EyeCandidates.h"
#include "EyeWindowClassifier.h"
#include "core/WinTypes.h"

inline constexpr int EYE_POINT_CAPACITY = 200;
inline constexpr int EYE_PATCH_WIDTH = 25;
inline constexpr int EYE_PATCH_HEIGHT = 15;
inline constexpr int EYE_PATCH_VALUES = EYE_PATCH_WIDTH * EYE_PATCH_HEIGHT;
inline constexpr int EYE_PAIR_DETECTORS = 8;
inline constexpr int EYE_PAIR_FIRST_SCORED = 3;   // detectors 4 to 8 (0-based 3 to 7) add to the score

struct EyePoint {
    int32_t nX = 0, nY = 0;
    float fCount = 0.0f;
};

using EyePairPatch = std::array<float, EYE_PATCH_VALUES>;
using EyePatchIntegral = std::array<float, (EYE_PATCH_HEIGHT + 1) * (EYE_PATCH_WIDTH + 1)>;

// One detector: weak classifiers in kind order, geometry and the fields the
// threshold test needs as parallel arrays; the ring weights a and b for each
// ring classifier in order.
struct EyePairDetector {
    std::array<int, EYE_FEATURE_KINDS> kindCounts;
    std::span<const BYTE> dx, dy, w, h;
    std::span<const float> threshold;
    std::span<const BYTE> polarity;
    std::span<const float> weight;
    std::span<const float> ringA, ringB;
    float fThreshold;
    double dScoreGain;   // detectors 4 to 8
};

struct EyePairTables {
    std::array<EyePairDetector, EYE_PAIR_DETECTORS> detectors;
};

const EyePairTables& ShippedEyePairDetectors();

inline constexpr std::array<std::array<int, EYE_FEATURE_KINDS>, EYE_PAIR_DETECTORS> EYE_PAIR_KIND_COUNTS = {{
    {3, 9, 1, 3, 0, 2, 0},
    {17, 18, 8, 12, 1, 0, 0},
    {18, 27, 16, 25, 10, 2, 1},
    {29, 56, 19, 25, 14, 2, 0},
    {36, 66, 28, 36, 13, 8, 3},
    {41, 85, 35, 45, 15, 6, 4},
    {42, 82, 46, 66, 33, 7, 1},
    {46, 94, 51, 83, 40, 12, 4},
}};
inline constexpr std::array<float, EYE_PAIR_DETECTORS> EYE_PAIR_THRESHOLDS = {
    4.6283212f, 13.070847f, 14.340287f, 17.132324f, 24.899012f, 28.418077f, 31.96073f, 35.7776f};
inline constexpr std::array<double, EYE_PAIR_DETECTORS> EYE_PAIR_GAINS = {
    0.0, 0.0, 0.0, 3.9424949548369836, 2.7474019217161705, 2.485326967817953, 2.3244213696488703, 2.080940309661166};
inline constexpr EyeWeakClassifier EYE_PAIR_PREFILTER = {EYE_CENTRE_BAND, 1, 10, 2, 4, -723.5612f, 1, 0.0f};

// Ring weights a = Ain / (Aout - Ain) and b = Aout / (Aout - Ain) in single.
void EyeRingWeights(int nKind, int w, int h, float& fA, float& fB);

// Candidate centres of each side piled into a grid over the crop box, one
// point per tile: the cell with the most candidates (then the best score,
// then the first). Each list keeps at most pLeft.size() points; past that the
// strongest points stay, in tile order.
void ClusterEyeCandidates(const int32_t anBox[4], std::span<const EyeCandidate> left,
                          std::span<const EyeCandidate> right, std::span<EyePoint> leftPoints,
                          std::span<EyePoint> rightPoints, int* pnLeftPoints, int* pnRightPoints);

// The points of one side (for tests and the trainer).
int ClusterEyeSide(const int32_t anBox[4], std::span<const EyeCandidate> candidates, std::span<EyePoint> points);

// Image positions of the 375 samples of a pair's patch, row by row: 1 on
// the level grid (an eye line within about 4 degrees), 2 on the turned grid,
// 0 when the pair is in the wrong order or steeper than about 30 degrees.
// Points are far from the int range (they come from an image), so the
// single-precision steps cannot overflow.
using EyePatchPositions = std::array<std::pair<int, int>, EYE_PATCH_VALUES>;
int EyePatchSamplePositions(int x1, int y1, int x2, int y2, EyePatchPositions& positions);

// 1 with the normalised patch between the left point (x1, y1) and the right
// point (x2, y2); 0 when the pair is in the wrong order, too steep, a quarter
// or more outside the image, or without any spread.
int SampleEyePairPatch(const BYTE* pImage, int nWidth, int nHeight, int x1, int y1, int x2, int y2,
                       EyePairPatch& patch);

void BuildPatchIntegral(const EyePairPatch& patch, EyePatchIntegral& integral);

// The single-precision value of a weak classifier on the patch integral image.
float EyePairFeatureValue(const EyeWeakClassifier& classifier, float fRingA, float fRingB,
                          const EyePatchIntegral& integral);

// Sum of the weights of the detector's weak classifiers that fire.
float EvalEyePairDetector(const EyePatchIntegral& integral, const EyePairDetector& detector);

// 1 with the pair score written, 0 when the prefilter or a detector rejects it.
int ScoreEyePair(const EyePairTables& tables, const EyePairPatch& patch, float* pfScore);
