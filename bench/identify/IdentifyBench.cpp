// Timings of the fingerprint SDK: extraction of a 500 x 500 image and of an
// FVC image, one verification, and a search among 2560 templates.
#include <benchmark/benchmark.h>

#include <array>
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
    for (auto _ : state) benchmark::DoNotOptimize(nScore = MNT_Verify(probe->data(), gallery->data()));
    state.counters["score"] = nScore;
}
void BM_VerifyGenuine(benchmark::State& state) { VerifyPair(state, 103); }
void BM_VerifyImpostor(benchmark::State& state) { VerifyPair(state, 107); }

// 2560 templates made of both sample sets without the probe's finger, so the
// search has to go through every survivor of the prefilter; with the
// argument 1 the probe's own finger sits near the end.
void BM_Search2560(benchmark::State& state)
{
    std::vector<Record> pool;
    for (const std::string set : { "fvc2002_DB1_B", "fvc2002_DB2_B" })
        for (int f = 101; f <= 110; ++f)
            for (int i = 1; i <= 8; ++i) {
                if (f == 104 && set == "fvc2002_DB1_B") continue;
                if (auto r = Extract(Fvc(set.c_str(), f, i))) pool.push_back(*r);
            }
    const auto probe = Extract(Fvc("fvc2002_DB1_B", 104, 1));
    const auto mate = Extract(Fvc("fvc2002_DB1_B", 104, 3));
    if (pool.empty() || !probe || !mate) {
        state.SkipWithError("no images");
        return;
    }
    std::vector<Record> gallery;
    for (size_t i = 0; gallery.size() < 2560; ++i) gallery.push_back(pool[i % pool.size()]);
    if (state.range(0) == 1) gallery[2400] = *mate;
    std::vector<const unsigned char*> pointers;
    for (const Record& r : gallery) pointers.push_back(r.data());
    int nFound = 0;
    for (auto _ : state) benchmark::DoNotOptimize(nFound = MNT_Search(pointers.data(), int(pointers.size()), probe->data()));
    state.counters["found"] = nFound;
}

}  // namespace

BENCHMARK(BM_Extract500x500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFvcDb1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFvcDb2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyGenuine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyImpostor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search2560)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
