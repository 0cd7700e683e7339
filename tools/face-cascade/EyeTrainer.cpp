// Training of the eye-window banks (stages 2 to 6 of the left bank; the right
// bank is its mirror image) on windows cut exactly as the candidate search
// cuts them: the face box the detector reports (with the jitter of its grid),
// the driver's crop of the prepared image, the three resampled passes and the
// left scan's columns. Positives are windows centred on the image-left eye
// (of the face and of its mirror image), negatives every other window of the
// left scan that is not near it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>

#include "Boosting.h"
#include "EyeCandidates.h"
#include "EyePairs.h"
#include "EyeModels.h"
#include "EyeTrainer.h"
#include "FaceCascade.h"
#include "FixedRows.h"
#include "InitialTables.h"
#include "SceneData.h"
#include "TrainData.h"

namespace {

// Cells of a window-local integral image: one more than the window in each direction, so that row
// 0 and column 0 hold the zero sums the inclusion-exclusion reads need.
constexpr int WINDOW_CELLS = (EYE_WINDOW_WIDTH + 1) * (EYE_WINDOW_HEIGHT + 1);

// One candidate window, ready for stage evaluation: its integral relative to its own top-left
// corner (stride EYE_WINDOW_WIDTH + 1), plus the two normalisation values NormaliseEyeWindow
// produced, which every later stage call takes.
struct EyeWindowSample {
    std::array<uint32_t, WINDOW_CELLS> integral;
    float fN = 0, fM = 0;
};

// Lists every placement of every cell size for one kind. A cell is w x h, and the kind decides the
// span it covers: two cells across for right-left edges and diagonals, three for the centre band,
// and two down for top-bottom edges and diagonals. Threshold 0, polarity 1 and weight 0 are
// placeholders that boosting and assembly overwrite. A kind whose span is w x h gives (W - w +
// 1)(H - h + 1) placements.
std::vector<EyeWeakClassifier> EnumerateEyeFeatures(int nKind, int nWindowW, int nWindowH)
{
    std::vector<EyeWeakClassifier> features;
    // Kinds from EYE_RING1 upward get a border of 1, 2, 3… cells by their distance from EYE_RING1.
    // Kinds below it get no border.
    const int nBorder = nKind >= EYE_RING1 ? nKind - EYE_RING1 + 1 : 0;
    for (int w = 1; w <= nWindowW; ++w)
        for (int h = 1; h <= nWindowH; ++h) {
            // A bordered cell needs room for the border on both sides. With border 2, w and h must
            // each be at least 5.
            if (nBorder && (w <= 2 * nBorder || h <= 2 * nBorder))
                continue;
            const int nSpanX = nKind == EYE_EDGE_RIGHT_LEFT || nKind == EYE_DIAGONAL ? 2 * w
                               : nKind == EYE_CENTRE_BAND                          ? 3 * w
                                                                                   : w;
            const int nSpanY = nKind == EYE_EDGE_TOP_BOTTOM || nKind == EYE_DIAGONAL ? 2 * h : h;
            // Cell sizes whose span does not fit in the window give no features at all.
            if (nSpanX > nWindowW || nSpanY > nWindowH)
                continue;
            for (int y = 0; y + nSpanY <= nWindowH; ++y)
                for (int x = 0; x + nSpanX <= nWindowW; ++x)
                    features.push_back(EyeWeakClassifier{BYTE(nKind), BYTE(x), BYTE(y), BYTE(w), BYTE(h), 0.0f, 1, 0.0f});
        }
    return features;
}

// The driver's crop of a face box of the prepared image.
struct CropInfo {
    // Left, top, right and bottom of the crop in image coordinates. Right and bottom are
    // exclusive, so width is anBox[2] - anBox[0].
    int32_t anBox[4];
    std::vector<uint8_t> pixels;
    int nWidth = 0, nHeight = 0;
};

// Cuts the face box out of the prepared image the way the driver does. The inclusive corners are
// clamped into the image, then grown by a margin on every side and copied out. For example, box
// columns 100 to 219 (width 120) give a margin of 10, so the crop spans columns 90 to 229
// inclusive, stored as 90 to 230 exclusive.
CropInfo DriverCrop(const GreyImage& image, int nLeft, int nTop, int nRight, int nBottom)
{
    nLeft = std::clamp(nLeft, 0, image.nWidth - 1);
    nRight = std::clamp(nRight, 0, image.nWidth - 1);
    nTop = std::clamp(nTop, 0, image.nHeight - 1);
    nBottom = std::clamp(nBottom, 0, image.nHeight - 1);
    int m = (nRight + 1 - nLeft) / 12;
    // The margin shrinks to the room left on the tightest side, so the grown box never leaves the
    // image. A box at column 6 gets a margin of at most 6.
    m = std::min({m, nLeft, nTop, image.nWidth - (nRight + 1), image.nHeight - (nBottom + 1)});
    CropInfo crop;
    crop.anBox[0] = nLeft - m;
    crop.anBox[1] = nTop - m;
    crop.anBox[2] = nRight + 1 + m;
    crop.anBox[3] = nBottom + 1 + m;
    crop.nWidth = crop.anBox[2] - crop.anBox[0];
    crop.nHeight = crop.anBox[3] - crop.anBox[1];
    crop.pixels.resize(size_t(crop.nWidth) * size_t(crop.nHeight));
    for (int y = 0; y < crop.nHeight; ++y)
        for (int x = 0; x < crop.nWidth; ++x)
            crop.pixels[size_t(y) * size_t(crop.nWidth) + size_t(x)] = image.At(crop.anBox[0] + x, crop.anBox[1] + y);
    return crop;
}

// Rebases a window of a pass's integral image, whose stride is nStride, to the window's own
// corner. Each cell (r, c) becomes the sum over rows [y, y + r) and columns [x, x + c), by the
// usual four-corner difference. Unsigned wrap in the subtractions cancels out, so the result is
// exact whenever the true sum fits.
void ReadWindow(const std::vector<uint32_t>& integral, int nStride, int x, int y, EyeWindowSample& sample)
{
    for (int r = 0; r <= EYE_WINDOW_HEIGHT; ++r)
        for (int c = 0; c <= EYE_WINDOW_WIDTH; ++c) {
            const size_t k = size_t(y + r) * size_t(nStride) + size_t(x + c);
            const size_t k0 = size_t(y) * size_t(nStride) + size_t(x + c);
            const size_t k1 = size_t(y + r) * size_t(nStride) + size_t(x);
            const size_t k2 = size_t(y) * size_t(nStride) + size_t(x);
            sample.integral[size_t(r * (EYE_WINDOW_WIDTH + 1) + c)] = integral[k] - integral[k0] - integral[k1] + integral[k2];
        }
}

// True when the window passes the prefilter and the first nStages stages of the left bank, in
// order. With nStages 0 only the prefilter is tested. The running score EvalEyeStage keeps is
// thrown away.
bool PassesStages(const EyeBankTables& tables, const EyeWindowSample& s, int nStages)
{
    if (!EyePrefilter(s.integral.data(), EYE_WINDOW_WIDTH + 1, 0, 0, s.fN, s.fM))
        return false;
    int nScore = 0;
    for (int k = 0; k < nStages; ++k)
        if (!EvalEyeStage(tables, EyeBank::Left, k, s.integral.data(), EYE_WINDOW_WIDTH + 1, 0, 0, s.fN, s.fM, &nScore))
            return false;
    return true;
}

// Fisher-Yates shuffle driven by CRandom, then keeps the first nKeep items. A vector already no
// longer than nKeep is only shuffled.
template <typename T>
void ShuffleTruncate(std::vector<T>& items, size_t nKeep, CRandom& random)
{
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[size_t(random() % i)]);
    if (items.size() > nKeep)
        items.resize(nKeep);
}

