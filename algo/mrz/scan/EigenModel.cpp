/*
 * Reads the fixed-size eigen model, checks its values and derives the integer tables the
 * classifier uses; SerializeEigenModel writes the same layout. ParseEigenModel checks the exact
 * size first, then allocates every table, reads the floats class by class and then the kernels.
 * Only after that does it validate the eigenvalues and compute the scaled means, delta, weights
 * and log terms. On any failure it returns null and stores the reason in pError when pError is
 * given. LoadEigenModel reads the file and passes its bytes to the parser.
 */
#include "scan/EigenModel.h"

#include <bit>
#include <cmath>
#include <new>

#include "common/ProgramFolder.h"
#include "core/ByteReader.h"

namespace {

constexpr double INT_LIMIT = 2147483647.0;

// The value must be finite and strictly within plus or minus 2147483647, so the truncating int32
// cast that follows each check is defined.
bool FitsInt(double dValue) { return std::isfinite(dValue) && std::fabs(dValue) < INT_LIMIT; }

void AppendU32(std::vector<BYTE>& bytes, uint32_t n)
{
    // Writes the least significant byte first, the little-endian order the parser reads.
    for (int i = 0; i < 4; ++i) bytes.push_back(BYTE(n >> (8 * i)));
}

}  // namespace

char MrzClassChar(int nClass)
{
    if (nClass == 0) return '<';
    // Class 1 is '0' and class 10 is '9', class 11 is 'A' and class 36 is 'Z'. Any other index,
    // including a negative one, gives '?'.
    if (nClass >= 1 && nClass <= 10) return char('0' + nClass - 1);
    if (nClass >= 11 && nClass < MRZ_CLASSES) return char('A' + nClass - 11);
    return '?';
}

int MrzClassOf(char ch)
{
    if (ch == '<') return 0;
    // The inverse of MrzClassChar: for example, 'C' gives 11 + 2 = 13.
    if (ch >= '0' && ch <= '9') return 1 + (ch - '0');
    if (ch >= 'A' && ch <= 'Z') return 11 + (ch - 'A');
    return -1;
}

std::unique_ptr<MrzModel> ParseEigenModel(std::span<const BYTE> bytes, ModelError* pError)
{
    auto fail = [&](ModelError error) {
        if (pError != nullptr) *pError = error;
        return std::unique_ptr<MrzModel>();
    };
    // The size is checked before anything is allocated.
    if (bytes.size() != EIGEN_FILE_BYTES) return fail(ModelError::Malformed);
    std::unique_ptr<MrzModel> model(new (std::nothrow) MrzModel);
    if (!model) return fail(ModelError::OutOfMemory);
    try {
        model->eigenvalues.resize(size_t(MRZ_CLASSES) * FEATURE_COUNT);
        model->means.resize(size_t(MRZ_CLASSES) * FEATURE_COUNT);
        model->matrices.resize(size_t(MRZ_CLASSES) * FEATURE_COUNT * FEATURE_COUNT);
        model->meanInts.resize(model->means.size());
        model->eigenvalueInts.resize(model->eigenvalues.size());
        model->weights.resize(size_t(MRZ_CLASSES) * USED_EIGENVALUES);
        model->weightInts.resize(model->weights.size());
        model->glyphsA.resize(100);
        model->glyphsB.resize(100);
    } catch (const std::bad_alloc&) {
        return fail(ModelError::OutOfMemory);
    }

    CByteReader reader(bytes);
    auto readFloats = [&](float* pOut, size_t nCount) {
        for (size_t i = 0; i < nCount; ++i) {
            std::optional<float> value = reader.ReadF32LE();
            if (!value || !std::isfinite(*value)) return false;
            pOut[i] = *value;
        }
        return true;
    };
    // Each class holds 192 eigenvalues, then 192 mean values, then the 192 x 192 matrix. A single
    // non-finite value fails the whole model.
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        const size_t nBase = size_t(k) * FEATURE_COUNT;
        if (!readFloats(&model->eigenvalues[nBase], FEATURE_COUNT) || !readFloats(&model->means[nBase], FEATURE_COUNT) ||
            !readFloats(&model->matrices[nBase * FEATURE_COUNT], size_t(FEATURE_COUNT) * FEATURE_COUNT))
            return fail(ModelError::Malformed);
    }
    // The kernels follow the classes, with one kernelA value and one kernelB value per cell,
    // interleaved.
    for (int o = 0; o < KERNEL_ORIENTATIONS; ++o) {
        for (int n = 0; n < KERNEL_CELLS; ++n) {
            std::optional<int32_t> a = reader.ReadI32LE();
            std::optional<int32_t> b = reader.ReadI32LE();
            if (!a || !b) return fail(ModelError::Malformed);
            model->kernelA[size_t(o)][size_t(n)] = *a;
            model->kernelB[size_t(o)][size_t(n)] = *b;
        }
    }

    // Every eigenvalue the classifier takes a logarithm of or divides by must
    // be positive, or a class would score NaN or divide by zero.
    float fSum50 = 0.0f;
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        // Indices 0 to 50 inclusive are checked: 0 to 49 are logged and divided by below, and
        // index 50 feeds delta.
        for (int i = 0; i <= USED_EIGENVALUES; ++i)
            if (!(model->eigenvalues[size_t(k) * FEATURE_COUNT + size_t(i)] > 0.0f)) return fail(ModelError::Malformed);
        fSum50 += model->eigenvalues[size_t(k) * FEATURE_COUNT + USED_EIGENVALUES];
    }
    for (size_t i = 0; i < model->means.size(); ++i) {
        const double dMean = double(model->means[i]) * 1024.0;
        const double dEigen = double(model->eigenvalues[i]) * 1024.0;
        if (!FitsInt(dMean) || !FitsInt(dEigen)) return fail(ModelError::Malformed);
        // The cast truncates toward zero; for example, a mean of 0.7 becomes int32(716.8) = 716.
        model->meanInts[i] = int32_t(dMean);
        model->eigenvalueInts[i] = int32_t(dEigen);
    }
    // For example, a mean eigenvalue 50 of 0.5 gives a delta of 65536. A delta below 1 is rejected
    // because NearestClass divides by it.
    const float fDelta = 131072.0f * (fSum50 * (1.0f / 37.0f));
    if (!FitsInt(fDelta) || int64_t(fDelta) < 1) return fail(ModelError::Malformed);
    model->nDelta = int64_t(fDelta);
    const float fMean50 = fSum50 / float(MRZ_CLASSES);
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        double dLogSum = 0.0;
        for (int i = 0; i < USED_EIGENVALUES; ++i) {
            const float fEigen = model->eigenvalues[size_t(k) * FEATURE_COUNT + size_t(i)];
            dLogSum += std::log(double(fEigen));
            // For example, a mean of 1 and an eigenvalue of 4 give a weight of 0.75 and a
            // weightInt of 768; an eigenvalue below the mean gives a negative weight.
            const float fWeight = 1.0f - fMean50 / fEigen;
            model->weights[size_t(k) * USED_EIGENVALUES + size_t(i)] = fWeight;
            if (!FitsInt(double(fWeight) * 1024.0)) return fail(ModelError::Malformed);
            model->weightInts[size_t(k) * USED_EIGENVALUES + size_t(i)] = int32_t(fWeight * 1024.0f);
        }
        // The logarithms are summed in double and scaled in float; eigenvalues below 1 can make
        // the log term negative.
        const float fLogTerm = float(dLogSum) * 1024.0f;
        if (!FitsInt(fLogTerm)) return fail(ModelError::Malformed);
        model->logTerms[size_t(k)] = int64_t(fLogTerm);
    }
    return model;
}

