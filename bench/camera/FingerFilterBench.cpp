// Frames per second of the finger filter's work on one sensor frame:
// reference correction, contrast stretch, resampling to 500 x 500, the
// 250 x 250 preview and the mirrored image; then the per-frame presence
// test the detection callback adds, and the capture's variance test.
// The sensor delivers about 15 frames a second: the filter should manage
// at least twenty times that on one core (under 5 % of it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "FingerStages.h"
#include "ImageMeasure.h"
#if __has_include("GreyImage.h")
#include "GreyImage.h"
#endif

namespace {
struct FingerFrames {
    std::vector<BYTE> reference;
    std::vector<BYTE> frame;
};

// An evenly lit empty window and the same window with a finger on it: a
// print from the shared data when there is one, else synthetic ridges.
FingerFrames MakeFrames()
{
    FingerFrames f{std::vector<BYTE>(FINGER_FRAME_BYTES), std::vector<BYTE>(FINGER_FRAME_BYTES)};
    std::vector<BYTE> print(250000, 255);
#if __has_include("GreyImage.h")
    const auto file = std::filesystem::path(TVR_DATA_DIR) / "fingerprints/fvc2002_DB1_B/101_1.tif";
    if (auto image = LoadGreyImage(file)) {
        for (int y = 0; y < image->nHeight && y < 500; ++y)
            for (int x = 0; x < image->nWidth && x < 500; ++x) print[size_t(y) * 500 + size_t(x)] = image->At(x, y);
    } else
#endif
    {
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 500; ++x)
                print[size_t(y) * 500 + size_t(x)] = BYTE(127 + 127 * std::sin((x + y * 0.3) * 0.6));
    }
    for (int y = 0; y < FINGER_SENSOR_HEIGHT; ++y)
        for (int x = 0; x < FINGER_SENSOR_WIDTH; ++x) {
            const size_t i = size_t(y) * FINGER_SENSOR_WIDTH + size_t(x);
            const double dx = (x - 355.5) / 356, dy = (y - 239.5) / 240;
            const double lit = 220 * (0.98 - 0.06 * (dx * dx + dy * dy));
            const int u = 499 - x * 500 / 712, v = y * 500 / 480;
            f.reference[i] = BYTE(lit);
            f.frame[i] = BYTE(lit * (0.25 + 0.75 * print[size_t(v) * 500 + size_t(u)] / 255.0));
        }
    return f;
}

void BM_FingerFrame(benchmark::State& state)
{
    const FingerFrames f = MakeFrames();
    std::vector<BYTE> frameWork(FINGER_WORK_BYTES), imageWork(FINGER_WORK_BYTES), preview(FINGER_PREVIEW_BYTES);
    for (auto _ : state) {
        RunFingerStages(f.frame, f.reference, frameWork, imageWork, preview);
        benchmark::DoNotOptimize(frameWork.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FingerFrame)->Unit(benchmark::kMillisecond);

void BM_FingerFrameWithDetection(benchmark::State& state)
{
    const FingerFrames f = MakeFrames();
    std::vector<BYTE> frameWork(FINGER_WORK_BYTES), imageWork(FINGER_WORK_BYTES), preview(FINGER_PREVIEW_BYTES);
    int nFound = 0;
    for (auto _ : state) {
        RunFingerStages(f.frame, f.reference, frameWork, imageWork, preview);
        nFound += TestPresenceByTexture(frameWork.data(), 500, 500, 100, 160, 40, FINGER_DETECT_THRESHOLD);
    }
    benchmark::DoNotOptimize(nFound);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FingerFrameWithDetection)->Unit(benchmark::kMillisecond);

void BM_CapturePresenceTest(benchmark::State& state)
{
    const FingerFrames f = MakeFrames();
    std::vector<BYTE> frameWork(FINGER_WORK_BYTES), imageWork(FINGER_WORK_BYTES);
    RunFingerStages(f.frame, f.reference, frameWork, imageWork, {});
    for (auto _ : state) {
        int nFound = 0;
        float fVariance = 0;
        TestPresenceByVariance(500, 500, frameWork.data(), FINGER_MIN_VARIANCE, &nFound, &fVariance);
        benchmark::DoNotOptimize(fVariance);
    }
}
BENCHMARK(BM_CapturePresenceTest)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