// The candidates of a stage: up to 1400 random features of each kind that
// still has rows to fill.
std::vector<EyeWeakClassifier> DrawFeaturePool(const std::array<std::vector<EyeWeakClassifier>, 8>& allFeatures,
                                               const std::array<int, 8>& anLeft, CRandom& random)
{
    std::vector<EyeWeakClassifier> poolFeatures;
    // Kind 0 is not a feature kind here. Slot 0 of both arrays stays unused, and the pool comes
    // out in ascending kind order.
    for (int t = 1; t <= 7; ++t) {
        if (anLeft[size_t(t)] == 0)
            continue;
        // A copy, so the full enumeration stays intact for later stages. Each stage draws a fresh
        // random 1400 per kind.
        std::vector<EyeWeakClassifier> candidates = allFeatures[size_t(t)];
        ShuffleTruncate(candidates, 1400, random);
        poolFeatures.insert(poolFeatures.end(), candidates.begin(), candidates.end());
    }
    return poolFeatures;
}

// The boosting rounds of a stage: one stump a round among the kinds that
// still have rows to fill (anLeft counts down), its threshold kept strictly
// between the two sides it separates. False when no feature is left.
bool BoostStage(const CBinnedPool& binned, const std::vector<EyeWeakClassifier>& poolFeatures,
                const std::vector<uint8_t>& labels, std::vector<double>& weights, std::array<int, 8>& anLeft,
                int nRounds, int nThreads, std::vector<EyeWeakClassifier>& trained, std::vector<double>& alphas)
{
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        // Only features whose kind still has quota left may win a round. Once a kind's count hits
        // zero, its features stay in the pool but are never chosen again.
        const StumpChoice stump = FindBestStump(
            binned, weights, labels, [&](int f) { return anLeft[poolFeatures[size_t(f)].kind] > 0; }, nThreads);
        // No allowed feature gave a stump. The caller then abandons training with status 1.
        if (stump.nFeature < 0)
            return false;
        EyeWeakClassifier c = poolFeatures[size_t(stump.nFeature)];
        const double dEdge = binned.Edges(stump.nFeature)[size_t(stump.nSplit)];
        const double dAbove = binned.AboveMin(stump.nFeature, stump.nSplit);
        // The threshold sits midway between the winning split's edge and the smallest value above
        // it. When nothing lies above, it sits on the edge.
        float fThreshold = std::isfinite(dAbove) ? float((dEdge + dAbove) / 2) : float(dEdge);
        c.polarity = BYTE(stump.nPolarity);
        // Float rounding can pull the midpoint back onto the edge. For polarity 1 the threshold is
        // then forced strictly above it. With edge 2.5 and nothing above, for example, the
        // midpoint is 2.5, which fails the test, so the threshold becomes the next float after
        // 2.5.
        if (c.polarity == 1 && !(double(fThreshold) > dEdge))
            fThreshold = std::isfinite(dAbove) ? float(dAbove) : std::nextafter(float(dEdge), 3.0e38f);
        // For polarity 0 the threshold must stay strictly below the next value up. If rounding
        // reaches it, the edge itself is used.
        if (c.polarity == 0 && std::isfinite(dAbove) && !(double(fThreshold) < dAbove))
            fThreshold = float(dEdge);
        c.threshold = fThreshold;
        // ReweightAfterStump both updates the sample weights for the next round and returns this
        // stump's vote weight. alphas stays index-aligned with trained.
        alphas.push_back(ReweightAfterStump(binned, stump, weights, labels));
        --anLeft[c.kind];
        trained.push_back(c);
    }
    return true;
}

