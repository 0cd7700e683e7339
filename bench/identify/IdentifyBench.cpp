// Timings of the fingerprint SDK: extraction of a 500 x 500 image and of an
// FVC image, one verification, and a search among 2560 templates.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

}  // namespace

BENCHMARK(BM_Extract500x500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFvcDb1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFvcDb2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyGenuine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyImpostor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search2560)->ArgNames({ "probe", "mate" })->Args({ 0, 0 })->Args({ 0, 1 })->Args({ 1, 0 })->Args({ 1, 1 })->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
