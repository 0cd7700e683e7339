// Training of the face detector cascade: 19 stages with the stored stage
// structure (feature counts per kind, stage thresholds, the first three
// features), each stage boosted over positives that passed the stages before
// it and negatives mined from face-free photographs (and from windows beside
// the faces) that passed them too; each stage's operating point is put at its
// stored threshold by scaling its integer weights.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Boosting.h"
#include "FaceCascade.h"
#include "FaceScan.h"
#include "FaceTrainer.h"
#include "SceneData.h"
#include "TrainData.h"

namespace {

// Holds one 20×20 window as its 21×21 integral image, read with stride 21 at offset (0, 0) by
// FeatureOn, PassingSamples and StageSum, plus the pair nInv and nOffset that NormaliseFaceWindow
// fills in for it.
struct WindowSample {
    std::array<uint32_t, 441> integral;
    int32_t nInv = 0, nOffset = 0;
};

// Entry 440 of each table is the bottom-right corner, which holds the whole window's sum or sum of
// squares. The squared table is only needed for that one value, so it stays local. A false return,
// when NormaliseFaceWindow refuses the window, makes every caller except the miner drop the
// sample.
bool MakeWindowSample(const uint8_t* pWindow, WindowSample& sample)
{
    BuildIntegralImage(pWindow, 20, 20, sample.integral.data());
    uint32_t squared[441];
    BuildSquaredIntegralImage(pWindow, 20, 20, squared);
    return NormaliseFaceWindow(sample.integral[440], squared[440], 17, sample.nInv, sample.nOffset);
}

// Evaluates the feature on the sample's own integral image at its origin, with the sample's
// normalisation, so the value matches what the built cascade sees for that window.
int32_t FeatureOn(const CascadeFeature& feature, const WindowSample& sample)
{
    return CascadeFeatureValue(feature, sample.integral.data(), 21, 0, 0, sample.nInv, sample.nOffset);
}

// Lists every placement of one feature kind inside the 20×20 window: each base width and height
// from 1 to 20, at every x and y where the feature's full span still fits. Polarity starts at 1
// and threshold and weight at 0; training sets them later.
std::vector<CascadeFeature> EnumerateFeatures(int nKind)
{
    std::vector<CascadeFeature> features;
    // Ring kinds (CASCADE_RING1 and above) get a border one wider per kind step, so the first ring
    // kind has border 1 and needs width and height of at least 3.
    const int nBorder = nKind >= CASCADE_RING1 ? nKind - CASCADE_RING1 + 1 : 0;
    for (int w = 1; w <= 20; ++w)
        for (int h = 1; h <= 20; ++h) {
            // A ring whose side is no more than twice its border would leave no inner part, so
            // those sizes are skipped.
            if (nBorder && (w <= 2 * nBorder || h <= 2 * nBorder))
                continue;
            CascadeFeature feature{BYTE(nKind), 0, 0, BYTE(w), BYTE(h), 1, 0, 0};
            // The span can be wider than the base width. For example, a span of 5 gives x from 0
            // to 15, which is 16 positions per row.
            const int nSpanX = CascadeFeatureSpanX(feature), nSpanY = CascadeFeatureSpanY(feature);
            if (nSpanX > 20 || nSpanY > 20)
                continue;
            for (int y = 0; y + nSpanY <= 20; ++y)
                for (int x = 0; x + nSpanX <= 20; ++x) {
                    feature.x = BYTE(x);
                    feature.y = BYTE(y);
                    features.push_back(feature);
                }
        }
    return features;
}

// The positives: each training face several times, mirrored or not, turned
// a little, shifted and scaled as the scan's grid would see it.
std::vector<WindowSample> MakePositives(const std::filesystem::path& facesDir, int nPerFace, CRandom& random)
{
    std::vector<WindowSample> positives;
    // Held-out identities and faces without both eye points are skipped, and so are images that
    // fail to load. The result can therefore hold fewer than nPerFace windows per listed face.
    for (const AnnotatedFace& face : LoadAnnotations(facesDir, "lfw5590_cuhk80.txt")) {
        if (IsHeldOutIdentity(face.strIdentity) || !face.HasEyes())
            continue;
        std::optional<GreyImage> loaded = LoadGreyImage(facesDir / face.strPath);
        if (!loaded)
            continue;
        for (int v = 0; v < nPerFace; ++v) {
            // Odd variants are mirrored, so nPerFace of 4 gives two plain and two mirrored copies,
            // each turned by a fresh random amount within the bound passed.
            const TurnedFace turned = TurnFace(*loaded, face, v % 2 == 1, 10.0, random);
            const GreyImage& image = turned.image;
            const FaceBox box = JitteredFaceBox(turned.lx, turned.ly, turned.rx, turned.ry, 0.9, 1.12, 0.05, random);
            const double dSize = box.dSize;
            // The box may stick out of the image by at most a tenth of its size on any side. It
            // must also be at least 20 pixels, the window's size, so a window is never sampled
            // from a region smaller than itself.
            if (box.dLeft < -0.1 * dSize || box.dTop < -0.1 * dSize || box.dLeft + dSize > image.nWidth + 0.1 * dSize ||
                box.dTop + dSize > image.nHeight + 0.1 * dSize || dSize < 20)
                continue;
            // The preparation runs per variant because each turned image is a different picture.
            const GreyImage prepared = PreparedCopy(image);
            uint8_t window[400];
            SampleFaceWindow(prepared, box.dLeft, box.dTop, box.dSize, window);
            WindowSample sample;
            if (MakeWindowSample(window, sample))
                positives.push_back(sample);
        }
    }
    return positives;
}

// Windows beside the faces: parts of faces, faces too small or too large in
// the window; overlapping the face box by less than a third.
std::vector<WindowSample> MakeAroundFaceWindows(const std::filesystem::path& facesDir, int nPerFace, CRandom& random)
{
    std::vector<WindowSample> windows;
    for (const AnnotatedFace& face : LoadAnnotations(facesDir, "lfw5590_cuhk80.txt")) {
        if (IsHeldOutIdentity(face.strIdentity) || !face.HasEyes())
            continue;
        std::optional<GreyImage> loaded = LoadGreyImage(facesDir / face.strPath);
        if (!loaded)
            continue;
        // Windows here come from the untouched image, so one prepared copy serves every try for
        // this face.
        const GreyImage prepared = PreparedCopy(*loaded);
        const FaceBox box = FaceBoxFromEyes(face.fLeftX, face.fLeftY, face.fRightX, face.fRightY);
        // v counts only accepted windows and nTries counts every draw. A face in a small image, or
        // one that fills it, can therefore give fewer than nPerFace windows after 50 tries.
        for (int v = 0, nTries = 0; v < nPerFace && nTries < 50; ++nTries) {
            // The size is log-uniform between 0.45 and 2.2 times the face box, so halving and
            // doubling are equally likely. The window is then centred on the face box and shifted
            // by up to 0.9 box sizes on each axis.
            const double dSize = box.dSize * std::exp(Uniform(random, std::log(0.45), std::log(2.2)));
            const double dLeft = box.dLeft + box.dSize / 2 - dSize / 2 + Uniform(random, -0.9, 0.9) * box.dSize;
            const double dTop = box.dTop + box.dSize / 2 - dSize / 2 + Uniform(random, -0.9, 0.9) * box.dSize;
            if (dSize < 20 || dLeft < -0.1 * dSize || dTop < -0.1 * dSize || dLeft + dSize > prepared.nWidth + 0.1 * dSize ||
                dTop + dSize > prepared.nHeight + 0.1 * dSize)
                continue;
            // This is the intersection-over-union test. A same-size window shifted half a box
            // sideways overlaps by 0.5 s² out of a union of 1.5 s², giving 1/3, and is rejected.
            // Shifted 0.6 it gives 0.4 / 1.6 = 0.25 and is kept.
            const double dCutW = std::min(dLeft + dSize, box.dLeft + box.dSize) - std::max(dLeft, box.dLeft);
            const double dCutH = std::min(dTop + dSize, box.dTop + box.dSize) - std::max(dTop, box.dTop);
            const double dCut = std::max(0.0, dCutW) * std::max(0.0, dCutH);
            const double dUnion = dSize * dSize + box.dSize * box.dSize - dCut;
            if (dCut / dUnion >= 0.3)
                continue;
            uint8_t window[400];
            SampleFaceWindow(prepared, dLeft, dTop, dSize, window);
            WindowSample sample;
            if (MakeWindowSample(window, sample)) {
                windows.push_back(sample);
                ++v;
            }
        }
    }
    return windows;
}

// Mixes a base seed with an index into one 64-bit seed. Each scene, image or pass therefore draws
// the same numbers whichever thread handles it and however many threads run.
uint64_t MixSeed(uint64_t a, uint64_t b)
{
    uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    return x;
}

// Windows of scenes of training identities on training backgrounds: each
// face twice as the scan's grid would see it (positives), and windows beside
// the faces and anywhere in the scene overlapping no face by 0.3 of the
// union (negatives that carry the scenes' light, blur, noise, JPEG loss and
// the rims of the pasted heads).
struct SceneWindows {
    // Positives are face windows and negatives are windows clear of every face, both cut from
    // composed scenes.
    std::vector<WindowSample> positives, negatives;
};

SceneWindows MakeSceneWindows(const std::vector<GreyImage>& backgrounds, const std::vector<SceneFaceSource>& sources,
                              int nScenes, uint64_t nSeed, int nThreads)
{
    // Each scene writes only to its own slot, so threads share no vector. Merging the slots by
    // scene index after the join makes the result independent of nThreads.
    std::vector<SceneWindows> perScene(static_cast<size_t>(nScenes));
    std::vector<std::thread> workers;
    for (int t = 0; t < nThreads; ++t)
        workers.emplace_back([&, t] {
            // Thread t takes scenes t, t + nThreads, t + 2·nThreads and so on. The random stream
            // is seeded from the scene index, not from the thread.
            for (int n = t; n < nScenes; n += nThreads) {
                CRandom random(MixSeed(nSeed, uint64_t(n)));
                const Scene scene = ComposeScene(backgrounds, sources, SceneSettings{}, random);
                const GreyImage prepared = PreparedCopy(scene.image);
                SceneWindows& out = perScene[size_t(n)];
                auto add = [&](std::vector<WindowSample>& to, double dLeft, double dTop, double dSize) {
                    uint8_t window[400];
                    SampleFaceWindow(prepared, dLeft, dTop, dSize, window);
                    WindowSample sample;
                    if (MakeWindowSample(window, sample))
                        to.push_back(sample);
                };
                // A window counts as clear only if its overlap with every labelled face in the
                // scene stays below 0.3.
                auto clearOfFaces = [&](double dLeft, double dTop, double dSize) {
                    const SceneBox box{dLeft, dTop, dLeft + dSize, dTop + dSize};
                    return std::all_of(scene.faces.begin(), scene.faces.end(),
                                       [&](const SceneFace& f) { return Overlap(box, LabelledBox(f)) < 0.3; });
                };
                for (const SceneFace& face : scene.faces) {
                    // Each face gives two jittered positives, skipping boxes under 20 pixels as
                    // the photograph positives do.
                    for (int v = 0; v < 2; ++v) {
                        const FaceBox box = JitteredFaceBox(face.lx, face.ly, face.rx, face.ry, 0.9, 1.12, 0.05, random);
                        if (box.dSize >= 20)
                            add(out.positives, box.dLeft, box.dTop, box.dSize);
                    }
                    const FaceBox box = FaceBoxFromEyes(face.lx, face.ly, face.rx, face.ry);
                    // Each face gives up to three nearby negatives within 30 draws. Unlike the
                    // photograph version, these must lie wholly inside the scene and must also be
                    // clear of the other faces.
                    for (int v = 0, nTries = 0; v < 3 && nTries < 30; ++nTries) {
                        const double dSize = box.dSize * std::exp(Uniform(random, std::log(0.45), std::log(2.2)));
                        const double dLeft = box.dLeft + box.dSize / 2 - dSize / 2 + Uniform(random, -0.9, 0.9) * box.dSize;
                        const double dTop = box.dTop + box.dSize / 2 - dSize / 2 + Uniform(random, -0.9, 0.9) * box.dSize;
                        if (dSize < 20 || dLeft < 0 || dTop < 0 || dLeft + dSize > prepared.nWidth ||
                            dTop + dSize > prepared.nHeight || !clearOfFaces(dLeft, dTop, dSize))
                            continue;
                        add(out.negatives, dLeft, dTop, dSize);
                        ++v;
                    }
                }
                // Up to six more negatives anywhere in the scene, sized log-uniformly from 20 to
                // 200 pixels. Draws that do not fit or touch a face are retried, up to 30 times.
                for (int v = 0, nTries = 0; v < 6 && nTries < 30; ++nTries) {
                    const double dSize = std::exp(Uniform(random, std::log(20.0), std::log(200.0)));
                    const double dLeft = Uniform(random, 0, prepared.nWidth - dSize);
                    const double dTop = Uniform(random, 0, prepared.nHeight - dSize);
                    if (dLeft < 0 || dTop < 0 || !clearOfFaces(dLeft, dTop, dSize))
                        continue;
                    add(out.negatives, dLeft, dTop, dSize);
                    ++v;
                }
            }
        });
    // perScene is read only after every worker has joined.
    for (std::thread& worker : workers)
        worker.join();
    SceneWindows all;
    for (SceneWindows& w : perScene) {
        all.positives.insert(all.positives.end(), w.positives.begin(), w.positives.end());
        all.negatives.insert(all.negatives.end(), w.negatives.begin(), w.negatives.end());
    }
    return all;
}

// Counts windows tried and windows that passed the given stages, summed over all threads and
// passes, for the false positive rate printed per stage.
struct MiningStats {
    uint64_t nScanned = 0;
    uint64_t nPassed = 0;
};

// Windows of the negative photographs that pass stages 0 to nStages - 1.
std::vector<WindowSample> MineNegatives(const CFaceCascade& cascade, int nStages,
                                        const std::vector<GreyImage>& negatives, int nWanted, uint64_t nSeed,
                                        int nThreads, MiningStats& stats)
{
    const int nImages = int(negatives.size());
    // nCap limits the windows kept per image per pass to at least 8, or three times the image's
    // share of nWanted. For example, 10000 wanted over 1280 images gives 30000 / 1280 = 23.
    const int nCap = std::max(8, (3 * nWanted) / std::max(1, nImages));
    std::vector<WindowSample> found;
    // Up to eight passes run until enough windows are found. Each pass reseeds with its index, so
    // offsets and steps differ, and found keeps growing across passes. The total can exceed
    // nWanted; the caller truncates it.
    for (int nPass = 0; nPass < 8 && int(found.size()) < nWanted; ++nPass) {
        std::vector<std::vector<WindowSample>> perImage(static_cast<size_t>(nImages));
        std::vector<MiningStats> perThread(static_cast<size_t>(nThreads));
        std::vector<std::thread> workers;
        for (int t = 0; t < nThreads; ++t)
            workers.emplace_back([&, t] {
                std::vector<uint8_t> level;
                std::vector<uint32_t> integral, squared;
                for (int n = t; n < nImages; n += nThreads) {
                    const GreyImage& image = negatives[size_t(n)];
                    // The seed index n·64 + nPass stays distinct for every image and pass while
                    // there are fewer than 64 passes.
                    CRandom random(MixSeed(nSeed, uint64_t(n) * 64 + uint64_t(nPass)));
                    std::vector<WindowSample>& kept = perImage[size_t(n)];
                    uint64_t nSeen = 0;
                    // The first pass scans every second position. Later passes pick a step of 1 or
                    // 2 at random.
                    const int nStep = nPass == 0 ? 2 : 1 + int(random() % 2);
                    // The scan starts at a random face size from 20 to 25 and follows NextFaceSize
                    // until it returns 0. It also stops early once FaceLevelSize gives a zero
                    // width, when the image is too small for size z.
                    for (int z = 20 + int(random() % 6); z != 0; z = NextFaceSize(z)) {
                        int nLw = 0, nLh = 0;
                        FaceLevelSize(image.nWidth, image.nHeight, z, nLw, nLh);
                        if (nLw == 0)
                            break;
                        level.resize(size_t(nLw) * size_t(nLh));
                        BuildFaceLevel(image.pixels.data(), image.nWidth, image.nHeight, nLw, nLh, level.data());
                        integral.resize(size_t(nLw + 1) * size_t(nLh + 1));
                        squared.resize(integral.size());
                        BuildIntegralImage(level.data(), nLw, nLh, integral.data());
                        BuildSquaredIntegralImage(level.data(), nLw, nLh, squared.data());
                        const size_t nStride = size_t(nLw) + 1;
                        // Random offsets of 0 or 1 mean step-2 passes do not all visit the same
                        // grid.
                        const int ox = int(random() % 2), oy = int(random() % 2);
                        // The bound nLh − 19 lets a window start only where all 20 rows, and
                        // likewise 20 columns, fit in the level.
                        for (int y = oy; y < nLh - 19; y += nStep)
                            for (int x = ox; x < nLw - 19; x += nStep) {
                                // Sums a 20×20 block from four corners of an integral image with
                                // row stride nLw + 1.
                                auto sum = [&](const std::vector<uint32_t>& I) {
                                    const size_t k = size_t(y) * nStride + size_t(x);
                                    return I[k + 20 * nStride + 20] - I[k + 20 * nStride] - I[k + 20] + I[k];
                                };
                                ++perThread[size_t(t)].nScanned;
                                int32_t nInv = 0, nOffset = 0;
                                if (!NormaliseFaceWindow(sum(integral), sum(squared), 17, nInv, nOffset))
                                    continue;
                                if (!cascade.EvaluateStages(nStages, integral.data(), int(nStride), x, y, nInv, nOffset,
                                                            nullptr))
                                    continue;
                                ++perThread[size_t(t)].nPassed;
                                ++nSeen;
                                // This is reservoir sampling. Once kept holds nCap windows, the
                                // nSeen-th passing window replaces a random slot with chance nCap
                                // / nSeen. For example, with nCap 8 the ninth window is kept with
                                // chance 8/9. The result is a uniform sample of all passing
                                // windows of this image in this pass.
                                size_t nSlot = kept.size();
                                if (kept.size() >= size_t(nCap)) {
                                    nSlot = size_t(random() % nSeen);
                                    if (nSlot >= size_t(nCap))
                                        continue;
                                }
                                uint8_t window[400];
                                // The window is copied from the level itself, rows nLw apart, so
                                // the stored sample holds the same pixels the cascade just
                                // accepted.
                                for (int r = 0; r < 20; ++r)
                                    std::copy_n(level.data() + size_t(y + r) * size_t(nLw) + size_t(x), 20, window + r * 20);
                                WindowSample sample;
                                MakeWindowSample(window, sample);
                                if (nSlot == kept.size())
                                    kept.push_back(sample);
                                else
                                    kept[nSlot] = sample;
                            }
                    }
                }
            });
        for (std::thread& worker : workers)
            worker.join();
        for (const MiningStats& s : perThread) {
            stats.nScanned += s.nScanned;
            stats.nPassed += s.nPassed;
        }
        // Windows are appended in image order, so the result does not depend on which thread mined
        // which image.
        for (auto& windows : perImage)
            found.insert(found.end(), windows.begin(), windows.end());
    }
    return found;
}

// Shuffles the whole vector by Fisher–Yates, then keeps the first nKeep items. An nKeep at or
// above the size keeps everything, just reordered.
template <typename T>
void ShuffleTruncate(std::vector<T>& items, size_t nKeep, CRandom& random)
{
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[size_t(random() % i)]);
    if (items.size() > nKeep)
        items.resize(nKeep);
}

