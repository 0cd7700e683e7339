// The WSQ exports: argument checks, the parameter block of the codec core,
// and the core's result as 0, 87 or -1.
#include "Identify.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "Decoder.h"
#include "Encoder.h"
#include "core/WinTypes.h"

namespace {

// Results as the exports return them: 0, the platform's invalid-parameter code (87 in the export
// tests) for rejected arguments, and -1 for any codec failure.
constexpr int WSQ_DONE = 0;
constexpr int WSQ_BAD_ARGUMENT = int(ERROR_INVALID_PARAMETER);
constexpr int WSQ_FAILED = -1;
constexpr int WSQ_HEADER_BYTES = WSQ_TAVRIN_HEADER_SIZE;

// *pSize gives the capacity on entry and the stream length on success; on failure it keeps the
// capacity.
int Encode(const unsigned char* pPixels, int nWidth, int nHeight, int nResolution, unsigned char* pOut, int* pSize,
           int nRatio, const unsigned char* pHeader)
{
    const std::span<uint8_t> output(pOut, size_t(*pSize));
    std::fill(output.begin(), output.end(), uint8_t(0));
    WsqEncodeParams params;
    params.words[WsqEncodeParams::HEIGHT] = nHeight;
    params.words[WsqEncodeParams::WIDTH] = nWidth;
    params.words[WsqEncodeParams::RESOLUTION] = nResolution;
    // The sample range is fixed at 0 to 255 and codec messages are off; the ratio is passed on
    // unchanged.
    params.words[WsqEncodeParams::BLACK] = 0;
    params.words[WsqEncodeParams::WHITE] = 255;
    params.words[WsqEncodeParams::MESSAGES] = 0;
    params.words[WsqEncodeParams::RATIO] = nRatio;
    int64_t nLength = -1;
    try {
        nLength = wsq_comp_ti(pPixels, output, params, pHeader);
    } catch (...) {  // out of memory in a small work buffer: a codec failure like any other
        return WSQ_FAILED;
    }
    // Any negative length becomes -1, the full-output code included.
    if (nLength < 0) return WSQ_FAILED;
    *pSize = int(nLength);
    return WSQ_DONE;
}

// The pixel capacity the caller states through the entry values of width and
// height: the only size of the output buffer this interface carries.
int Decode(const unsigned char* pStream, int nLength, unsigned char* pPixels, int* pWidth, int* pHeight)
{
    // The capacity is a product of size_t values; a capacity smaller than the stream's image makes
    // the core fail, which shows as -1.
    const size_t nCapacity = size_t(*pWidth) * size_t(*pHeight);
    WsqDecodeParams params;
    // Every word starts at -1 except the stream length; the core fills in width and height, which
    // are read back only on success.
    params.words.fill(-1);
    params.words[WsqDecodeParams::LENGTH] = nLength;
    try {
        if (WsqDecodeImage({pStream, size_t(nLength)}, {pPixels, nCapacity}, params) < 0) return WSQ_FAILED;
    } catch (...) {
        return WSQ_FAILED;
    }
    *pWidth = params.words[WsqDecodeParams::WIDTH];
    *pHeight = params.words[WsqDecodeParams::HEIGHT];
    return WSQ_DONE;
}

}  // namespace

// Each export is noexcept; exceptions of the core are caught in Encode and Decode, so none reach
// the C caller.
extern "C" int WSQ_EncodeRawToWsq(const unsigned char* raw, int width, int height, unsigned char* out, int* size,
                                  int ratio, int ppi) noexcept
{
    if (raw == nullptr || out == nullptr || size == nullptr) return WSQ_BAD_ARGUMENT;
    // A zero or negative capacity in *size is refused before the buffer span is formed.
    if (width < 1 || height < 1 || *size < 1 || ratio < 1) return WSQ_BAD_ARGUMENT;
    return Encode(raw, width, height, ppi, out, size, ratio, nullptr);
}

extern "C" int WSQ_EncodeTavrinImgToWsq(const unsigned char* img, unsigned char* out, int* size, int ratio) noexcept
{
    if (img == nullptr || out == nullptr || size == nullptr || *size < 1) return WSQ_BAD_ARGUMENT;
    const int nWidth = (img[0] << 8) | img[1];
    const int nHeight = (img[2] << 8) | img[3];
    const int nResolution = (img[4] << 8) | img[5];
    unsigned char header[WSQ_HEADER_BYTES];
    std::memcpy(header, img, sizeof header);
    return Encode(img + WSQ_HEADER_BYTES, nWidth, nHeight, nResolution, out, size, ratio, header);
}

extern "C" int WSQ_DecodeWsqToRaw(const unsigned char* wsq, int length, unsigned char* raw, int* width,
                                  int* height) noexcept
{
    if (wsq == nullptr || raw == nullptr || width == nullptr || height == nullptr) return WSQ_BAD_ARGUMENT;
    if (length < 1 || *width < 1 || *height < 1) return WSQ_BAD_ARGUMENT;
    return Decode(wsq, length, raw, width, height);
}

extern "C" int WSQ_DecodeWsqToTavrinImg(const unsigned char* wsq, int length, unsigned char* img, int* width,
                                        int* height) noexcept
{
    if (wsq == nullptr || img == nullptr || width == nullptr || height == nullptr) return WSQ_BAD_ARGUMENT;
    if (length < 1 || *width < 1 || *height < 1) return WSQ_BAD_ARGUMENT;
    // The pixels land after the header, with the entry width and height still giving the capacity.
    const int n = Decode(wsq, length, img + WSQ_HEADER_BYTES, width, height);
    if (n != WSQ_DONE) return n;
    // Header bytes 6 onward stay zero.
    std::memset(img, 0, WSQ_HEADER_BYTES);
    img[0] = uint8_t(*width >> 8);
    img[1] = uint8_t(*width);
    img[2] = uint8_t(*height >> 8);
    img[3] = uint8_t(*height);
    img[4] = 0x01;  // 500 pixels per inch, whatever the stream says
    img[5] = 0xF4;
    return WSQ_DONE;
}
