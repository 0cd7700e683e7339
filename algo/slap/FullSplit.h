// The full segmentation: the fingers of a slap as parallel, possibly slanted
// strips. Searches the slant whose lines best separate finger from gap, cuts
// the image into strips between the best gaps, refines each strip into a
// rotated finger box and cuts each finger out along its own angle.
#pragma once

#include <memory>
#include <vector>

#include "Bilevel.h"
#include "Candidate.h"
#include "QuickSplit.h"
#include "SlantSearch.h"
#include "SlapState.h"
#include "core/Result.h"

struct SlantChoice {
    int nOffset = 0;
    float fScore = 0;
    SeparationRecord fingers;
    SeparationRecord gaps;
};

struct FullDriverOutput {
    std::vector<FingerCandidate> candidates;   // usable ones, input pixels for centre, width, height
    int nSlapType = 0;                         // the type inferred for a caller's 0 (not reported)
    float fSlant = 0;                          // radians
};

// The range of slant offsets searched for a slap type: {lowest, highest}.
std::pair<int, int> SlantRange(int nSlapType, int nRows);

// The best slant over the range; 19 when out of memory, 23 when none scores.
Result<SlantChoice> SearchSlant(const SlapSplitParameter& param, const ReducedImage& bilevel, int nSlapType,
                                int nFingerCount);

// Candidate strips between the chosen gaps (reduced pixels).
std::vector<FingerCandidate> StripCandidates(const SlantChoice& choice, int nRows, int nCols, bool bThumbs,
                                             int nFingerCount);

Result<FullDriverOutput> RunFullDriver(const SlapSplitParameter& param, const SegmentRequest& request);

Result<std::unique_ptr<SlapResultHolder>> RunFullSegmentation(const SlapSplitParameter& param,
                                                              const SegmentRequest& request);