// A stage's rows in table order (kind order, the given rows in their kinds'
// places), the trained rows weighted by their vote weights times dScale.
std::vector<EyeWeakClassifier> AssembleStage(const std::vector<EyeWeakClassifier>& given,
                                             const std::vector<EyeWeakClassifier>& trained,
                                             const std::vector<double>& alphas, double dScale)
{
    // Given rows keep their own weights. Trained rows get alpha times dScale, so the scale
    // rescales only what boosting produced.
    std::vector<EyeWeakClassifier> rows = given;
    for (size_t t = 0; t < trained.size(); ++t) {
        EyeWeakClassifier c = trained[t];
        c.weight = float(alphas[t] * dScale);
        rows.push_back(c);
    }
    // SortByKind is stable, and given rows are pushed first, so within a kind the given rows come
    // before the trained ones.
    SortByKind(rows);
    return rows;
}

// The smallest weight scale (to 30 halvings) at which the positives' hit
// rate reaches dTarget, searched below 40 x the stage threshold over the
// sum of the vote weights.
double SmallestWeightScale(const std::vector<double>& alphas, double dThreshold, double dTarget,
                           const std::function<double(double)>& positiveHitRate)
{
    // The hit rate is assumed to rise with the scale. The search relies on that.
    double dAlphaSum = 0;
    for (double a : alphas)
        dAlphaSum += a;
    // Bisection bracket. For a threshold of 1 with alphas summing to 2, it starts at [0, 20], and
    // 30 halvings leave it about 1.9e-8 wide. dHigh is the end returned, so it is always the bound
    // that met the target. If no mid value ever meets it, the initial upper bound comes back.
    double dLow = 0.0, dHigh = 40.0 * dThreshold / dAlphaSum;
    for (int nStep = 0; nStep < 30; ++nStep) {
        const double dMid = (dLow + dHigh) / 2;
        if (positiveHitRate(dMid) >= dTarget)
            dHigh = dMid;
        else
            dLow = dMid;
    }
    return dHigh;
}

// The training faces and the training backgrounds.
struct EyeSources {
    // One source per training face. The lambdas below use its image, its set name and its two eye
    // points.
    std::vector<SceneFaceSource> faces;
    std::vector<GreyImage> backgrounds;
};

EyeSources LoadEyeSources(const std::filesystem::path& facesDir, int nThreads)
{
    // Faces and backgrounds come from the same directory. Both are loaded again by each of the two
    // trainers.
    return EyeSources{LoadSceneFaceSources(facesDir, false), LoadNegativeImages(facesDir, 1280, nThreads)};
}

// The views of the training faces eye training learns from: LFW faces as
// they are (turned a little, every other one mirrored) in the first half of
// the views, and faces of LFW and Yale pasted into small scenes at 24 to 150
// pixels (in the scenes' light, blur, noise and JPEG loss) in the second
// half; the face box then jitters more, as detection in scenes draws it.
void ForEachEyeTrainingView(const EyeSources& sources, int nVariants, double dMaxDegrees, CRandom& random,
                            const std::function<void(const TurnedFace&, const FaceBox&)>& visit)
{
    // With nVariants 4, views 0 and 1 are plain LFW faces, with view 1 mirrored, and views 2 and 3
    // are scenes. Faces from other sets appear only in scenes.
    for (const SceneFaceSource& source : sources.faces)
        for (int v = 0; v < nVariants; ++v) {
            const bool bScene = v >= nVariants / 2;
            if (!bScene && source.strSet != "lfw")
                continue;
            TurnedFace turned;
            if (bScene) {
                // Scene box size is log-uniform between 24 and 150 pixels, so small faces are
                // drawn as often per octave as large ones.
                const double dBox = std::exp(Uniform(random, std::log(24.0), std::log(150.0)));
                Scene scene = ComposeFaceScene(sources.backgrounds, source, dBox, random);
                // A scene composed without a face is skipped, and that view simply contributes
                // nothing.
                if (scene.faces.empty())
                    continue;
                turned.image = std::move(scene.image);
                turned.lx = scene.faces[0].lx;
                turned.ly = scene.faces[0].ly;
                turned.rx = scene.faces[0].rx;
                turned.ry = scene.faces[0].ry;
            } else {
                AnnotatedFace face;
                face.fLeftX = float(source.lx);
                face.fLeftY = float(source.ly);
                face.fRightX = float(source.rx);
                face.fRightY = float(source.ry);
                turned = TurnFace(source.image, face, v % 2 == 1, dMaxDegrees, random);
            }
            // Scene views jitter the box over a wider scale range and offset than plain views.
            const FaceBox box = bScene ? JitteredFaceBox(turned.lx, turned.ly, turned.rx, turned.ry, 0.85, 1.18, 0.08, random)
                                       : JitteredFaceBox(turned.lx, turned.ly, turned.rx, turned.ry, 0.88, 1.14, 0.06, random);
            visit(turned, box);
        }
}

