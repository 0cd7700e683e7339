// Accuracy run of one iris library build over the shared iris images and a
// set of generated eyes: images located, failures by result code and by the
// stage that refused them, location error against known circles, and for
// the public database the genuine and impostor score distributions and the
// equal error rate over all pairs of located images.
//
// Usage: IrisLibAccuracy [data folder [overlay folder]]
// (default: the build's data folder; with an overlay folder, every image is
// saved there with the circles found drawn on it)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CoarsePupil.h"
#include "FineLocation.h"
#include "GreyImage.h"
#include "IrisBounds.h"
#include "IrisLib.h"
#include "Limbus.h"
#include "Reflections.h"
#include "SyntheticEye.h"

namespace fs = std::filesystem;

namespace
{
// Set from the second argument before any run; while empty, Process saves no overlays.
fs::path g_overlayFolder;

// Marks 720 points at half-degree steps around the circle, skipping any that fall outside the
// image.
void DrawCircle(GreyImage& image, int x, int y, int r, uint8_t value)
{
    for (int a = 0; a < 720; ++a) {
        const double t = a * 3.14159265358979 / 360;
        const int px = x + int(std::lround(r * std::cos(t))), py = y + int(std::lround(r * std::sin(t)));
        if (px >= 0 && px < image.nWidth && py >= 0 && py < image.nHeight)
            image.pixels[size_t(py) * size_t(image.nWidth) + size_t(px)] = value;
    }
}

// One image's outcome: nCircles holds pupil x, y, r then iris x, y, r from the location call,
// nEncode and templ are filled only after a successful location, and templ stays empty unless the
// encoder returned the full template length.
struct EyeResult {
    std::string name;
    int nEye = 0;  // database eye number, 0 elsewhere
    int nLocation = 0;
    int nCircles[6] = {};
    int nEncode = 0;
    std::vector<BYTE> templ;
    int nQuality = 0;
    std::string reason;  // the refusing stage when the location failed
};

// Replays the location's stages to name the one that refused the image.
std::string DiagnoseLocation(const GreyImage& grey)
{
    // Each stage below runs only if the one before it succeeded; the first nonzero code returns
    // the text gathered so far plus the stage's name and code.
    IrisCircle pupil;
    int64_t nMeasure = 0;
    const int nCoarse = LocateCoarsePupil(grey.pixels.data(), grey.nWidth, grey.nHeight, false,
                                          PupilBoundsForLocation(grey.nHeight), pupil, nMeasure);
    if (nCoarse != 0) return "coarse pupil search: " + std::to_string(nCoarse);
    char sz[200];
    std::snprintf(sz, sizeof sz, "coarse pupil (%d,%d) r%d; ", pupil.nX, pupil.nY, pupil.nR);
    std::string text = sz;
    // The fine stages are entered only when the pupil's diameter fits within the image's shorter
    // side and its radius exceeds 9.
    if (2 * pupil.nR > std::min(grey.nWidth, grey.nHeight) || pupil.nR <= 9) return text + "fine entry: pupil radius";
    IrisMatrix image(IRIS_KIND_BYTE), work(IRIS_KIND_BYTE), cleaned(IRIS_KIND_BYTE);
    IrisFillFromBytes(image, grey.pixels.data(), grey.nHeight, grey.nWidth);
    // Later stages work on the image decimated by d, so pupil coordinates are divided by d and
    // multiplied back for the text: with d = 2, (320, 240) r40 becomes (160, 120) r20.
    const int d = WorkingScale(grey.nHeight);
    IrisDecimate(work, image, d);
    if (int n = CleanEyeImage(cleaned, work); n != IRIS_OK)
        return text + "reflection fill: fewer than two provisional labels (" + std::to_string(n) + ")";
    IrisCircle workPupil{pupil.nX / d, pupil.nY / d, pupil.nR / d};
    if (int n = RefinePupil(cleaned, workPupil); n != IRIS_OK) return text + "pupil refinement: " + std::to_string(n);
    IrisMatrix half(IRIS_KIND_BYTE);
    // The iris radius is first estimated at half the working scale, with the bound
    // IRIS_RADIUS_LIMIT divided by the same 2d.
    IrisDecimate(half, cleaned, 2);
    const IrisCircle halfPupil{workPupil.nX / 2, workPupil.nY / 2, workPupil.nR / 2};
    int nScore = 0;
    const int nEstimate = EstimateIrisRadius(half, halfPupil, {0, IRIS_RADIUS_LIMIT / d / 2}, nScore);
    std::snprintf(sz, sizeof sz, "refined pupil (%d,%d) r%d; ", workPupil.nX * d, workPupil.nY * d, workPupil.nR * d);
    text += sz;
    if (nEstimate < 0) return text + "iris radius estimate: " + std::to_string(nEstimate);
    if (nEstimate <= 9) return text + "iris radius estimate " + std::to_string(nEstimate) + " <= 9";
    IrisCircle iris{halfPupil.nX, halfPupil.nY, nEstimate};
    if (int n = RefineLimbus(half, halfPupil.nR, nScore, iris, LimbusScale::Half); n != IRIS_OK)
        return text + "limbus (half): " + std::to_string(n) + " estimate " + std::to_string(nEstimate);
    // The half-scale limbus is doubled back to the working scale and refined there, with half the
    // score.
    iris = {2 * iris.nX, 2 * iris.nY, 2 * iris.nR};
    if (int n = RefineLimbus(cleaned, workPupil.nR, nScore / 2, iris, LimbusScale::Full); n != IRIS_OK)
        return text + "limbus (full): " + std::to_string(n);
    // Every replayed stage passed, so these steps do not reproduce the library's refusal.
    return text + "no refusal found";
}

EyeResult Process(const std::string& name, int nEye, const GreyImage& grey)
{
    EyeResult result;
    result.name = name;
    result.nEye = nEye;
    int* c = result.nCircles;
    result.nLocation = IrisLibLocationArm(grey.pixels.data(), grey.nWidth, grey.nHeight, &c[0], &c[1], &c[2], &c[3],
                                          &c[4], &c[5]);
    int block[IRIS_BLOCK_WORDS] = {};
    // The quality check runs before the location result is looked at, so failed images also report
    // a quality, and its block is then handed to the encoder.
    result.nQuality = IrisLibQulityCheck(grey.pixels.data(), grey.nWidth, grey.nHeight, block);
    if (result.nLocation != 0) {
        // A failed location is diagnosed and returned without encoding or overlay.
        result.reason = DiagnoseLocation(grey);
        return result;
    }
    result.templ.resize(IRIS_TEMPLATE_LENGTH);
    result.nEncode = IrisLibEncoderArm(grey.pixels.data(), grey.nWidth, grey.nHeight, block, result.templ.data());
    // A short or failed encoding empties templ, which makes the matching loop skip this image.
    if (result.nEncode != IRIS_TEMPLATE_LENGTH) result.templ.clear();
    if (!g_overlayFolder.empty()) {
        GreyImage overlay = grey;
        DrawCircle(overlay, c[0], c[1], c[2], 255);
        DrawCircle(overlay, c[3], c[4], c[5], 255);
        // The overlay keeps the image's file name with a .png extension, e.g. 001_1_1.jpg becomes
        // 001_1_1.png.
        fs::path out = g_overlayFolder / fs::path(name).replace_extension(".png");
        SaveGreyImage(out, overlay);
    }
    return result;
}

void PrintSummary(const char* pszSet, const std::vector<EyeResult>& results, bool bListAll)
{
    // Location codes count every image; encoder codes count only located ones, and the full-length
    // code, being success, is not printed among them.
    std::map<int, int> locationCodes, encodeCodes;
    int nLocated = 0, nEncoded = 0;
    for (const EyeResult& r : results) {
        ++locationCodes[r.nLocation];
        if (r.nLocation == 0) {
            ++nLocated;
            ++encodeCodes[r.nEncode];
            if (r.nEncode == IRIS_TEMPLATE_LENGTH) ++nEncoded;
        }
    }
    std::printf("\n== %s: %zu images, %d located, %d encoded\n", pszSet, results.size(), nLocated, nEncoded);
    for (const auto& [nCode, nCount] : locationCodes) std::printf("   location result %2d: %d\n", nCode, nCount);
    for (const auto& [nCode, nCount] : encodeCodes)
        if (nCode != IRIS_TEMPLATE_LENGTH) std::printf("   encoder result %2d: %d\n", nCode, nCount);
    std::map<std::string, int> reasons;
    for (const EyeResult& r : results) {
        // Failures are always listed with their diagnosis; located images only when bListAll is
        // set.
        if (r.nLocation == 0 && !bListAll) continue;
        if (bListAll || r.nLocation != 0) {
            if (r.nLocation == 0)
                std::printf("   %-28s ok: pupil (%d,%d) r%d iris (%d,%d) r%d quality %d encode %d\n", r.name.c_str(),
                            r.nCircles[0], r.nCircles[1], r.nCircles[2], r.nCircles[3], r.nCircles[4], r.nCircles[5],
                            r.nQuality, r.nEncode);
            else
                std::printf("   %-28s %d: %s (quality %d)\n", r.name.c_str(), r.nLocation, r.reason.c_str(), r.nQuality);
        }
    }
}

void PrintDistribution(const char* pszName, std::vector<double> distances)
{
    if (distances.empty()) {
        std::printf("   %s: none\n", pszName);
        return;
    }
    std::sort(distances.begin(), distances.end());
    double dSum = 0, dSquares = 0;
    for (double d : distances) {
        dSum += d;
        dSquares += d * d;
    }
    // The deviation comes from the mean of squares less the squared mean, clamped at 0 so rounding
    // cannot make the root negative; the median is the upper middle value for an even count.
    const double dMean = dSum / double(distances.size());
    const double dStd = std::sqrt(std::max(dSquares / double(distances.size()) - dMean * dMean, 0.0));
    std::printf("   %s: %zu pairs, Hamming distance mean %.4f sd %.4f min %.4f median %.4f max %.4f\n", pszName,
                distances.size(), dMean, dStd, distances.front(), distances[distances.size() / 2], distances.back());
    int bins[14] = {};
    // Bins are 0.05 wide and clamped, so bin 0 also takes negatives and bin 13 everything from
    // 0.65 up: a distance of 0.33 lands in bin 6, labelled 0.30.
    for (double d : distances) ++bins[std::clamp(int(d / 0.05), 0, 13)];
    std::printf("     HD bin  ");
    for (int i = 0; i < 14; ++i) std::printf(" %5.2f", i * 0.05);
    std::printf("\n     count   ");
    for (int i = 0; i < 14; ++i) std::printf(" %5d", bins[i]);
    std::printf("\n");
}

// Equal error rate over Hamming distances: a pair is accepted when its
// distance is at most the threshold.
void PrintEer(const std::vector<double>& genuine, const std::vector<double>& impostor)
{
    if (genuine.empty() || impostor.empty()) return;
    // Every observed distance is tried as a threshold; the one where FRR and FAR are closest wins,
    // the first on ties since the test is strict, and the EER is their mean there. With genuine
    // {0.20, 0.30} and impostor {0.25, 0.45}, 0.25 gives FRR 50 % and FAR 50 %, so EER 50 %.
    std::vector<double> thresholds = genuine;
    thresholds.insert(thresholds.end(), impostor.begin(), impostor.end());
    std::sort(thresholds.begin(), thresholds.end());
    // A starting gap of 2 exceeds any possible gap, since both rates lie in [0, 1], so the first
    // threshold always sets the result.
    double dBestGap = 2, dEer = 1, dAt = 0;
    for (double t : thresholds) {
        const double dFrr = double(std::count_if(genuine.begin(), genuine.end(), [t](double d) { return d > t; })) /
                            double(genuine.size());
        const double dFar = double(std::count_if(impostor.begin(), impostor.end(), [t](double d) { return d <= t; })) /
                            double(impostor.size());
        if (std::abs(dFrr - dFar) < dBestGap) {
            dBestGap = std::abs(dFrr - dFar);
            dEer = (dFrr + dFar) / 2;
            dAt = t;
        }
    }
    std::printf("   EER %.2f %% at Hamming distance %.4f\n", 100 * dEer, dAt);
    // The same two rates at fixed distances, for reading off operating points.
    for (double t : {0.25, 0.30, 0.32, 0.35, 0.40}) {
        const double dFrr = double(std::count_if(genuine.begin(), genuine.end(), [t](double d) { return d > t; })) /
                            double(genuine.size());
        const double dFar = double(std::count_if(impostor.begin(), impostor.end(), [t](double d) { return d <= t; })) /
                            double(impostor.size());
        std::printf("   at HD %.2f: FRR %.2f %%, FAR %.3f %%\n", t, 100 * dFrr, 100 * dFar);
    }
}

void RunDatabase(const fs::path& folder)
{
    std::vector<EyeResult> results;
    // Eye folders 1 to 200 are tried, absent ones skipped; files are sorted so results and pairs
    // come in a fixed order, and unreadable images are left out.
    for (int nEye = 1; nEye <= 200; ++nEye) {
        const fs::path eyeFolder = folder / std::to_string(nEye);
        if (!fs::is_directory(eyeFolder)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(eyeFolder)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const auto grey = LoadGreyImage(file);
            if (!grey) continue;
            results.push_back(Process(file.filename().string(), nEye, *grey));
        }
    }
    if (results.empty()) return;
    PrintSummary("public database (eyes 1-30, 320x280)", results, false);

    std::vector<double> genuine, impostor;
    int nNoOverlap = 0;
    // Each unordered pair of images is matched once; pairs from the same eye folder are genuine,
    // all others impostor.
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t j = i + 1; j < results.size(); ++j) {
            if (results[i].templ.empty() || results[j].templ.empty()) continue;
            float fScore = 0;
            // A nonzero matcher result is counted as a pair without common valid bits and kept out
            // of both distributions; otherwise the Hamming distance is taken as 1 minus the score.
            if (IrisLibMatcherArm(results[i].templ.data(), IRIS_TEMPLATE_LENGTH, results[j].templ.data(),
                                  IRIS_TEMPLATE_LENGTH, &fScore) != 0) {
                ++nNoOverlap;
                continue;
            }
            (results[i].nEye == results[j].nEye ? genuine : impostor).push_back(1.0 - double(fScore));
        }
    std::printf("   pairs without common valid bits: %d\n", nNoOverlap);
    PrintDistribution("genuine ", genuine);
    PrintDistribution("impostor", impostor);
    PrintEer(genuine, impostor);
}

