// Training of the face detector cascade.
#pragma once

#include <cstdint>
#include <filesystem>

#include "FaceCascade.h"

struct FaceTrainSettings {
    std::filesystem::path facesDir;
    std::filesystem::path outputPath;   // the generated tables source
    uint64_t nSeed = 1;
    int nThreads = 2;
    int nNegatives = 12000;
    int nScenes = 1500;   // scenes of several faces for positives and hard negatives
};

int TrainFaceCascade(const FaceTrainSettings& settings);
bool WriteFaceCascadeTables(const FaceCascadeModel& model, const std::filesystem::path& path);
