// The character model of MrzScan, "EIGEN.DAT": per class 192 eigenvalues,
// the class mean and the 192 x 192 eigenvector matrix as little-endian
// floats, then the four 6 x 6 orientation kernels as pairs of 32-bit
// integers. Loaded once and turned into the integer tables the classifier
// reads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "core/WinTypes.h"
#include "scan/Glyph.h"

constexpr int MRZ_CLASSES = 37;
constexpr int FEATURE_COUNT = 192;
constexpr int KERNEL_ORIENTATIONS = 4;
constexpr int KERNEL_CELLS = 36;
constexpr int USED_EIGENVALUES = 50;
constexpr size_t EIGEN_CLASS_BYTES = 4 * (FEATURE_COUNT + FEATURE_COUNT + FEATURE_COUNT * FEATURE_COUNT);
constexpr size_t EIGEN_KERNEL_BYTES = 4 * 2 * KERNEL_ORIENTATIONS * KERNEL_CELLS;
constexpr size_t EIGEN_FILE_BYTES = MRZ_CLASSES * EIGEN_CLASS_BYTES + EIGEN_KERNEL_BYTES;  // 5513856
constexpr const char* EIGEN_FILE_NAME = "EIGEN.DAT";

// The class order of both readers: '<', '0' to '9', 'A' to 'Z'.
char MrzClassChar(int nClass);
int MrzClassOf(char ch);  // -1 outside the alphabet

struct MrzModel {
    std::vector<float> eigenvalues;   // class x 192, as stored (descending)
    std::vector<float> means;         // class x 192
    std::vector<float> matrices;      // class x 192 x 192, kept for the record
    std::vector<int32_t> meanInts;    // mean x 1024, truncated
    std::vector<int32_t> eigenvalueInts;
    std::vector<float> weights;       // class x 50: 1 - m / eigenvalue i
    std::vector<int32_t> weightInts;
    std::array<int64_t, MRZ_CLASSES> logTerms{};  // 1024 x sum of ln(eigenvalue 0..49)
    int64_t nDelta = 0;                           // 131072 x mean of eigenvalue 50
    std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS> kernelA{};
    std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS> kernelB{};
    // Glyph buffers of the cutter: line A (MRZ line 2) and line B (line 1).
    std::vector<GlyphImage> glyphsA;
    std::vector<GlyphImage> glyphsB;
};

enum class ModelError { Missing, Malformed, OutOfMemory };

// Parses the file's bytes. Malformed: wrong size, a value that is not a
// finite float, an eigenvalue the classifier takes a logarithm of or divides
// by that is not positive, or tables that leave the integer range.
std::unique_ptr<MrzModel> ParseEigenModel(std::span<const BYTE> bytes, ModelError* pError = nullptr);
std::unique_ptr<MrzModel> LoadEigenModel(const std::filesystem::path& path, ModelError* pError = nullptr);

// Writes a model in the file's layout (the model tool's side).
std::vector<BYTE> SerializeEigenModel(std::span<const float> eigenvalues, std::span<const float> means,
                                      std::span<const float> matrices,
                                      const std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS>& kernelA,
                                      const std::array<std::array<int32_t, KERNEL_CELLS>, KERNEL_ORIENTATIONS>& kernelB);
