// Gabor-type kernels of the iris code. The kernels are built on first use by
// a thread-safe static, so two first encodings at the same time are safe.
#include "GaborKernels.h"

#include <cmath>
#include <numbers>

std::optional<GaborKernel> BuildGaborKernel(double dSigma, double dLambda, int nDegrees)
{
    if (dLambda < 1.0 || dSigma < 0.25) return std::nullopt;
    GaborKernel kernel;
    kernel.nHalf = int(2 * dSigma + 0.5);
    const int nSide = 2 * kernel.nHalf + 1;
    kernel.values.resize(size_t(nSide) * size_t(nSide));
    // The orientation and the rotated coordinates are single precision, the
    // envelope and the carrier double: templates depend on these exact values.
    const float fTheta = float(nDegrees) * float(std::numbers::pi / 180.0);
    const float fCos = std::cos(fTheta);
    const float fSin = std::sin(fTheta);
    const double dSpread = 2 * dSigma * dSigma;
    for (int i = -kernel.nHalf; i <= kernel.nHalf; ++i)
        for (int j = -kernel.nHalf; j <= kernel.nHalf; ++j) {
            const float u = float(j) * fCos + float(i) * fSin;
            const float v = float(i) * fCos - float(j) * fSin;
            const double dValue = 1024 * std::exp(-double(u * u) / dSpread - double(v * v) / dSpread) *
                                  std::sin(2 * std::numbers::pi * double(u) / dLambda);
            kernel.values[size_t(i + kernel.nHalf) * size_t(nSide) + size_t(j + kernel.nHalf)] = int16_t(int(dValue));
        }
    return kernel;
}

const std::array<GaborKernel, GABOR_KERNEL_COUNT>& IrisGaborKernels()
{
    static const std::array<GaborKernel, GABOR_KERNEL_COUNT> s_kernels = [] {
        std::array<GaborKernel, GABOR_KERNEL_COUNT> kernels;
        constexpr int ANGLES[3] = {0, 45, -45};
        for (int k = 0; k < GABOR_KERNEL_COUNT; ++k) {
            const double dSigma = k < 3 ? 5.5 : 5.5 * std::sqrt(2.0);
            kernels[size_t(k)] = *BuildGaborKernel(dSigma, 1.8 * dSigma, ANGLES[k % 3]);
        }
        return kernels;
    }();
    return s_kernels;
}
