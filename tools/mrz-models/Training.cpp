/*
 * Trains both readers' models from synthetic OCR-B. MakeKernels builds oriented wavelet tables,
 * and CollectScanSamples renders camera swipes, cuts them with the scanner's own stages, labels
 * each cut glyph by the nearest printed character, and stores its feature vector per class.
 * TrainEigenModel turns those vectors into per-class means and eigen-decompositions for EIGEN.DAT.
 * Separately, CollectCoreSamples renders whole pages and segments them with the page reader's
 * segmenter, and TrainTemplates clusters each class's glyph bitmaps into 20 templates for
 * batch_templet.dat. The kernels must exist before scan sampling, because the features depend on
 * them.
 */
#include "Training.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "match/Segmenter.h"
#include "scan/EigenClassifier.h"
#include "scan/ScanEngine.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// mt19937 yields 32-bit values, so dividing by 2^32 maps them to [0, 1) and the result lies in [a,
// b).
double Uniform(std::mt19937& rng, double a, double b) { return a + (b - a) * (double(rng()) / 4294967296.0); }

}  // namespace

void MakeKernels(KernelTable& kernelA, KernelTable& kernelB)
{
    constexpr double SCALE = 500.0;
    constexpr double WAVELENGTH = 8.0;
    constexpr double SIGMA = 2.5;
    for (int o = 0; o < KERNEL_ORIENTATIONS; ++o) {
        // Orientations span a half turn only, because the sine and cosine pair already covers the
        // opposite direction.
        const double dTheta = PI * o / KERNEL_ORIENTATIONS;
        for (int j = 0; j < 6; ++j) {
            for (int k = 0; k < 6; ++k) {
                // Cell centres sit at offsets -2.5 to 2.5 from the zone's middle. For example, at
                // orientation 0 the corner cell (-2.5, -2.5) has envelope e^-1 ≈ 0.368 and phase
                // 2π·(-2.5)/8, giving A = round(500·0.368·-0.383) = -70 and B =
                // round(500·0.368·-0.924) = -170.
                const double dx = k - 2.5;
                const double dy = j - 2.5;
                const double u = dx * std::cos(dTheta) + dy * std::sin(dTheta);
                const double w = std::exp(-(dx * dx + dy * dy) / (2.0 * SIGMA * SIGMA));
                // Cells are stored in reverse: row 0, column 0 goes to pair 35, and row 5, column
                // 5 goes to pair 0.
                const int nPair = 35 - (6 * j + k);
                kernelA[size_t(o)][size_t(nPair)] = int32_t(std::lround(SCALE * w * std::cos(2.0 * PI * u / WAVELENGTH)));
                kernelB[size_t(o)][size_t(nPair)] = int32_t(std::lround(SCALE * w * std::sin(2.0 * PI * u / WAVELENGTH)));
            }
        }
    }
}

PrintStyle TrainingPrintStyle(std::mt19937& rng, bool bSinglePage)
{
    PrintStyle style;
    // Frames: the filler '<', the thinnest character, must stay within the
    // cutter's box limits, which it does from about 47 pixels an em.
    style.dEm = bSinglePage ? Uniform(rng, 36.0, 50.0) : Uniform(rng, 47.0, 54.0);
    // The pitch is about 0.717 em with a few percent of spread, so at 50 pixels an em a character
    // advances about 36 pixels.
    style.dPitch = style.dEm * 0.717 * Uniform(rng, 0.98, 1.03);
    style.dLineSpacing = style.dEm * Uniform(rng, 1.25, 1.45);
    style.dRotation = Uniform(rng, -1.0, 1.0) * PI / 180.0;
    style.dItalic = Uniform(rng, -0.06, 0.06);
    style.dBlur = Uniform(rng, 0.5, 1.9);
    style.dInkSpread = Uniform(rng, -0.1, 0.2);
    style.nPaper = int(Uniform(rng, 150.0, 235.0));
    // Ink is capped at paper minus 90, so ink and paper always differ by at least 90 grey levels.
    // The lowest paper value, 150, still leaves a range of 15 to 60.
    style.nInk = int(Uniform(rng, 15.0, std::min(70.0, style.nPaper - 90.0)));
    style.dLightX = Uniform(rng, -0.3, 0.3);
    style.dLightY = Uniform(rng, -0.3, 0.3);
    style.dNoise = Uniform(rng, 1.0, 9.0);
    // The area beyond the page is dark, 0 to 14, so the page edge shows as a step in brightness.
    style.nOutside = int(Uniform(rng, 0.0, 15.0));
    return style;
}

