// Time per frame of MrzScan's read and per image of MrzCore's, through the
// exports with the model files beside the program.
#include <benchmark/benchmark.h>

#include <vector>

#include "MrzCore.h"
#include "MrzScan.h"
#include "TestFrames.h"

namespace {

void BM_MrzScanPerFrame(benchmark::State& state)
{
    // The exports need a successful init; otherwise the benchmark is skipped and TavrinMrzExit is
    // not called.
    if (TavrinMrzInit() != 0) {
        state.SkipWithError("EIGEN.DAT is not beside the program");
        return;
    }
    const SwipeCase swipeCase = MakeSwipeCase(Degradation::Moderate, 0);
    // The frames are copied into buffers of their own so that non-const pointers can be passed
    // without casting away const.
    std::vector<std::vector<unsigned char>> frames;
    for (const GreyPicture& frame : swipeCase.frames) frames.push_back(frame.pixels);
    std::vector<unsigned char*> pointers;
    for (auto& frame : frames) pointers.push_back(frame.data());
    // 44 characters per line plus a terminating zero.
    char szLine2[45], szLine1[45];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TavrinReadMRZFunction(pointers.data(), int(pointers.size()), 520, 280, szLine2, szLine1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pointers.size()));
    // The frame count as a rate, inverted, gives seconds per frame. Base 1000 prints it with a
    // metric prefix, e.g. 0.002 appears as 2m.
    state.counters["ms_per_frame"] = benchmark::Counter(double(state.iterations()) * double(pointers.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
    TavrinMrzExit();
}
BENCHMARK(BM_MrzScanPerFrame)->Unit(benchmark::kMillisecond);

void BM_MrzCorePerImage(benchmark::State& state)
{
    // Case 0 at the moderate level, the same image on every run.
    PageCase pageCase = MakePageCase(Degradation::Moderate, 0);
    char szResult[89];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Passport_MRZ(pageCase.page.pixels.data(), pageCase.page.nWidth, pageCase.page.nHeight, szResult));
    }
}
BENCHMARK(BM_MrzCorePerImage)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
