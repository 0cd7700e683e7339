// Image files as they reach the image library: the chip's face (JPEG or
// JPEG 2000, from a passport nobody vouches for), JPEG photographs, BMP and
// PNG pictures from the terminal's folders. Each is told apart by its first
// bytes as the library does. A decoded picture must be whole, and must come back the same through the
// library's own BMP writer and reader; small ones also go through the
// conversion's encoders.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "BmpImage.h"
#include "ImageFile.h"
#include "ImgKit.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"

namespace {

// Encoding is the slow part and has no outside input: only small pictures.
constexpr size_t MAX_ENCODED_PIXELS = 64 * 64;

void CheckDecoded(const Result<RgbImage>& image)
{
    if (!image) {
        const int nError = int(image.Error());
        if (nError != IMG_ERR_FORMAT && nError != IMG_ERR_TOO_LARGE && nError != IMG_ERR_NO_MEMORY) std::abort();
        return;
    }
    if (image->nWidth <= 0 || image->nHeight <= 0 || image->nWidth > MAX_IMAGE_SIDE ||
        image->nHeight > MAX_IMAGE_SIDE || image->pixels.size() != image->Stride() * size_t(image->nHeight))
        std::abort();

    Result<size_t> cbBmp = BmpImageBytes(image->nWidth, image->nHeight);
    if (!cbBmp) std::abort();
    std::vector<BYTE> bmp(*cbBmp);
    WriteBmpImage(bmp, *image);
    Result<size_t> cbExtent = BmpExtent(std::span<const BYTE, BMP_HEADER_BYTES>(bmp.data(), BMP_HEADER_BYTES));
    if (!cbExtent || *cbExtent != bmp.size()) std::abort();
    Result<RgbImage> again = DecodeBmp(bmp);
    if (!again || again->nWidth != image->nWidth || again->nHeight != image->nHeight || again->pixels != image->pixels)
        std::abort();

    if (size_t(image->nWidth) * size_t(image->nHeight) > MAX_ENCODED_PIXELS) return;
    Result<std::vector<BYTE>> jpeg = EncodeJpeg(*image, JPEG_QUALITY);
    Result<std::vector<BYTE>> jp2 = EncodeJpeg2000(*image);
    if (!jpeg || !jp2) std::abort();
    // What the library writes it reads back, at the same size.
    Result<RgbImage> fromJpeg = DecodeJpeg(*jpeg);
    Result<RgbImage> fromJp2 = DecodeJpeg2000(*jp2);
    if (!fromJpeg || fromJpeg->nWidth != image->nWidth || fromJpeg->nHeight != image->nHeight) std::abort();
    if (!fromJp2 || fromJp2->nWidth != image->nWidth || fromJp2->nHeight != image->nHeight) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::span<const BYTE> bytes(pData, cbData);
    CheckDecoded(DecodeAnyImage(bytes));
    if (cbData >= BMP_HEADER_BYTES) {
        // A BMP image in memory is sized from its header alone: the extent
        // must hold the header it was read from.
        Result<size_t> cbExtent = BmpExtent(std::span<const BYTE, BMP_HEADER_BYTES>(pData, BMP_HEADER_BYTES));
        if (cbExtent && *cbExtent < BMP_HEADER_BYTES) std::abort();
    }
    return 0;
}
