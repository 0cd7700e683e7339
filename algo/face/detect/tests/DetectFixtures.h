// Small fixtures of the detection tests: hand-made models that accept every
// window, textured images, and table storage for eye banks and pair
// detectors built in a test.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "EyePairs.h"
#include "EyeWindowClassifier.h"
#include "FaceCascade.h"

// A prepared cascade whose every feature votes on any window (polarity 1,
// threshold INT32_MAX) and whose stage sums land exactly on the stage
// thresholds, so that every non-flat window passes with score 0.
inline FaceCascadeModel AcceptAllCascade()
{
    FaceCascadeModel model{};
    model.head = {17, 0, 2000, 0};
    model.stageBounds = FACE_STAGE_BOUNDS;
    model.stageThresholds = FACE_STAGE_THRESHOLDS;
    model.scoreBases = FACE_SCORE_BASES;
    PrepareFaceCascade(model);
    for (int k = 0; k < FACE_STAGES; ++k) {
        const int nFirst = FACE_STAGE_BOUNDS[size_t(k)], nLast = FACE_STAGE_BOUNDS[size_t(k) + 1];
        int nIndex = nFirst;
        for (int t = 0; t < 7; ++t)
            for (int i = 0; i < FACE_STAGE_KIND_COUNTS[size_t(k)][size_t(t)]; ++i, ++nIndex) {
                CascadeFeature& f = model.features[size_t(nIndex)];
                f = CascadeFeature{BYTE(t + 1), 0, 0, 1, 1, 1, INT32_MAX, 0};
                if (t >= 4)
                    f.width = f.height = BYTE(2 * (t - 3) + 1);
            }
        // All of the threshold on the stage's first feature, nothing on the rest.
        model.features[size_t(nFirst)].weight = model.stageThresholds[size_t(k)];
        (void)nLast;
    }
    return model;
}

// Pseudo-random texture (deterministic), values 40 to 215.
inline std::vector<BYTE> TexturedImage(int nWidth, int nHeight, uint32_t nSeed = 1)
{
    std::vector<BYTE> pixels(size_t(nWidth) * size_t(nHeight));
    uint32_t x = nSeed * 2654435761u + 1u;
    for (BYTE& p : pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = BYTE(40 + x % 176);
    }
    return pixels;
}

// Eye bank tables held in vectors: rows[k] are the left bank's rows of stage k.
class CTestEyeBanks
{
public:
    explicit CTestEyeBanks(const std::array<std::vector<EyeWeakClassifier>, EYE_STAGES>& rows)
    {
        for (int k = 0; k < EYE_STAGES; ++k) {
            Stage& s = m_stages[size_t(k)];
            std::array<int, EYE_FEATURE_KINDS> counts{};
            for (const EyeWeakClassifier& c : rows[size_t(k)]) {
                ++counts[size_t(c.kind - 1)];
                s.dy.push_back(c.dy);
                s.w.push_back(c.w);
                s.h.push_back(c.h);
                s.weight.push_back(c.weight);
                s.dx.push_back(c.dx);
                s.threshold.push_back(c.threshold);
                s.polarity.push_back(c.polarity);
            }
            m_tables.stages[size_t(k)] = EyeStageShape{counts, s.dy, s.w, s.h, s.weight, EYE_STAGE_THRESHOLDS[size_t(k)],
                                                       EYE_STAGE_SCORE_OFFSETS[size_t(k)], EYE_STAGE_SCORE_GAINS[size_t(k)]};
            m_tables.left[size_t(k)] = m_tables.right[size_t(k)] = EyeStageSide{s.dx, s.threshold, s.polarity};
        }
    }
    const EyeBankTables& Tables() const { return m_tables; }

private:
    struct Stage {
        std::vector<BYTE> dy, w, h, dx, polarity;
        std::vector<float> weight, threshold;
    };
    std::array<Stage, EYE_STAGES> m_stages;
    EyeBankTables m_tables{};
};

// Banks in which one always-firing row per stage carries exactly the stage
// threshold: every window past the prefilter is accepted with score 7.
inline CTestEyeBanks AcceptAllEyeBanks()
{
    std::array<std::vector<EyeWeakClassifier>, EYE_STAGES> rows;
    for (int k = 0; k < EYE_STAGES; ++k)
        rows[size_t(k)] = {EyeWeakClassifier{EYE_EDGE_TOP_BOTTOM, 0, 0, 1, 1, 3.0e38f, 1, EYE_STAGE_THRESHOLDS[size_t(k)]}};
    return CTestEyeBanks(rows);
}