struct EyeData {
    std::vector<EyeWindowSample> positives;
    // Negatives are sampled by KeepSampleShare up to a cap, while all positives are kept.
    std::vector<EyeWindowSample> negatives;   // a random share of all negative windows
};

EyeData CollectEyeWindows(const EyeSources& sources, const EyeBankTables& initial, int nVariants, size_t nNegativeCap,
                          CRandom& random)
{
    EyeData data;
    uint64_t nNegativeSeen = 0;
    int nFaces = 0;
    // Eye windows get a maximum turn of 8 degrees, and pair collection below uses 10.
    ForEachEyeTrainingView(sources, nVariants, 8.0, random, [&](const TurnedFace& turned, const FaceBox& box) {
            ++nFaces;
            const double lx = turned.lx, ly = turned.ly, rx = turned.rx, ry = turned.ry;
            const GreyImage prepared = PreparedCopy(turned.image);
            const int nLeft = int(std::lround(box.dLeft)), nTop = int(std::lround(box.dTop));
            const int nSide = int(std::lround(box.dSize));
            const CropInfo crop = DriverCrop(prepared, nLeft, nTop, nLeft + nSide - 1, nTop + nSide - 1);
            // Crops of 20 pixels or less on a side are dropped before any pass is built. They
            // still count in nFaces.
            if (crop.nWidth <= 20 || crop.nHeight <= 20)
                return;
            // The face axis splits the crop, and the left scan only runs up to it (plus 5 % of the
            // pass width).
            const int nAxis = EstimateFaceAxis(crop.pixels.data(), crop.nWidth, crop.nHeight);
            const double dEyeDistance = std::hypot(rx - lx, ry - ly);
            for (int p = 0; p < 3; ++p) {
                const EyePassSize size = EyePassSizeFor(crop.nWidth, crop.nHeight, EYE_PASS_SHORT_SIDES[p]);
                const int W = size.nWidth, H = size.nHeight;
                std::vector<uint8_t> pass(size_t(W) * size_t(H));
                ResampleBox2x2(crop.pixels.data(), crop.nWidth, crop.nHeight, W, H, pass.data());
                // Both integrals are (W + 1) x (H + 1) with a zero first row and column. That is
                // the stride ReadWindow and the sample sums assume.
                std::vector<uint32_t> integral(size_t(W + 1) * size_t(H + 1)), squared(integral.size());
                BuildIntegralImage(pass.data(), W, H, integral.data());
                BuildSquaredIntegralImage(pass.data(), W, H, squared.data());
                const float fAxis = float(nAxis) * size.fScale;
                const double dEnd = double(fAxis) + double(W) * 0.05 - 23.0;
                // Last start column plus one: the window's left edge stays below axis + 5 % - 23
                // and inside the pass. For example, with W = 48 and the axis at 24, dEnd is 3.4,
                // so windows start at columns 0 to 2.
                const int nEnd = dEnd < double(W - 23) ? int(dEnd) : W - 23;
                const double sx = double(crop.nWidth) / W, sy = double(crop.nHeight) / H;
                // The true left eye in pass coordinates. The -0.5 maps a crop pixel edge to
                // pixel-centre sampling, and the scale factors sx and sy undo the resampling.
                const double ex = (lx - crop.anBox[0] - 0.5) / sx, ey = (ly - crop.anBox[1] - 0.5) / sy;
                // A window counts as far once its centre is more than 12 % of the eye distance
                // away (in pass pixels), but never less than 3. With sx = 3 and an eye distance of
                // 45, that is 1.8, so the floor of 3 applies.
                const double dFar = std::max(3.0, 0.12 * dEyeDistance / sx);
                auto sample = [&](int x, int y, EyeWindowSample& out) {
                    const size_t nStride = size_t(W) + 1;
                    auto sum = [&](const std::vector<uint32_t>& I) {
                        const size_t k = size_t(y) * nStride + size_t(x);
                        // Sum of the 24 x 12 block at (x, y) by four corners, read from either the
                        // plain or the squared integral.
                        return I[k + 12 * nStride + 24] - I[k + 12 * nStride] - I[k + 24] + I[k];
                    };
                    // Windows the normaliser rejects never become samples, on either side.
                    if (!NormaliseEyeWindow(sum(integral), sum(squared), false, out.fN, out.fM))
                        return false;
                    ReadWindow(integral, W + 1, x, y, out);
                    // Only windows that survive the initial bank's first stage are kept. Later
                    // stages thus train on what would actually reach them.
                    return PassesStages(initial, out, 1);
                };
                // The scan covers only the upper half of the pass.
                for (int y = 0; y < H / 2 - 11; ++y)
                    for (int x = 0; x < nEnd; ++x) {
                        // The window centre is at (x + 11.5, y + 5.5). A window is positive when
                        // that centre is within one pass pixel of the eye on both axes.
                        const double dx = x + 11.5 - ex, dy = y + 5.5 - ey;
                        const bool bPositive = std::fabs(dx) <= 1.0 && std::fabs(dy) <= 1.0;
                        const bool bGrid = x % 2 == 0 && y % 2 == 0;
                        // Negatives come only from even rows and columns, and only beyond dFar in
                        // Chebyshev distance. Windows between the two radii are neither.
                        const bool bNegative = bGrid && std::max(std::fabs(dx), std::fabs(dy)) > dFar;
                        if (!bPositive && !bNegative)
                            continue;
                        EyeWindowSample s;
                        if (!sample(x, y, s))
                            continue;
                        if (bPositive)
                            data.positives.push_back(s);
                        else
                            KeepSampleShare(data.negatives, s, nNegativeSeen, nNegativeCap, random);
                    }
            }
    });
    std::printf("eye windows from %d faces: %zu positives, %llu negatives past the first stage (%zu kept)\n", nFaces,
                data.positives.size(), (unsigned long long)nNegativeSeen, data.negatives.size());
    return data;
}

} // namespace

