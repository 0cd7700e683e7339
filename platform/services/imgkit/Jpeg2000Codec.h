// JPEG 2000 through OpenJPEG: decoding a JP2 file or a bare codestream (the
// faces of passport chips come as either), encoding a picture as a JP2 file.
#pragma once

#include <span>
#include <vector>

#include "RgbImage.h"

// Grey, grey with alpha, RGB(A), YCbCr (also with sub-sampled chroma) and
// CMYK pictures of 1 to 16 bits a sample, scaled to 8 bits. IMG_ERR_FORMAT
// for anything else and for cut or damaged data; IMG_ERR_TOO_LARGE beyond
// the limits (checked before the decoder allocates).
Result<RgbImage> DecodeJpeg2000(std::span<const BYTE> data);

// A JP2 file, lossy at about a tenth of the raw size, colour transform on.
Result<std::vector<BYTE>> EncodeJpeg2000(const RgbImage& image);

// Whether the bytes begin like a JP2 file or a codestream.
bool LooksLikeJpeg2000(std::span<const BYTE> data);
