// The face detector: a boosted cascade of 19 stages of rectangle features on
// 20 x 20 windows, evaluated in 32-bit integer arithmetic on integral images
// with the pixels normalised per window to mean 130 and deviation 40.
//
// The shipped tables are constant data (FaceCascadeTables.cpp, made by the
// cascade trainer). The working copy is prepared (thresholds and weights
// rescaled) once per process; a set-up groups each stage's features by kind so
// that one evaluator runs over each kind's contiguous range.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/WinTypes.h"

inline constexpr int FACE_WINDOW = 20;
inline constexpr int FACE_STAGES = 19;
inline constexpr int FACE_FEATURES = 3139;        // features of the 19 stages
inline constexpr int FACE_FEATURE_SLOTS = 3144;   // the table ends with five empty entries
inline constexpr int FACE_FEATURE_KINDS = 7;
inline constexpr int FACE_SCORED_FIRST_STAGE = 15;

enum CascadeFeatureKind : BYTE {
    CASCADE_EDGE_TOP_BOTTOM = 1,
    CASCADE_EDGE_RIGHT_LEFT = 2,
    CASCADE_CENTRE_BAND = 3,
    CASCADE_DIAGONAL = 4,
    CASCADE_RING1 = 5,
    CASCADE_RING2 = 6,
    CASCADE_RING3 = 7,
};

struct CascadeFeature {
    BYTE kind;
    BYTE x;
    BYTE y;
    BYTE width;       // of one rectangle of the feature
    BYTE height;
    BYTE polarity;    // 1: votes below the threshold, 0: above
    int32_t threshold;
    int32_t weight;
};

// The detector model as it ships (or, after preparation, as it is used).
struct FaceCascadeModel {
    std::array<int32_t, 4> head;                            // word 0: fraction bits F
    std::array<CascadeFeature, FACE_FEATURE_SLOTS> features;
    std::array<int32_t, 20> stageBounds;                    // stage k: [bound k, bound k + 1)
    std::array<int32_t, 20> stageThresholds;
    std::array<int32_t, 8> scoreBases;                      // 0-3: stages 15 to 18
};

extern const FaceCascadeModel g_shippedFaceCascade;

// The stored stage structure every model keeps (the trainer fills the rest).
inline constexpr std::array<int32_t, 20> FACE_STAGE_BOUNDS = {
    0, 1, 2, 7, 20, 40, 75, 139, 226, 346, 493, 648, 861, 1079, 1361, 1678, 2026, 2381, 2742, 3139};
inline constexpr std::array<int32_t, 20> FACE_STAGE_THRESHOLDS = {
    8388608, 8388608, 51049484, 100187088, 122193424, 170469760, 247334048, 289288992, 361318400,
    408449376, 374661504, 483127552, 460976352, 552929088, 552991808, 503190080, 495306208,
    458667200, 479807680, 0};
inline constexpr std::array<int32_t, 8> FACE_SCORE_BASES = {170393, 104857, 35389, 49152, 21954, -19988, 0, 0};
// Features of each kind (columns 1 to 7) in each stage.
inline constexpr std::array<std::array<int, 7>, FACE_STAGES> FACE_STAGE_KIND_COUNTS = {{
    {1, 0, 0, 0, 0, 0, 0},      {1, 0, 0, 0, 0, 0, 0},        {2, 0, 3, 0, 0, 0, 0},
    {5, 4, 0, 2, 1, 0, 1},      {9, 5, 0, 4, 1, 0, 1},        {19, 10, 0, 5, 0, 0, 1},
    {31, 14, 6, 9, 0, 3, 1},    {42, 21, 10, 9, 4, 1, 0},     {57, 27, 8, 21, 1, 3, 3},
    {64, 35, 12, 29, 2, 3, 2},  {56, 32, 19, 35, 4, 6, 3},    {83, 45, 19, 51, 4, 5, 6},
    {76, 45, 19, 62, 3, 8, 5},  {95, 56, 26, 83, 11, 9, 2},   {98, 67, 31, 92, 7, 16, 6},
    {132, 77, 30, 86, 10, 9, 4}, {126, 90, 38, 80, 12, 6, 3}, {115, 93, 42, 88, 12, 6, 5},
    {127, 85, 47, 106, 13, 13, 6},
}};
// The first three features as they ship.
inline constexpr std::array<CascadeFeature, 3> FACE_FIRST_FEATURES = {{
    {CASCADE_EDGE_TOP_BOTTOM, 0, 2, 20, 4, 1, 86440552, 16777216},
    {CASCADE_EDGE_TOP_BOTTOM, 8, 0, 4, 10, 0, -222938464, 16777216},
    {CASCADE_EDGE_TOP_BOTTOM, 0, 3, 20, 3, 1, -89821384, 39514712},
}};

