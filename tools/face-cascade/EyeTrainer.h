// Training of the eye-window banks and the eye-pair detectors.
#pragma once

#include <cstdint>
#include <filesystem>

struct EyeTrainSettings {
    std::filesystem::path facesDir;
    std::filesystem::path bankOutputPath;   // EyeBankTables.cpp
    std::filesystem::path pairOutputPath;   // EyePairTables.cpp
    uint64_t nSeed = 1;
    int nThreads = 2;
    double dStageHitRate = 0.99;
    double dPairHitRate = 0.99;
};

struct EyeBankModel;

// Trains the banks into *pModel (and writes them).
int TrainEyeBanks(const EyeTrainSettings& settings, EyeBankModel* pModel);
// Trains the pair detectors on points found with the given banks.
int TrainEyePairs(const EyeTrainSettings& settings, const EyeBankModel& banks);
