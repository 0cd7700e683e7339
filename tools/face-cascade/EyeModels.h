// The eye tables as the trainer holds them (left bank stages, pair
// detectors), their views for the library's evaluation code, and the writers
// of the generated sources.
#pragma once

#include <array>
#include <filesystem>
#include <vector>

#include "EyePairs.h"
#include "EyeWindowClassifier.h"

// The left bank: six stages, weak classifiers in kind order. The right bank
// follows by the mirror rule.
struct EyeBankModel {
    std::array<std::vector<EyeWeakClassifier>, EYE_STAGES> stages;
};

// The right-bank counterpart of a left-bank weak classifier.
EyeWeakClassifier MirrorEyeClassifier(const EyeWeakClassifier& classifier);

// Parallel arrays that the library's EyeBankTables view points into.
class CEyeBankStorage
{
public:
    explicit CEyeBankStorage(const EyeBankModel& model);
    const EyeBankTables& Tables() const { return m_tables; }

private:
    struct Stage {
        std::vector<BYTE> dy, w, h, leftDx, rightDx, leftPolarity, rightPolarity;
        std::vector<float> weight, leftThreshold, rightThreshold;
    };
    std::array<Stage, EYE_STAGES> m_stages;
    EyeBankTables m_tables{};
};

struct EyePairModel {
    std::array<std::vector<EyeWeakClassifier>, EYE_PAIR_DETECTORS> detectors;
};

class CEyePairStorage
{
public:
    explicit CEyePairStorage(const EyePairModel& model);
    const EyePairTables& Tables() const { return m_tables; }

private:
    struct Detector {
        std::vector<BYTE> dx, dy, w, h, polarity;
        std::vector<float> threshold, weight, ringA, ringB;
    };
    std::array<Detector, EYE_PAIR_DETECTORS> m_detectors;
    EyePairTables m_tables{};
};

// Puts weak classifiers in kind order (stable within a kind).
void SortByKind(std::vector<EyeWeakClassifier>& classifiers);

bool WriteEyeBankTables(const EyeBankModel& model, const std::filesystem::path& path);
bool WriteEyePairTables(const EyePairModel& model, const std::filesystem::path& path);
