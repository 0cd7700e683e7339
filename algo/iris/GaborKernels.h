// The six odd Gabor-type kernels of the iris code: three orientations at two
// scales, built once per process.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct GaborKernel {
    int nHalf = 0;                // the kernel is (2 nHalf + 1) x (2 nHalf + 1)
    std::vector<int16_t> values;  // row after row; row offset i, column offset j from -nHalf

    int At(int i, int j) const { return values[size_t(i + nHalf) * size_t(2 * nHalf + 1) + size_t(j + nHalf)]; }
};

constexpr int GABOR_KERNEL_COUNT = 6;

// Kernel with envelope sigma, wavelength lambda (both in polar samples) and
// orientation in degrees; nullopt for a wavelength below 1 or sigma below 0.25.
std::optional<GaborKernel> BuildGaborKernel(double dSigma, double dLambda, int nDegrees);

// Kernels 0 to 2: sigma 5.5 at 0, 45 and -45 degrees; 3 to 5 the same at
// sigma 5.5 sqrt 2; wavelength 1.8 sigma.
const std::array<GaborKernel, GABOR_KERNEL_COUNT>& IrisGaborKernels();
