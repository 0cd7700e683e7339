// Timings of the fingerprint SDK: extraction of a 500 x 500 image and of an
// FVC image, one verification, verification and search by minutiae count,
// and a search among 2560 templates. The figures, before and after the
// matcher's work was indexed, are in README.md beside this file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "PrintTemplates.h"

namespace {

using namespace bench;

void ExtractImage(benchmark::State& state, const std::optional<GreyImage>& image)
{
    if (!image) {
        state.SkipWithError("no image");
        return;
    }
    Record record{};
    MntImageInfo info{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MNT_GetCharacter(image->pixels.data(), image->nWidth, image->nHeight, record.data(), int(record.size()), &info));
    }
    state.counters["minutiae"] = record[1020] | (record[1021] << 8);
}

void BM_Extract500x500(benchmark::State& state) { ExtractImage(state, RolledPrint500()); }
void BM_ExtractFvcDb1(benchmark::State& state) { ExtractImage(state, Fvc("fvc2002_DB1_B", 101, 1)); }
void BM_ExtractFvcDb2(benchmark::State& state) { ExtractImage(state, Fvc("fvc2002_DB2_B", 101, 1)); }

void VerifyPair(benchmark::State& state, int nOtherFinger)
{
    const auto probe = Extract(Fvc("fvc2002_DB1_B", 103, 2));
    const auto gallery = Extract(Fvc("fvc2002_DB1_B", nOtherFinger, 1));
    if (!probe || !gallery) {
        state.SkipWithError("no images");
        return;
    }
    int nScore = 0;
    for (auto _ : state) {
        nScore = MNT_Verify(probe->data(), gallery->data());
        benchmark::DoNotOptimize(nScore);
    }
    state.counters["score"] = nScore;
}
void BM_VerifyGenuine(benchmark::State& state) { VerifyPair(state, 103); }
void BM_VerifyImpostor(benchmark::State& state) { VerifyPair(state, 107); }

// 2560 templates made of both sample sets without the probe's finger, each
// copy shifted by a few pixels so that no two are alike; the search has to
// go through every survivor of the prefilter unless the probe's mate (the
// argument mate = 1) sits near the end. The probes: a print with few
// minutiae (101_2) and one with many (104_1).
void BM_Search2560(benchmark::State& state)
{
    const int nProbeFinger = state.range(0) == 0 ? 101 : 104;
    const int nProbeImpression = state.range(0) == 0 ? 2 : 1;
    std::vector<Record> pool;
    for (const std::string set : { "fvc2002_DB1_B", "fvc2002_DB2_B" })
        for (int f = 101; f <= 110; ++f)
            for (int i = 1; i <= 8; ++i) {
                if (f == nProbeFinger && set == "fvc2002_DB1_B") continue;
                if (auto r = Extract(Fvc(set.c_str(), f, i))) pool.push_back(*r);
            }
    const auto probe = Extract(Fvc("fvc2002_DB1_B", nProbeFinger, nProbeImpression));
    const auto mate = Extract(Fvc("fvc2002_DB1_B", nProbeFinger, 3));
    if (pool.empty() || !probe || !mate) {
        state.SkipWithError("no images");
        return;
    }
    std::vector<Record> gallery;
    for (size_t i = 0; gallery.size() < 2560; ++i)
        gallery.push_back(MoveRecord(pool[i % pool.size()], 0, int(i % 7) - 3, int(i / 7 % 5) - 2));
    if (state.range(1) == 1) gallery[2400] = *mate;
    std::vector<const unsigned char*> pointers;
    for (const Record& r : gallery) pointers.push_back(r.data());
    int nFound = 0;
    for (auto _ : state) {
        nFound = MNT_Search(pointers.data(), int(pointers.size()), probe->data());
        benchmark::DoNotOptimize(nFound);
    }
    state.counters["found"] = nFound;
    state.counters["probeMinutiae"] = (*probe)[1020] | ((*probe)[1021] << 8);
}

// Every ordered pair of templates with at least n minutiae, each cut to n.
void BM_VerifyByCount(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<Record> cut = TemplatesByCount(Templates(), n);
    if (cut.size() < 2) {
        state.SkipWithError("too few templates");
        return;
    }
    std::vector<std::pair<const Record*, const Record*>> pairs;
    for (const Record& a : cut)
        for (const Record& b : cut)
            if (&a != &b) pairs.emplace_back(&a, &b);
    std::vector<double> times;
    times.reserve(pairs.size());
    size_t next = 0;
    for (auto _ : state) {
        const auto& [pProbe, pGallery] = pairs[next];
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MNT_Verify(pProbe->data(), pGallery->data()));
        const auto t1 = std::chrono::steady_clock::now();
        if (times.size() < pairs.size()) times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        next = (next + 1) % pairs.size();
    }
    std::sort(times.begin(), times.end());
    state.counters["templates"] = double(cut.size());
    state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
}

// 2560 templates: the FVC prints, turned by up to 6 steps either way and
// shifted by a few pixels; the probe, a rolled print's cut of n minutiae,
// has no mate among them.
void BM_SearchByCount(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<Record> probes = SearchProbes(Templates(), n);
    const std::vector<Record> gallery = SearchGallery(Templates());
    if (gallery.empty() || probes.empty()) {
        state.SkipWithError("no templates");
        return;
    }
    std::vector<const unsigned char*> pointers;
    for (const Record& r : gallery) pointers.push_back(r.data());
    size_t next = 0;
    int nFound = -1;  // the highest index found for any probe
    std::vector<std::vector<double>> times(probes.size());
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        nFound = std::max(nFound, MNT_Search(pointers.data(), int(pointers.size()), probes[next].data()));
        times[next].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        next = (next + 1) % probes.size();
    }
    // The goal holds for every probe, so the slowest probe's median is
    // shown beside the mean over all of them.
    double slowest = 0;
    for (auto& t : times) {
        if (t.empty()) continue;
        std::sort(t.begin(), t.end());
        slowest = std::max(slowest, t[t.size() / 2]);
    }
    state.counters["probes"] = double(probes.size());
    state.counters["found"] = nFound;
    state.counters["slowest_probe_ms"] = slowest;
}

}  // namespace

BENCHMARK(BM_Extract500x500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFvcDb1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFvcDb2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyGenuine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyImpostor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search2560)->ArgNames({ "probe", "mate" })->Args({ 0, 0 })->Args({ 0, 1 })->Args({ 1, 0 })->Args({ 1, 1 })->Unit(benchmark::kMillisecond);

BENCHMARK(BM_VerifyByCount)->ArgName("minutiae")->DenseRange(20, 70, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchByCount)->ArgName("minutiae")->DenseRange(20, 70, 10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
