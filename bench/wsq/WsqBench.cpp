// Encoding and decoding speed of the WSQ codec (one core), and its accuracy:
// compression ratio and PSNR per data set and ratio, and the difference from
// the NIST reference decoder on the NIST reference streams.
//
//   build/bin/WsqBench --benchmark_filter=Speed     megapixels a second
//   build/bin/WsqBench --benchmark_filter=Accuracy  ratio and PSNR per set
//   build/bin/WsqBench --benchmark_filter=Reference the reference streams
//   build/bin/WsqBench --benchmark_filter=RateMode  sizes, PSNR and largest
//                                                   error of the rate modes
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Decoder.h"
#include "Encoder.h"
#include "GreyImage.h"

namespace {

namespace fs = std::filesystem;

// One raw grey image, row-major, one byte per pixel, with its file name.
struct Image {
    std::string name;
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;
};

// The whole file as bytes; a missing or unreadable file yields an empty vector, which callers
// check.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

fs::path Fingerprints() { return fs::path(TVR_DATA_DIR) / "fingerprints"; }

// "fvc1" and "fvc2": the FVC2002 DB1 and DB2 sample sets; "nist": the
// reference decoder's output of the NIST ten-print streams.
const std::vector<Image>& Set(const std::string& name)
{
    // Loaded sets are cached by name for the whole run and returned by reference; std::map keeps
    // those references valid as other sets are added.
    static std::map<std::string, std::vector<Image>> s_sets;
    auto it = s_sets.find(name);
    if (it != s_sets.end()) return it->second;
    // The entry is created before loading, so a set whose data is absent is cached as empty and
    // reported missing on every later call too.
    std::vector<Image>& images = s_sets[name];
    if (std::string(TVR_DATA_DIR).empty()) return images;
    if (name == "nist") {
        // For each of the fourteen streams, the reference output's .ncm header is read token by
        // token, and a PIX_WIDTH or PIX_HEIGHT key takes the next token as its value.
        for (int i = 1; i <= 14; ++i) {
            const fs::path stem = Fingerprints() / "nist_a025_tenprint_wsq" / ("fp-" + std::to_string(i));
            std::ifstream header(stem.string() + ".nbis-dwsq.ncm");
            Image image;
            image.name = stem.filename().string();
            std::string key;
            while (header >> key) {
                if (key == "PIX_WIDTH") header >> image.nWidth;
                if (key == "PIX_HEIGHT") header >> image.nHeight;
            }
            image.pixels = ReadBytes(stem.string() + ".nbis-dwsq.raw");
            // An image is kept only when its raw bytes exactly fill width times height, which
            // drops any image whose header or raw file is missing.
            if (image.pixels.size() == size_t(image.nWidth) * size_t(image.nHeight) && !image.pixels.empty())
                images.push_back(std::move(image));
        }
    } else {
        // Any name other than nist and fvc1 reads the DB2 folder.
        const fs::path folder = Fingerprints() / (name == "fvc1" ? "fvc2002_DB1_B" : "fvc2002_DB2_B");
        if (!fs::exists(folder)) return images;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".tif") files.push_back(entry.path());
        // Sorting makes the image order, and so every per-set result, independent of directory
        // order.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto grey = LoadGreyImage(file);
            if (!grey) continue;
            images.push_back({file.filename().string(), grey->nWidth, grey->nHeight, std::move(grey->pixels)});
        }
    }
    return images;
}

// out is grown past the raw size before encoding and trimmed to the stream's length afterwards; a
// negative result from wsq_comp_ti is passed on and leaves out empty.
int64_t Encode(const Image& image, int nRatio, std::vector<uint8_t>& out)
{
    out.resize(image.pixels.size() + 4096);
    WsqEncodeParams params;
    params.words[WsqEncodeParams::HEIGHT] = image.nHeight;
    params.words[WsqEncodeParams::WIDTH] = image.nWidth;
    params.words[WsqEncodeParams::WHITE] = 255;
    params.words[WsqEncodeParams::RATIO] = nRatio;
    const int64_t n = wsq_comp_ti(image.pixels.data(), out, params, nullptr);
    out.resize(size_t(std::max<int64_t>(n, 0)));
    return n;
}

