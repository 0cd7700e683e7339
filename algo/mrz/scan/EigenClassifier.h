// Classifies glyphs by orientation features against the class means of the
// model: distance = log term of the class + 128 x (squared distance / delta).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scan/EigenModel.h"
#include "scan/GlyphCutter.h"

using FeatureVector = std::array<int32_t, FEATURE_COUNT>;

constexpr int MODE_ALL_CLASSES = 37;
constexpr int MODE_LETTERS = 27;

FeatureVector GlyphFeatures(const MrzModel& model, std::span<const BYTE> glyph, int nStride);

// The nearest class's character with its confidence (1 - best / runner-up).
char NearestClass(const MrzModel& model, const FeatureVector& features, int nMode, float& fConfidence);

// The frame's texts: one character and one confidence per slot, '?' and
// -1.0 for a placeholder. Line 2 reads all classes, line 1 '<' and letters.
void ClassifySlots(const MrzModel& model, std::span<const MrzGlyphSlot> slots, std::span<char> line2,
                   std::span<float> confidences2, std::span<char> line1, std::span<float> confidences1);
