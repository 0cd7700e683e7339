// The one picture form inside the library: every decoder produces it, every
// encoder and painter takes it. Rows top first, three bytes a pixel in the
// order blue, green, red (what BMP, the camera frames and the screen use),
// no padding.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/Result.h"
#include "core/WinTypes.h"

// Limits every decoder checks before it allocates: a corrupt header must not
// make us ask for gigabytes.
constexpr int MAX_IMAGE_SIDE = 16384;
constexpr size_t MAX_IMAGE_PIXELS = size_t(16) << 20;  // 4096 x 4096; the largest camera still is 2048 x 1536
constexpr size_t MAX_IMAGE_FILE_BYTES = size_t(64) << 20;

struct RgbImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<BYTE> pixels;

    size_t Stride() const { return size_t(nWidth) * 3; }
    BYTE* Row(int y) { return pixels.data() + size_t(y) * Stride(); }
    const BYTE* Row(int y) const { return pixels.data() + size_t(y) * Stride(); }
};

// An image of that size with zeroed pixels; IMG_ERR_TOO_LARGE beyond the
// limits, IMG_ERR_FORMAT for a side of 0 or less, IMG_ERR_NO_MEMORY.
Result<RgbImage> AllocateImage(int nWidth, int nHeight);
