// Face sets with eyes, engine magnitudes and error rates.
#include "TrainSupport.h"

#include <algorithm>
#include <cmath>

#include "EyeFinder.h"
#include "FaceNormalize.h"

namespace {

GreyImage Enlarge(const GreyImage& image, int nFactor)
{
    GreyImage large;
    large.nWidth = image.nWidth * nFactor;
    large.nHeight = image.nHeight * nFactor;
    large.pixels.resize(size_t(large.nWidth) * size_t(large.nHeight));
    for (int y = 0; y < large.nHeight; ++y)
        for (int x = 0; x < large.nWidth; ++x) {
            const float fX = (float(x) + 0.5f) / float(nFactor) - 0.5f, fY = (float(y) + 0.5f) / float(nFactor) - 0.5f;
            large.pixels[size_t(y) * size_t(large.nWidth) + size_t(x)] =
                SampleBilinear(image.pixels.data(), image.nWidth, image.nHeight, std::max(fX, 0.0f), std::max(fY, 0.0f));
        }
    return large;
}

int Round(float f) { return int(std::lround(f)); }

}  // namespace

FaceCorpus LoadFaceCorpus(const std::filesystem::path& faceFolder)
{
    FaceCorpus corpus;
    corpus.lfw = ReadFaceList(faceFolder, "lfw5590_cuhk80.txt", "lfw");
    corpus.orl = ReadFaceList(faceFolder, "orl.txt", "orl");
    corpus.yale = ReadFaceList(faceFolder, "yaleb_cropped.txt", "yale");
    CEyeFinder finder;
    finder.Learn(corpus.lfw);
    auto place = [](FaceSample& sample, const EyePair& eyes) {
        sample.fFirstX = eyes.fFirstX;
        sample.fFirstY = eyes.fFirstY;
        sample.fSecondX = eyes.fSecondX;
        sample.fSecondY = eyes.fSecondY;
    };
    for (FaceSample& sample : corpus.orl)
        if (const auto image = LoadGreyImage(sample.strPath)) place(sample, finder.Find(*image));
    // The cropped Yale faces are aligned: every photograph has its eyes at
    // the same place. Take the median of what the finder says on the
    // frontally lit photographs, which side lighting cannot mislead.
    std::vector<float> coordinates[4];
    for (const FaceSample& sample : corpus.yale)
        if (sample.strPath.find("_P00A+000E+00.") != std::string::npos)
            if (const auto image = LoadGreyImage(sample.strPath)) {
                const EyePair eyes = finder.Find(*image);
                coordinates[0].push_back(eyes.fFirstX);
                coordinates[1].push_back(eyes.fFirstY);
                coordinates[2].push_back(eyes.fSecondX);
                coordinates[3].push_back(eyes.fSecondY);
            }
    if (!coordinates[0].empty()) {
        float median[4];
        for (int k = 0; k < 4; ++k) {
            std::sort(coordinates[k].begin(), coordinates[k].end());
            median[k] = coordinates[k][coordinates[k].size() / 2];
        }
        for (FaceSample& sample : corpus.yale) place(sample, EyePair{median[0], median[1], median[2], median[3], 0});
    }
    std::erase_if(corpus.orl, [](const FaceSample& sample) { return !sample.HasEyes(); });
    return corpus;
}

std::optional<PreparedFace> PrepareFace(const FaceSample& face)
{
    std::optional<GreyImage> image = LoadGreyImage(face.strPath);
    if (!image || !face.HasEyes()) return std::nullopt;
    const int nFactor = face.strSet == "lfw" ? 3 : 1;
    PreparedFace prepared;
    prepared.image = nFactor > 1 ? Enlarge(*image, nFactor) : std::move(*image);
    auto scale = [nFactor](float f) { return Round((f + 0.5f) * float(nFactor) - 0.5f); };
    prepared.eyes = {scale(face.fFirstX), scale(face.fFirstY), scale(face.fSecondX), scale(face.fSecondY)};
    return prepared;
}

std::vector<std::vector<float>> AugmentedMagnitudes(const FeatureExtractor& extractor, const FaceSample& face,
                                                    std::mt19937& random)
{
    std::vector<std::vector<float>> variants;
    const std::optional<PreparedFace> prepared = PrepareFace(face);
    if (!prepared) return variants;
    const GreyImage& image = prepared->image;
    const EyePositions& eyes = prepared->eyes;
    auto measure = [&](const GreyImage& source, const EyePositions& at) {
        const auto normalised = NormalizeFace(source.pixels.data(), source.nWidth, source.nHeight, at, extractor.settings);
        if (normalised) variants.push_back(LandmarkMagnitudes(extractor, *normalised));
    };
    measure(image, eyes);
    const GreyImage mirror = MirrorImage(image);
    const int nLast = image.nWidth - 1;
    measure(mirror, EyePositions{nLast - eyes[2], eyes[3], nLast - eyes[0], eyes[1]});
    const float fDistance = std::hypot(float(eyes[0] - eyes[2]), float(eyes[1] - eyes[3]));
    std::uniform_real_distribution<float> shift(-0.05f * fDistance, 0.05f * fDistance);
    for (int k = 0; k < 2; ++k) {
        EyePositions moved = eyes;
        for (int32_t& n : moved) n += Round(shift(random));
        if (moved[0] != moved[2] || moved[1] != moved[3]) measure(image, moved);
    }
    return variants;
}

ErrorRates ComputeErrorRates(std::vector<double> genuine, std::vector<double> impostor)
{
    ErrorRates rates;
    rates.nGenuine = genuine.size();
    rates.nImpostor = impostor.size();
    if (genuine.empty() || impostor.empty()) return rates;
    std::sort(genuine.begin(), genuine.end());
    std::sort(impostor.begin(), impostor.end());
    // At threshold t, a pair matches when its score >= t.
    auto fnmr = [&](double t) { return double(std::lower_bound(genuine.begin(), genuine.end(), t) - genuine.begin()) / double(genuine.size()); };
    auto fmr = [&](double t) { return double(impostor.end() - std::lower_bound(impostor.begin(), impostor.end(), t)) / double(impostor.size()); };
    std::vector<double> thresholds = genuine;
    thresholds.insert(thresholds.end(), impostor.begin(), impostor.end());
    thresholds.push_back(impostor.back() + 1);
    std::sort(thresholds.begin(), thresholds.end());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    double fBestGap = 2;
    for (double t : thresholds) {
        const double fA = fnmr(t), fB = fmr(t);
        if (std::fabs(fA - fB) < fBestGap) {
            fBestGap = std::fabs(fA - fB);
            rates.fEer = (fA + fB) / 2;
        }
        if (fB <= 0.01) rates.fFnmrAt1 = std::min(rates.fFnmrAt1, fA);
        if (fB <= 0.001) rates.fFnmrAt01 = std::min(rates.fFnmrAt01, fA);
    }
    return rates;
}
