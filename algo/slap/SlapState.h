// The library's module state: the settings block every road reads, the
// region labelling buffers, and the store that owns every result handed out.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "RegionLabel.h"
#include "SlapSplit.h"

constexpr int SLAP_NAME_FIELD_BYTES = 256;
constexpr int SLAP_REFERENCE_DPI = 500;   // the sizes below are given at this resolution

struct SlapSplitParameter {
    char szImageFileName[SLAP_NAME_FIELD_BYTES];
    int nCutImages;             // 1: finger images are cut
    int nWorkDpi;               // working resolution of both roads
    int nMinFingerArea;         // pixels at 500 dpi (an area: scaled twice)
    int nMinCenterDistance;     // pixels at 500 dpi
    int nProfileHalfWidth;      // lines, not scaled
    int nMaxFingerLength;       // pixels at 500 dpi
    int nMinFingerWidth;        // pixels at 500 dpi
    int nMinFingerHeight;       // pixels at 500 dpi
    SlapSplitResultType* pLatestResult;
};

// The defaults every new block starts with.
void ResetSlapSplitParameter(SlapSplitParameter& param);

// A length given at 500 dpi at the working resolution (truncating).
int ScaleToWork(const SlapSplitParameter& param, int nAt500);
// An area given at 500 dpi: the length scaling applied twice, truncating each time.
int ScaleAreaToWork(const SlapSplitParameter& param, int nAt500);

// A result with the storage behind its record. The caller only ever sees
// &record; the record's finger array and images point into this holder.
struct SlapResultHolder {
    SlapSplitResultType record{};
    std::vector<SlapFingerRecord> fingers;
    std::vector<std::vector<unsigned char>> images;

    // Points the record at the fingers and each finger at its image.
    void Bind();
};

// Owns every result the library handed out and not yet got back, so that a
// release only ever frees what this library allocated, exactly once.
class CResultStore
{
public:
    SlapSplitResultType* Add(std::unique_ptr<SlapResultHolder> pHolder);
    bool Owns(const SlapSplitResultType* pResult) const;
    // Frees a live result; false (and nothing freed) for anything else.
    bool Release(const SlapSplitResultType* pResult);
    // Frees a live result's fingers and images but keeps its record, emptied,
    // so that a holder who still reads or releases it touches valid memory.
    void Empty(const SlapSplitResultType* pResult);
    size_t LiveCount() const { return m_live.size(); }

private:
    std::vector<std::unique_ptr<SlapResultHolder>>::iterator Find(const SlapSplitResultType* pResult);
    std::vector<std::unique_ptr<SlapResultHolder>> m_live;
};

struct SlapEngine {
    std::unique_ptr<SlapSplitParameter> pParameter;
    std::unique_ptr<RegionLabelState> pLabelState;
    CResultStore results;
};

// The one engine of the library (one caller at a time, like every algorithm
// library of the terminal).
SlapEngine& TheSlapEngine();

// The settings block, created with its defaults when absent; null when even
// that allocation fails.
SlapSplitParameter* EnsureParameter(SlapEngine& engine);
RegionLabelState& EnsureLabelState(SlapEngine& engine);

// Releases *ppResult when it is a live result of ours, sets it to null and
// clears the block's latest-result reference, whichever result it named.
void ReleaseResult(SlapEngine& engine, SlapSplitResultType** ppResult);