// Total width and height a feature covers.
int CascadeFeatureSpanX(const CascadeFeature& feature);
int CascadeFeatureSpanY(const CascadeFeature& feature);

// Rescales thresholds to 17 fraction bits, weights and stage thresholds by
// 1/32 and score bases by 8, in place.
void PrepareFaceCascade(FaceCascadeModel& model);

// Integral images, (nWidth + 1) x (nHeight + 1) cells, row 0 and column 0 zero;
// sums wrap modulo 2^32 (every window sum taken from them is still exact).
void BuildIntegralImage(const BYTE* pImage, int nWidth, int nHeight, uint32_t* pIntegral);
void BuildSquaredIntegralImage(const BYTE* pImage, int nWidth, int nHeight, uint32_t* pIntegral);

// Normalisation of one 20 x 20 window from its pixel sum and squared sum: false
// when its deviation is below 9 (the window is then not evaluated).
bool NormaliseFaceWindow(uint32_t nSum, uint32_t nSquaredSum, int nFractionBits, int32_t& nInvDeviation,
                         int32_t& nOffset);

// The value of one feature on the window at (nLeft, nTop), as the cascade
// compares it with the feature's threshold.
int32_t CascadeFeatureValue(const CascadeFeature& feature, const uint32_t* pIntegral, int nStride, int nLeft,
                            int nTop, int32_t nInvDeviation, int32_t nOffset);

inline bool CascadeFeatureVotes(const CascadeFeature& feature, int32_t nValue)
{
    return feature.polarity ? nValue < feature.threshold : nValue > feature.threshold;
}

// A prepared model with each stage's features grouped by kind.
class CFaceCascade
{
public:
    // From a prepared model; false when the working arrays cannot be had.
    bool Build(const FaceCascadeModel& prepared);
    void Release();
    bool IsBuilt() const { return m_pKind != nullptr; }

    // 1 with the score for a face, 0 otherwise.
    int EvaluateWindow(const uint32_t* pIntegral, int nStride, int nRows, int nLeft, int nTop,
                       int32_t nInvDeviation, int32_t nOffset, float* pScore) const;

    // Stages 0 to nStages - 1 only (for the trainer); the score is that of
    // the scored stages among them.
    int EvaluateStages(int nStages, const uint32_t* pIntegral, int nStride, int nLeft, int nTop,
                       int32_t nInvDeviation, int32_t nOffset, float* pScore) const;

    // The stage sum of stage nStage (2 to 18) on a window, for the trainer.
    int32_t StageSum(int nStage, const uint32_t* pIntegral, int nStride, int nLeft, int nTop,
                     int32_t nInvDeviation, int32_t nOffset) const;

    const FaceCascadeModel& Model() const { return m_model; }
    // Number of kind-t features of stage k (rows 2 to 18 filled).
    int KindCount(int nStage, int nKind) const { return m_anKindCounts[size_t(nStage)][size_t(nKind)]; }
    // The working feature at index i (grouped by kind within its stage).
    CascadeFeature WorkingFeature(int nIndex) const;

private:
    int32_t EvaluateKindRange(int nKind, int nFirst, int nCount, const uint32_t* pIntegral, int nStride,
                              int nLeft, int nTop, int32_t nInvDeviation, int32_t nOffset) const;

    FaceCascadeModel m_model{};
    std::array<std::array<int32_t, 8>, 20> m_anKindCounts{};
    std::unique_ptr<BYTE[]> m_pKind, m_pX, m_pY, m_pWidth, m_pHeight, m_pPolarity;
    std::unique_ptr<int32_t[]> m_pThreshold, m_pWeight;
};

// The module-wide detector the exports set up: the shipped tables prepared
// once per process.
int SetUpFaceDetectorTables();
int ReleaseFaceDetectorTables();
const CFaceCascade* FaceDetectorCascade();   // null while not set up
bool IsFaceCascadePrepared();
