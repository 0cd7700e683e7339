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

// The middle 500 x 500 pixels of a rolled print of the ten-print card
// (804 x 752 at 500 ppi, as the reference decoder wrote it).
std::optional<GreyImage> RolledPrint500()
{
    std::ifstream in(DATA / "nist_a025_tenprint_wsq" / "fp-1.nbis-dwsq.raw", std::ios::binary);
    std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int W = 804;
    const int H = 752;
    if (raw.size() != size_t(W * H)) return std::nullopt;
    GreyImage image;
    image.nWidth = 500;
    image.nHeight = 500;
    image.pixels.resize(500 * 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) image.pixels[size_t(y * 500 + x)] = raw[size_t((y + 126) * W + x + 152)];
    return image;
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
    for (size_t i = 0; gallery.size() < 2560; ++i) {
        Record r = pool[i % pool.size()];
        const int nCount = r[1020] | (r[1021] << 8);
        const int dRow = int(i % 7) - 3;
        const int dCol = int(i / 7 % 5) - 2;
        for (int k = 0; k < nCount; ++k) {
            const size_t at = 8 + 8 * size_t(k);
            const int row = int16_t(r[at] | (r[at + 1] << 8)) + dRow;
            const int col = int16_t(r[at + 2] | (r[at + 3] << 8)) + dCol;
            r[at] = uint8_t(row);
            r[at + 1] = uint8_t(row >> 8);
            r[at + 2] = uint8_t(col);
            r[at + 3] = uint8_t(col >> 8);
        }
        gallery.push_back(r);
    }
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
            const auto folder = DATA / "nist_a025_tenprint_wsq";
            std::ifstream in(folder / ("fp-" + std::to_string(f) + ".nbis-dwsq.raw"), std::ios::binary);
            const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ifstream header(folder / ("fp-" + std::to_string(f) + ".nbis-dwsq.ncm"));
            int W = 0;
            int H = 0;
            for (std::string key; header >> key;) {
                if (key == "PIX_WIDTH") header >> W;
                else if (key == "PIX_HEIGHT") header >> H;
            }
            if (W < 500 || H < 500 || raw.size() != size_t(W) * size_t(H)) continue;
            for (const auto& [y0, x0] : { std::pair{ 0, 0 }, std::pair{ H - 500, W - 500 }, std::pair{ (H - 500) / 2, (W - 500) / 2 } }) {
                GreyImage image;
                image.nWidth = 500;
                image.nHeight = 500;
                image.pixels.resize(500 * 500);
                for (int y = 0; y < 500; ++y)
                    for (int x = 0; x < 500; ++x)
                        image.pixels[size_t(y * 500 + x)] = raw[size_t(y + y0) * size_t(W) + size_t(x + x0)];
                if (auto r = Extract(image)) source.rolled.push_back(*r);
            }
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
    for (auto _ : state) {
        nFound = std::max(nFound, MNT_Search(pointers.data(), int(pointers.size()), probes[next].data()));
        next = (next + 1) % probes.size();
    }
    state.counters["probes"] = double(probes.size());
    state.counters["found"] = nFound;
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
