// Accuracy run of the fingerprint SDK on the FVC2002 sample sets: every image
// extracted, the genuine pairs (every impression against every later one of
// the same finger) and the impostor pairs within one set (the FVC pairs of
// first impressions, and all impressions of different fingers), with error
// rates and timings.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GreyImage.h"
#include "Identify.h"

namespace {

// Files are named 101 to 110 by finger and _1 to _8 by impression. Sample f, i sits at index f * 8
// + i.
constexpr int FINGERS = 10;
constexpr int IMPRESSIONS = 8;

// A sample that is missing or fails extraction keeps its zeroed record, which is still verified
// and hashed below.
struct Sample {
    bool bLoaded = false;
    bool bExtracted = false;
    unsigned char record[MNT_TEMPLATE_SIZE] = {};
    int nMinutiae = 0;
    int nQuality = 0;
};

// The share of scores at or above the threshold when bAtOrAbove is true, and below it otherwise.
// For example, {100, 300, 500} at 300 gives 2/3 and 1/3. An empty list gives 0.
double Rate(const std::vector<int>& scores, int nThreshold, bool bAtOrAbove)
{
    if (scores.empty()) return 0.0;
    size_t n = 0;
    for (int s : scores)
        if ((s >= nThreshold) == bAtOrAbove) ++n;
    return double(n) / double(scores.size());
}

struct ErrorRates {
    double eer = 0.0;
    int nEerThreshold = 0;
    double fnmrAt1 = 0.0;
    double fnmrAt01 = 0.0;
    double fnmrAtSdk = 0.0;
    double fmrAtSdk = 0.0;
};

// Tries every observed score as a threshold, plus the two ends 0 and 2^30, in ascending order, so
// FMR never rises and FNMR never falls along the way.
ErrorRates Measure(const std::vector<int>& genuine, const std::vector<int>& impostor)
{
    std::vector<int> thresholds(genuine);
    thresholds.insert(thresholds.end(), impostor.begin(), impostor.end());
    thresholds.push_back(0);
    thresholds.push_back(1 << 30);
    std::sort(thresholds.begin(), thresholds.end());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    ErrorRates rates;
    // The rates lie within 0 to 1, so a start of 2 means the first threshold always sets the EER.
    // The strict < keeps the lowest threshold among equal gaps.
    double nBestGap = 2.0;
    // Stays at 1 if no threshold reaches the target FMR.
    rates.fnmrAt1 = rates.fnmrAt01 = 1.0;
    bool bHave1 = false;
    bool bHave01 = false;
    for (int t : thresholds) {
        const double fmr = Rate(impostor, t, true);
        const double fnmr = Rate(genuine, t, false);
        if (std::abs(fmr - fnmr) < nBestGap) {
            nBestGap = std::abs(fmr - fnmr);
            rates.eer = (fmr + fnmr) / 2.0;
            rates.nEerThreshold = t;
        }
        // The first threshold to reach FMR 1 % is the lowest one, so it gives the smallest FNMR at
        // that FMR.
        if (!bHave1 && fmr <= 0.01) {
            rates.fnmrAt1 = fnmr;
            bHave1 = true;
        }
        if (!bHave01 && fmr <= 0.001) {
            rates.fnmrAt01 = fnmr;
            bHave01 = true;
        }
    }
    // Uses the same at-or-above rule as the search.
    rates.fnmrAtSdk = Rate(genuine, MNT_MATCH_THRESHOLD, false);
    rates.fmrAtSdk = Rate(impostor, MNT_MATCH_THRESHOLD, true);
    return rates;
}

void PrintDistribution(const char* pszName, std::vector<int> scores)
{
    if (scores.empty()) return;
    std::sort(scores.begin(), scores.end());
    // The percentile index is floor(f * n), capped at the last score. For example, n 45 at 0.9
    // gives index 40.
    auto at = [&](double f) { return scores[std::min(scores.size() - 1, size_t(f * double(scores.size())))]; };
    double nMean = 0.0;
    for (int s : scores) nMean += s;
    nMean /= double(scores.size());
    std::printf("  %-18s n=%5zu  min %5d  p10 %5d  p50 %5d  p90 %5d  max %5d  mean %7.1f\n", pszName, scores.size(),
                scores.front(), at(0.10), at(0.50), at(0.90), scores.back(), nMean);
    // Coarse histogram of the fixed early results and the score bands.
    const int edges[] = { 0, 1, 101, 181, 201, 600, 900, 1200, 1600, 2400, 1 << 30 };
    std::printf("  %-18s", "");
    // Bins are half-open and the last one is open-ended. Negative scores fall in no bin.
    for (size_t i = 0; i + 1 < std::size(edges); ++i) {
        size_t n = 0;
        for (int s : scores)
            if (s >= edges[i] && s < edges[i + 1]) ++n;
        if (edges[i + 1] == (1 << 30))
            std::printf(" [%d+):%zu", edges[i], n);
        else
            std::printf(" [%d,%d):%zu", edges[i], edges[i + 1], n);
    }
    std::printf("\n");
}

void RunSet(const std::filesystem::path& folder)
{
    std::vector<Sample> samples(FINGERS * IMPRESSIONS);
    double nExtractMs = 0.0;
    int nExtracted = 0;
    int nFailed = 0;
    int nEmpty = 0;
    int nWidth = 0;
    int nHeight = 0;
    long nMinutiaeSum = 0;
    for (int f = 0; f < FINGERS; ++f) {
        for (int i = 0; i < IMPRESSIONS; ++i) {
            Sample& s = samples[size_t(f * IMPRESSIONS + i)];
            // For example, f 0 and i 0 give 101_1.tif.
            const auto path = folder / (std::to_string(101 + f) + "_" + std::to_string(i + 1) + ".tif");
            auto image = LoadGreyImage(path);
            // A missing file is neither counted nor timed, and its sample stays unextracted.
            if (!image) continue;
            s.bLoaded = true;
            // The size printed is that of the last image loaded.
            nWidth = image->nWidth;
            nHeight = image->nHeight;
            MntImageInfo info{};
            const auto t0 = std::chrono::steady_clock::now();
            const int n = MNT_GetCharacter(image->pixels.data(), image->nWidth, image->nHeight, s.record,
                                           MNT_TEMPLATE_SIZE, &info);
            const auto t1 = std::chrono::steady_clock::now();
            nExtractMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            ++nExtracted;
            // Only a return of 1 counts as a success.
            if (n != 1) {
                ++nFailed;
                continue;
            }
            s.bExtracted = true;
            // The minutiae count is read as two bytes, low byte first, at 1020 and 1021. For
            // example, 42 and 0 give 42.
            s.nMinutiae = s.record[1020] | (s.record[1021] << 8);
            // Failed samples keep a quality of 0, yet the mean below divides by all 80 samples.
            s.nQuality = MNT_GetMntQuality(s.record, image->nWidth, image->nHeight, &info);
            nMinutiaeSum += s.nMinutiae;
            if (s.nMinutiae == 0) ++nEmpty;
        }
    }
    // The average minutiae count is over successful extractions only; the time is over every image
    // tried.
    std::printf("%s (%dx%d): %d images, %d failed to extract, %d without minutiae, %.1f minutiae on average, "
                "extraction %.2f ms per image\n",
                folder.filename().c_str(), nWidth, nHeight, nExtracted, nFailed, nEmpty,
                nExtracted > nFailed ? double(nMinutiaeSum) / (nExtracted - nFailed) : 0.0,
                nExtracted > 0 ? nExtractMs / nExtracted : 0.0);
    int nQualitySum = 0;
    for (const Sample& s : samples) nQualitySum += s.nQuality;
    std::printf("  mean template quality %.1f\n", double(nQualitySum) / double(samples.size()));

    std::vector<int> genuine;
    std::vector<int> impostorFvc;
    std::vector<int> impostorAll;
    double nMatchUs = 0.0;
    long nMatches = 0;
    // Times each call alone and adds it to the per-pair total.
    auto verify = [&](const Sample& probe, const Sample& gallery) {
        const auto t0 = std::chrono::steady_clock::now();
        const int n = MNT_Verify(probe.record, gallery.record);
        const auto t1 = std::chrono::steady_clock::now();
        nMatchUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        ++nMatches;
        return n;
    };
    // 28 pairs per finger (8 · 7 / 2), 280 in all. The later impression is always the probe.
    for (int f = 0; f < FINGERS; ++f)
        for (int i = 0; i < IMPRESSIONS; ++i)
            for (int j = i + 1; j < IMPRESSIONS; ++j)
                genuine.push_back(verify(samples[size_t(f * IMPRESSIONS + j)], samples[size_t(f * IMPRESSIONS + i)]));
    // 45 finger pairs: one pair of first impressions each for the FVC list, and 64 impression
    // pairs each, 2880 in all, for the full list.
    for (int f = 0; f < FINGERS; ++f) {
        for (int g = f + 1; g < FINGERS; ++g) {
            impostorFvc.push_back(verify(samples[size_t(g * IMPRESSIONS)], samples[size_t(f * IMPRESSIONS)]));
            for (int i = 0; i < IMPRESSIONS; ++i)
                for (int j = 0; j < IMPRESSIONS; ++j)
                    impostorAll.push_back(
                        verify(samples[size_t(g * IMPRESSIONS + j)], samples[size_t(f * IMPRESSIONS + i)]));
        }
    }
    // A digest of every template and score shows any change of results.
    uint64_t nDigest = 1469598103934665603ull;
    // Multiply-xor over each value in order, so any changed byte, score or order changes the
    // digest.
    auto mix = [&](unsigned n) { nDigest = (nDigest ^ n) * 1099511628211ull; };
    for (const Sample& s : samples)
        for (unsigned char b : s.record) mix(b);
    // Scores are hashed as unsigned values, after the template bytes.
    for (const auto* pScores : { &genuine, &impostorFvc, &impostorAll })
        for (int n : *pScores) mix(unsigned(n));
    std::printf("  digest of templates and scores %016llx\n", static_cast<unsigned long long>(nDigest));
    PrintDistribution("genuine", genuine);
    PrintDistribution("impostor (FVC)", impostorFvc);
    PrintDistribution("impostor (all)", impostorAll);
    // Both measures share the same genuine scores.
    const ErrorRates fvc = Measure(genuine, impostorFvc);
    const ErrorRates all = Measure(genuine, impostorAll);
    std::printf("  FVC pairs:  EER %.2f %% (threshold %d); FNMR at FMR 1 %%: %.2f %%; at FMR 0.1 %%: %.2f %%\n",
                100 * fvc.eer, fvc.nEerThreshold, 100 * fvc.fnmrAt1, 100 * fvc.fnmrAt01);
    std::printf("  all pairs:  EER %.2f %% (threshold %d); FNMR at FMR 1 %%: %.2f %%; at FMR 0.1 %%: %.2f %%\n",
                100 * all.eer, all.nEerThreshold, 100 * all.fnmrAt1, 100 * all.fnmrAt01);
    // The genuine scores are the same for both lists, so the FNMR is taken from the full measure.
    std::printf("  at the SDK threshold %d: FNMR %.2f %%, FMR %.2f %% (FVC pairs) / %.3f %% (all pairs)\n",
                MNT_MATCH_THRESHOLD, 100 * all.fnmrAtSdk, 100 * fvc.fmrAtSdk, 100 * all.fmrAtSdk);
    // 3205 pairs are always verified, so the average never divides by zero.
    std::printf("  verification %.1f us per pair (%ld pairs)\n\n", nMatchUs / double(nMatches), nMatches);
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path data = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TVR_DATA_DIR);
    data /= "fingerprints";
    if (!std::filesystem::exists(data)) {
        std::fprintf(stderr, "no fingerprint data under %s\n", data.c_str());
        // Unlike the face tool, missing data exits 1 here.
        return 1;
    }
    // Each set is extracted, matched and reported on its own.
    for (const char* pszSet : { "fvc2002_DB1_B", "fvc2002_DB2_B" }) RunSet(data / pszSet);
    return 0;
}
