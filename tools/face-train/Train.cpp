// face-train: makes the face engine's projection model ("TavrinData1.dat")
// and mean vector ("TavrinData2.dat") from the face sets.
//
//   face-train <face data folder> <output folder>
//
// The 1872 landmark magnitudes of every training face (and of its mirror
// image and two copies with slightly moved eyes) are standardised, reduced by
// whitened PCA, and projected by LDA onto 400 directions that separate people.
// People are the training identities of the ORL and Yale sets (several
// images each) and every LFW face as a person of its own (its copies give
// the within-person spread of alignment). A quarter of the ORL and Yale
// identities are kept out; the accuracy run measures on them.
// Deterministic: one fixed seed for the moved eyes.
#include <Eigen/Dense>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "EyeFinder.h"
#include "FaceEngine.h"
#include "FaceSets.h"
#include "FeatureExtractor.h"
#include "GreyImage.h"
#include "TrainSupport.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

struct Sample {
    int nClass;
    bool bReal;      // a person with several photographs
    bool bOriginal;  // the photograph as it is, not a made copy
    std::vector<float> magnitudes;
};

struct Config {
    int nPca;
    double fRealWeight;
    double fRegular;
};

struct Projection {
    MatrixXd matrix;  // 400 x 1872
    VectorXd mean;    // 1872
};

// Standardised magnitudes and their principal axes: computed once per set of
// samples, shared by every setting tried on it.
struct Basis {
    VectorXd mean;      // 1872
    VectorXd spread;    // 1872
    MatrixXd axes;      // 1872 x 1872, largest variance first
    VectorXd variances;
    MatrixXd data;      // samples x 1872, standardised
};

Basis MakeBasis(const std::vector<Sample>& samples)
{
    const int nInput = PROJECTION_INPUT;
    const int nCount = int(samples.size());
    Basis basis;
    basis.data.resize(nCount, nInput);
    for (int i = 0; i < nCount; ++i)
        for (int k = 0; k < nInput; ++k) basis.data(i, k) = samples[size_t(i)].magnitudes[size_t(k)];
    basis.mean = basis.data.colwise().mean().transpose();
    basis.data.rowwise() -= basis.mean.transpose();
    basis.spread = (basis.data.array().square().colwise().sum() / double(nCount)).sqrt().matrix().transpose();
    for (int k = 0; k < nInput; ++k) basis.spread(k) = std::max(basis.spread(k), 1e-6);
    basis.data = basis.data * basis.spread.cwiseInverse().asDiagonal();
    const MatrixXd covariance = (basis.data.transpose() * basis.data) / double(nCount);
    Eigen::SelfAdjointEigenSolver<MatrixXd> pca(covariance);
    basis.axes = pca.eigenvectors().rowwise().reverse();
    basis.variances = pca.eigenvalues().reverse();
    return basis;
}

Projection Learn(const std::vector<Sample>& samples, const Basis& basis, const Config& config)
{
    const int nInput = PROJECTION_INPUT;
    const int nCount = int(samples.size());
    const int nPca = config.nPca;
    MatrixXd whiten(nInput, nPca);
    for (int j = 0; j < nPca; ++j) whiten.col(j) = basis.axes.col(j) / std::sqrt(std::max(basis.variances(j), 1e-9));
    const MatrixXd reduced = basis.data * whiten;  // nCount x nPca

    std::map<int, std::pair<VectorXd, int>> classMeans;
    for (int i = 0; i < nCount; ++i) {
        auto& entry = classMeans[samples[size_t(i)].nClass];
        if (entry.second == 0) entry.first = VectorXd::Zero(nPca);
        entry.first += reduced.row(i).transpose();
        ++entry.second;
    }
    for (auto& [nClass, entry] : classMeans) entry.first /= double(entry.second);

    int nReal = 0, nSynthetic = 0;
    for (const Sample& sample : samples) (sample.bReal ? nReal : nSynthetic)++;
    MatrixXd centred(nCount, nPca);
    for (int i = 0; i < nCount; ++i) {
        const Sample& sample = samples[size_t(i)];
        const double fWeight = sample.bReal ? config.fRealWeight / std::max(nReal, 1)
                                            : (1.0 - config.fRealWeight) / std::max(nSynthetic, 1);
        centred.row(i) = std::sqrt(fWeight) * (reduced.row(i) - classMeans[sample.nClass].first.transpose());
    }
    MatrixXd within = centred.transpose() * centred;
    MatrixXd means(int(classMeans.size()), nPca);
    int nRow = 0;
    for (const auto& [nClass, entry] : classMeans) means.row(nRow++) = entry.first.transpose();
    means.rowwise() -= means.colwise().mean();
    const MatrixXd between = means.transpose() * means / double(classMeans.size());

    within += MatrixXd::Identity(nPca, nPca) * (config.fRegular * within.trace() / nPca);
    const Eigen::LLT<MatrixXd> cholesky(within);
    const MatrixXd lower = cholesky.matrixL();
    const MatrixXd lowerInverse = lower.triangularView<Eigen::Lower>().solve(MatrixXd::Identity(nPca, nPca));
    const MatrixXd symmetric = lowerInverse * between * lowerInverse.transpose();
    Eigen::SelfAdjointEigenSolver<MatrixXd> lda(symmetric);
    const MatrixXd directions = lowerInverse.transpose() * lda.eigenvectors();  // ascending

    const int nOutputs = std::min(FEATURE_DIMENSION, nPca);
    Projection projection;
    projection.matrix = MatrixXd::Zero(FEATURE_DIMENSION, nInput);
    const MatrixXd toReduced = basis.spread.cwiseInverse().asDiagonal() * whiten;  // nInput x nPca
    for (int j = 0; j < nOutputs; ++j)
        projection.matrix.row(j) = (toReduced * directions.col(nPca - 1 - j)).transpose();
    projection.mean = basis.mean;
    return projection;
}