// The last stages' votes are scaled by this after training (see the end of
// TrainFaceCascade).
constexpr int FACE_TIGHTENED_FIRST_STAGE = 16;
// Working weights of the tightened stages are multiplied by this factor at the end of training,
// while their thresholds stay as stored.
constexpr double FACE_TIGHTENING = 0.975;

// The share of positives reaching stage nStage that the stage must keep. For example, stage 7 gets
// 0.996 and stage 13 gets 0.995.
double StageHitTarget(int nStage)
{
    if (nStage <= 6)
        return 0.998;
    if (nStage <= 12)
        return 0.996;
    return 0.995;
}

// Keeps the samples that pass stages 0 to nStages − 1 of the current cascade.
std::vector<WindowSample> PassingSamples(const CFaceCascade& cascade, int nStages, const std::vector<WindowSample>& samples)
{
    std::vector<WindowSample> kept;
    for (const WindowSample& s : samples)
        if (cascade.EvaluateStages(nStages, s.integral.data(), 21, 0, 0, s.nInv, s.nOffset, nullptr))
            kept.push_back(s);
    return kept;
}

} // namespace

int TrainFaceCascade(const FaceTrainSettings& settings)
{
    // This one generator serves the photograph windows and every shuffle below. The order of these
    // calls therefore fixes the whole training run for a given seed.
    CRandom random(settings.nSeed);
    std::printf("loading positives\n");
    std::vector<WindowSample> positives = MakePositives(settings.facesDir, 4, random);
    std::vector<WindowSample> around = MakeAroundFaceWindows(settings.facesDir, 4, random);
    std::printf("%zu positives, %zu windows beside faces; loading negatives\n", positives.size(), around.size());
    std::vector<GreyImage> negatives = LoadNegativeImages(settings.facesDir, 1280, settings.nThreads);
    {
        // Scenes are composed on the negative photographs before they are prepared. Scene
        // positives join the positives, and scene negatives join the windows beside faces, so they
        // share that group's quarter of each stage's negatives.
        const SceneWindows scenes = MakeSceneWindows(negatives, LoadSceneFaceSources(settings.facesDir, false),
                                                     settings.nScenes, MixSeed(settings.nSeed, 991), settings.nThreads);
        std::printf("%zu positives and %zu negatives from %d scenes\n", scenes.positives.size(),
                    scenes.negatives.size(), settings.nScenes);
        positives.insert(positives.end(), scenes.positives.begin(), scenes.positives.end());
        around.insert(around.end(), scenes.negatives.begin(), scenes.negatives.end());
    }
    // The photographs are prepared in place only now, after the scenes have used the unprepared
    // ones. Mining then works on prepared images, as the training windows do.
    for (GreyImage& image : negatives)
        image = PreparedCopy(image);
    std::printf("%zu negative photographs\n", negatives.size());
    std::fflush(stdout);

    // Entry 0 stays empty, so kinds 1 to 7 index the array directly.
    std::array<std::vector<CascadeFeature>, 8> allFeatures;
    for (int t = 1; t <= 7; ++t)
        allFeatures[size_t(t)] = EnumerateFeatures(t);

    FaceCascadeModel model{};
    model.head = {17, 0, 2000, 0};
    model.stageBounds = FACE_STAGE_BOUNDS;
    model.stageThresholds = FACE_STAGE_THRESHOLDS;
    model.scoreBases = FACE_SCORE_BASES;
    // The stored first three features are taken as they are. The loop below starts at stage 2, so
    // stages 0 and 1 are not trained here.
    for (int i = 0; i < 3; ++i)
        model.features[size_t(i)] = FACE_FIRST_FEATURES[size_t(i)];

    CFaceCascade cascade;
    // The copy is prepared, not the model itself, so model keeps the stored form that
    // WriteFaceCascadeTables writes.
    auto rebuild = [&] {
        FaceCascadeModel prepared = model;
        PrepareFaceCascade(prepared);
        cascade.Build(prepared);
    };
    rebuild();
    // Positives that the untrained stages 0 and 1 already reject are dropped before stage 2 is
    // trained.
    positives = PassingSamples(cascade, 2, positives);
    std::vector<WindowSample> currentNegatives;
    const int nWanted = settings.nNegatives;
    // The number of random candidates drawn per kind for each stage, indexed by kind.
    const std::array<int, 8> anPoolPerKind = {0, 1200, 1200, 800, 800, 500, 400, 300};

    for (int k = 2; k < FACE_STAGES; ++k) {
        // Negatives that pass every stage so far: earlier ones that still
        // do, windows beside faces, and newly mined windows.
        MiningStats stats;
        std::vector<WindowSample> mined =
            MineNegatives(cascade, k, negatives, nWanted, MixSeed(settings.nSeed, uint64_t(k)), settings.nThreads, stats);
        // Negatives are built in three parts. Earlier negatives that still pass and passing
        // windows beside faces each get at most a quarter of nWanted, and mined windows fill the
        // rest. For example, with nWanted 8000, 2000 + 2000 leaves room for 4000 mined. Fewer
        // survivors leave more room for mined windows.
        std::vector<WindowSample> pool = PassingSamples(cascade, k, currentNegatives);
        std::vector<WindowSample> aroundPassing = PassingSamples(cascade, k, around);
        ShuffleTruncate(aroundPassing, size_t(nWanted / 4), random);
        ShuffleTruncate(pool, size_t(nWanted / 4), random);
        pool.insert(pool.end(), aroundPassing.begin(), aroundPassing.end());
        ShuffleTruncate(mined, size_t(std::max(0, nWanted - int(pool.size()))), random);
        pool.insert(pool.end(), mined.begin(), mined.end());
        currentNegatives = pool;
        std::printf("stage %d: %zu positives, %zu negatives (%zu beside faces); false positive rate so far %.3g "
                    "(%llu of %llu windows)\n",
                    k, positives.size(), currentNegatives.size(), aroundPassing.size(),
                    stats.nScanned ? double(stats.nPassed) / double(stats.nScanned) : 0.0,
                    (unsigned long long)stats.nPassed, (unsigned long long)stats.nScanned);
        std::fflush(stdout);
        // With fewer than 50 negatives left, training stops with an error. Tables written after
        // earlier stages stay on disk.
        if (currentNegatives.size() < 50) {
            std::printf("too few negatives left; stopping\n");
            return 1;
        }

        // The stage's features, from a fresh random pool of each kind it uses.
        const std::array<int, 7>& counts = FACE_STAGE_KIND_COUNTS[size_t(k)];
        std::vector<CascadeFeature> poolFeatures;
        for (int t = 1; t <= 7; ++t) {
            if (counts[size_t(t - 1)] == 0)
                continue;
            // A copy is shuffled, so allFeatures stays complete and each stage draws a fresh
            // subset.
            std::vector<CascadeFeature> candidates = allFeatures[size_t(t)];
            ShuffleTruncate(candidates, size_t(anPoolPerKind[size_t(t)]), random);
            poolFeatures.insert(poolFeatures.end(), candidates.begin(), candidates.end());
        }
        const int nPos = int(positives.size()), nNeg = int(currentNegatives.size());
        const int nSamples = nPos + nNeg;
        // Positives come first, so index i below nPos is a face. The labels, weights and vote
        // vectors all follow this order.
        auto sampleAt = [&](int i) -> const WindowSample& {
            return i < nPos ? positives[size_t(i)] : currentNegatives[size_t(i - nPos)];
        };
        CBinnedPool binned;
        binned.Build(int(poolFeatures.size()), nSamples,
                     [&](int f, int i) { return double(FeatureOn(poolFeatures[size_t(f)], sampleAt(i))); },
                     settings.nThreads);
        std::vector<uint8_t> labels(static_cast<size_t>(nSamples));
        std::vector<double> weights(static_cast<size_t>(nSamples));
        for (int i = 0; i < nSamples; ++i) {
            labels[size_t(i)] = i < nPos;
            // Each class starts with half the total weight. For example, 4000 positives get
            // 0.000125 each.
            weights[size_t(i)] = i < nPos ? 0.5 / nPos : 0.5 / nNeg;
        }

        // Votes of every chosen feature on every sample, for the weight scaling.
        std::vector<std::vector<uint8_t>> votes;
        std::vector<double> alphas;
        std::vector<CascadeFeature> chosen;
        std::array<int, 8> anLeft{};
        for (int t = 1; t <= 7; ++t)
            anLeft[size_t(t)] = counts[size_t(t - 1)];
        int32_t nFixedWeight = 0;
        std::vector<uint8_t> fixedVotes;
        // At stage 2 the stored third feature acts as a first round. Its votes reweight the
        // samples before boosting, and its stored weight divided by 32 enters every stage sum. It
        // uses up one of the stage's CASCADE_EDGE_TOP_BOTTOM slots.
        if (k == 2) {
            // The stored third feature leads stage 2 with its own weight.
            const CascadeFeature fixed = FACE_FIRST_FEATURES[2];
            fixedVotes.resize(size_t(nSamples));
            for (int i = 0; i < nSamples; ++i)
                fixedVotes[size_t(i)] = CascadeFeatureVotes(fixed, FeatureOn(fixed, sampleAt(i)));
            ReweightAfterVotes(fixedVotes, weights, labels);
            nFixedWeight = fixed.weight >> 5;
            --anLeft[CASCADE_EDGE_TOP_BOTTOM];
        }
        // The stage's feature count comes from the stored bounds, less the fixed feature at stage
        // 2.
        const int nRounds = FACE_STAGE_BOUNDS[size_t(k) + 1] - FACE_STAGE_BOUNDS[size_t(k)] - (k == 2 ? 1 : 0);
        for (int nRound = 0; nRound < nRounds; ++nRound) {
            // Only kinds with slots left are eligible, so the chosen kinds match the stored counts
            // for the stage.
            const StumpChoice stump = FindBestStump(
                binned, weights, labels, [&](int f) { return anLeft[poolFeatures[size_t(f)].kind] > 0; },
                settings.nThreads);
            if (stump.nFeature < 0) {
                std::printf("no stump found\n");
                return 1;
            }
            // Votes are recorded before reweighting, because the weight search below replays them.
            std::vector<uint8_t> v(static_cast<size_t>(nSamples));
            for (int i = 0; i < nSamples; ++i)
                v[size_t(i)] = StumpVotes(binned, stump, i);
            const double dAlpha = ReweightAfterStump(binned, stump, weights, labels);
            CascadeFeature feature = poolFeatures[size_t(stump.nFeature)];
            const double dEdge = binned.Edges(stump.nFeature)[size_t(stump.nSplit)];
            const double dAbove = binned.AboveMin(stump.nFeature, stump.nSplit);
            // The integer threshold is the floor of the midpoint between the split's bin edge and
            // the smallest value above it, or the edge itself when nothing lies above. For
            // example, edge 10 and next value 15 give 12, and 13 with polarity 1. The +1 shifts
            // the integer cut to where CascadeFeatureVotes compares; the check after rebuild
            // counts any sample where the table and training disagree.
            const double dMid = std::isfinite(dAbove) ? std::floor((dEdge + dAbove) / 2) : dEdge;
            feature.polarity = BYTE(stump.nPolarity);
            const double dThreshold = stump.nPolarity == 1 ? dMid + 1 : dMid;
            feature.threshold = int32_t(std::clamp(dThreshold, -2147483648.0, 2147483647.0));
            --anLeft[feature.kind];
            chosen.push_back(feature);
            alphas.push_back(dAlpha);
            votes.push_back(std::move(v));
        }

        // Operating point: the smallest weight scale at which the stage sum of
        // enough positives reaches the stored threshold.
        const int32_t nThreshold = FACE_STAGE_THRESHOLDS[size_t(k)] >> 5;
        double dAlphaSum = 0;
        for (double a : alphas)
            dAlphaSum += a;
        // Each boosting weight is scaled and rounded, with a minimum of 1, so no chosen feature
        // drops out of the sum.
        auto integerWeights = [&](double dScale) {
            std::vector<int32_t> w(alphas.size());
            for (size_t t = 0; t < alphas.size(); ++t)
                w[t] = int32_t(std::max<int64_t>(1, std::llround(alphas[t] * dScale)));
            return w;
        };
        // Gives the share of samples in [nFrom, nTo) whose stage sum, including the fixed feature
        // at stage 2, reaches the threshold.
        auto hitRate = [&](const std::vector<int32_t>& w, int nFrom, int nTo) {
            int nHits = 0;
            for (int i = nFrom; i < nTo; ++i) {
                int64_t nSum = fixedVotes.empty() ? 0 : (fixedVotes[size_t(i)] ? nFixedWeight : 0);
                for (size_t t = 0; t < w.size(); ++t)
                    if (votes[t][size_t(i)])
                        nSum += w[t];
                nHits += nSum >= nThreshold;
            }
            return double(nHits) / double(std::max(1, nTo - nFrom));
        };
        const double dTarget = StageHitTarget(k);
        // Stored weights are 32 times the working ones: a stage sum stays far
        // below 2^31 in both forms.
        double dLow = 0.0, dHigh = 6.0e7 / dAlphaSum;
        // Fifty bisection steps move dHigh to a scale whose positive hit rate met the target.
        // dHigh stays at the upper bound if no tried scale met it.
        for (int nStep = 0; nStep < 50; ++nStep) {
            const double dMidScale = (dLow + dHigh) / 2;
            if (hitRate(integerWeights(dMidScale), 0, nPos) >= dTarget)
                dHigh = dMidScale;
            else
                dLow = dMidScale;
        }
        const std::vector<int32_t> finalWeights = integerWeights(dHigh);
        const double dHit = hitRate(finalWeights, 0, nPos);
        const double dFalse = hitRate(finalWeights, nPos, nSamples);
        // Weights are stored at 32 times the working value. Features are placed from the stage's
        // first slot, one further on at stage 2 because the fixed feature leads there.
        for (size_t t = 0; t < chosen.size(); ++t) {
            chosen[t].weight = finalWeights[t] * 32;
            model.features[size_t(FACE_STAGE_BOUNDS[size_t(k)] + (k == 2 ? 1 : 0)) + t] = chosen[t];
        }
        std::printf("stage %d: %zu features, hit rate %.4f, false positives %.4f\n", k, chosen.size() + (k == 2),
                    dHit, dFalse);
        std::fflush(stdout);
        rebuild();
        // The table must decide as the trainer counted.
        int nMismatch = 0;
        for (int i = 0; i < nSamples; ++i) {
            const WindowSample& s = sampleAt(i);
            int64_t nSum = fixedVotes.empty() ? 0 : (fixedVotes[size_t(i)] ? nFixedWeight : 0);
            for (size_t t = 0; t < finalWeights.size(); ++t)
                if (votes[t][size_t(i)])
                    nSum += finalWeights[t];
            const int32_t nTable = cascade.StageSum(k, s.integral.data(), 21, 0, 0, s.nInv, s.nOffset);
            if (nTable != nSum && nMismatch++ < 3)
                std::printf("  sample %d: stage sum %d in the table, %lld in training\n", i, nTable, (long long)nSum);
        }
        if (nMismatch)
            std::printf("  %d samples differ\n", nMismatch);
        // Only positives that pass stage k as well go on to train the next stage. Writing the
        // tables after every stage leaves each finished stage on disk.
        positives = PassingSamples(cascade, k + 1, positives);
        WriteFaceCascadeTables(model, settings.outputPath);
    }
    // The operating point for scenes: every stage trained to keep 99.5 % of
    // the faces that reach it lets too many windows of busy backgrounds
    // through all of them, so the last stages' votes are scaled down after
    // training (weights stay multiples of 32 and at least 32).
    for (int k = FACE_TIGHTENED_FIRST_STAGE; k < FACE_STAGES; ++k)
        for (int i = FACE_STAGE_BOUNDS[size_t(k)]; i < FACE_STAGE_BOUNDS[size_t(k) + 1]; ++i) {
            CascadeFeature& feature = model.features[size_t(i)];
            feature.weight = std::max<int32_t>(1, int32_t(std::lround(double(feature.weight / 32) * FACE_TIGHTENING))) * 32;
        }
    // Returns 0 only when the final tables were written.
    return WriteFaceCascadeTables(model, settings.outputPath) ? 0 : 1;
}

