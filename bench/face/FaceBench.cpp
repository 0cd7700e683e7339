// Speed of the face engine on one core: extraction from a given eye pair
// (normalisation, filters at the landmarks, projection, encoding) and one
// verification of two templates.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "FaceMatch.h"

namespace {

// These dimensions are encoded into the header, and the random image is allocated at this size.
constexpr int WIDTH = 320, HEIGHT = 240;

// Holds the initialised engine, one synthetic image and its header, shared by both benchmarks
// through TheEngine.
struct Engine {
    bool bReady = false;
    std::vector<uint8_t> image;
    FaceImageHeader header{};
    Engine()
    {
        char szMessage[256];
        int32_t params[FACE_PARAM_COUNT] = {};
        params[10] = 1;
        params[20] = 1;
        const std::string strModels = std::string(TVR_SOURCE_DIR) + "/models/face/";
        // bReady records whether set-up succeeded, so each benchmark can skip with a message
        // instead of timing failed calls.
        bReady = TvrFace_Init_Ex(strModels.c_str(), nullptr, params, szMessage) == 0;
        // Seed 1 makes the noise image identical on every run; the eyes are given, so extraction
        // still does its full work on it.
        std::mt19937 random(1);
        image.resize(WIDTH * HEIGHT);
        for (uint8_t& b : image) b = uint8_t(random());
        // 320 is stored as 0x01 0x40 and 240 as 0x00 0xF0, high byte first.
        header.bytes[4] = WIDTH >> 8;
        header.bytes[5] = WIDTH & 0xFF;
        header.bytes[6] = HEIGHT >> 8;
        header.bytes[7] = HEIGHT & 0xFF;
    }
    int Extract(std::vector<uint8_t>& templ, const EyeRecord& eyes) const
    {
        char szMessage[256];
        int32_t params[FACE_PARAM_COUNT] = {};
        params[FACE_PARAM_EYE_MODE] = 1;
        // Extract is const and receives a const record, while the parameters take a writable
        // address, so a local copy is used; it lives until the call returns.
        EyeRecord copy = eyes;
        TvrFace_SetParamAddress(params, FACE_PARAM_EYE_RECORD, &copy);
        // The template is grown to 2000 bytes before the call, then shrunk to the cbSize the call
        // leaves.
        templ.resize(2000);
        int cbSize = 2000;
        const int nResult = TvrFace_FeatureExtract_Ex(image.data(), &header, templ.data(), &cbSize, params, szMessage);
        templ.resize(size_t(cbSize));
        return nResult;
    }
};

const Engine& TheEngine()
{
    // A function-local static is built once, on first use, so set-up runs a single time for both
    // benchmarks.
    static const Engine s_engine;
    return s_engine;
}

void ExtractFromEyes(benchmark::State& state)
{
    const Engine& engine = TheEngine();
    if (!engine.bReady) {
        state.SkipWithError("model files not found");
        return;
    }
    std::vector<uint8_t> templ;
    // The eye coordinates lie well inside the 320 x 240 image: (190, 100) and (130, 104).
    const EyeRecord eyes{190, 100, 130, 104, 0, {255, 255}, {0, 0}};
    for (auto _ : state) benchmark::DoNotOptimize(engine.Extract(templ, eyes));
}
BENCHMARK(ExtractFromEyes)->Unit(benchmark::kMillisecond);

void VerifyPair(benchmark::State& state)
{
    const Engine& engine = TheEngine();
    if (!engine.bReady) {
        state.SkipWithError("model files not found");
        return;
    }
    std::vector<uint8_t> probe, gallery;
    engine.Extract(probe, EyeRecord{190, 100, 130, 104, 0, {255, 255}, {0, 0}});
    // The gallery eyes are moved by a few pixels, so the two templates differ and the verification
    // compares two distinct inputs.
    engine.Extract(gallery, EyeRecord{188, 98, 131, 101, 0, {255, 255}, {0, 0}});
    char szMessage[256];
    int32_t params[FACE_PARAM_COUNT] = {};
    int nScore = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(TvrFace_Verify_Ex(probe.data(), int(probe.size()), gallery.data(), int(gallery.size()),
                                                   &nScore, params, szMessage));
}
BENCHMARK(VerifyPair)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
