// Grey images the camera scenes are made of: a placed fingerprint, a face, a
// document page or an eye from a file (binary PGM, or baseline uncompressed
// 8-bit grey TIFF, the forms the shared fingerprint sets come in; PNG and
// JPEG too when the terminal is built with the image tools).
#pragma once

#include <sys/stat.h>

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
// Image files larger than this are refused unread: the pixels of the largest
// image taken, uncompressed, and a megabyte for headers and directories.
constexpr int64_t SCENE_IMAGE_MAX_FILE_BYTES = int64_t(SCENE_IMAGE_MAX_SIDE) * SCENE_IMAGE_MAX_SIDE + (1 << 20);

// Why a file (as stat() describes it) is no image file, or null when it may
// be one: only a regular file of at most the size above is read, so that a
// pipe, a device or a huge file never holds up whoever reads it.
inline const char* SceneImageFileRefusal(const struct stat& st)
{
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_size > SCENE_IMAGE_MAX_FILE_BYTES) return "larger than 65 MiB, no image the cameras take";
    return nullptr;
}

std::optional<SceneImage> DecodeSceneImage(std::span<const uint8_t> bytes, std::string* pError = nullptr);
// Reads the file as SceneImageFileRefusal allows, and decodes it.
std::optional<SceneImage> LoadSceneImage(const std::filesystem::path& path, std::string* pError = nullptr);
