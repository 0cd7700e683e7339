// Tables before training: the fixed rows in place and every other weak
// classifier a placeholder of the right kind that never fires, so that a
// stage or detector without trained rows rejects everything.
#include "FixedRows.h"
#include "InitialTables.h"

namespace {

EyeWeakClassifier Placeholder(BYTE nKind)
{
    // Smallest shape of the kind at the origin; above a threshold no value reaches.
    EyeWeakClassifier c{nKind, 0, 0, 1, 1, 3.0e38f, 0, 0.0f};
    if (nKind >= EYE_RING1)
        c.w = c.h = BYTE(2 * (nKind - EYE_RING1 + 1) + 1);
    return c;
}

} // namespace

EyeBankModel InitialEyeBankModel()
{
    EyeBankModel model;
    model.stages[0].assign(EYE_STAGE1_ROWS.begin(), EYE_STAGE1_ROWS.end());
    for (int k = 1; k < EYE_STAGES; ++k) {
        const auto& counts = EYE_STAGE_KIND_COUNTS[size_t(k)];
        for (int t = 0; t < EYE_FEATURE_KINDS; ++t)
            for (int i = 0; i < counts[size_t(t)]; ++i)
                model.stages[size_t(k)].push_back(Placeholder(BYTE(t + 1)));
    }
    for (const FixedEyeRow& row : EYE_FIXED_RING_ROWS)
        model.stages[size_t(row.nStage)][size_t(row.nIndex)] = row.classifier;
    return model;
}

EyePairModel InitialEyePairModel()
{
    EyePairModel model;
    model.detectors[0].assign(EYE_PAIR_DETECTOR1_ROWS.begin(), EYE_PAIR_DETECTOR1_ROWS.end());
    for (int k = 1; k < EYE_PAIR_DETECTORS; ++k) {
        const auto& counts = EYE_PAIR_KIND_COUNTS[size_t(k)];
        for (int t = 0; t < EYE_FEATURE_KINDS; ++t)
            for (int i = 0; i < counts[size_t(t)]; ++i)
                model.detectors[size_t(k)].push_back(Placeholder(BYTE(t + 1)));
    }
    return model;
}
