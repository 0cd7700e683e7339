// Discrete AdaBoost of threshold features over binned feature values: each
// round picks, among the features of the kinds that still have room in the
// stage, the feature, threshold and polarity with the least weighted error.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Feature values of a pool of candidate features over all samples, binned at
// per-feature quantiles (at most 256 bins), so that a round costs one pass
// over a byte per feature and sample.
class CBinnedPool
{
public:
    // nFeatures candidates; value(f, i) gives feature f on sample i. Values
    // are int32 (face cascade) or float (eye tables) through the double.
    void Build(int nFeatures, int nSamples, const std::function<double(int, int)>& value, int nThreads);

    int Features() const { return m_nFeatures; }
    int Samples() const { return m_nSamples; }
    const uint8_t* Bins(int f) const { return m_bins.data() + size_t(f) * size_t(m_nSamples); }
    const std::vector<double>& Edges(int f) const { return m_edges[size_t(f)]; }
    // The least value that falls in the bins above split b (for a threshold
    // between the two sides).
    double AboveMin(int f, int b) const { return m_aboveMin[size_t(f)][size_t(b)]; }

private:
    int m_nFeatures = 0;
    int m_nSamples = 0;
    std::vector<uint8_t> m_bins;
    std::vector<std::vector<double>> m_edges;   // bin(v) = index of the first edge >= v
    std::vector<std::vector<double>> m_aboveMin;
};

struct StumpChoice {
    int nFeature = -1;
    int nSplit = 0;        // votes on bins <= split (polarity 1) or > split (polarity 0)
    int nPolarity = 1;
    double dError = 1.0;
};

// The best stump over the features for which allowed(f) holds. Weights are
// positive; labels 1 for positives, 0 for negatives.
StumpChoice FindBestStump(const CBinnedPool& pool, const std::vector<double>& weights,
                          const std::vector<uint8_t>& labels, const std::function<bool(int)>& allowed, int nThreads);

// Whether the chosen stump votes on sample i.
inline bool StumpVotes(const CBinnedPool& pool, const StumpChoice& stump, int i)
{
    const uint8_t nBin = pool.Bins(stump.nFeature)[i];
    return stump.nPolarity == 1 ? nBin <= stump.nSplit : nBin > stump.nSplit;
}

// Updates the weights after a round (discrete AdaBoost, votes in {0, 1}) and
// returns the round's vote weight ln((1 - e) / e).
double ReweightAfterStump(const CBinnedPool& pool, const StumpChoice& stump, std::vector<double>& weights,
                          const std::vector<uint8_t>& labels);

// Updates the weights after the votes of a classifier chosen beforehand (a
// row a stage keeps as it is): its weighted error e (the weights summing to
// one), the right votes' weights times e / (1 - e), then normalised.
void ReweightAfterVotes(const std::vector<uint8_t>& votes, std::vector<double>& weights,
                        const std::vector<uint8_t>& labels);
