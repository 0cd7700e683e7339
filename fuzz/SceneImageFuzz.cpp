// Grey images the simulated terminal's camera scenes are made of (binary PGM
// and uncompressed 8-bit TIFF), decoded from a file's bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "server/SceneImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    std::string why;
    const std::optional<SceneImage> image = DecodeSceneImage(std::span<const uint8_t>(pData, cbData), &why);
    if (!image) return 0;
    if (image->nWidth < 1 || image->nHeight < 1 || image->nWidth > SCENE_IMAGE_MAX_SIDE ||
        image->nHeight > SCENE_IMAGE_MAX_SIDE || image->pixels.size() != size_t(image->nWidth) * size_t(image->nHeight))
        std::abort();
    (void)image->At(image->nWidth - 1, image->nHeight - 1);
    return 0;
}
