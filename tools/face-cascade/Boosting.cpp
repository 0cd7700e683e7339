// Binned stump search and reweighting.
#include "Boosting.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Runs body(t) on nThreads threads; each thread takes a fixed share of the
// work, so results do not depend on scheduling.
void RunParallel(int nThreads, const std::function<void(int)>& body)
{
    // With one thread, the body runs on the caller as thread 0.
    if (nThreads <= 1) {
        body(0);
        return;
    }
    // Thread t runs body(t); all threads are joined before returning, so the body's by-reference
    // captures stay valid.
    std::vector<std::thread> workers;
    for (int t = 0; t < nThreads; ++t)
        workers.emplace_back(body, t);
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

// Bins are stored feature-major, with feature f's samples contiguous from f * nSamples; all outer
// vectors are sized before the threads start, and each thread writes only features t, t + nThreads
// and so on, so no two threads touch the same row.
void CBinnedPool::Build(int nFeatures, int nSamples, const std::function<double(int, int)>& value, int nThreads)
{
    m_nFeatures = nFeatures;
    m_nSamples = nSamples;
    m_bins.assign(size_t(nFeatures) * size_t(nSamples), 0);
    m_edges.assign(size_t(nFeatures), {});
    m_aboveMin.assign(size_t(nFeatures), {});
    RunParallel(nThreads, [&](int t) {
        std::vector<double> values(static_cast<size_t>(nSamples));
        std::vector<double> sorted;
        for (int f = t; f < nFeatures; f += nThreads) {
            for (int i = 0; i < nSamples; ++i)
                values[size_t(i)] = value(f, i);
            // Quantile edges from an even subsample of the values.
            const int nProbe = std::min(nSamples, 8192);
            sorted.resize(size_t(nProbe));
            // With 20000 samples, probe k reads sample k * 20000 / 8192, spread evenly over the
            // set.
            for (int k = 0; k < nProbe; ++k)
                sorted[size_t(k)] = values[size_t((int64_t(k) * nSamples) / nProbe)];
            std::sort(sorted.begin(), sorted.end());
            std::vector<double>& edges = m_edges[size_t(f)];
            // Edges sit at the 255 quantiles q/256 of the probe, keeping only strictly increasing
            // values: at most 255 edges, so at most 256 bins, which fit a byte; if every value is
            // equal there is one edge and every sample lands in bin 0.
            for (int q = 1; q < 256; ++q) {
                const double dEdge = sorted[size_t((int64_t(q) * nProbe) / 256)];
                if (edges.empty() || dEdge > edges.back())
                    edges.push_back(dEdge);
            }
            // bin = index of the first edge >= v; values above every edge go
            // to the last bin.
            uint8_t* pBins = m_bins.data() + size_t(f) * size_t(nSamples);
            for (int i = 0; i < nSamples; ++i)
                pBins[i] = uint8_t(std::lower_bound(edges.begin(), edges.end(), values[size_t(i)]) - edges.begin());
            // Empty bins keep HUGE_VAL.
            std::vector<double> binMin(edges.size() + 1, HUGE_VAL);
            for (int i = 0; i < nSamples; ++i)
                binMin[pBins[i]] = std::min(binMin[pBins[i]], values[size_t(i)]);
            std::vector<double>& aboveMin = m_aboveMin[size_t(f)];
            aboveMin.assign(edges.size(), HUGE_VAL);
            double dMin = HUGE_VAL;
            // A suffix minimum from the top: aboveMin[b] is the least value in bins b+1 up to
            // edges.size(); with two edges, aboveMin[1] = binMin[2] and aboveMin[0] =
            // min(binMin[1], binMin[2]).
            for (size_t b = edges.size(); b-- > 0;) {
                dMin = std::min(dMin, binMin[b + 1]);
                aboveMin[b] = dMin;
            }
        }
    });
}

StumpChoice FindBestStump(const CBinnedPool& pool, const std::vector<double>& weights,
                          const std::vector<uint8_t>& labels, const std::function<bool(int)>& allowed, int nThreads)
{
    double dTotalPos = 0, dTotalNeg = 0;
    for (size_t i = 0; i < weights.size(); ++i)
        (labels[i] ? dTotalPos : dTotalNeg) += weights[i];
    // One best stump per thread, merged after the join; a stump is recorded only if it beats the
    // default error of 1.0.
    std::vector<StumpChoice> best(size_t(std::max(1, nThreads)));
    const int nSamples = pool.Samples();
    // Signed weights: positives add, negatives subtract, so one histogram
    // per feature holds both.
    std::vector<double> signedWeights(weights.size());
    for (size_t i = 0; i < weights.size(); ++i)
        signedWeights[i] = labels[i] ? weights[i] : -weights[i];
    RunParallel(nThreads, [&](int t) {
        double adPos[256], adNeg[256];
        StumpChoice& mine = best[size_t(t)];
        for (int f = t; f < pool.Features(); f += nThreads) {
            if (!allowed(f))
                continue;
            std::fill(std::begin(adPos), std::end(adPos), 0.0);
            std::fill(std::begin(adNeg), std::end(adNeg), 0.0);
            const uint8_t* pBins = pool.Bins(f);
            for (int i = 0; i < nSamples; ++i) {
                const double w = signedWeights[size_t(i)];
                // A zero weight falls to the negative side and adds nothing.
                if (w > 0)
                    adPos[pBins[i]] += w;
                else
                    adNeg[pBins[i]] -= w;
            }
            const int nEdges = int(pool.Edges(f).size());
            double dPos = 0, dNeg = 0;
            // Only splits up to the last edge are tried, so the top bin is always on the upper
            // side.
            for (int b = 0; b < nEdges; ++b) {
                dPos += adPos[b];
                dNeg += adNeg[b];
                // Polarity 1 errs on positives above the split and on negatives below it: totals
                // 0.6 and 0.4 with dPos 0.5 and dNeg 0.1 give 0.1 + 0.1 = 0.2 below and 0.5 + 0.3
                // = 0.8 above.
                const double dErrorBelow = (dTotalPos - dPos) + dNeg;   // votes on bins <= b
                const double dErrorAbove = dPos + (dTotalNeg - dNeg);   // votes on bins > b
                // Strict comparisons keep the first of equal errors: the lowest feature in this
                // thread's order, then the lowest split, then polarity 1.
                if (dErrorBelow < mine.dError)
                    mine = StumpChoice{f, b, 1, dErrorBelow};
                if (dErrorAbove < mine.dError)
                    mine = StumpChoice{f, b, 0, dErrorAbove};
            }
        }
    });
    // Across threads a tie goes to the lower feature, so the choice matches what a single thread
    // would find, whatever nThreads is.
    StumpChoice choice;
    for (const StumpChoice& candidate : best)
        if (candidate.nFeature >= 0 &&
            (candidate.dError < choice.dError ||
             (candidate.dError == choice.dError && candidate.nFeature < choice.nFeature)))
            choice = candidate;
    return choice;
}

double ReweightAfterStump(const CBinnedPool& pool, const StumpChoice& stump, std::vector<double>& weights,
                          const std::vector<uint8_t>& labels)
{
    double dError = 0, dTotal = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        dTotal += weights[i];
        if (StumpVotes(pool, stump, int(i)) != bool(labels[i]))
            dError += weights[i];
    }
    // Clamping keeps beta finite and nonzero when a stump is perfect or always wrong; e = 0.2
    // gives beta 0.25, multiplies the right samples' weights by 0.25, and returns a vote weight of
    // ln 4.
    const double e = std::clamp(dError / dTotal, 1e-9, 1.0 - 1e-9);
    const double dBeta = e / (1.0 - e);
    double dSum = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (StumpVotes(pool, stump, int(i)) == bool(labels[i]))
            weights[i] *= dBeta;
        dSum += weights[i];
    }
    // Normalised so the weights sum to one for the next round.
    for (double& w : weights)
        w /= dSum;
    return std::log(1.0 / dBeta);
}

void ReweightAfterVotes(const std::vector<uint8_t>& votes, std::vector<double>& weights,
                        const std::vector<uint8_t>& labels)
{
    // Unlike ReweightAfterStump, the error is not divided by the total, so the weights must
    // already sum to one.
    double dError = 0;
    for (size_t i = 0; i < weights.size(); ++i)
        if (votes[i] != labels[i])
            dError += weights[i];
    const double e = std::clamp(dError, 1e-9, 1 - 1e-9), dBeta = e / (1 - e);
    double dSum = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (votes[i] == labels[i])
            weights[i] *= dBeta;
        dSum += weights[i];
    }
    for (double& w : weights)
        w /= dSum;
}
