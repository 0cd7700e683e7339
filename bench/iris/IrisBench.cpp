// Timings of one iris library build through its exports: location, quality,
// encoding and matching on a generated eye at the build's scale and on a
// database image.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "GreyImage.h"
#include "IrisLib.h"
#include "SyntheticEye.h"

namespace
{
// 640 x 480 for the 500-dpi build, 1280 x 960 for the 1000-dpi one.
const GreyImage& GeneratedEye()
{
    // Built once on first use: a concentric pupil and iris with two lids and two highlights, every
    // size multiplied by BENCH_SCALE.
    static const GreyImage s_image = [] {
        const double dScale = BENCH_SCALE;
        SyntheticEyeSpec spec;
        spec.nWidth = int(640 * dScale);
        spec.nHeight = int(480 * dScale);
        spec.dPupilX = spec.dIrisX = 320 * dScale;
        spec.dPupilY = spec.dIrisY = 240 * dScale;
        spec.dPupilR = 40 * dScale;
        spec.dIrisR = 110 * dScale;
        spec.dUpperLidApexY = 160 * dScale;
        spec.dUpperLidDivisor = 300 * dScale;
        spec.dLowerLidApexY = 335 * dScale;
        spec.dLowerLidDivisor = -300 * dScale;
        spec.highlights = {{330 * dScale, 230 * dScale, 5 * dScale}, {290 * dScale, 250 * dScale, 4 * dScale}};
        return RenderSyntheticEye(spec);
    }();
    return s_image;
}

const GreyImage* DatabaseEye()
{
    // Loaded once; the null return when the file is absent or unreadable makes its benchmark skip.
    static const std::optional<GreyImage> s_image =
        LoadGreyImage(std::filesystem::path(TVR_DATA_DIR) / "iris/casia-iris-v1/1/001_1_1.jpg");
    return s_image ? &*s_image : nullptr;
}

void Locate(benchmark::State& state, const GreyImage& image)
{
    int c[6];
    for (auto _ : state) {
        const int n = IrisLibLocationArm(image.pixels.data(), image.nWidth, image.nHeight, &c[0], &c[1], &c[2], &c[3],
                                         &c[4], &c[5]);
        // DoNotOptimize keeps the result, and so the call, from being discarded.
        benchmark::DoNotOptimize(n);
        // A failed location marks the benchmark as errored; the circles are overwritten each
        // iteration and never read.
        if (n != 0) state.SkipWithError("not located");
    }
}

void Encode(benchmark::State& state, const GreyImage& image)
{
    int block[IRIS_BLOCK_WORDS];
    // The block and template buffers are allocated once and reused, so iterations time only the
    // encoder call.
    std::vector<unsigned char> templ(IRIS_TEMPLATE_LENGTH);
    for (auto _ : state) {
        const int n = IrisLibEncoderArm(image.pixels.data(), image.nWidth, image.nHeight, block, templ.data());
        benchmark::DoNotOptimize(templ.data());
        if (n != IRIS_TEMPLATE_LENGTH) state.SkipWithError("not encoded");
    }
}

void BM_LocateGenerated(benchmark::State& state)
{
    Locate(state, GeneratedEye());
}

void BM_EncodeGenerated(benchmark::State& state)
{
    Encode(state, GeneratedEye());
}

void BM_QualityGenerated(benchmark::State& state)
{
    const GreyImage& image = GeneratedEye();
    int block[IRIS_BLOCK_WORDS];
    // Times the quality check alone on the generated eye, its result kept from being optimised
    // away.
    for (auto _ : state) benchmark::DoNotOptimize(IrisLibQulityCheck(image.pixels.data(), image.nWidth, image.nHeight, block));
}

void BM_EncodeDatabase320x280(benchmark::State& state)
{
    if (const GreyImage* pImage = DatabaseEye())
        Encode(state, *pImage);
    else
        state.SkipWithError("no iris data");
}

void BM_Match(benchmark::State& state)
{
    const GreyImage& image = GeneratedEye();
    int block[IRIS_BLOCK_WORDS];
    std::vector<unsigned char> t1(IRIS_TEMPLATE_LENGTH), t2(IRIS_TEMPLATE_LENGTH);
    // Encoding happens once, before the timed loop; its return value is not checked.
    IrisLibEncoderArm(image.pixels.data(), image.nWidth, image.nHeight, block, t1.data());
    t2 = t1;
    // The copy has every seventh byte of the first IRIS_CODE_LENGTH bytes XORed with 0x5A, so the
    // two templates differ in a fixed spread of code bits.
    for (size_t i = 0; i < IRIS_CODE_LENGTH; i += 7) t2[i] ^= 0x5A;
    float fScore = 0;
    // Only the matcher call is timed; its return value is ignored.
    for (auto _ : state) {
        IrisLibMatcherArm(t1.data(), IRIS_TEMPLATE_LENGTH, t2.data(), IRIS_TEMPLATE_LENGTH, &fScore);
        benchmark::DoNotOptimize(fScore);
    }
}
}  // namespace

// Matching is reported in microseconds, the other runs in milliseconds.
BENCHMARK(BM_LocateGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QualityGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDatabase320x280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Match)->Unit(benchmark::kMicrosecond);

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
