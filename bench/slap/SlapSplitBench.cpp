// Timing of the quick segmentation on one real slap (about 1600 x 1000 at
// 500 dpi), with and without cutting the finger images, and of the full one;
// and of the quick one on a slap of four touching fingers composed from the
// FVC prints, where it has to cut them apart.
#include <benchmark/benchmark.h>

#include "CardSlaps.h"
#include "SlapSplit.h"
#include "TouchingSlaps.h"

namespace {

// Road is any function with SlapSplitQuick's signature, fixed at compile time. The slap is loaded
// once, outside the timed loop. Height comes before width, four fingers are asked and type 0 is
// given.
template <auto Road>
void RunOnCardSlap(benchmark::State& state, int nDpi)
{
    const std::optional<CardSlap> slap = LoadCardImage("fp-14");
    if (!slap) {
        state.SkipWithError("the ten-print card is not in the data folder");
        return;
    }
    for (auto _ : state) {
        SlapSplitResultType* pResult = nullptr;
        const int nCode = Road(nDpi, nDpi, slap->pixels.data(), slap->nHeight, slap->nWidth, 4, 0, &pResult);
        benchmark::DoNotOptimize(nCode);
        // Freeing each result inside the loop includes that cost in the timing and keeps results
        // from building up over iterations.
        DestroySlapSplitResult1(&pResult);
    }
    state.SetLabel(std::to_string(slap->nWidth) + "x" + std::to_string(slap->nHeight));
}

void BM_SlapSplitQuick500(benchmark::State& state) { RunOnCardSlap<SlapSplitQuick>(state, 500); }
// The same 500 dpi pixels, declared as 250 dpi.
void BM_SlapSplitQuick250(benchmark::State& state) { RunOnCardSlap<SlapSplitQuick>(state, 250); }
void BM_SlapSplitQuickNew500(benchmark::State& state) { RunOnCardSlap<SlapSplitQuickNew>(state, 500); }
void BM_SeparateImages500(benchmark::State& state) { RunOnCardSlap<SeparateImages>(state, 500); }

void BM_SlapSplitCent2(benchmark::State& state)
{
    const std::optional<CardSlap> slap = LoadCardImage("fp-14");
    if (!slap) {
        state.SkipWithError("the ten-print card is not in the data folder");
        return;
    }
    // Reused by every iteration.
    FingerInfo fingers[4];
    char szStatus[16];
    for (auto _ : state)
        benchmark::DoNotOptimize(SlapSplitCent2(slap->pixels.data(), slap->nHeight, slap->nWidth, 0, 0, 0, 0, 0, 0,
                                                1, fingers, szStatus));
}

// Four touching fingers (their sides meet), the hand turned by 20 degrees.
void BM_SlapSplitQuickTouching(benchmark::State& state)
{
    // The resolution comes from the Arg values registered below.
    const int nDpi = int(state.range(0));
    std::vector<SourcePrint> prints;
    for (int n = 1; n <= 4; ++n) {
        // The first impressions of fingers 1 to 4. Any missing one skips the benchmark.
        std::optional<SourcePrint> print = LoadFvcPrint("fvc2002_DB1_B", n, 1);
        if (!print) {
            state.SkipWithError("the FVC prints are not in the data folder");
            return;
        }
        prints.push_back(std::move(*print));
    }
    const std::vector<const SourcePrint*> laid = {&prints[0], &prints[1], &prints[2], &prints[3]};
    // The slap is composed once, outside the timing, with a gap of 0.0 and a turn of 20 degrees.
    const ComposedSlap slap = ComposeSlap(laid, 0.0, 20.0, nDpi);
    int nFingers = 0;
    for (auto _ : state) {
        SlapSplitResultType* pResult = nullptr;
        const int nCode =
            SlapSplitQuick(nDpi, nDpi, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, SLAP_TYPE_RIGHT_FOUR, &pResult);
        benchmark::DoNotOptimize(nCode);
        // Kept from the last iteration only for the label.
        nFingers = pResult != nullptr ? pResult->nFingerCount : 0;
        DestroySlapSplitResult1(&pResult);
    }
    state.SetLabel(std::to_string(slap.nWidth) + "x" + std::to_string(slap.nHeight) + ", " +
                   std::to_string(nFingers) + " fingers");
}

}  // namespace

// Runs once at 500 dpi and once at 250 dpi.
BENCHMARK(BM_SlapSplitQuickTouching)->Arg(500)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlapSplitQuick500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlapSplitQuick250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlapSplitQuickNew500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateImages500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlapSplitCent2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