int TrainEyeBanks(const EyeTrainSettings& settings, EyeBankModel* pModel)
{
    // One seeded generator drives collection, shuffles and feature draws in a fixed order, so the
    // same seed repeats the same run.
    CRandom random(settings.nSeed);
    EyeBankModel model = InitialEyeBankModel();
    EyeData data;
    {
        // The initial tables live only for collection, and their storage is released before
        // training starts.
        const CEyeBankStorage initial(model);
        data = CollectEyeWindows(LoadEyeSources(settings.facesDir, settings.nThreads), initial.Tables(), 4, 400000, random);
    }
    std::array<std::vector<EyeWeakClassifier>, 8> allFeatures;
    for (int t = 1; t <= 7; ++t)
        allFeatures[size_t(t)] = EnumerateEyeFeatures(t, EYE_WINDOW_WIDTH, EYE_WINDOW_HEIGHT);
    std::vector<EyeWindowSample> positives = data.positives;
    // At most 30000 positives enter stage 2. Later stages see only those that kept passing.
    ShuffleTruncate(positives, 30000, random);

    // Stage 0 stays as the initial model. Each later stage is trained on the samples that pass all
    // the stages before it in the model being built.
    for (int k = 1; k < EYE_STAGES; ++k) {
        const CEyeBankStorage current(model);
        std::vector<EyeWindowSample> pos, neg;
        for (const EyeWindowSample& s : positives)
            if (PassesStages(current.Tables(), s, k))
                pos.push_back(s);
        for (const EyeWindowSample& s : data.negatives)
            if (PassesStages(current.Tables(), s, k))
                neg.push_back(s);
        const size_t nNegAvailable = neg.size();
        ShuffleTruncate(neg, 30000, random);
        std::printf("eye stage %d: %zu positives, %zu negatives (%zu left of %zu)\n", k + 1, pos.size(), neg.size(),
                    nNegAvailable, data.negatives.size());
        std::fflush(stdout);
        positives = pos;
        const int nPos = int(pos.size()), nNeg = int(neg.size()), nSamples = nPos + nNeg;
        auto sampleAt = [&](int i) -> const EyeWindowSample& { return i < nPos ? pos[size_t(i)] : neg[size_t(i - nPos)]; };
        auto valueOf = [&](const EyeWeakClassifier& c, int i) {
            const EyeWindowSample& s = sampleAt(i);
            return EyeNormalisedValue(c, s.integral.data(), EYE_WINDOW_WIDTH + 1, 0, 0, s.fN, s.fM);
        };

        // Rows this stage keeps as they are.
        std::vector<EyeWeakClassifier> fixed;
        // Fixed ring rows belong to the stage by index. They use up their kinds' quotas before
        // boosting.
        for (const FixedEyeRow& row : EYE_FIXED_RING_ROWS)
            if (row.nStage == k)
                fixed.push_back(row.classifier);
        std::array<int, 8> anLeft{};
        for (int t = 1; t <= 7; ++t)
            anLeft[size_t(t)] = EYE_STAGE_KIND_COUNTS[size_t(k)][size_t(t - 1)];
        for (const EyeWeakClassifier& c : fixed)
            --anLeft[c.kind];

        const std::vector<EyeWeakClassifier> poolFeatures = DrawFeaturePool(allFeatures, anLeft, random);
        CBinnedPool binned;
        binned.Build(int(poolFeatures.size()), nSamples,
                     [&](int f, int i) { return double(valueOf(poolFeatures[size_t(f)], i)); }, settings.nThreads);
        std::vector<uint8_t> labels(static_cast<size_t>(nSamples));
        std::vector<double> weights(static_cast<size_t>(nSamples));
        for (int i = 0; i < nSamples; ++i) {
            // Positives take indices [0, nPos), negatives [nPos, nSamples). sampleAt and hitRate
            // rely on this order.
            labels[size_t(i)] = i < nPos;
            // Each class starts with half the total weight, spread evenly over its samples.
            weights[size_t(i)] = i < nPos ? 0.5 / nPos : 0.5 / nNeg;
        }
        // The fixed rows vote first, so boosting starts from weights that already reflect them.
        for (const EyeWeakClassifier& c : fixed) {
            std::vector<uint8_t> v(static_cast<size_t>(nSamples));
            for (int i = 0; i < nSamples; ++i)
                v[size_t(i)] = EyeClassifierFires(c, valueOf(c, i));
            ReweightAfterVotes(v, weights, labels);
        }
        std::vector<EyeWeakClassifier> trained;
        std::vector<double> alphas;
        int nTrainedRounds = 0;
        // One boosting round for each row left to fill across all kinds.
        for (int t = 1; t <= 7; ++t)
            nTrainedRounds += anLeft[size_t(t)];
        if (!BoostStage(binned, poolFeatures, labels, weights, anLeft, nTrainedRounds, settings.nThreads, trained, alphas))
            return 1;

        // Table order: kind order, fixed rows in their kinds' places. Weight
        // scale: the smallest at which enough positives reach the stage
        // threshold, the float sum taken in table order as the library does.
        auto assemble = [&](double dScale) { return AssembleStage(fixed, trained, alphas, dScale); };
        auto hitRate = [&](double dScale, int nFrom, int nTo) {
            // Each trial copies the whole model and rebuilds storage, so the stage sum is computed
            // by the same table code the library uses.
            EyeBankModel trial = model;
            trial.stages[size_t(k)] = assemble(dScale);
            const CEyeBankStorage storage(trial);
            int nHits = 0;
            for (int i = nFrom; i < nTo; ++i) {
                const EyeWindowSample& s = sampleAt(i);
                nHits += EyeStageSum(storage.Tables(), EyeBank::Left, k, s.integral.data(), EYE_WINDOW_WIDTH + 1, 0,
                                     0, s.fN, s.fM) >= EYE_STAGE_THRESHOLDS[size_t(k)];
            }
            // Guards against an empty range. No samples reads as a rate of 0.
            return double(nHits) / double(std::max(1, nTo - nFrom));
        };
        const double dHigh = SmallestWeightScale(alphas, EYE_STAGE_THRESHOLDS[size_t(k)], settings.dStageHitRate,
                                                 [&](double dScale) { return hitRate(dScale, 0, nPos); });
        // The stage is fixed at the scale the search returned. Its false-positive rate is printed
        // and not controlled.
        model.stages[size_t(k)] = assemble(dHigh);
        std::printf("eye stage %d: %zu rows, hit rate %.4f, false positives %.4f\n", k + 1, model.stages[size_t(k)].size(),
                    hitRate(dHigh, 0, nPos), hitRate(dHigh, nPos, nSamples));
        std::fflush(stdout);
        // The tables are rewritten after every stage, so a run cut short leaves the stages
        // finished so far on disk.
        WriteEyeBankTables(model, settings.bankOutputPath);
    }
    *pModel = model;
    return 0;
}

