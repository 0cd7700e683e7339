// Search of a probe template among stored templates, with a prefilter that
// ranks large galleries by a coarse alignment vote before the matcher runs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "TemplateRecords.h"

constexpr int SEARCH_MAX_TEMPLATES = 2560;
constexpr int SEARCH_DIRECT_LIMIT = 100;

// Index of the first template (in the order tried) that the matcher accepts,
// or -1. Every template is read through its own pointer; a null pointer is a
// template that matches nothing.
int SearchTemplates(std::span<const BYTE* const> templates, const BYTE* pProbe);

struct PrefilterParams {
    int rotationLimit = 56;
    int rowLimit = 256;
    int colLimit = 256;
};
struct PrefilterPeak {
    int cell = 0;
    int votes = 0;
};
// Similarity 0..255 of a gallery template to the probe by the peak of a vote
// over rotation and shift.
int PrefilterPairFeatures(const MntTemplateView& probe, const MntTemplateView& gallery, const PrefilterParams& params,
                          PrefilterPeak& peak);

// The probe's side of the prefilter, made ready once for a search of many
// gallery records: each record's vote then reads the record's bytes directly.
// The probe is a view read from a record (count and directions in range).
class CPrefilterProbe
{
public:
    CPrefilterProbe(const MntTemplateView& probe, const PrefilterParams& params);
    ~CPrefilterProbe();
    CPrefilterProbe(const CPrefilterProbe&) = delete;
    CPrefilterProbe& operator=(const CPrefilterProbe&) = delete;

    // The score and peak PrefilterPairFeatures gives for the record as
    // ReadMntTemplate reads it; a null record is an empty template. nCount
    // receives the record's minutiae count.
    int Votes(const BYTE* pRecord, PrefilterPeak& peak, int& nCount);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// The half-turn sine and cosine table x 1024 (253 entries each).
struct PrefilterTrig {
    int16_t sine[253];
    int16_t cosine[253];
};
const PrefilterTrig& PrefilterTrigTable();

// One gallery entry's prefilter result (the search gives each entry one template).
struct PrefilterEntry {
    int votes = 0;
    int count = 0;  // the gallery template's minutiae count
};
// Ranks the entries: the order to try them in, strongest first, with -1 for
// entries that did not pass. nPassPercent receives the share that passed.
std::vector<int> PrefilterRank(std::span<const PrefilterEntry> entries, int nProbeCount, int* pPassPercent);
