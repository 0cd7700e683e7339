// The coarse-to-fine circle search over an edge map that both the pupil and
// the limbus refinement run, and the arcs of points they sum along.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "IrisMatrix.h"

struct IrisDirection {
    int nCos;  // scaled by 256
    int nSin;
};

// The pupil's arc leaves out the upper sector (46 to 134 degrees) that the
// upper eyelid covers; the limbus arcs keep to the sides (about 135 to 243
// degrees and their mirror images), clear of both eyelids.
std::span<const IrisDirection> PupilArc();
std::span<const IrisDirection> LimbusArcHalf();
std::span<const IrisDirection> LimbusArcFull();

struct CircleSearchSpec {
    int nRangeX = 0;
    int nRangeY = 0;
    int nRangeR = 0;
    int nStepX = 1;
    int nStepY = 1;
    int nStepR = 1;
    int nRadiusFloor = 0;  // 0: none; else no radius below it is tried after the first pass
};

// Sum of the edge values on the circle's points that are inside the map and
// not masked (pMask may be null), scaled up for the lost points; false when
// a third or fewer of the points are usable.
bool SumOnCircle(const IrisMatrix& edges, const IrisMatrix* pMask, std::span<const IrisDirection> arc,
                 const IrisCircle& circle, int64_t& nSum);

// Runs passes with halving steps until the steps reach 0. Returns true and
// updates circle when some candidate scored above 0.
bool SearchCircle(const IrisMatrix& edges, const IrisMatrix* pMask, std::span<const IrisDirection> arc,
                  IrisCircle& circle, CircleSearchSpec spec);
