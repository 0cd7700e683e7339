// BMP images for the callers: a header in front of a camera frame, and a
// JPEG file decoded into a BMP image the caller owns.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include "BmpImage.h"
#include "ImageFile.h"
#include "ImgKit.h"
#include "JpegCodec.h"

namespace {
// Half-open ranges meet when each starts before the other ends: a=100, cbA=10 and b=109 overlap,
// while b=110 does not.
bool Overlaps(const void* pA, size_t cbA, const void* pB, size_t cbB)
{
    const auto a = reinterpret_cast<uintptr_t>(pA), b = reinterpret_cast<uintptr_t>(pB);
    return a < b + cbB && b < a + cbA;
}

// Each step returns its own error code on failure. The outputs and *ppImage are set only once the
// image has been written, so after any failure *ppImage keeps the null set by the caller.
int LoadJpegAsBmp(const WCHAR* pszPath, BYTE** ppImage, int* pnWidth, int* pnHeight, int* pcbImage)
{
    Result<std::filesystem::path> path = HostPathOf(pszPath);
    if (!path) return int(path.Error());
    Result<std::vector<BYTE>> bytes = ReadWholeFile(*path);
    if (!bytes) return int(bytes.Error());
    Result<RgbImage> image = DecodeJpeg(*bytes);
    if (!image) return int(image.Error());
    Result<size_t> cbImage = BmpImageBytes(image->nWidth, image->nHeight);
    if (!cbImage) return int(cbImage.Error());
    // The caller releases it with delete[], so it comes from new[].
    std::unique_ptr<BYTE[]> pBmp(new (std::nothrow) BYTE[*cbImage]);
    if (!pBmp) return IMG_ERR_NO_MEMORY;
    WriteBmpImage(std::span<BYTE>(pBmp.get(), *cbImage), *image);
    if (pnWidth) *pnWidth = image->nWidth;
    if (pnHeight) *pnHeight = image->nHeight;
    if (pcbImage) *pcbImage = int(*cbImage);
    *ppImage = pBmp.release();
    return IMG_OK;
}
}

// Copies tightly packed rows of 3 bytes per pixel into BMP rows behind a header, in the same row
// order.
extern "C" int IMG_AddBmpHeaderToRGB24(void* pDest, int cbDest, const void* pFrame, int cbFrame, int nWidth,
                                       int nHeight) noexcept
{
    if (pDest == nullptr || pFrame == nullptr || cbDest < 0 || cbFrame < 0 || nWidth <= 0 || nHeight <= 0)
        return IMG_ERR_ARGUMENT;
    Result<size_t> cbImage = BmpImageBytes(nWidth, nHeight);
    if (!cbImage) return int(cbImage.Error());
    const size_t cbRow = size_t(nWidth) * 3;
    // The frame must hold width * 3 bytes per row for every row, and the destination must hold the
    // whole BMP image.
    if (size_t(cbFrame) < cbRow * size_t(nHeight) || size_t(cbDest) < *cbImage) return IMG_ERR_BUFFER;
    // Overlapping buffers are refused, since the copy would read bytes it had already overwritten.
    if (Overlaps(pDest, *cbImage, pFrame, cbRow * size_t(nHeight))) return IMG_ERR_ARGUMENT;

    std::span<BYTE> dest(static_cast<BYTE*>(pDest), *cbImage);
    std::span<const BYTE> frame(static_cast<const BYTE*>(pFrame), cbRow * size_t(nHeight));
    WriteBmpHeader(dest, nWidth, nHeight);
    // Both are bottom row first; only the BMP rows carry padding.
    const size_t cbStride = BmpStride(nWidth);
    for (int y = 0; y < nHeight; ++y) {
        std::span<BYTE> row = dest.subspan(BMP_HEADER_BYTES + cbStride * size_t(y), cbStride);
        std::span<const BYTE> source = frame.subspan(cbRow * size_t(y), cbRow);
        std::copy(source.begin(), source.end(), row.begin());
        // Zeroes the bytes between the copied pixels and the end of the BMP row.
        std::fill(row.begin() + ptrdiff_t(cbRow), row.end(), BYTE(0));
    }
    return IMG_OK;
}

extern "C" int IMG_LoadFileJpegToBmpData(const WCHAR* pszPath, BYTE** ppImage, int* pnWidth, int* pnHeight,
                                         int* pcbImage) noexcept
{
    // Rejected before anything else, so that *ppImage can be cleared for every later failure.
    if (ppImage == nullptr) return IMG_ERR_ARGUMENT;
    *ppImage = nullptr;
    if (pszPath == nullptr) return IMG_ERR_ARGUMENT;
    try {
        return LoadJpegAsBmp(pszPath, ppImage, pnWidth, pnHeight, pcbImage);
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    } catch (...) {
        // Any other exception is reported as a file error, so nothing leaves the noexcept export.
        return IMG_ERR_FILE;
    }
}
