// Loading and saving 8-bit grey images for the tests, tools and benchmarks
// (the shared data sets come as PGM, PNG, JPEG, TIFF and BMP). Colour images
// are converted to grey with the ITU-R BT.601 weights.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct GreyImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;  // row after row, nWidth bytes each

    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(nWidth) + size_t(x)]; }
};

// nullopt when the file is missing or not a readable image; pszError (if
// given) then says why.
std::optional<GreyImage> LoadGreyImage(const std::filesystem::path& path, std::string* pError = nullptr);

// PGM (P5) or PNG by the file's extension.
bool SaveGreyImage(const std::filesystem::path& path, const GreyImage& image);

// A baseline JPEG stream of pixels, row after row, nComponents bytes each
// (1 grey, 3 RGB), at libjpeg's quality nQuality.
std::vector<uint8_t> EncodeJpeg(const uint8_t* pPixels, int nWidth, int nHeight, int nComponents, int nQuality);