// An encoding in rate mode 2 (size within 5 % of the target) or 3 (at most
// the target) at a whole ratio.
int64_t EncodeAtSize(const Image& image, int nMode, int nRatio, std::vector<uint8_t>& out)
{
    // Same as Encode except that RATE_MODE is set, so the size can be checked against pixels /
    // nRatio.
    out.resize(image.pixels.size() + 4096);
    WsqEncodeParams params;
    params.words[WsqEncodeParams::HEIGHT] = image.nHeight;
    params.words[WsqEncodeParams::WIDTH] = image.nWidth;
    params.words[WsqEncodeParams::WHITE] = 255;
    params.words[WsqEncodeParams::RATIO] = nRatio;
    params.words[WsqEncodeParams::RATE_MODE] = nMode;
    const int64_t n = wsq_comp_ti(image.pixels.data(), out, params, nullptr);
    out.resize(size_t(std::max<int64_t>(n, 0)));
    return n;
}

// pixels is sized to nCapacity, the raw image's byte count, then trimmed to the returned length; a
// negative result leaves it empty.
int64_t Decode(const std::vector<uint8_t>& stream, std::vector<uint8_t>& pixels, size_t nCapacity)
{
    pixels.resize(nCapacity);
    WsqDecodeParams params;
    params.words.fill(-1);
    const int64_t n = WsqDecodeImage(stream, pixels, params);
    pixels.resize(size_t(std::max<int64_t>(n, 0)));
    return n;
}

// PSNR over a's length with a peak of 255; identical images give 99 instead of infinity, and a
// mean squared error of 1 gives about 48.1 dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double nSquares = 0;
    for (size_t i = 0; i < a.size(); ++i) nSquares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return nSquares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / nSquares);
}

// Decode streams are encoded once at ratio 1 before timing, so the decode loop times only
// decoding. Pixels are summed over all iterations, and kIsRate divides them by the elapsed time to
// give megapixels per second.
void Speed(benchmark::State& state, const std::string& set, bool bEncode)
{
    const auto& images = Set(set);
    if (images.empty()) {
        state.SkipWithError("data set missing");
        return;
    }
    std::vector<std::vector<uint8_t>> streams(images.size());
    for (size_t i = 0; i < images.size(); ++i) Encode(images[i], 1, streams[i]);
    std::vector<uint8_t> buffer;
    double nPixels = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < images.size(); ++i) {
            const int64_t n = bEncode ? Encode(images[i], 1, buffer) : Decode(streams[i], buffer, images[i].pixels.size());
            if (n < 0) state.SkipWithError("codec failure");
            nPixels += double(images[i].pixels.size());
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(nPixels / 1e6, benchmark::Counter::kIsRate);
}

// Ratio and PSNR of one set at one export ratio (1 is the default 0.75 bit
// per pixel); every image encoded and decoded once.
void Accuracy(benchmark::State& state, const std::string& set)
{
    const auto& images = Set(set);
    if (images.empty()) {
        state.SkipWithError("data set missing");
        return;
    }
    const int nRatio = int(state.range(0));
    double nRaw = 0, nCoded = 0, nPsnr = 0, nWorst = 99;
    for (auto _ : state) {
        // Totals are reset on each iteration, so the counters describe one pass over the set.
        nRaw = nCoded = nPsnr = 0;
        nWorst = 99;
        std::vector<uint8_t> stream, decoded;
        for (const Image& image : images) {
            // A failed encode short-circuits, so Decode runs only on a stream that was produced.
            if (Encode(image, nRatio, stream) < 0 || Decode(stream, decoded, image.pixels.size()) < 0) {
                state.SkipWithError("codec failure");
                return;
            }
            const double p = Psnr(image.pixels, decoded);
            nRaw += double(image.pixels.size());
            nCoded += double(stream.size());
            nPsnr += p;
            nWorst = std::min(nWorst, p);
        }
    }
    state.counters["images"] = double(images.size());
    // ratio is raw bytes over coded bytes and bpp is its inverse in bits: a 10:1 set gives 0.8
    // bpp.
    state.counters["ratio"] = nRaw / nCoded;
    state.counters["bpp"] = 8.0 * nCoded / nRaw;
    state.counters["PSNR"] = nPsnr / double(images.size());
    state.counters["PSNRmin"] = nWorst;
}

