// FaceCascadeTrainer: trains the face detector cascade, the eye-window banks
// and the eye-pair detectors of the face engine, and writes them as the
// constant tables the library compiles in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FaceTrainer.h"
#include "EyeModels.h"
#include "EyeTrainer.h"
#include "InitialTables.h"

int RunSurvey(const std::filesystem::path& facesDir);
int RunEyeSurvey(const std::filesystem::path& facesDir, double dRatio, double dLine);

// argv[1] names the command and argv[2] is always the faces folder. Usage errors and unknown
// commands exit with 2. A command given too few arguments falls through to the unknown-command
// message.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: FaceCascadeTrainer survey <faces folder>\n");
        return 2;
    }
    const std::string strCommand = argv[1];
    const std::filesystem::path facesDir = argv[2];
    if (strCommand == "survey")
        return RunSurvey(facesDir);
    if (strCommand == "eye-survey")
        return RunEyeSurvey(facesDir, argc > 3 ? std::atof(argv[3]) : 2.1, argc > 4 ? std::atof(argv[4]) : 0.19);
    if (strCommand == "initial-eye-tables" && argc >= 5) {
        // Because && short-circuits, a failed bank write skips the pair write; either failure
        // exits with 1.
        return WriteEyeBankTables(InitialEyeBankModel(), argv[3]) && WriteEyePairTables(InitialEyePairModel(), argv[4])
                   ? 0
                   : 1;
    }
    if (strCommand == "eyes" && argc >= 5) {
        EyeTrainSettings settings;
        settings.facesDir = facesDir;
        settings.bankOutputPath = argv[3];
        settings.pairOutputPath = argv[4];
        // Seed and thread count are positional, so a thread count can only be given after a seed.
        if (argc > 5)
            settings.nSeed = std::strtoull(argv[5], nullptr, 10);
        if (argc > 6)
            settings.nThreads = std::atoi(argv[6]);
        EyeBankModel banks;
        // The banks are trained first because the pair training takes them; a nonzero result stops
        // before the pairs.
        if (int nResult = TrainEyeBanks(settings, &banks); nResult != 0)
            return nResult;
        return TrainEyePairs(settings, banks);
    }
    if (strCommand == "face" && argc >= 4) {
        FaceTrainSettings settings;
        settings.facesDir = facesDir;
        settings.outputPath = argv[3];
        if (argc > 4)
            settings.nSeed = std::strtoull(argv[4], nullptr, 10);
        if (argc > 5)
            settings.nThreads = std::atoi(argv[5]);
        if (argc > 6)
            settings.nNegatives = std::atoi(argv[6]);
        return TrainFaceCascade(settings);
    }
    std::fprintf(stderr, "unknown command %s\n", strCommand.c_str());
    return 2;
}