SwipeStyle TrainingSwipeStyle(std::mt19937& rng)
{
    SwipeStyle swipe;
    // This is the horizontal distance between successive frames of a swipe, in strip pixels.
    swipe.dStep = Uniform(rng, 50.0, 140.0);
    swipe.nJitterRows = 2;
    swipe.dLine1CentreY = Uniform(rng, 95.0, 125.0);
    swipe.nPageMargin = int(Uniform(rng, 40.0, 90.0));
    return swipe;
}

void CollectScanSamples(const MrzModel& kernels, int nSwipes, uint32_t nSeed, ScanSamples& samples)
{
    std::mt19937 rng(nSeed);
    std::vector<GlyphImage> buffersA(MAX_LINE_GLYPHS), buffersB(MAX_LINE_GLYPHS);
    ScanWork work;
    work.lineA.glyphs = buffersA;
    work.lineB.glyphs = buffersB;
    for (int nSwipe = 0; nSwipe < nSwipes; ++nSwipe) {
        const MrzText text = RandomTd3Text(rng);
        const PrintStyle style = TrainingPrintStyle(rng, false);
        const SwipeStyle swipe = TrainingSwipeStyle(rng);
        const std::vector<GreyPicture> frames = RenderSwipe(text, style, swipe, rng());
        for (const GreyPicture& frame : frames) {
            FrameCut cut;
            if (!CutFrame(frame.pixels, frame.nWidth, frame.nHeight, work, cut)) continue;
            // Cut line A is labelled with the text's second line and cut line B with the first.
            for (int nLine = 2; nLine >= 1; --nLine) {
                const LineGlyphs& line = nLine == 2 ? work.lineA : work.lineB;
                const std::string& truth = nLine == 2 ? text.line2 : text.line1;
                for (size_t i = 0; i < line.boxes.size(); ++i) {
                    const MrzBox& box = line.boxes[i];
                    // Boxes narrower than one pixel are empty slots and are skipped before
                    // counting.
                    if (box.width < 1) continue;
                    ++samples.nCut;
                    const int cy = (box.top + box.bottom) / 2;
                    // The box centre is mapped from the cut's coordinates back to a frame column,
                    // so it can be compared with the rendered character centres.
                    const double dFrameX = FrameColumnOf(cut, box.centreX, cy, frame.nHeight);
                    const CharPlacement* pBest = nullptr;
                    for (const CharPlacement& placement : frame.chars) {
                        if (placement.nLine != nLine) continue;
                        // The nearest character is chosen along x only, among characters on the
                        // same line that are visible in this frame.
                        if (pBest == nullptr || std::fabs(placement.dCentreX - dFrameX) < std::fabs(pBest->dCentreX - dFrameX))
                            pBest = &placement;
                    }
                    // Matches further than 0.3 pitch across or 0.4 line spacing vertically are
                    // dropped as unlabelled. At 50 pixels an em with a pitch of 36, the horizontal
                    // limit is about 10.8 pixels.
                    if (pBest == nullptr || std::fabs(pBest->dCentreX - dFrameX) > 0.3 * style.dPitch ||
                        std::fabs(pBest->dCentreY - cy) > 0.4 * style.dLineSpacing)
                        continue;
                    const int nClass = MrzClassOf(truth[size_t(pBest->nIndex)]);
                    // Characters outside the model's classes produce no sample but still count as
                    // cut.
                    if (nClass < 0) continue;
                    samples.features[size_t(nClass)].push_back(GlyphFeatures(kernels, line.glyphs[i], GLYPH_WIDTH));
                    ++samples.nLabelled;
                }
            }
        }
    }
}