// How well the rate modes meet their target size on one set, and what the
// decoded images lose: the share of streams on target, the ratio reached,
// the mean and worst PSNR and the largest pixel error.
void RateMode(benchmark::State& state, const std::string& set, int nMode)
{
    const auto& images = Set(set);
    if (images.empty()) {
        state.SkipWithError("data set missing");
        return;
    }
    const int nRatio = int(state.range(0));
    double nRaw = 0, nCoded = 0, nPsnr = 0, nWorst = 99, nOnTarget = 0;
    int nMaxError = 0;
    for (auto _ : state) {
        nRaw = nCoded = nPsnr = nOnTarget = 0;
        nWorst = 99;
        nMaxError = 0;
        std::vector<uint8_t> stream, decoded;
        for (const Image& image : images) {
            const int64_t nLength = EncodeAtSize(image, nMode, nRatio, stream);
            if (nLength < 0 || Decode(stream, decoded, image.pixels.size()) < 0) {
                state.SkipWithError("codec failure");
                return;
            }
            // 100000 pixels at ratio 10 give a target of 10000 bytes. Mode 3 counts 10000 or fewer
            // as on target; mode 2 accepts 9500 to 10501, taking 95 % and 105 % of the target plus
            // one with integer division.
            const int64_t nTarget = int64_t(image.pixels.size()) / nRatio;
            if (nMode == 3 ? nLength <= nTarget
                           : nLength >= 95 * (nTarget + 1) / 100 && nLength <= 105 * (nTarget + 1) / 100)
                ++nOnTarget;
            const double p = Psnr(image.pixels, decoded);
            nRaw += double(image.pixels.size());
            nCoded += double(nLength);
            nPsnr += p;
            nWorst = std::min(nWorst, p);
            // Largest absolute pixel error over every image of the set.
            for (size_t i = 0; i < decoded.size(); ++i)
                nMaxError = std::max(nMaxError, std::abs(int(decoded[i]) - int(image.pixels[i])));
        }
    }
    state.counters["images"] = double(images.size());
    state.counters["onTarget"] = nOnTarget / double(images.size());
    state.counters["ratio"] = nRaw / nCoded;
    state.counters["PSNR"] = nPsnr / double(images.size());
    state.counters["PSNRmin"] = nWorst;
    state.counters["maxError"] = nMaxError;
}

// This decoder against the NIST reference decoder, file by file.
void Reference(benchmark::State& state)
{
    // Files fp-1 to fp-14 come from the DenseRange registration.
    const int nFile = int(state.range(0));
    const fs::path stem = Fingerprints() / "nist_a025_tenprint_wsq" / ("fp-" + std::to_string(nFile));
    const auto stream = ReadBytes(stem.string() + ".wsq");
    const auto reference = ReadBytes(stem.string() + ".nbis-dwsq.raw");
    if (stream.empty() || reference.empty()) {
        state.SkipWithError("reference stream missing");
        return;
    }
    std::vector<uint8_t> decoded;
    for (auto _ : state)
        if (Decode(stream, decoded, reference.size()) < 0) state.SkipWithError("decode failed");
    int nMax = 0;
    double nSum = 0;
    // Differences cover only the length both have, but the mean still divides by the reference
    // length.
    for (size_t i = 0; i < reference.size() && i < decoded.size(); ++i) {
        const int d = std::abs(int(decoded[i]) - int(reference[i]));
        nMax = std::max(nMax, d);
        nSum += d;
    }
    state.counters["maxdiff"] = nMax;
    state.counters["meandiff"] = nSum / double(reference.size());
    state.counters["PSNR"] = Psnr(decoded, reference);
}

}  // namespace

// Speed runs use the library's default iteration count; all other runs are fixed at one iteration.
BENCHMARK_CAPTURE(Speed, EncodeFvc1, std::string("fvc1"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Speed, DecodeFvc1, std::string("fvc1"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Speed, EncodeNist, std::string("nist"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Speed, DecodeNist, std::string("nist"), false)->Unit(benchmark::kMillisecond);
// Each Arg is the ratio given to Encode: 1 is the default rate, and 5 to 30 are whole ratios.
BENCHMARK_CAPTURE(Accuracy, Fvc1, std::string("fvc1"))->Arg(1)->Arg(5)->Arg(15)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Accuracy, Fvc2, std::string("fvc2"))->Arg(1)->Arg(5)->Arg(15)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Accuracy, Nist, std::string("nist"))->Arg(1)->Arg(5)->Arg(15)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
// Band runs use rate mode 2 and Ceiling runs use mode 3, each at ratios 10, 15 and 20.
BENCHMARK_CAPTURE(RateMode, Band_Fvc1, std::string("fvc1"), 2)->Arg(10)->Arg(15)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateMode, Ceiling_Fvc1, std::string("fvc1"), 3)->Arg(10)->Arg(15)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateMode, Band_Fvc2, std::string("fvc2"), 2)->Arg(10)->Arg(15)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateMode, Ceiling_Fvc2, std::string("fvc2"), 3)->Arg(10)->Arg(15)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateMode, Band_Nist, std::string("nist"), 2)->Arg(10)->Arg(15)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateMode, Ceiling_Nist, std::string("nist"), 3)->Arg(10)->Arg(15)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference)->DenseRange(1, 14)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
