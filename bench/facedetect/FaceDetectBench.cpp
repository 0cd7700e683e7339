// Speed of face detection on a 640 x 480 image, of eye location in a found
// face and of the whole extraction (detect, locate, extract, encode), one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FaceMatch.h"
#include "GreyImage.h"

namespace {

// A held-out face four times its size on a 640 x 480 grey scene with a soft
// gradient, as a terminal's camera would frame a person.
struct Scene {
    // Row-major 640 x 480 grey pixels, one byte each, at index y * 640 + x.
    std::vector<uint8_t> pixels;
    // Only bytes 4 to 7 are filled: the width and then the height, each as two bytes with the high
    // byte first (640 gives 2 and 128; 480 gives 1 and 224).
    FaceImageHeader header{};
    // Stays false when the face image cannot be loaded, and every benchmark then skips.
    bool bReady = false;
};

const Scene& TestScene()
{
    // The static is built on the first call only, so the three benchmarks share one scene and
    // loading is never timed.
    static Scene scene = [] {
        Scene s;
        const std::filesystem::path path =
            std::filesystem::path(TVR_DATA_DIR) / "faces/lfw5590_cuhk80/Abdullah_Gul_0001.jpg";
        std::optional<GreyImage> face = LoadGreyImage(path);
        // On a load failure the scene comes back with no pixels and bReady false.
        if (!face)
            return s;
        s.pixels.resize(640 * 480);
        // The background is 90 + (x + y) / 16 + (7x + 13y) % 11, which stays within 90 to 169 and
        // so fits a byte. For example, (0, 0) gives 90 and (639, 479) gives 90 + 69 + 8 = 167.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                s.pixels[size_t(y * 640 + x)] = uint8_t(90 + (x + y) / 16 + ((x * 7 + y * 13) % 11));
        // Each face pixel is repeated 4 x 4 into a 320 x 320 block at (160, 80), centred in the
        // frame. It reads face pixels 0 to 79 each way, so the face image must be at least 80 x
        // 80.
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 320; ++x)
                s.pixels[size_t((80 + y) * 640 + 160 + x)] = face->At(x / 4, y / 4);
        s.header.bytes[4] = 640 >> 8;
        s.header.bytes[5] = 640 & 0xFF;
        s.header.bytes[6] = 480 >> 8;
        s.header.bytes[7] = 480 & 0xFF;
        s.bReady = true;
        return s;
    }();
    return scene;
}

// Fills only slots 1 and 10 to 13 and leaves the rest as the caller set them, so the caller must
// zero the array first. The values 20, 480, 2 and 2 equal the scanner settings DetectOurs uses,
// with 480 being this scene's shorter side.
void DetectionParams(int32_t* p)
{
    p[1] = 1;
    p[10] = 20;
    p[11] = 480;
    p[12] = 2;
    p[13] = 2;
}

// Slots 10 and 20 are set to 1 only when the extractor is wanted. Success means a zero return; the
// message text is not read. The library is set up again each time the benchmark function runs.
bool SetUp(bool bExtractor)
{
    int32_t p[FACE_PARAM_COUNT] = {};
    p[0] = 1;
    p[10] = bExtractor ? 1 : 0;
    p[20] = bExtractor ? 1 : 0;
    char szMessage[256];
    const std::string strFolder = std::string(TVR_SOURCE_DIR) + "/models/face/";
    return TvrFace_Init_Ex(strFolder.c_str(), nullptr, p, szMessage) == 0;
}

void BM_DetectFace640x480(benchmark::State& state)
{
    const Scene& scene = TestScene();
    if (!scene.bReady || !SetUp(false)) {
        state.SkipWithError("no face data");
        return;
    }
    // Room for 100 face records as output.
    std::vector<FaceRecord> faces(100);
    for (auto _ : state) {
        // The parameters are rebuilt inside the loop so that every call starts from the same
        // values; this small setup is timed too.
        int32_t p[FACE_PARAM_COUNT] = {};
        DetectionParams(p);
        int nCount = 0;
        char szMessage[256];
        benchmark::DoNotOptimize(
            TvrFace_FaceDetect_Ex(scene.pixels.data(), &scene.header, faces.data(), &nCount, p, szMessage));
    }
}
BENCHMARK(BM_DetectFace640x480)->Unit(benchmark::kMillisecond);

void BM_LocateEyes(benchmark::State& state)
{
    const Scene& scene = TestScene();
    if (!scene.bReady || !SetUp(false)) {
        state.SkipWithError("no face data");
        return;
    }
    std::vector<FaceRecord> faces(100);
    int32_t p[FACE_PARAM_COUNT] = {};
    DetectionParams(p);
    int nCount = 0;
    char szMessage[256];
    // Detection runs once outside the loop and a zero return counts as success. Only eye location
    // on the first record is timed.
    if (TvrFace_FaceDetect_Ex(scene.pixels.data(), &scene.header, faces.data(), &nCount, p, szMessage) != 0) {
        state.SkipWithError("no face found");
        return;
    }
    for (auto _ : state) {
        EyeRecord eyes;
        benchmark::DoNotOptimize(TvrFace_EyeLocate_Ex(scene.pixels.data(), &scene.header, &faces[0], &eyes, p, szMessage));
    }
}
BENCHMARK(BM_LocateEyes)->Unit(benchmark::kMillisecond);

void BM_ExtractFromImage(benchmark::State& state)
{
    const Scene& scene = TestScene();
    // Passing true also requires the extractor models; without them the benchmark skips.
    if (!scene.bReady || !SetUp(true)) {
        state.SkipWithError("no face data or no extractor model files");
        return;
    }
    // A 2000-byte output buffer. nSize is reset to its full size before every call.
    std::vector<uint8_t> buffer(2000);
    for (auto _ : state) {
        int32_t p[FACE_PARAM_COUNT] = {};
        DetectionParams(p);
        // This is the one parameter that differs from the detection benchmark's setup.
        p[1] = 0;
        int nSize = int(buffer.size());
        char szMessage[256];
        benchmark::DoNotOptimize(
            TvrFace_FeatureExtract_Ex(scene.pixels.data(), &scene.header, buffer.data(), &nSize, p, szMessage));
    }
}
BENCHMARK(BM_ExtractFromImage)->Unit(benchmark::kMillisecond);

} // namespace

// Google Benchmark's main runs every registered benchmark.
BENCHMARK_MAIN();
