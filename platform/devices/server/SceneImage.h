// Grey images the camera scenes are made of: a placed fingerprint, a face, a
// document page or an eye from a file (binary PGM, or baseline uncompressed
// 8-bit grey TIFF, the forms the shared fingerprint sets come in; PNG and
// JPEG too when the terminal is built with the image tools).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SceneImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;  // rows top first, nWidth bytes each

    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(nWidth) + size_t(x)]; }
};

// Images larger than this on either side are refused (a scene never needs more).
constexpr int SCENE_IMAGE_MAX_SIDE = 8192;

std::optional<SceneImage> DecodeSceneImage(std::span<const uint8_t> bytes, std::string* pError = nullptr);
std::optional<SceneImage> LoadSceneImage(const std::filesystem::path& path, std::string* pError = nullptr);
