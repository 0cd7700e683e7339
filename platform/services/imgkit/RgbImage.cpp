// Allocation of pictures within the library's limits.
#include "RgbImage.h"

#include <new>

#include "ImgKit.h"

// Checks the size against the limits before anything is allocated, and `resize` leaves every pixel
// zero. An allocation failure becomes IMG_ERR_NO_MEMORY rather than an exception. Example: 4096 x
// 4097 passes the side check but exceeds MAX_IMAGE_PIXELS.
Result<RgbImage> AllocateImage(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0) return ErrorCode{IMG_ERR_FORMAT};
    if (nWidth > MAX_IMAGE_SIDE || nHeight > MAX_IMAGE_SIDE || size_t(nWidth) * size_t(nHeight) > MAX_IMAGE_PIXELS)
        return ErrorCode{IMG_ERR_TOO_LARGE};
    RgbImage image;
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    try {
        image.pixels.resize(size_t(nWidth) * size_t(nHeight) * 3);
    } catch (const std::bad_alloc&) {
        return ErrorCode{IMG_ERR_NO_MEMORY};
    }
    return image;
}