// Verification error rates of a projection over all pairs of the samples.
ErrorRates Evaluate(const Projection& projection, const std::vector<Sample>& samples)
{
    std::vector<VectorXd> features;
    for (const Sample& sample : samples) {
        VectorXd v(PROJECTION_INPUT);
        for (int k = 0; k < PROJECTION_INPUT; ++k) v(k) = sample.magnitudes[size_t(k)];
        features.push_back(projection.matrix * (v - projection.mean));
    }
    std::vector<double> genuine, impostor;
    for (size_t i = 0; i < samples.size(); ++i)
        for (size_t j = i + 1; j < samples.size(); ++j) {
            const double fNorm = features[i].norm() * features[j].norm();
            const double fCosine = fNorm > 0 ? features[i].dot(features[j]) / fNorm : -1;
            (samples[i].nClass == samples[j].nClass ? genuine : impostor).push_back(fCosine);
        }
    return ComputeErrorRates(genuine, impostor);
}

void WriteModelFile(const std::string& strPath, WORD nField4, WORD nField6, const std::vector<float>& values)
{
    std::vector<BYTE> bytes(32 + 4 * values.size(), 0);
    auto put32 = [&](size_t nAt, uint32_t n) {
        for (int i = 0; i < 4; ++i) bytes[nAt + size_t(i)] = BYTE(n >> (24 - 8 * i));
    };
    put32(0, uint32_t(bytes.size()));
    bytes[4] = BYTE(nField4 >> 8);
    bytes[5] = BYTE(nField4);
    bytes[6] = BYTE(nField6 >> 8);
    bytes[7] = BYTE(nField6);
    put32(8, 0x01030100u);
    for (size_t i = 0; i < values.size(); ++i) put32(32 + 4 * i, std::bit_cast<uint32_t>(values[i]));
    uint32_t nSum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (i != 12) nSum += bytes[i];
    bytes[12] = BYTE(nSum);
    std::ofstream out(strPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Normalised faces of a few people of each set side by side, to check the
// eyes the finder placed.
void SaveMosaic(const char* pszPath, const FaceCorpus& corpus, const FeatureExtractor& extractor)
{
    const int nColumns = 16, nRows = 6;
    GreyImage mosaic;
    mosaic.nWidth = nColumns * FACE_WIDTH;
    mosaic.nHeight = nRows * FACE_HEIGHT;
    mosaic.pixels.assign(size_t(mosaic.nWidth) * size_t(mosaic.nHeight), 0);
    int nCell = 0;
    for (const auto* pSet : {&corpus.orl, &corpus.yale, &corpus.lfw})
        for (size_t i = 0; i < pSet->size() && nCell < nColumns * nRows; i += pSet->size() / 32 + 1, ++nCell) {
            const auto prepared = PrepareFace((*pSet)[i]);
            if (!prepared) continue;
            const auto face = SampleFace(prepared->image.pixels.data(), prepared->image.nWidth, prepared->image.nHeight,
                                         prepared->eyes, extractor.settings);
            if (!face) continue;
            const int nX0 = (nCell % nColumns) * FACE_WIDTH, nY0 = (nCell / nColumns) * FACE_HEIGHT;
            for (int y = 0; y < FACE_HEIGHT; ++y)
                for (int x = 0; x < FACE_WIDTH; ++x)
                    mosaic.pixels[size_t(nY0 + y) * size_t(mosaic.nWidth) + size_t(nX0 + x)] =
                        (y == 50 && (x == 37 || x == 62)) ? 255 : (*face)[size_t(y * FACE_WIDTH + x)];
        }
    SaveGreyImage(pszPath, mosaic);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: face-train <face data folder> <output folder> [<mosaic.png>]\n");
        return 2;
    }
    const std::filesystem::path faceFolder = argv[1];
    const std::filesystem::path outFolder = argv[2];
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    FaceCorpus corpus = LoadFaceCorpus(faceFolder);
    std::printf("eyes found: %zu orl, %zu yale faces\n", corpus.orl.size(), corpus.yale.size());
    if (!corpus.yale.empty())
        std::printf("yale eyes: (%.1f, %.1f) (%.1f, %.1f)\n", corpus.yale[0].fFirstX, corpus.yale[0].fFirstY,
                    corpus.yale[0].fSecondX, corpus.yale[0].fSecondY);

    FeatureExtractor extractor;
    if (!BuildExtractorTables(extractor, FEATURE_DIMENSION)) return 1;
    if (argc == 4) SaveMosaic(argv[3], corpus, extractor);

    // Training people: ORL and Yale minus the held-out quarter; LFW faces.
    std::vector<const FaceSample*> training;
    for (const auto* pSet : {&corpus.orl, &corpus.yale})
        for (const FaceSample& sample : *pSet)
            if (!IsHeldOut(*pSet, sample.strIdentity)) training.push_back(&sample);
    for (const FaceSample& sample : corpus.lfw) training.push_back(&sample);

    std::map<std::string, int> classes;
    for (const FaceSample* pSample : training) classes.emplace(pSample->strIdentity, int(classes.size()));

    std::vector<Sample> samples;
    std::mutex lock;
    std::vector<std::thread> workers;
    const unsigned nThreads = 3;
    for (unsigned t = 0; t < nThreads; ++t)
        workers.emplace_back([&, t] {
            std::mt19937 random(1234u + t);
            for (size_t i = t; i < training.size(); i += nThreads) {
                const FaceSample& face = *training[i];
                std::vector<std::vector<float>> variants = AugmentedMagnitudes(extractor, face, random);
                std::lock_guard<std::mutex> guard(lock);
                for (size_t k = 0; k < variants.size(); ++k)
                    samples.push_back({classes[face.strIdentity], face.strSet != "lfw", k == 0, std::move(variants[k])});
            }
        });
    for (std::thread& worker : workers) worker.join();
    // Threads finish in any order: sort so the learnt model does not depend on it.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        if (a.nClass != b.nClass) return a.nClass < b.nClass;
        return a.magnitudes < b.magnitudes;
    });
    std::printf("training vectors: %zu from %zu people\n", samples.size(), classes.size());

    // Choose the settings on a validation quarter of the training people, then
    // learn from all of them.
    std::vector<std::string> realNames;
    for (const auto& [strName, nClass] : classes)
        if (strName.rfind("lfw:", 0) != 0) realNames.push_back(strName);
    std::map<int, bool> validation;
    for (size_t i = 0; i < realNames.size(); ++i) validation[classes[realNames[i]]] = (i % 4 == 1);
    std::vector<Sample> fitPart, checkPart;
    for (const Sample& sample : samples) {
        const bool bCheck = sample.bReal && validation[sample.nClass];
        (bCheck ? checkPart : fitPart).push_back(sample);
    }
    // Validation uses only the unaltered photographs.
    std::vector<Sample> checkOriginals;
    for (const Sample& sample : checkPart)
        if (sample.bOriginal) checkOriginals.push_back(sample);

    const Config configs[] = {{200, 0.7, 0.05}, {300, 0.7, 0.05}, {400, 0.7, 0.05}, {300, 0.4, 0.05},
                              {300, 0.9, 0.05}, {300, 0.7, 0.2},  {400, 0.7, 0.2},  {400, 0.7, 0.5},
                              {300, 0.7, 0.5},  {600, 0.7, 0.2},  {800, 0.7, 0.2},  {1000, 0.7, 0.2},
                              {1000, 0.7, 0.1}, {1300, 0.7, 0.2}};
    Config best = configs[0];
    double fBestEer = 2;
    const Basis fitBasis = MakeBasis(fitPart);
    for (const Config& config : configs) {
        const ErrorRates rates = Evaluate(Learn(fitPart, fitBasis, config), checkOriginals);
        std::printf("pca %d real weight %.1f regular %.2f: validation EER %.4f\n", config.nPca, config.fRealWeight,
                    config.fRegular, rates.fEer);
        if (rates.fEer < fBestEer) {
            fBestEer = rates.fEer;
            best = config;
        }
    }
    std::printf("chosen: pca %d real weight %.1f regular %.2f\n", best.nPca, best.fRealWeight, best.fRegular);
    const Projection projection = Learn(samples, MakeBasis(samples), best);

    std::vector<float> matrix;
    for (int j = 0; j < FEATURE_DIMENSION; ++j)
        for (int k = 0; k < PROJECTION_INPUT; ++k) matrix.push_back(float(projection.matrix(j, k)));
    // The matcher subtracts the projected mean, so the cosine is taken around
    // the training faces' centre.
    std::vector<float> projectedMean(FEATURE_DIMENSION);
    for (int j = 0; j < FEATURE_DIMENSION; ++j) {
        float fSum = 0;
        for (int k = 0; k < PROJECTION_INPUT; ++k)
            fSum += matrix[size_t(j) * PROJECTION_INPUT + size_t(k)] * float(projection.mean(k));
        projectedMean[size_t(j)] = fSum;
    }
    std::filesystem::create_directories(outFolder);
    WriteModelFile((outFolder / "TavrinData1.dat").string(), WORD(PROJECTION_INPUT), WORD(FEATURE_DIMENSION), matrix);
    WriteModelFile((outFolder / "TavrinData2.dat").string(), WORD(FEATURE_DIMENSION), WORD(FEATURE_DIMENSION),
                   projectedMean);
    std::printf("wrote %s\n", outFolder.string().c_str());
    return 0;
}