void RunFolder(const char* pszSet, const fs::path& folder)
{
    // An absent folder prints nothing; only .png files are read, in sorted order, and every result
    // is listed.
    if (!fs::is_directory(folder)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<EyeResult> results;
    for (const fs::path& file : files)
        if (const auto grey = LoadGreyImage(file)) results.push_back(Process(file.filename().string(), 0, *grey));
    PrintSummary(pszSet, results, true);
}

// Generated eyes of several sizes and positions, each with highlights and
// lids: location error against the circles they were drawn with.
void RunGenerated()
{
    // Sizes and positions are doubled for the 1000-dpi build.
    const double dScale = IRIS_DPI == 1000 ? 2.0 : 1.0;
    std::vector<double> pupilErrors, irisErrors;
    int nCount = 0, nLocated = 0, nEncoded = 0;
    std::map<int, int> codes;
    for (int k = 0; k < 24; ++k) {
        SyntheticEyeSpec spec;
        spec.nWidth = int(640 * dScale);
        spec.nHeight = int(480 * dScale);
        // The parameters cycle with periods 8, 6, 5, 4, 3 and 2, so the 24 eyes differ: at scale
        // 1, k = 7 gives pupil radius 40 at (314, 247) and iris radius 99 at (314, 245).
        spec.dPupilR = (26 + 2 * (k % 8)) * dScale;
        spec.dIrisR = (96 + 3 * (k % 6)) * dScale;
        spec.dIrisX = (300 + 7 * (k % 5)) * dScale;
        spec.dIrisY = (230 + 5 * (k % 4)) * dScale;
        spec.dPupilX = spec.dIrisX + (k % 3 - 1) * 3 * dScale;
        spec.dPupilY = spec.dIrisY + (k % 2) * 2 * dScale;
        spec.dUpperLidApexY = spec.dIrisY - (70 + 4 * (k % 5)) * dScale;
        spec.dUpperLidDivisor = 260 * dScale;
        spec.dLowerLidApexY = spec.dIrisY + (85 + 3 * (k % 4)) * dScale;
        spec.dLowerLidDivisor = -320 * dScale;
        spec.nTextureSeed = uint32_t(k + 1);
        // The two highlights sit near the pupil, offset from its centre.
        spec.highlights = {{spec.dPupilX + 8 * dScale, spec.dPupilY - 6 * dScale, 5 * dScale},
                           {spec.dPupilX - 14 * dScale, spec.dPupilY + 4 * dScale, 4 * dScale}};
        const GreyImage grey = RenderSyntheticEye(spec);
        ++nCount;
        const EyeResult r = Process("generated", 0, grey);
        ++codes[r.nLocation];
        // Failed locations count only toward the code table, not the error statistics.
        if (r.nLocation != 0) continue;
        ++nLocated;
        if (r.nEncode == IRIS_TEMPLATE_LENGTH) ++nEncoded;
        // The error of a circle is its largest absolute deviation among x, y and r, in pixels.
        pupilErrors.push_back(std::max({std::abs(r.nCircles[0] - spec.dPupilX), std::abs(r.nCircles[1] - spec.dPupilY),
                                        std::abs(r.nCircles[2] - spec.dPupilR)}));
        irisErrors.push_back(std::max({std::abs(r.nCircles[3] - spec.dIrisX), std::abs(r.nCircles[4] - spec.dIrisY),
                                       std::abs(r.nCircles[5] - spec.dIrisR)}));
    }
    std::printf("\n== generated eyes (%dx%d): %d images, %d located, %d encoded\n", int(640 * dScale),
                int(480 * dScale), nCount, nLocated, nEncoded);
    for (const auto& [nCode, n] : codes) std::printf("   location result %2d: %d\n", nCode, n);
    auto report = [](const char* pszWhat, std::vector<double> errors) {
        if (errors.empty()) return;
        std::sort(errors.begin(), errors.end());
        // Percentiles are taken by index on the sorted copy: with 20 errors the median is element
        // 10 and the 90 % value element 18.
        std::printf("   %s error (largest of x, y, r): median %.1f px, 90 %% %.1f px, max %.1f px\n", pszWhat,
                    errors[errors.size() / 2], errors[errors.size() * 9 / 10], errors.back());
    };
    report("pupil", pupilErrors);
    report("iris ", irisErrors);
}
}  // namespace

int main(int argc, char** argv)
{
    // The data folder defaults to the compile-time TVR_DATA_DIR; a second argument turns on
    // overlays and creates their folder.
    const fs::path data = argc > 1 ? fs::path(argv[1]) : fs::path(TVR_DATA_DIR);
    if (argc > 2) {
        g_overlayFolder = argv[2];
        fs::create_directories(g_overlayFolder);
    }
    std::printf("Iris accuracy, %d-dpi build, data %s\n", IRIS_DPI, data.string().c_str());
    RunGenerated();
    RunFolder("open-iris sample (640x480)", data / "iris" / "open-iris");
    RunFolder("synthetic samples (640x480)", data / "iris" / "cvrl-synthetic");
    RunDatabase(data / "iris" / "casia-iris-v1");
    return 0;
}
