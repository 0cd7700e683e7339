// Refining finger candidates of the full segmentation: a few rounds of
// rotated patches around each candidate, each giving a box from the finger
// pixels' row and column profiles, a centre correction and a new angle.
#pragma once

#include <span>

#include "Bilevel.h"
#include "Candidate.h"

constexpr double DEGREE_CONSTANT = 0.017455064928217585;   // the tuned constant the angles were set with, not pi/180
constexpr float HAND_ANGLE_STEP = float(DEGREE_CONSTANT * 5);
constexpr float THUMB_ANGLE_STEP = float(0.03491012985643517);
constexpr float QUARTER_TURN = 1.5707964f;

// Box of the finger pixels (value 0) in a patch, from smoothed profiles.
struct PatchBox {
    int nTop = 0;
    int nLeft = 0;
    int nBottom = 0;
    int nRight = 0;
};

PatchBox MeasurePatch(std::span<const uint8_t> patch, int nPatchCols, int nPatchRows, int nMaxLength);

// Refines every usable candidate (thumbs as a pair for slap type 15). Sets the
// box (patch coordinates), centre (reduced image) and angle, or a status.
// 0, or 19 when the patch buffer cannot be had.
int RefineFingers(int nSlapType, int nMaxLength, const ReducedImage& bilevel, std::span<FingerCandidate> candidates);