// ---- Eye-pair detectors -------------------------------------------------

namespace {

struct PairSample {
    // Pair samples carry only a patch integral. No separate normalisation values travel with them.
    EyePatchIntegral integral;
};

std::vector<EyeWeakClassifier> EnumeratePairFeatures(int nKind)
{
    return EnumerateEyeFeatures(nKind, EYE_PATCH_WIDTH, EYE_PATCH_HEIGHT);
}

// Ring kinds get their two weights from EyeRingWeights by kind and size, and other kinds pass
// zeros.
float PairValue(const EyeWeakClassifier& c, const PairSample& s)
{
    float a = 0, b = 0;
    if (c.kind >= EYE_RING1)
        EyeRingWeights(c.kind, c.w, c.h, a, b);
    return EyePairFeatureValue(c, a, b, s.integral);
}

bool PassesPrefilter(const PairSample& s)
{
    const float f = EyePairFeatureValue(EYE_PAIR_PREFILTER, 0.0f, 0.0f, s.integral);
    // The value is clamped into int range before truncation toward zero. The integer part is then
    // compared below the prefilter threshold, which the prefilter must stay strictly under.
    return float(int(std::clamp(f, -2.0e9f, 2.0e9f))) < EYE_PAIR_PREFILTER.threshold;
}

// Passes when the prefilter and each of the first nDetectors detectors reach their thresholds, in
// order.
bool PassesDetectors(const EyePairTables& tables, const PairSample& s, int nDetectors)
{
    if (!PassesPrefilter(s))
        return false;
    for (int k = 0; k < nDetectors; ++k)
        if (EvalEyePairDetector(s.integral, tables.detectors[size_t(k)]) < tables.detectors[size_t(k)].fThreshold)
            return false;
    return true;
}

struct PairData {
    std::vector<PairSample> positives, negatives;
};

// Pairs of eye points as the driver forms them, on faces cut as detection
// cuts them; a pair is positive when both points lie within 7 % of the eye
// distance of the true eyes, negative when either lies beyond 20 %.
PairData CollectPairs(const EyeSources& sources, const EyeBankTables& banks, int nVariants, size_t nNegativeCap,
                      CRandom& random)
{
    PairData data;
    uint64_t nNegativeSeen = 0;
    int nFaces = 0, nFacesWithPositive = 0;
    ForEachEyeTrainingView(sources, nVariants, 10.0, random, [&](const TurnedFace& turned, const FaceBox& box) {
            const double lx = turned.lx, ly = turned.ly, rx = turned.rx, ry = turned.ry;
            const GreyImage prepared = PreparedCopy(turned.image);
            const int nLeft = int(std::lround(box.dLeft)), nTop = int(std::lround(box.dTop));
            const int nSide = int(std::lround(box.dSize));
            const CropInfo crop = DriverCrop(prepared, nLeft, nTop, nLeft + nSide - 1, nTop + nSide - 1);
            // The candidate search runs with the trained banks on the same crop the driver would
            // cut, so the pairs reflect real search output.
            std::vector<EyeCandidate> left(EYE_CANDIDATE_CAPACITY), right(EYE_CANDIDATE_CAPACITY);
            int nLeftCount = 0, nRightCount = 0;
            FindEyeCandidates(banks, crop.pixels.data(), crop.anBox, EyeCandidateList{left, &nLeftCount},
                              EyeCandidateList{right, &nRightCount});
            std::vector<EyePoint> leftPoints(EYE_POINT_CAPACITY), rightPoints(EYE_POINT_CAPACITY);
            int nLeftPoints = 0, nRightPoints = 0;
            ClusterEyeCandidates(crop.anBox, std::span(left).first(size_t(nLeftCount)),
                                 std::span(right).first(size_t(nRightCount)), leftPoints, rightPoints, &nLeftPoints,
                                 &nRightPoints);
            const double dEyeDistance = std::hypot(rx - lx, ry - ly);
            ++nFaces;
            bool bPositive = false;
            EyePairPatch patch;
            auto add = [&](int x1, int y1, int x2, int y2, bool bIsPositive) {
                // The patch is cut from the full prepared image, not the crop, so point
                // coordinates stay in image space. Pairs whose patch cannot be sampled or that
                // fail the prefilter are dropped on both sides.
                if (!SampleEyePairPatch(prepared.pixels.data(), prepared.nWidth, prepared.nHeight, x1, y1, x2, y2, patch))
                    return;
                PairSample sample;
                BuildPatchIntegral(patch, sample.integral);
                if (!PassesPrefilter(sample))
                    return;
                if (bIsPositive) {
                    data.positives.push_back(sample);
                    // Marks the view as having a positive, whether it came from a search pair or
                    // from a jittered true pair.
                    bPositive = true;
                    return;
                }
                KeepSampleShare(data.negatives, sample, nNegativeSeen, nNegativeCap, random);
            };
            // Pairs closer than 20 % of the crop width are not formed.
            const float fLimit = float(crop.nWidth) * 0.2f;
            for (int i = 0; i < nLeftPoints; ++i)
                for (int j = 0; j < nRightPoints; ++j) {
                    const EyePoint& L = leftPoints[size_t(i)];
                    const EyePoint& R = rightPoints[size_t(j)];
                    // The left point must lie strictly left of the right point.
                    if (!(L.nX < R.nX))
                        continue;
                    const int64_t nDx = int64_t(L.nX) - R.nX, nDy = int64_t(L.nY) - R.nY;
                    // Distance through a float. For L = (30, 40) and R = (60, 44), it is sqrt(916)
                    // ≈ 30.3, which is above a limit of 24 for a 120-wide crop, so the pair is
                    // kept.
                    if (float(std::sqrt(double(float(nDx * nDx + nDy * nDy)))) <= fLimit)
                        continue;
                    // The error is the worse of the two points, relative to the eye distance.
                    const double dError = std::max(std::hypot(L.nX - lx, L.nY - ly), std::hypot(R.nX - rx, R.nY - ry)) /
                                          dEyeDistance;
                    // Errors between 0.07 and 0.2 give no sample either way.
                    if (dError <= 0.07)
                        add(L.nX, L.nY, R.nX, R.nY, true);
                    else if (dError > 0.2)
                        add(L.nX, L.nY, R.nX, R.nY, false);
                }
            // The true eyes too, moved by a pixel or so, as the points could lie.
            for (int k = 0; k < 2; ++k) {
                // Two true pairs per view, each coordinate moved by up to 1.2 pixels before
                // rounding.
                const int x1 = int(std::lround(lx + Uniform(random, -1.2, 1.2)));
                const int y1 = int(std::lround(ly + Uniform(random, -1.2, 1.2)));
                const int x2 = int(std::lround(rx + Uniform(random, -1.2, 1.2)));
                const int y2 = int(std::lround(ry + Uniform(random, -1.2, 1.2)));
                add(x1, y1, x2, y2, true);
            }
            nFacesWithPositive += bPositive;
    });
    std::printf("eye pairs from %d faces (%d with a positive pair): %zu positives, %llu negatives (%zu kept)\n", nFaces,
                nFacesWithPositive, data.positives.size(), (unsigned long long)nNegativeSeen, data.negatives.size());
    std::fflush(stdout);
    return data;
}

} // namespace

