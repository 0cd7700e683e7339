// The eye-window classifier: two mirrored banks (left and right) of a
// one-feature prefilter and six boosted stages of rectangle features on
// 24 x 12 windows of a face crop, read from an integral image and normalised
// per window to mean 130 and deviation 40.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/WinTypes.h"

inline constexpr int EYE_WINDOW_WIDTH = 24;
inline constexpr int EYE_WINDOW_HEIGHT = 12;
inline constexpr int EYE_STAGES = 6;
inline constexpr int EYE_FEATURE_KINDS = 7;

// The seven feature kinds shared by the eye-window classifier and the
// eye-pair detectors.
enum EyeFeatureKind : BYTE {
    EYE_EDGE_TOP_BOTTOM = 1,
    EYE_EDGE_RIGHT_LEFT = 2,
    EYE_CENTRE_BAND = 3,
    EYE_DIAGONAL = 4,
    EYE_RING1 = 5,
    EYE_RING2 = 6,
    EYE_RING3 = 7,
};

struct EyeWeakClassifier {
    BYTE kind = 0;
    BYTE dx = 0, dy = 0, w = 0, h = 0;
    float threshold = 0.0f;
    BYTE polarity = 0;     // 1: fires below the threshold, 0: above
    float weight = 0.0f;
};

// Per stage: kind counts, and the rows the two banks share.
struct EyeStageShape {
    std::array<int, EYE_FEATURE_KINDS> kindCounts;   // kind order 1 to 7
    std::span<const BYTE> dy, w, h;
    std::span<const float> weight;
    float fThreshold;
    float fScoreOffset;     // stages 2 to 6
    double dScoreGain;      // stages 2 to 6
};

// Per stage and bank: the fields the mirror rule changes.
struct EyeStageSide {
    std::span<const BYTE> dx;
    std::span<const float> threshold;
    std::span<const BYTE> polarity;
};

struct EyeBankTables {
    std::array<EyeStageShape, EYE_STAGES> stages;
    std::array<EyeStageSide, EYE_STAGES> left;
    std::array<EyeStageSide, EYE_STAGES> right;
};

enum class EyeBank { Left, Right };

// The built-in tables (EyeBankTables.cpp).
const EyeBankTables& ShippedEyeBanks();

// Stage constants and kind counts every table keeps.
inline constexpr std::array<float, EYE_STAGES> EYE_STAGE_THRESHOLDS = {6.7985992f, 10.28481f, 11.329563f,
                                                                       13.611043f, 15.535902f, 16.252537f};
inline constexpr std::array<float, EYE_STAGES> EYE_STAGE_SCORE_OFFSETS = {0.0f, 8.570675f, 10.2996025f,
                                                                          12.373675f, 14.123547f, 14.775033f};
inline constexpr std::array<double, EYE_STAGES> EYE_STAGE_SCORE_GAINS = {
    0.0, 7.121822388782227, 5.917438138719387, 5.013197115571947, 4.435161475760798, 4.246272601714244};
inline constexpr std::array<std::array<int, EYE_FEATURE_KINDS>, EYE_STAGES> EYE_STAGE_KIND_COUNTS = {{
    {6, 1, 9, 1, 0, 0, 0},
    {7, 8, 11, 2, 3, 2, 0},
    {15, 11, 16, 12, 5, 1, 0},
    {15, 25, 17, 18, 2, 3, 1},
    {17, 28, 26, 25, 12, 2, 0},
    {24, 32, 34, 30, 9, 1, 0},
}};
inline constexpr float EYE_PREFILTER_THRESHOLD = -167.68716f;
inline constexpr EyeWeakClassifier EYE_PREFILTER = {EYE_CENTRE_BAND, 9, 11, 2, 1, EYE_PREFILTER_THRESHOLD, 1, 0.0f};

// The kind of weak classifier i of a stage, from its position and the
// stage's kind counts.
BYTE EyeStageKindAt(const std::array<int, EYE_FEATURE_KINDS>& kindCounts, int nIndex);

// Weak classifier i of a stage of one bank.
EyeWeakClassifier EyeStageClassifier(const EyeBankTables& tables, EyeBank bank, int nStage, int nIndex);

// The integer value of a rectangle feature at (x + dx, y + dy) of a window,
// from an integral image with unsigned cells (sums taken modulo 2^32).
int32_t EyeFeatureValue(BYTE nKind, int nDx, int nDy, int nW, int nH, const uint32_t* pIntegral, int nStride,
                        int nX, int nY);

// The normalised value: value x n, less w x h x m for a centre band.
float EyeNormalisedValue(const EyeWeakClassifier& classifier, const uint32_t* pIntegral, int nStride, int nX, int nY,
                         float fN, float fM);

inline bool EyeClassifierFires(const EyeWeakClassifier& classifier, float fValue)
{
    return classifier.polarity ? fValue < classifier.threshold : fValue > classifier.threshold;
}

int EyePrefilter(const uint32_t* pIntegral, int nStride, int nX, int nY, float fN, float fM);

// 1 pass, 0 fail; for stages 2 to 6 (nStage 1 to 5) a pass adds the stage's
// score to *pnScoreSum.
int EvalEyeStage(const EyeBankTables& tables, EyeBank bank, int nStage, const uint32_t* pIntegral, int nStride,
                 int nX, int nY, float fN, float fM, int* pnScoreSum);

// The stage sum alone (for the trainer).
float EyeStageSum(const EyeBankTables& tables, EyeBank bank, int nStage, const uint32_t* pIntegral, int nStride,
                  int nX, int nY, float fN, float fM);

// 1 with the window's score written when the window is accepted, 0 (score
// untouched) when rejected.
int ClassifyEyeWindow(const EyeBankTables& tables, EyeBank bank, const uint32_t* pIntegral, int nStride, int nX,
                      int nY, float fN, float fM, int* pnScore);