std::unique_ptr<MrzModel> LoadEigenModel(const std::filesystem::path& path, ModelError* pError)
{
    // When the read fails, an existing path counts as Malformed and an absent one as Missing.
    std::optional<std::vector<BYTE>> bytes = ReadWholeFile(path, EIGEN_FILE_BYTES + 1);
    if (!bytes) {
        std::error_code ec;
        if (pError != nullptr) *pError = std::filesystem::exists(path, ec) ? ModelError::Malformed : ModelError::Missing;
        return nullptr;
    }
    return ParseEigenModel(*bytes, pError);
}

// The spans are read by index, so they must hold at least 37 x 192, 37 x 192 and 37 x 192 x 192
// values; the output then has the parser's layout.
std::vector<BYTE> SerializeEigenModel(std::span<const float> eigenvalues, std::span<const float> means,
                                      std::span<const float> matrices,
                                      const std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS>& kernelA,
                                      const std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS>& kernelB)
{
    std::vector<BYTE> bytes;
    bytes.reserve(EIGEN_FILE_BYTES);
    for (int k = 0; k < MRZ_CLASSES; ++k) {
        const size_t nBase = size_t(k) * FEATURE_COUNT;
        for (int i = 0; i < FEATURE_COUNT; ++i) AppendU32(bytes, std::bit_cast<uint32_t>(eigenvalues[nBase + size_t(i)]));
        for (int i = 0; i < FEATURE_COUNT; ++i) AppendU32(bytes, std::bit_cast<uint32_t>(means[nBase + size_t(i)]));
        for (size_t i = 0; i < size_t(FEATURE_COUNT) * FEATURE_COUNT; ++i)
            AppendU32(bytes, std::bit_cast<uint32_t>(matrices[nBase * FEATURE_COUNT + i]));
    }
    for (int o = 0; o < KERNEL_ORIENTATIONS; ++o) {
        for (int n = 0; n < KERNEL_CELLS; ++n) {
            // Kernel values are written as their 32-bit two's-complement patterns.
            AppendU32(bytes, uint32_t(kernelA[size_t(o)][size_t(n)]));
            AppendU32(bytes, uint32_t(kernelB[size_t(o)][size_t(n)]));
        }
    }
    return bytes;
}