int TrainEyePairs(const EyeTrainSettings& settings, const EyeBankModel& banks)
{
    // Offsetting the seed gives pair training its own random stream, independent of eye training
    // with the same settings.
    CRandom random(settings.nSeed + 7);
    const CEyeBankStorage bankStorage(banks);
    EyePairModel model = InitialEyePairModel();
    // Face sources are loaded afresh here, and the banks' storage must outlive collection, since
    // it is passed by reference.
    PairData data = CollectPairs(LoadEyeSources(settings.facesDir, settings.nThreads), bankStorage.Tables(), 4, 250000, random);
    std::array<std::vector<EyeWeakClassifier>, 8> allFeatures;
    for (int t = 1; t <= 7; ++t)
        allFeatures[size_t(t)] = EnumeratePairFeatures(t);
    std::vector<PairSample> positives = data.positives;
    ShuffleTruncate(positives, 40000, random);

    // Detector 0 stays as the initial model. Each later detector trains on what passes those
    // before it.
    for (int k = 1; k < EYE_PAIR_DETECTORS; ++k) {
        const CEyePairStorage current(model);
        std::vector<PairSample> pos, neg;
        for (const PairSample& s : positives)
            if (PassesDetectors(current.Tables(), s, k))
                pos.push_back(s);
        for (const PairSample& s : data.negatives)
            if (PassesDetectors(current.Tables(), s, k))
                neg.push_back(s);
        const size_t nNegAvailable = neg.size();
        ShuffleTruncate(neg, 40000, random);
        std::printf("pair detector %d: %zu positives, %zu negatives (%zu left of %zu)\n", k + 1, pos.size(), neg.size(),
                    nNegAvailable, data.negatives.size());
        std::fflush(stdout);
        positives = pos;
        // Training continues even with very few negatives. The warning is the only sign.
        if (neg.size() < 20)
            std::printf("few negatives left\n");
        const int nPos = int(pos.size()), nNeg = int(neg.size()), nSamples = nPos + nNeg;
        auto sampleAt = [&](int i) -> const PairSample& { return i < nPos ? pos[size_t(i)] : neg[size_t(i - nPos)]; };
        std::array<int, 8> anLeft{};
        for (int t = 1; t <= 7; ++t)
            anLeft[size_t(t)] = EYE_PAIR_KIND_COUNTS[size_t(k)][size_t(t - 1)];
        const std::vector<EyeWeakClassifier> poolFeatures = DrawFeaturePool(allFeatures, anLeft, random);
        CBinnedPool binned;
        binned.Build(int(poolFeatures.size()), nSamples,
                     [&](int f, int i) { return double(PairValue(poolFeatures[size_t(f)], sampleAt(i))); },
                     settings.nThreads);
        std::vector<uint8_t> labels(static_cast<size_t>(nSamples));
        std::vector<double> weights(static_cast<size_t>(nSamples));
        for (int i = 0; i < nSamples; ++i) {
            labels[size_t(i)] = i < nPos;
            // max(1, nNeg) keeps the negative weight finite when no negatives remain.
            weights[size_t(i)] = i < nPos ? 0.5 / nPos : 0.5 / std::max(1, nNeg);
        }
        std::vector<EyeWeakClassifier> trained;
        std::vector<double> alphas;
        // No fixed rows here, so the rounds are the full per-kind counts for this detector.
        const int nRounds = int(std::accumulate(anLeft.begin(), anLeft.end(), 0));
        if (!BoostStage(binned, poolFeatures, labels, weights, anLeft, nRounds, settings.nThreads, trained, alphas))
            return 1;
        // No given rows, so a detector is just its trained stumps in kind order.
        auto assemble = [&](double dScale) { return AssembleStage({}, trained, alphas, dScale); };
        auto hitRate = [&](double dScale, int nFrom, int nTo) {
            EyePairModel trial = model;
            trial.detectors[size_t(k)] = assemble(dScale);
            const CEyePairStorage storage(trial);
            int nHits = 0;
            for (int i = nFrom; i < nTo; ++i)
                nHits += EvalEyePairDetector(sampleAt(i).integral, storage.Tables().detectors[size_t(k)]) >=
                         EYE_PAIR_THRESHOLDS[size_t(k)];
            return double(nHits) / double(std::max(1, nTo - nFrom));
        };
        const double dHigh = SmallestWeightScale(alphas, EYE_PAIR_THRESHOLDS[size_t(k)], settings.dPairHitRate,
                                                 [&](double dScale) { return hitRate(dScale, 0, nPos); });
        // The finished model is only written to disk. Unlike the bank trainer, this one gives no
        // model back to its caller.
        model.detectors[size_t(k)] = assemble(dHigh);
        std::printf("pair detector %d: %zu rows, hit rate %.4f, false positives %.4f\n", k + 1,
                    model.detectors[size_t(k)].size(), hitRate(dHigh, 0, nPos), hitRate(dHigh, nPos, nSamples));
        std::fflush(stdout);
        WriteEyePairTables(model, settings.pairOutputPath);
    }
    return 0;
}
