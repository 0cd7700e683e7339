// Face normalisation: the face cut to 100 x 125 with the eyes level, 25
// pixels apart on row 50; smoothed in the frequency domain, stretched and
// equalised by the grey levels inside the face mask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/WinTypes.h"

struct ExtractorSettings;

inline constexpr int FFT_SIZE = 128;

// The four eye values as the EyeRecord holds them: first x, y, second x, y.
using EyePositions = std::array<int32_t, 4>;

// The normalised face (settings' width x height bytes), or nothing when the
// eyes coincide or lie so far apart that their distance leaves 32 bits.
std::optional<std::vector<BYTE>> NormalizeFace(const BYTE* pImage, int nWidth, int nHeight, const EyePositions& eyes,
                                               const ExtractorSettings& settings);

// The geometric step alone (no photometric step), for tests and tools.
std::optional<std::vector<BYTE>> SampleFace(const BYTE* pImage, int nWidth, int nHeight, const EyePositions& eyes,
                                            const ExtractorSettings& settings);

BYTE SampleBilinear(const BYTE* pImage, int nWidth, int nHeight, float fX, float fY);

// 1 when smoothed, 0 when there is no face or no memory for the planes.
int SmoothInFrequency(std::span<BYTE> face, int nRows, int nColumns, int nSwitch);
int EqualizeInMask(std::span<BYTE> face, int nColumns, int nRows, std::span<const BYTE> faceMask);

void Fft1D(float* pReal, float* pImag, int nLength, int nDirection);
void Fft2D(std::vector<float>& real, std::vector<float>& imag, int nSize, int nDirection);
void SwapQuadrants(float* pDestination, const float* pSource, int nSize);

// The 128 x 128 Butterworth low-pass (order 48, cut-off 34, centre (63, 63)).
const std::array<float, FFT_SIZE * FFT_SIZE>& FrequencyMask();
