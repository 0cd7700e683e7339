// JPEG through libjpeg: decoding any baseline or progressive grey or colour
// file, encoding a picture as a JFIF file.
#pragma once

#include <span>
#include <vector>

#include "RgbImage.h"

// IMG_ERR_FORMAT for anything that is not a whole, valid JPEG stream (a cut
// or damaged one included), IMG_ERR_TOO_LARGE beyond the limits.
Result<RgbImage> DecodeJpeg(std::span<const BYTE> data);

// Colour JFIF at the given quality (1..100).
Result<std::vector<BYTE>> EncodeJpeg(const RgbImage& image, int nQuality);

constexpr int JPEG_QUALITY = 92;
