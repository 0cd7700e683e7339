// The face matcher: centred cosine of two feature vectors, mapped to 0..5000.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FaceMatch.h"

inline constexpr int MATCHER_SETUP_FAILED = 1024;

struct FaceMatcher {
    std::string strModelFolder;
    int nDimension = 0;
    std::vector<float> mean;  // empty until loaded
};

// Loads "TavrinData2.dat" from the folder: 0, or 1024 when the file is
// missing, shorter than its header, inconsistent, or too short for its values.
int SetUpMatcher(FaceMatcher& matcher, const std::string& strFolder, int nDimension);
void ReleaseMatcher(FaceMatcher& matcher);

// Centred cosine mapped to 0..100 (-50 for a degenerate pair).
float Similarity(const FaceMatcher& matcher, const float* pProbe, const float* pGallery);
float CenteredCosine(std::span<const float> a, std::span<const float> b);

// 0 with nScore set; -1 when either record has no compared block (version
// 0x01030100, type 32, at least the dimension's values); -2 when either has no
// feature block at all. nScore is 0 unless the result is 0.
int ScorePair(const FaceMatcher& matcher, const FaceTemplateRecord& probe, const FaceTemplateRecord& gallery,
              int& nScore);

// The score of a similarity in 0..100.
int ScoreFromSimilarity(float fSimilarity);