// Writes the model as C++ source defining g_shippedFaceCascade: the head, every feature in field
// order, then the stage bounds, stage thresholds and score bases. Returns false if the file cannot
// be opened or the stream fails while writing.
bool WriteFaceCascadeTables(const FaceCascadeModel& model, const std::filesystem::path& path)
{
    std::ofstream out(path);
    if (!out)
        return false;
    out << "// The face detector's cascade as it ships: written by FaceCascadeTrainer\n"
           "// (tools/face-cascade); rebuild with tools/face-cascade/rebuild-tables.sh.\n"
           "// Thresholds have 17 fraction bits; weights and stage thresholds are\n"
           "// rescaled once at set-up.\n"
           "#include \"FaceCascade.h\"\n\n"
           "const FaceCascadeModel g_shippedFaceCascade = {\n";
    out << "    {" << model.head[0] << ", " << model.head[1] << ", " << model.head[2] << ", " << model.head[3] << "},\n";
    out << "    {{\n";
    for (const CascadeFeature& f : model.features)
        out << "        {" << int(f.kind) << ", " << int(f.x) << ", " << int(f.y) << ", " << int(f.width) << ", "
            << int(f.height) << ", " << int(f.polarity) << ", " << f.threshold << ", " << f.weight << "},\n";
    out << "    }},\n";
    // Prints any indexable array as one brace-enclosed initialiser row.
    auto row = [&](const auto& values) {
        out << "    {";
        for (size_t i = 0; i < values.size(); ++i)
            out << (i ? ", " : "") << values[i];
        out << "},\n";
    };
    row(model.stageBounds);
    row(model.stageThresholds);
    row(model.scoreBases);
    out << "};\n";
    return bool(out);
}
