// Timings of the fingerprint SDK: extraction of a 500 x 500 image and of an
// FVC image, one verification, verification and search by minutiae count,
// and a search among 2560 templates. The figures, before and after the
// matcher's work was indexed, are in README.md beside this file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "GreyImage.h"
#include "Identify.h"

namespace {

using Record = std::array<unsigned char, MNT_TEMPLATE_SIZE>;

const std::filesystem::path DATA = std::filesystem::path(TVR_DATA_DIR) / "fingerprints";

// A rolled print of the ten-print card as the reference decoder wrote it
// (about 800 x 750 at 500 ppi), and 500 x 500 cuts of it.
struct RolledPrint {
    std::vector<unsigned char> pixels;
    int nWidth = 0;
    int nHeight = 0;
};

std::optional<RolledPrint> LoadRolledPrint(int nPrint)
{
    const auto folder = DATA / "nist_a025_tenprint_wsq";
    const std::string name = "fp-" + std::to_string(nPrint) + ".nbis-dwsq";
    RolledPrint print;
    std::ifstream header(folder / (name + ".ncm"));
    for (std::string key; header >> key;) {
        if (key == "PIX_WIDTH") header >> print.nWidth;
        else if (key == "PIX_HEIGHT") header >> print.nHeight;
    }
    std::ifstream in(folder / (name + ".raw"), std::ios::binary);
    print.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (print.nWidth < 500 || print.nHeight < 500 || print.pixels.size() != size_t(print.nWidth) * size_t(print.nHeight))
        return std::nullopt;
    return print;
}

GreyImage Cut500(const RolledPrint& print, int nTop, int nLeft)
{
    GreyImage image;
    image.nWidth = 500;
    image.nHeight = 500;
    image.pixels.resize(500 * 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            image.pixels[size_t(y * 500 + x)] = print.pixels[size_t(y + nTop) * size_t(print.nWidth) + size_t(x + nLeft)];
    return image;
}

// The middle 500 x 500 pixels of the first rolled print.
std::optional<GreyImage> RolledPrint500()
{
    const auto print = LoadRolledPrint(1);
    if (!print) return std::nullopt;
    return Cut500(*print, 126, 152);
}

std::optional<GreyImage> Fvc(const char* pszSet, int nFinger, int nImpression)
{
    return LoadGreyImage(DATA / pszSet / (std::to_string(nFinger) + "_" + std::to_string(nImpression) + ".tif"));
}

std::optional<Record> Extract(const std::optional<GreyImage>& image)
{
    if (!image) return std::nullopt;
    Record record{};
    MntImageInfo info{};
    if (MNT_GetCharacter(image->pixels.data(), image->nWidth, image->nHeight, record.data(), int(record.size()), &info) != 1)
        return std::nullopt;
    return record;
}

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

int Count(const Record& r) { return r[1020] | (r[1021] << 8); }

// The record's minutiae turned by nTurn steps (of 504) about (nRow0, nCol0)
// and shifted; directions turn with them.
Record MoveRecord(Record r, int nTurn, int dRow, int dCol, int nRow0 = 250, int nCol0 = 250)
{
    const double a = 2.0 * std::numbers::pi * nTurn / 504.0;
    for (int k = 0; k < Count(r); ++k) {
        const size_t at = 8 + 8 * size_t(k);
        const double row = int16_t(r[at] | (r[at + 1] << 8)) - nRow0;
        const double col = int16_t(r[at + 2] | (r[at + 3] << 8)) - nCol0;
        const int nRow = int(std::lround(col * std::sin(a) + row * std::cos(a))) + nRow0 + dRow;
        const int nCol = int(std::lround(col * std::cos(a) - row * std::sin(a))) + nCol0 + dCol;
        const int nDir = ((r[at + 4] | (r[at + 5] << 8)) + nTurn + 504) % 504;
        for (const auto& [off, v] : { std::pair{ 0, nRow }, std::pair{ 2, nCol }, std::pair{ 4, nDir } }) {
            r[at + size_t(off)] = uint8_t(v);
            r[at + size_t(off) + 1] = uint8_t(v >> 8);
        }
    }
    return r;
}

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

// The record cut to its n minutiae nearest the centroid, in record order.
Record CutRecord(const Record& r, int n)
{
    const int nCount = Count(r);
    auto field = [&](int k, int off) { return int(int16_t(r[8 + 8 * size_t(k) + size_t(off)] | (r[9 + 8 * size_t(k) + size_t(off)] << 8))); };
    double row0 = 0;
    double col0 = 0;
    for (int k = 0; k < nCount; ++k) {
        row0 += field(k, 0);
        col0 += field(k, 2);
    }
    row0 /= std::max(nCount, 1);
    col0 /= std::max(nCount, 1);
    std::vector<int> order(static_cast<size_t>(nCount));
    for (int k = 0; k < nCount; ++k) order[size_t(k)] = k;
    auto distance = [&](int k) { return std::hypot(field(k, 0) - row0, field(k, 2) - col0); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance(a) < distance(b); });
    order.resize(size_t(std::min(n, nCount)));
    std::sort(order.begin(), order.end());
    Record out{};
    std::copy_n(r.begin(), 8, out.begin());
    for (size_t k = 0; k < order.size(); ++k)
        std::copy_n(r.begin() + 8 + 8 * order[k], 8, out.begin() + 8 + 8 * std::ptrdiff_t(k));
    out[1020] = uint8_t(order.size());
    out[1021] = 0;
    return out;
}

// The templates the by-count benchmarks draw on, extracted once: the prints
// of both FVC sets, and 500 x 500 cuts of the ten-print card's rolled prints
// (the FVC prints seldom reach 60 minutiae).
struct TemplateSource {
    std::vector<Record> fvc;
    std::vector<Record> rolled;
};
const TemplateSource& Templates()
{
    static const TemplateSource s_source = [] {
        TemplateSource source;
        for (const std::string set : { "fvc2002_DB1_B", "fvc2002_DB2_B" })
            for (int f = 101; f <= 110; ++f)
                for (int i = 1; i <= 8; ++i)
                    if (auto r = Extract(Fvc(set.c_str(), f, i))) source.fvc.push_back(*r);
        for (int f = 1; f <= 10; ++f) {
            const auto print = LoadRolledPrint(f);
            if (!print) continue;
            const int nBottom = print->nHeight - 500;
            const int nRight = print->nWidth - 500;
            for (const auto& [nTop, nLeft] : { std::pair{ 0, 0 }, std::pair{ nBottom, nRight }, std::pair{ nBottom / 2, nRight / 2 } })
                if (auto r = Extract(Cut500(*print, nTop, nLeft))) source.rolled.push_back(*r);
        }
        return source;
    }();
    return s_source;
}

// Every ordered pair of templates with at least n minutiae, each cut to n.
void BM_VerifyByCount(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<Record> cut;
    for (const auto* pSet : { &Templates().fvc, &Templates().rolled })
        for (const Record& r : *pSet)
            if (Count(r) >= n) cut.push_back(CutRecord(r, n));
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
    const auto& fvc = Templates().fvc;
    std::vector<Record> probes;
    for (const Record& r : Templates().rolled)
        if (Count(r) >= n) probes.push_back(CutRecord(r, n));
    if (fvc.empty() || probes.empty()) {
        state.SkipWithError("no templates");
        return;
    }
    std::vector<Record> gallery;
    for (size_t i = 0; gallery.size() < 2560; ++i)
        gallery.push_back(MoveRecord(fvc[i % fvc.size()], int(i / fvc.size() % 13) - 6, int(i % 7) - 3, int(i / 7 % 5) - 2));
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
