// Training of the MRZ readers' models from rendered OCR-B: the orientation
// kernels, class statistics and eigen-decomposition of MrzScan's model, and
// MrzCore's 20 templates per class.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "MrzRender.h"
#include "scan/EigenModel.h"

using KernelTable = std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS>;

// Quadrature pairs of oriented wavelets over a 6 x 6 zone, in the file's
// pair order (pair 35 - (6 row + column) covers that cell).
void MakeKernels(KernelTable& kernelA, KernelTable& kernelB);

// The variation the models are trained on (the accuracy runs draw theirs
// differently).
PrintStyle TrainingPrintStyle(std::mt19937& rng, bool bSinglePage);
SwipeStyle TrainingSwipeStyle(std::mt19937& rng);

struct ScanSamples {
    // Per class, the feature vectors of the glyphs cut from frames.
    std::array<std::vector<std::array<int32_t, FEATURE_COUNT>>, MRZ_CLASSES> features;
    size_t nCut = 0;        // glyphs cut
    size_t nLabelled = 0;   // matched to a printed character
};

// Renders nSwipes swipes and cuts them with MrzScan's own stages.
void CollectScanSamples(const MrzModel& kernels, int nSwipes, uint32_t nSeed, ScanSamples& samples);

// Means, covariance eigenvalues and eigenvectors of each class: the bytes of
// "EIGEN.DAT".
std::vector<uint8_t> TrainEigenModel(const ScanSamples& samples, const KernelTable& kernelA, const KernelTable& kernelB);

struct CoreSamples {
    std::array<std::vector<std::array<uint8_t, 1728>>, MRZ_CLASSES> glyphs;
    int nPages = 0;
    int nSegmented = 0;
};

// Renders single pages and cuts them with MrzCore's own segmentation.
void CollectCoreSamples(int nPages, uint32_t nSeed, CoreSamples& samples);

// 20 templates a class by k-means over its glyphs: the bytes of
// "batch_templet.dat".
std::vector<uint8_t> TrainTemplates(const CoreSamples& samples, uint32_t nSeed);
