// The weak classifiers every eye table keeps as they are: stage 1 of the left
// eye bank, the ring rows of its stage 2 and the one Ring3 row of its stage 4,
// and the first eye-pair detector. The trainer fills everything else.
#pragma once

#include <array>

#include "EyeWindowClassifier.h"

struct FixedEyeRow {
    int nStage;     // 0-based
    int nIndex;     // 0-based position in the stage
    EyeWeakClassifier classifier;
};

inline constexpr std::array<EyeWeakClassifier, 17> EYE_STAGE1_ROWS = {{
    {EYE_EDGE_TOP_BOTTOM, 10, 0, 5, 3, 96.46407f, 0, 1.0075086f},
    {EYE_EDGE_TOP_BOTTOM, 10, 6, 1, 3, -49.498806f, 1, 0.55955654f},
    {EYE_EDGE_TOP_BOTTOM, 0, 10, 6, 1, 1.6039678f, 1, 0.46908852f},
    {EYE_EDGE_TOP_BOTTOM, 0, 6, 5, 3, -27.155994f, 1, 0.4345809f},
    {EYE_EDGE_TOP_BOTTOM, 6, 10, 5, 1, -1.0082817f, 0, 0.4053705f},
    {EYE_EDGE_TOP_BOTTOM, 7, 0, 14, 2, 155.44005f, 0, 0.424895f},
    {EYE_EDGE_RIGHT_LEFT, 11, 10, 1, 2, 1.1310138f, 1, 0.43799627f},
    {EYE_CENTRE_BAND, 21, 1, 1, 9, -1535.0859f, 0, 1.1469637f},
    {EYE_CENTRE_BAND, 1, 0, 1, 8, -1313.511f, 0, 0.8393577f},
    {EYE_CENTRE_BAND, 1, 0, 2, 6, -1023.94403f, 1, 0.64458233f},
    {EYE_CENTRE_BAND, 17, 11, 1, 1, -198.862f, 0, 0.6159418f},
    {EYE_CENTRE_BAND, 11, 5, 4, 7, -4009.4185f, 0, 0.46236297f},
    {EYE_CENTRE_BAND, 19, 11, 1, 1, -92.42724f, 1, 0.48792538f},
    {EYE_CENTRE_BAND, 0, 3, 1, 9, -772.06805f, 1, 0.43818393f},
    {EYE_CENTRE_BAND, 12, 10, 1, 2, -203.47345f, 1, 0.58930403f},
    {EYE_CENTRE_BAND, 7, 0, 1, 5, -475.94675f, 1, 0.3885111f},
    {EYE_DIAGONAL, 0, 10, 5, 1, 0.26398575f, 1, 0.4788692f},
}};

// Stage 2 rows 29 to 33 and stage 4 row 81 (1-based in their stages).
inline constexpr std::array<FixedEyeRow, 6> EYE_FIXED_RING_ROWS = {{
    {1, 28, {EYE_RING1, 10, 5, 4, 4, 27.014503f, 0, 0.34769422f}},
    {1, 29, {EYE_RING1, 18, 3, 4, 7, 12.8396435f, 0, 0.2862354f}},
    {1, 30, {EYE_RING1, 9, 5, 4, 5, 47.31716f, 0, 0.27391323f}},
    {1, 31, {EYE_RING2, 7, 1, 10, 10, 454.2713f, 0, 0.9381038f}},
    {1, 32, {EYE_RING2, 6, 2, 6, 6, 30.265432f, 0, 0.292015f}},
    {3, 80, {EYE_RING3, 10, 2, 8, 8, 81.03398f, 0, 0.27168724f}},
}};

// The first eye-pair detector, in order.
inline constexpr std::array<EyeWeakClassifier, 18> EYE_PAIR_DETECTOR1_ROWS = {{
    {EYE_EDGE_TOP_BOTTOM, 19, 7, 5, 4, -495.45236f, 1, 0.99164939f},
    {EYE_EDGE_TOP_BOTTOM, 2, 8, 1, 3, -11.572831f, 1, 0.34374616f},
    {EYE_EDGE_TOP_BOTTOM, 0, 12, 18, 1, -112.53002f, 0, 0.38152668f},
    {EYE_EDGE_RIGHT_LEFT, 2, 13, 4, 2, 66.559319f, 1, 0.60161197f},
    {EYE_EDGE_RIGHT_LEFT, 16, 13, 4, 2, -96.792549f, 0, 0.52416807f},
    {EYE_EDGE_RIGHT_LEFT, 8, 3, 5, 3, 372.8692f, 1, 0.54386908f},
    {EYE_EDGE_RIGHT_LEFT, 19, 10, 1, 5, 34.34692f, 1, 0.44253612f},
    {EYE_EDGE_RIGHT_LEFT, 18, 7, 1, 2, -26.62895f, 1, 0.42913395f},
    {EYE_EDGE_RIGHT_LEFT, 4, 11, 1, 4, -39.344116f, 0, 0.39359248f},
    {EYE_EDGE_RIGHT_LEFT, 9, 0, 6, 1, -108.04792f, 0, 0.32777664f},
    {EYE_EDGE_RIGHT_LEFT, 13, 5, 1, 3, -24.879816f, 1, 0.32531247f},
    {EYE_EDGE_RIGHT_LEFT, 7, 0, 1, 3, 37.222744f, 1, 0.29133412f},
    {EYE_CENTRE_BAND, 10, 4, 2, 10, -2663.9968f, 0, 0.42084247f},
    {EYE_DIAGONAL, 1, 0, 12, 6, 2470.3455f, 1, 0.78693026f},
    {EYE_DIAGONAL, 1, 1, 12, 6, -1786.3075f, 0, 0.4110437f},
    {EYE_DIAGONAL, 5, 11, 10, 2, -382.33368f, 0, 0.50944549f},
    {EYE_RING2, 2, 1, 11, 6, -33.108383f, 0, 0.53364128f},
    {EYE_RING2, 2, 5, 6, 7, 79.59671f, 0, 0.49848199f},
}};