std::vector<uint8_t> TrainEigenModel(const ScanSamples& samples, const KernelTable& kernelA, const KernelTable& kernelB)
{
    std::vector<float> eigenvalues(size_t(MRZ_CLASSES) * FEATURE_COUNT);
    std::vector<float> means(size_t(MRZ_CLASSES) * FEATURE_COUNT);
    std::vector<float> matrices(size_t(MRZ_CLASSES) * FEATURE_COUNT * FEATURE_COUNT);
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        const auto& vectors = samples.features[size_t(k)];
        Eigen::MatrixXd data(Eigen::Index(vectors.size()), FEATURE_COUNT);
        for (size_t n = 0; n < vectors.size(); ++n)
            for (int i = 0; i < FEATURE_COUNT; ++i) data(Eigen::Index(n), i) = vectors[n][size_t(i)] / 1024.0;
        // A class with no samples gets a zero mean; with one sample the covariance stays zero, so
        // only the floor below remains.
        const Eigen::VectorXd mean = vectors.empty() ? Eigen::VectorXd::Zero(FEATURE_COUNT) : Eigen::VectorXd(data.colwise().mean());
        Eigen::MatrixXd covariance = Eigen::MatrixXd::Zero(FEATURE_COUNT, FEATURE_COUNT);
        if (vectors.size() > 1) {
            const Eigen::MatrixXd centred = data.rowwise() - mean.transpose();
            // Unbiased sample covariance, dividing by n - 1.
            covariance = centred.transpose() * centred / double(vectors.size() - 1);
        }
        // A floor under the spectrum: directions the samples never moved in
        // still get a small variance, so every eigenvalue is positive.
        covariance += Eigen::MatrixXd::Identity(FEATURE_COUNT, FEATURE_COUNT) * 1e-3;
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(covariance);
        const Eigen::VectorXd values = solver.eigenvalues();    // ascending
        const Eigen::MatrixXd vectorsOut = solver.eigenvectors();
        for (int i = 0; i < FEATURE_COUNT; ++i) {
            // Slot i takes the (i+1)-th largest eigenvalue; for example, i = 0 reads the solver's
            // last, largest value.
            const int nFrom = FEATURE_COUNT - 1 - i;             // descending in the file
            eigenvalues[size_t(k * FEATURE_COUNT + i)] = float(values(nFrom));
            means[size_t(k * FEATURE_COUNT + i)] = float(mean(i));
            for (int c = 0; c < FEATURE_COUNT; ++c)
                matrices[(size_t(k) * FEATURE_COUNT + size_t(i)) * FEATURE_COUNT + size_t(c)] = float(vectorsOut(c, nFrom));
        }
    }
    return SerializeEigenModel(eigenvalues, means, matrices, kernelA, kernelB);
}

void CollectCoreSamples(int nPages, uint32_t nSeed, CoreSamples& samples)
{
    std::mt19937 rng(nSeed);
    // Each successfully segmented page fills the first 88 entries, one per character of both
    // lines; the glyphs are reused from page to page.
    std::vector<GlyphImage> glyphs(100);
    for (int nPage = 0; nPage < nPages; ++nPage) {
        const MrzText text = RandomTd3Text(rng);
        const PrintStyle style = TrainingPrintStyle(rng, true);
        const int nMarginX = int(Uniform(rng, 25.0, 70.0));
        const int nMarginY = int(Uniform(rng, 25.0, 60.0));
        // Margins are drawn per page, so the segmenter sees the zone at varied offsets as well as
        // varied styles.
        const GreyPicture page = RenderMrzPage(text, style, nMarginX, nMarginY, rng());
        // Every rendered page is counted; nSegmented counts only those that segmented without
        // error.
        ++samples.nPages;
        // Any nonzero result skips the whole page, because glyph n can be labelled with character
        // n only when segmentation succeeded.
        if (SegmentMrzImage(page.pixels, page.nWidth, page.nHeight, glyphs) != 0) continue;
        ++samples.nSegmented;
        const std::string all = text.line1 + text.line2;
        for (int n = 0; n < 88; ++n) {
            const int nClass = MrzClassOf(all[size_t(n)]);
            if (nClass < 0) continue;
            std::array<uint8_t, 1728> glyph;
            std::copy(glyphs[size_t(n)].begin(), glyphs[size_t(n)].end(), glyph.begin());
            samples.glyphs[size_t(nClass)].push_back(glyph);
        }
    }
}

