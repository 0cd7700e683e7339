// What the training tool and the accuracy run share: the face sets with
// their eyes, the engine's landmark magnitudes of a face (with augmented
// copies for training), and verification error rates.
#pragma once

#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include "FaceSets.h"
#include "FeatureExtractor.h"
#include "GreyImage.h"

struct FaceCorpus {
    std::vector<FaceSample> orl;   // eyes found per image
    std::vector<FaceSample> yale;  // eyes found on each person's frontally lit image
    std::vector<FaceSample> lfw;   // eyes given
};

// Reads the three lists and finds the missing eyes.
FaceCorpus LoadFaceCorpus(const std::filesystem::path& faceFolder);

// The image a face is measured on: small LFW faces are enlarged three times
// so that their eyes, rounded to whole pixels, stay accurate.
struct PreparedFace {
    GreyImage image;
    EyePositions eyes;  // rounded, first the larger x
};
std::optional<PreparedFace> PrepareFace(const FaceSample& face);

// The magnitudes of the face, of its mirror image, and of two copies whose
// eyes are moved by up to 5 % of their distance. The first is the face as is.
std::vector<std::vector<float>> AugmentedMagnitudes(const FeatureExtractor& extractor, const FaceSample& face,
                                                    std::mt19937& random);

struct ErrorRates {
    double fEer = 1;
    double fFnmrAt1 = 1;      // FNMR at FMR 1 %
    double fFnmrAt01 = 1;     // FNMR at FMR 0.1 %
    size_t nGenuine = 0, nImpostor = 0;
};

// Higher score = more alike. Thresholds are taken at every score.
ErrorRates ComputeErrorRates(std::vector<double> genuine, std::vector<double> impostor);
