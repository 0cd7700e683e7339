/*
 * Turns a 36 x 48 glyph into 192 orientation features and scores them against every class mean of
 * the model. GlyphFeatures splits the glyph into 48 cells of 6 x 6 and, for each kernel
 * orientation, sums the two kernels' entries under the cell's ink. NearestClass takes the class
 * with the lowest distance and a confidence from the two lowest distances. ClassifySlots runs both
 * steps on each slot's two glyphs.
 */
#include "scan/EigenClassifier.h"

#include <algorithm>
#include <cmath>

FeatureVector GlyphFeatures(const MrzModel& model, std::span<const BYTE> glyph, int nStride)
{
    FeatureVector features{};
    for (int z = 0; z < 48; ++z) {
        // Cell z lies in block column z % 6 and block row z / 6, so the cells cover 6 columns by 8
        // rows; cell 13 starts at column 6, row 12.
        const int nCol0 = 6 * (z % 6);
        const int nRow0 = 6 * (z / 6);
        // The kernel cells under ink, found once for the four orientations.
        int cells[KERNEL_CELLS];
        int nInk = 0;
        // A pixel below 128 counts as ink. Its kernel index is mirrored, so the cell's top-left
        // pixel reads kernel entry 35 and its bottom-right pixel reads entry 0.
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                if (glyph[size_t(nRow0 + j) * size_t(nStride) + size_t(nCol0 + k)] < 128) cells[nInk++] = 35 - (6 * j + k);
        for (int o = 0; o < KERNEL_ORIENTATIONS; ++o) {
            int64_t nSumA = 0;
            int64_t nSumB = 0;
            for (int i = 0; i < nInk; ++i) {
                nSumA += model.kernelA[size_t(o)][size_t(cells[i])];
                nSumB += model.kernelB[size_t(o)][size_t(cells[i])];
            }
            // Squares in double: exact while they fit 32 bits, and no overflow
            // when a model's kernels are large.
            const float fEnergy = float(double(nSumB) * double(nSumB) + double(nSumA) * double(nSumA));
            // Worked example: sums of 3000 and 4000 give an energy of 25e6, which scales to 0.25
            // and gives a feature of 1024 x 0.5 = 512.
            const float fScaled = fEnergy * 1e-8f;
            const double dFeature = 1024.0 * std::sqrt(double(fScaled));
            // Features are stored orientation by orientation, 48 per orientation, and any value
            // beyond the int32 range is clamped to INT32_MAX.
            features[size_t(o * 48 + z)] = dFeature < 2147483647.0 ? int32_t(dFeature) : INT32_MAX;
        }
    }
    return features;
}

char NearestClass(const MrzModel& model, const FeatureVector& features, int nMode, float& fConfidence)
{
    std::array<int64_t, MRZ_CLASSES> distances{};
    int nBest = -1;
    int64_t nBestDistance = 0;
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        if (nMode == MODE_LETTERS && k >= 1 && k <= 10) continue;
        // A model that passed its checks can still hold means far from any
        // feature; the sum is exact in 128 bits and the distance saturates.
        __int128 nSsd = 0;
        const int32_t* pMean = &model.meanInts[size_t(k) * FEATURE_COUNT];
        for (int i = 0; i < FEATURE_COUNT; ++i) {
            const __int128 d = __int128(features[size_t(i)]) - pMean[i];
            nSsd += d * d;
        }
        // The squared distance is divided by delta before it is scaled, so the remainder is
        // dropped. For example, 250000 with a delta of 100000 adds 2 x 128 = 256 to the log term.
        const __int128 nWide = __int128(model.logTerms[size_t(k)]) + (nSsd / model.nDelta) * 128;
        const int64_t nDistance = nWide > __int128(INT64_MAX)   ? INT64_MAX
                                  : nWide < __int128(INT64_MIN) ? INT64_MIN
                                                                : int64_t(nWide);
        distances[size_t(k)] = nDistance;
        // When distances are equal, the lower class index wins.
        if (nBest < 0 || nDistance < nBestDistance) {
            nBest = k;
            nBestDistance = nDistance;
        }
    }
    std::sort(distances.begin(), distances.end());
    float fNumerator = float(distances[0]);
    float fDenominator = float(distances[1]);
    if (nMode == MODE_LETTERS) {
        // The ten digit entries are zeros and sort first.
        fNumerator = float(distances[0] != 0 ? distances[0] : distances[10]);
        fDenominator = float(distances[11]);
    }
    // For example, a best distance of 900 and a runner-up of 1000 give 0.1; a runner-up of zero
    // gives a confidence of 0.
    fConfidence = fDenominator == 0.0f ? 0.0f : 1.0f - fNumerator / fDenominator;
    return MrzClassChar(nBest);
}

void ClassifySlots(const MrzModel& model, std::span<const MrzGlyphSlot> slots, std::span<char> line2,
                   std::span<float> confidences2, std::span<char> line1, std::span<float> confidences1)
{
    // line2, confidences2, line1 and confidences1 are indexed by slot, so each must hold at least
    // slots.size() entries.
    for (size_t i = 0; i < slots.size(); ++i) {
        const MrzGlyphSlot& slot = slots[i];
        if (slot.nLine2Empty != 0) {
            line2[i] = '?';
            confidences2[i] = -1.0f;
        } else {
            const char ch = NearestClass(model, GlyphFeatures(model, slot.line2, GLYPH_WIDTH), MODE_ALL_CLASSES,
                                         confidences2[i]);
            line2[i] = ch == 'O' ? '0' : ch;
        }
        if (slot.nLine1Empty != 0) {
            line1[i] = '?';
            confidences1[i] = -1.0f;
        } else {
            const char ch = NearestClass(model, GlyphFeatures(model, slot.line1, GLYPH_WIDTH), MODE_LETTERS,
                                         confidences1[i]);
            line1[i] = ch == '0' ? 'O' : ch;
        }
    }
}