std::vector<uint8_t> TrainTemplates(const CoreSamples& samples, uint32_t nSeed)
{
    std::mt19937 rng(nSeed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(740) * 1728);
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        const auto& glyphs = samples.glyphs[size_t(k)];
        // Each class always produces 20 templates of 1728 bytes, so the file's layout is fixed
        // whatever the sample counts are.
        std::vector<std::vector<float>> centres(20, std::vector<float>(1728, 0.0f));
        if (glyphs.empty()) {
            std::fprintf(stderr, "class %c has no samples\n", MrzClassChar(k));
            // A class with no samples gets all-ones templates, so that none of them is blank.
            for (auto& centre : centres) centre.assign(1728, 1.0f);
        } else {
            for (int c = 0; c < 20; ++c) {
                // Seeds are drawn with replacement, so two centres can start on the same glyph.
                const auto& seed = glyphs[rng() % glyphs.size()];
                for (int i = 0; i < 1728; ++i) centres[size_t(c)][size_t(i)] = seed[size_t(i)];
            }
            std::vector<int> assignment(glyphs.size(), 0);
            // Runs a fixed 12 rounds of assignment and mean update, with no convergence test; the
            // final centres are the last means computed.
            for (int nIteration = 0; nIteration < 12; ++nIteration) {
                std::vector<double> distances(glyphs.size());
                for (size_t n = 0; n < glyphs.size(); ++n) {
                    double dBest = 1e300;
                    for (int c = 0; c < 20; ++c) {
                        double d = 0.0;
                        for (int i = 0; i < 1728; ++i) {
                            const double e = double(glyphs[n][size_t(i)]) - centres[size_t(c)][size_t(i)];
                            d += e * e;
                        }
                        // Strict less-than sends ties to the lower-numbered centre, so a
                        // duplicated seed leaves the later copy empty, and the empty-cluster rule
                        // below then moves it.
                        if (d < dBest) {
                            dBest = d;
                            assignment[n] = c;
                        }
                    }
                    distances[n] = dBest;
                }
                std::vector<std::vector<double>> sums(20, std::vector<double>(1728, 0.0));
                std::vector<int> counts(20, 0);
                for (size_t n = 0; n < glyphs.size(); ++n) {
                    ++counts[size_t(assignment[n])];
                    for (int i = 0; i < 1728; ++i) sums[size_t(assignment[n])][size_t(i)] += glyphs[n][size_t(i)];
                }
                for (int c = 0; c < 20; ++c) {
                    if (counts[size_t(c)] == 0) {
                        // An empty cluster restarts at the worst-fitting glyph.
                        const size_t nWorst = size_t(std::max_element(distances.begin(), distances.end()) - distances.begin());
                        for (int i = 0; i < 1728; ++i) centres[size_t(c)][size_t(i)] = glyphs[nWorst][size_t(i)];
                        // Zeroing the chosen distance stops a second empty cluster in the same
                        // round from restarting at the same glyph.
                        distances[nWorst] = 0.0;
                        continue;
                    }
                    for (int i = 0; i < 1728; ++i) centres[size_t(c)][size_t(i)] = float(sums[size_t(c)][size_t(i)] / counts[size_t(c)]);
                }
            }
        }
        for (const auto& centre : centres) {
            bool bInk = false;
            for (float f : centre) {
                // Means are rounded and clamped to byte range; a mean of 254.6 becomes 255.
                const uint8_t by = uint8_t(std::clamp(std::lround(f), 0L, 255L));
                bInk = bInk || by != 0;
                bytes.push_back(by);
            }
            // If every pixel rounds to 0, the last byte is set to 1 so the template keeps at least
            // one nonzero value.
            if (!bInk) bytes.back() = 1;  // a template must never be blank
        }
    }
    return bytes;
}
