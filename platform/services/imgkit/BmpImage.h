// BMP images in memory: the 54-byte header this library writes in front of
// 24-bit pixels, and a reader for the uncompressed BMP files a terminal holds.
#pragma once

#include <span>

#include "RgbImage.h"

constexpr size_t BMP_FILE_HEADER_BYTES = 14;
constexpr size_t BMP_INFO_HEADER_BYTES = 40;
constexpr size_t BMP_HEADER_BYTES = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES;

// Bytes of one 24-bit row, padded to a multiple of four.
size_t BmpStride(int nWidth);
// Header and padded rows of a 24-bit image; IMG_ERR_TOO_LARGE beyond the limits.
Result<size_t> BmpImageBytes(int nWidth, int nHeight);

// Writes the file and info headers of a bottom-up 24-bit image into the
// first 54 bytes of dest (which must hold the whole image).
void WriteBmpHeader(std::span<BYTE> dest, int nWidth, int nHeight);
// Writes a whole 24-bit BMP image of the picture into dest.
void WriteBmpImage(std::span<BYTE> dest, const RgbImage& image);

// How many bytes a BMP image in memory spans, from its header alone (header,
// palette and rows); IMG_ERR_FORMAT for a header we do not read or whose
// fields reach past the file size it states.
Result<size_t> BmpExtent(std::span<const BYTE, BMP_HEADER_BYTES> header);

// 8-bit paletted, 24-bit and 32-bit uncompressed images, either row order.
Result<RgbImage> DecodeBmp(std::span<const BYTE> data);
